/*
 * Builds the line a request sends and grades the decoded reply. FieldsAreClean rules out
 * separators inside fields before BuildRequestLine joins them. JudgeReply then searches the reply
 * for the test's word, picks the result and the out text, and strips the first field on success
 * when the test asks for it.
 */
#include "trading/RequestLine.h"

#include "platform/base/CodePage.h"

namespace trading {

using platform::WString;

const char16_t kBadFieldText[] = u"输入内容含有非法字符(|或换行),请求未发送.";
const char16_t kNotSupportedText[] = u"接口暂时不支持!";

WString BuildRequestLine(const Fields& fields) {
  WString line;
  for (size_t i = 0; i < fields.size(); ++i) {
    // For the fields "43", "a" and "p" the line is "43|a|p" followed by CR LF.
    if (i) line += u'|';
    line += fields[i];
  }
  line += u"\r\n";
  return line;
}

bool FieldsAreClean(const Fields& fields) {
  for (const auto& f : fields)
    if (f.find_first_of(u"|\r\n") != WString::npos) return false;
  return true;
}

namespace {

WString Decoded(std::string_view word) {
  return platform::MultiByteToWide(platform::kCpAnsi, word);
}

bool Holds(const WString& text, std::string_view word) {
  return text.find(Decoded(word)) != WString::npos;
}

// Drops everything up to and including the first "|", so "0|x;y" becomes "x;y"; a reply without
// "|" is kept whole.
WString Stripped(const WString& reply) {
  size_t bar = reply.find(u'|');
  return bar == WString::npos ? reply : reply.substr(bar + 1);
}

}  // namespace

int JudgeReply(const WString& reply, const ReplyTest& test, WString& out) {
  int result = 0;
  switch (test.kind) {
    case ReplyTest::kSuccessWord:
      result = Holds(reply, test.word) ? 1 : 0;
      break;
    case ReplyTest::kFailureWord:
      result = Holds(reply, test.word) ? 0 : 1;
      break;
    case ReplyTest::kFailureWordRefuses:
      result = Holds(reply, test.word) ? -1 : 1;
      break;
    case ReplyTest::kFailureWordInHead: {
      // A reply without ";" has no head to look in and always passes.
      size_t semi = reply.find(u';');
      WString head = semi == WString::npos ? WString() : reply.substr(0, semi);
      result = Holds(head, test.word) ? 0 : 1;
      break;
    }
    case ReplyTest::kNone:
      // This case returns before the strip step, so a kNone test never strips its reply.
      out = reply;
      return -1;
  }
  out = (result == 1 && test.strip) ? Stripped(reply) : reply;
  return result;
}

}  // namespace trading
