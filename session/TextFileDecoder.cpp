/*
 * Turns a file image into UTF-16 text and a one-line account of what was done. DecodeTextFile
 * picks the encoding in this order: a byte-order mark; an encoding named by an xml declaration or
 * an html Content-Type meta element in the first kSniffBytes; UTF-8 when the file starts with '<';
 * UTF-8 when LooksLikeUtf8 accepts the bytes; otherwise code page 0. Zero bytes or zero 16-bit
 * units are counted and dropped before decoding. LoadTextFile reads the whole file and hands it to
 * DecodeTextFile.
 */
#include "session/TextFileDecoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/EncodingNames.h"
#include "session/XmlTokenizer.h"

namespace session {
namespace {

using platform::WString;
using platform::WStringView;

// A declaration later in the file than this many bytes is never seen.
constexpr size_t kSniffBytes = 1024;
constexpr size_t kMaxEncodingName = 100;

void AppendAscii(WString& s, std::string_view a) {
  for (char c : a) s.push_back(static_cast<unsigned char>(c));
}

void AppendFormat(WString& s, const char* format, long long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  AppendAscii(s, buf);
}

// Each character of 128 or more becomes '?', so the result is plain ASCII for EncodingCodePage.
std::string Narrow(WStringView w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 128 ? static_cast<char>(c) : '?');
  return s;
}

WStringView NodeName(WStringView text, const XmlNode& n) {
  return text.substr(n.nameStart, n.nameEnd - n.nameStart);
}

// A word of a meta content value: a run up to white space or a delimiter;
// each delimiter is a word by itself.
bool IsWordDelimiter(char16_t c) {
  return WStringView(u"<>=\\/?!\"';").find(c) != WStringView::npos;
}

// Example: "text/html; charset = utf-8" splits into text, /, html, ;, charset, =, utf-8 and yields
// "utf-8"; blanks around '=' do not matter because blanks only separate words.
std::string CharsetOfContent(WStringView content) {
  std::vector<WStringView> words;
  for (size_t i = 0; i < content.size();) {
    if (IsXmlBlank(content[i])) {
      ++i;
    } else if (IsWordDelimiter(content[i])) {
      words.push_back(content.substr(i, 1));
      ++i;
    } else {
      size_t s = i;
      while (i < content.size() && !IsXmlBlank(content[i]) && !IsWordDelimiter(content[i])) ++i;
      words.push_back(content.substr(s, i - s));
    }
  }
  for (size_t k = 0; k + 2 < words.size(); ++k)
    if (words[k] == u"charset" && words[k + 1] == u"=") return Narrow(words[k + 2]);
  return {};
}

// The encoding declared in the first bytes of a file without byte-order
// mark: the xml declaration, or an html page's Content-Type meta element.
std::string DeclaredEncoding(std::string_view head) {
  WString text = platform::Utf8ToWide(head);
  bool sawMarkup = false;  // an element or end tag came first
  bool sawInstruction = false;
  bool html = false;
  // Scanning stops at the first tokenizer error, at the first declaration found, at the end of
  // head, or when the first element is not html.
  for (size_t pos = 0; pos < text.size();) {
    XmlNode n = NextXmlNode(text, pos);
    if (n.kind == XmlNodeKind::kError) return {};
    pos = n.end;
    WStringView name = NodeName(text, n);
    switch (n.kind) {
      case XmlNodeKind::kProcessingInstruction:
        // Only a processing instruction that comes before every other instruction and every
        // element counts; an xml declaration after either is ignored.
        if (sawMarkup || sawInstruction) break;
        sawInstruction = true;
        if (name == u"xml") {
          WString value;
          // The xml declaration ends the search whether or not it has an encoding attribute.
          ReadXmlAttribute(text, n.start, n.end, u"encoding", value);
          return Narrow(value);
        }
        break;
      case XmlNodeKind::kStartTag:
      case XmlNodeKind::kEmptyTag:
        if (!sawMarkup) {
          sawMarkup = true;
          if (!XmlNameMatches(name, u"html")) return {};
          html = true;
        } else if (html && XmlNameMatches(name, u"meta")) {
          WString equiv, content;
          // The http-equiv value must equal "Content-Type" exactly, case included.
          if (ReadXmlAttribute(text, n.start, n.end, u"http-equiv", equiv) && equiv == u"Content-Type") {
            ReadXmlAttribute(text, n.start, n.end, u"content", content);
            return CharsetOfContent(content);
          }
        }
        break;
      case XmlNodeKind::kEndTag:
        sawMarkup = true;
        if (XmlNameMatches(name, u"head")) return {};
        break;
      default:
        break;
    }
  }
  return {};
}

// Loose UTF-8 check: each byte of 128 or more starts a sequence of one to
// three following bytes with their top bit set, none cut off by the end.
bool LooksLikeUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<uint8_t>(bytes[i++]);
    if (b < 0x80) continue;
    size_t follow;
    // Only the lead byte's bits 0x20, 0x10 and 0x08 are tested: 0xC3 and 0x85 both take one
    // follower, 0xE4 takes two, 0xF0 three, and 0xF8 or higher fails at once.
    if (!(b & 0x20))
      follow = 1;
    else if (!(b & 0x10))
      follow = 2;
    else if (!(b & 0x08))
      follow = 3;
    else
      return false;
    if (bytes.size() - i < follow) return false;
    for (size_t k = 0; k < follow; ++k)
      if (!(static_cast<uint8_t>(bytes[i++]) & 0x80)) return false;
  }
  return true;
}

