#pragma once
// Request lines of the trading protocol and the tests that judge a reply.
//
// A request line is its fields joined by "|" and followed by CR LF; an empty
// last field therefore puts a "|" right before the CR LF. The line goes out in
// the device's ANSI code page and the reply comes back in it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Strings.h"

namespace trading {

using Fields = std::vector<platform::WString>;

// Reply buffer sizes of the requests.
constexpr int kSmallReply = 1024;
constexpr int kLargeReply = 10240;
constexpr int kCodeListReply = 20480;

// The line as text: fields joined by "|", then CR LF.
platform::WString BuildRequestLine(const Fields& fields);

// A "|", CR or LF inside a field would end the field or the line early and
// let typed text forge fields of its own; such a request is refused before
// anything is sent. True when every field is clean.
bool FieldsAreClean(const Fields& fields);

// Status text of a request refused for such a field.
extern const char16_t kBadFieldText[];
// Status text of the operations a dialect does not carry.
extern const char16_t kNotSupportedText[];

struct ReplyTest {
  enum Kind {
    kSuccessWord,         // 1 when the reply holds `word`, else 0
    kFailureWord,         // 1 when the reply lacks the failure word, else 0
    kFailureWordRefuses,  // as kFailureWord, but a reply with the word gives -1
    kFailureWordInHead,   // the failure word counts only before the first ";"
    kNone,                // the result is always -1; out still gets the reply
  };
  Kind kind = kFailureWord;
  // Held as the bytes the server sends (GBK) and decoded like a reply, so the
  // search compares the server's bytes with the word's bytes.
  std::string_view word;
  // Query requests hand back the reply without its first field.
  bool strip = false;
};

// Test words, as GBK bytes.
inline constexpr std::string_view kWordSuccess = "\xB3\xC9\xB9\xA6";                        // 成功
inline constexpr std::string_view kWordCancelled = "\xB3\xB7\xB5\xA5\xB3\xC9\xB9\xA6";      // 撤单成功
inline constexpr std::string_view kWordDealPrice = "\xB3\xC9\xBD\xBB\xBC\xDB";              // 成交价
inline constexpr std::string_view kWordDealPriceFull = "\xB3\xC9\xBD\xBB\xBC\xDB\xB8\xF1";  // 成交价格
inline constexpr std::string_view kWordFailure = "\xCA\xA7\xB0\xDC";                        // 失败

inline ReplyTest SuccessWord(std::string_view word, bool strip = false) {
  return {ReplyTest::kSuccessWord, word, strip};
}
inline ReplyTest FailureWord(bool strip = false) {
  return {ReplyTest::kFailureWord, kWordFailure, strip};
}

// Judges a decoded, non-empty reply: returns -1, 0 or 1 and sets out to what
// the caller gets (the whole reply, or the stripped one on success).
int JudgeReply(const platform::WString& reply, const ReplyTest& test, platform::WString& out);

}  // namespace trading