WString DecodeUtf32(std::string_view bytes) {
  WString out;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    // Bytes are always read as little-endian, and a last group of fewer than four bytes is
    // dropped. Example: 0x1F600 becomes 0xF600 after the subtraction, giving 0xD83D and 0xDE00.
    uint32_t c = static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]) << 16 |
                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 3])) << 24;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(u'?');
    } else if (c > 0xFFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace

unsigned EncodingCodePage(std::string_view name) {
  // The UTF-32 test is a case-sensitive prefix test made before the length limit, so "UTF-32BE"
  // also maps here; only ASCII letters are lowered for the table.
  if (name.substr(0, 6) == "UTF-32") return kCodePageUtf32;
  if (name.empty() || name.size() >= kMaxEncodingName) return 0;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return LookupEncodingTable(lower);
}

void DecodeTextFile(std::string_view bytes, WString& text, TextFileFlags& flags, WString& description) {
  text.clear();
  description.clear();
  flags = TextFileFlags{};
  flags.read = true;
  if (bytes.empty()) {
    description = u"ANSI 0 length ";
    return;
  }
  std::string encoding;
  size_t unit = 1;
  std::string_view body = bytes;
  // With a mark, the file's own declaration is never looked at; UTF-16 units are taken as they
  // are, with no check of surrogates.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = "UTF-8";
    flags.utf8Bom = true;
    body.remove_prefix(3);
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = "UTF-16LE";
    flags.utf16Le = true;
    unit = 2;
    body.remove_prefix(2);
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = "UTF-16BE";
    flags.utf16Be = true;
    unit = 2;
    body.remove_prefix(2);
  } else {
    encoding = DeclaredEncoding(bytes.substr(0, kSniffBytes));
    if (encoding.empty() && bytes[0] == '<') encoding = "UTF-8";
  }
  bool bom = flags.utf8Bom || flags.utf16Le || flags.utf16Be;

  // For a byte encoding this counts bytes, nulls included, so the length in the description is the
  // file size less any mark.
  size_t units = body.size() / unit;  // a lone last byte of a UTF-16 file is dropped
  size_t nulls = 0;
  bool detected = false;
  if (unit == 2) {
    text.reserve(units);
    for (size_t i = 0; i < units; ++i) {
      auto a = static_cast<uint8_t>(body[2 * i]), b = static_cast<uint8_t>(body[2 * i + 1]);
      auto c = static_cast<char16_t>(flags.utf16Be ? (a << 8 | b) : (b << 8 | a));
      if (c == 0)
        ++nulls;
      else
        text.push_back(c);
    }
  } else {
    std::string kept;
    kept.reserve(body.size());
    for (char c : body) {
      if (c == 0)
        ++nulls;
      else
        kept.push_back(c);
    }
    // When the check fails the encoding stays empty and EncodingCodePage gives 0, the ANSI code
    // page.
    if (encoding.empty()) {
      detected = true;
      if (LooksLikeUtf8(kept)) encoding = "UTF-8";
    }
    unsigned codePage = EncodingCodePage(encoding);
    text = codePage == kCodePageUtf32 ? DecodeUtf32(kept) : platform::MultiByteToWide(codePage, kept);
  }

  // Example: a UTF-8 file with a mark, then seven ASCII bytes of which two are zero, reads "UTF-8
  // BOM + length 7 (2 nulls removed) to 5 wide chars ".
  if (encoding.empty()) {
    description = u"ANSI ";
  } else {
    AppendAscii(description, encoding);
    description += bom ? u" BOM + " : u" ";
  }
  AppendFormat(description, "length %lld ", static_cast<long long>(units));
  if (nulls) AppendFormat(description, "(%lld nulls removed) ", static_cast<long long>(nulls));
  if (flags.utf16Be) description += u"endian swap ";
  if (detected) description += u"(used UTF-8 detection) ";
  if (unit == 1) AppendFormat(description, "to %lld wide chars ", static_cast<long long>(text.size()));
}

int LoadTextFile(WStringView path, WString& text, TextFileFlags& flags, WString& description) {
  text.clear();
  flags = TextFileFlags{};
  std::string bytes;
  // errno is cleared so that a stale value is not reported; a failure that sets none is described
  // as ENOENT.
  errno = 0;
  if (!platform::ReadWholeFile(path, bytes)) {
    int err = errno ? errno : ENOENT;
    description.clear();
    AppendAscii(description, std::strerror(err));
    return 0;
  }
  // An empty file succeeds too and is described as "ANSI 0 length ".
  DecodeTextFile(bytes, text, flags, description);
  return 1;
}

}  // namespace session
