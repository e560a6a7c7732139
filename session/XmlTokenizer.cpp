/*
 * Cuts UTF-16 text into nodes one at a time: NextXmlNode looks at the characters after '<' and
 * hands "<!" forms to BangTag and start tags to ElementTag. Nodes carry offsets into the caller's
 * text, not copies. Each node ends past its start, and an error node's end is where scanning
 * resumes, so a caller stepping pos to each node's end always advances. The remaining functions
 * read tags again by offset: ReadXmlAttribute scans one start tag for an attribute, XmlNameMatches
 * compares names, and DecodeXmlEntities replaces references, using LookupEntity for names. No
 * state is kept between calls.
 */
#include "session/XmlTokenizer.h"

#include <string>

#include "session/XmlEntities.h"

namespace session {
namespace {

using platform::WString;
using platform::WStringView;
constexpr size_t npos = WStringView::npos;

// Accepts ':', '_', upper-case ASCII letters and any code unit from 97 ('a') up, which takes in
// lower-case letters and all non-ASCII characters.
bool IsNameStart(char16_t c) {
  return c == u':' || c == u'_' || (c >= u'A' && c <= u'Z') || c >= 97;
}

// Where a run of markup ending at `close` ends, or npos.
size_t FindAfter(WStringView text, size_t from, WStringView close) {
  if (from > text.size()) return npos;
  size_t at = text.find(close, from);
  return at == npos ? npos : at + close.size();
}

// End of a markup declaration: the first '>' outside quotes.
size_t DeclarationEnd(WStringView text, size_t from) {
  // Quoted stretches are skipped whole, so a '>' inside a quoted value does not end the
  // declaration; an unclosed quote gives npos.
  for (size_t i = from; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'>') return i + 1;
    if (c == u'"' || c == u'\'') {
      size_t q = text.find(c, i + 1);
      if (q == npos) return npos;
      i = q;
    }
  }
  return npos;
}

// End of a document type: the first '>' that closes no nested comment,
// processing instruction or markup declaration.
size_t DoctypeEnd(WStringView text, size_t from) {
  // Markup inside the internal subset is skipped, so in <!DOCTYPE a [<!ENTITY b '>'>]> the quoted
  // '>' does not end the doctype, but the last '>' does.
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == u'>') return i + 1;
    if (text[i] != u'<') continue;
    size_t e;
    if (text.substr(i, 4) == u"<!--")
      e = FindAfter(text, i + 4, u"-->");
    else if (text.substr(i, 2) == u"<?")
      e = FindAfter(text, i + 2, u"?>");
    else if (text.substr(i, 2) == u"<!")
      e = DeclarationEnd(text, i + 2);
    else
      continue;
    if (e == npos) return npos;
    // One before the end, because the loop's ++i steps onto it.
    i = e - 1;
  }
  return npos;
}

// For an error, end is where the caller resumes scanning, not the end of any markup.
XmlNode Error(size_t start, size_t resume, XmlTokenError error) {
  XmlNode n;
  n.kind = XmlNodeKind::kError;
  n.start = start;
  n.end = resume;
  n.error = error;
  return n;
}

// Name offsets stay 0 for markup that has no name.
XmlNode Markup(XmlNodeKind kind, size_t start, size_t end, size_t nameStart = 0, size_t nameEnd = 0) {
  XmlNode n;
  n.kind = kind;
  n.start = start;
  n.end = end;
  n.nameStart = nameStart;
  n.nameEnd = nameEnd;
  return n;
}

// Stops at a blank, at any character in `stops`, or at the end of the text.
size_t NameEnd(WStringView text, size_t from, WStringView stops) {
  size_t i = from;
  while (i < text.size() && !IsXmlBlank(text[i]) && stops.find(text[i]) == npos) ++i;
  return i;
}

// Quotes count only right after '=', and a quoted value is skipped whole, so a '>' inside it does
// not end the tag.
XmlNode ElementTag(WStringView text, size_t pos) {
  size_t nameEnd = NameEnd(text, pos + 1, u"/>");
  bool afterEquals = false;
  size_t closingQuote = npos;  // position of the quote that closed the last value
  for (size_t i = nameEnd; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'>') {
      XmlNodeKind kind = XmlNodeKind::kStartTag;
      size_t slash = i - 1;
      // The tag is empty when its '/' follows the name, a blank or a value's closing quote:
      // "<a/>", "<a />" and "<a b='1'/>" are empty, but in "<a b=c/>" the '/' belongs to the
      // value, so the tag is a start tag.
      if (text[slash] == u'/' && (slash == nameEnd || IsXmlBlank(text[slash - 1]) || slash - 1 == closingQuote))
        kind = XmlNodeKind::kEmptyTag;
      return Markup(kind, pos, i + 1, pos + 1, nameEnd);
    }
    if (c == u'=') {
      afterEquals = true;
    } else if ((c == u'"' || c == u'\'') && afterEquals) {
      size_t q = text.find(c, i + 1);
      // An unclosed quote leaves the tag unterminated.
      if (q == npos) break;
      i = closingQuote = q;
      afterEquals = false;
    } else if (!IsXmlBlank(c)) {
      afterEquals = false;
    }
  }
  // Resuming at the end of the text means nothing after an unterminated tag is tokenized.
  return Error(pos, text.size(), XmlTokenError::kUnterminatedElementTag);
}

XmlNode BangTag(WStringView text, size_t pos) {
  size_t n = text.size();
  if (pos + 2 >= n) return Error(pos, n, XmlTokenError::kUnterminatedTag);
  char16_t c = text[pos + 2];
  if (c == u'-') {
    if (pos + 3 >= n) return Error(pos, n, XmlTokenError::kUnterminatedComment);
    // "<!-" followed by anything but '-' is an error; scanning resumes after those three
    // characters.
    if (text[pos + 3] != u'-') return Error(pos, pos + 3, XmlTokenError::kBadComment);
    size_t e = FindAfter(text, pos + 4, u"-->");
    if (e == npos) return Error(pos, n, XmlTokenError::kUnterminatedComment);
    return Markup(XmlNodeKind::kComment, pos, e);
  }
  if (c == u'[') {
    if (pos + 3 >= n) return Error(pos, n, XmlTokenError::kUnterminatedTag);
    // Only the 'C' after "<![" is checked; the section runs to the first "]]>".
    if (text[pos + 3] != u'C') return Error(pos, pos + 3, XmlTokenError::kBadBracket);
    size_t e = FindAfter(text, pos + 4, u"]]>");
    if (e == npos) return Error(pos, n, XmlTokenError::kUnterminatedCData);
    return Markup(XmlNodeKind::kCData, pos, e);
  }
  // ELEMENT, ATTLIST, ENTITY and NOTATION declarations are told apart from DOCTYPE by their first
  // letter alone.
  if (c == u'E' || c == u'A' || c == u'N') {
    size_t e = DeclarationEnd(text, pos + 2);
    if (e == npos) return Error(pos, n, XmlTokenError::kUnterminatedTag);
    return Markup(XmlNodeKind::kDeclaration, pos, e);
  }
  if (c == u'D') {
    size_t e = DoctypeEnd(text, pos + 2);
    if (e == npos) return Error(pos, n, XmlTokenError::kUnterminatedDoctype);
    return Markup(XmlNodeKind::kDoctype, pos, e);
  }
  return Error(pos, pos + 2, XmlTokenError::kBadBang);
}

void AppendNumber(WString& s, size_t v) {
  std::string digits = std::to_string(v);
  s.append(digits.begin(), digits.end());
}

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
// Called only after IsHexDigit. OR-ing 0x20 folds upper-case letters to lower case: 'F' (0x46)
// becomes 'f' (0x66), giving 15.
unsigned HexValue(char16_t c) {
  return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
}

}  // namespace

// The four white-space characters of XML.
bool IsXmlBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// text[pos] is read without a check, so pos must be inside the text.
XmlNode NextXmlNode(WStringView text, size_t pos) {
  size_t n = text.size();
  // A run of characters up to the next '<' or the end; it is whitespace only when every character
  // is blank.
  if (text[pos] != u'<') {
    size_t e = text.find(u'<', pos);
    if (e == npos) e = n;
    bool blank = true;
    for (size_t i = pos; i < e && blank; ++i) blank = IsXmlBlank(text[i]);
    return Markup(blank ? XmlNodeKind::kWhitespace : XmlNodeKind::kText, pos, e);
  }
  if (pos + 1 >= n) return Error(pos, n, XmlTokenError::kUnterminatedTag);
  char16_t c = text[pos + 1];
  // The end tag's name runs from after "</" to a blank or the '>'.
  if (c == u'/') {
    size_t gt = text.find(u'>', pos + 2);
    if (gt == npos) return Error(pos, n, XmlTokenError::kUnterminatedEndTag);
    size_t nameEnd = NameEnd(text, pos + 2, u">");
    if (nameEnd > gt) nameEnd = gt;
    return Markup(XmlNodeKind::kEndTag, pos, gt + 1, pos + 2, nameEnd);
  }
  if (c == u'?') {
    size_t e = FindAfter(text, pos + 2, u"?>");
    if (e == npos) return Error(pos, n, XmlTokenError::kUnterminatedProcessingInstruction);
    // The target name stops at a blank or the '?' of "?>".
    size_t nameEnd = NameEnd(text, pos + 2, u"?");
    return Markup(XmlNodeKind::kProcessingInstruction, pos, e, pos + 2, nameEnd);
  }
  if (c == u'!') return BangTag(text, pos);
  if (IsNameStart(c)) return ElementTag(text, pos);
  // Anything else after '<', such as "< a" or "<1", is an error one character long, so scanning
  // goes on at the next character as text.
  return Error(pos, pos + 1, XmlTokenError::kBadNameCharacter);
}

// Turns an error into one of two sentence forms: "Incorrect ... at offset N" or "... at offset N
// unterminated".
WString XmlTokenErrorText(XmlTokenError error, size_t offset) {
  const char16_t* incorrect = nullptr;
  const char16_t* unterminated = nullptr;
  switch (error) {
    case XmlTokenError::kNone:
      return {};
    case XmlTokenError::kBadNameCharacter:
      incorrect = u"tag name character";
      break;
    case XmlTokenError::kBadBang:
      incorrect = u"! tag";
      break;
    case XmlTokenError::kBadComment:
      incorrect = u"comment tag";
      break;
    case XmlTokenError::kBadBracket:
      incorrect = u"tag";
      break;
    case XmlTokenError::kUnterminatedElementTag:
      unterminated = u"Element tag";
      break;
    case XmlTokenError::kUnterminatedEndTag:
      unterminated = u"Element end tag";
      break;
    case XmlTokenError::kUnterminatedCData:
      unterminated = u"CDATA Section";
      break;
    case XmlTokenError::kUnterminatedProcessingInstruction:
      unterminated = u"Processing instruction";
      break;
    case XmlTokenError::kUnterminatedComment:
      unterminated = u"Comment";
      break;
    case XmlTokenError::kUnterminatedDoctype:
      unterminated = u"Doctype";
      break;
    case XmlTokenError::kUnterminatedTag:
      unterminated = u"tag";
      break;
  }
  WString s;
  if (incorrect) {
    s = u"Incorrect ";
    s += incorrect;
    s += u" at offset ";
    AppendNumber(s, offset);
  } else {
    s = unterminated;
    s += u" at offset ";
    AppendNumber(s, offset);
    s += u" unterminated";
  }
  return s;
}

// With name "a": "a" and "a=" match, "ab" does not.
bool XmlNameMatches(WStringView nameInText, WStringView name) {
  if (name.empty() || nameInText.size() < name.size() || nameInText.substr(0, name.size()) != name) return false;
  return nameInText.size() == name.size() || WStringView(u" =/[]").find(nameInText[name.size()]) != npos;
}

bool ReadXmlAttribute(WStringView text, size_t tagStart, size_t tagEnd, WStringView name, WString& value) {
  if (name.empty()) return false;
  if (tagEnd > text.size()) tagEnd = text.size();
  size_t i = tagStart + 1;
  // Skipping the '?' lets the same code read pseudo-attributes such as the encoding in "<?xml
  // ...?>".
  if (i < tagEnd && text[i] == u'?') ++i;  // a processing instruction's target follows "<?"
  // One token: a quoted string, or a run up to white space or a stop character.
  auto token = [&](WStringView stops, size_t& s, size_t& e) {
    if (i < tagEnd && (text[i] == u'"' || text[i] == u'\'')) {
      // The search for the closing quote is bounded by the tag's end; an unclosed quote runs to
      // tagEnd.
      size_t q = text.substr(0, tagEnd).find(text[i], i + 1);
      if (q == npos) q = tagEnd;
      s = i + 1;
      e = q;
      i = q < tagEnd ? q + 1 : tagEnd;
      return;
    }
    s = i;
    while (i < tagEnd && !IsXmlBlank(text[i]) && stops.find(text[i]) == npos) ++i;
    e = i;
  };
  auto skipBlanks = [&] {
    while (i < tagEnd && IsXmlBlank(text[i])) ++i;
  };
  size_t s, e;
  token(u"=>/?", s, e);  // the tag name
  // Each pass reads one name and, when '=' follows, its value. The loop ends with the first
  // matching name, or false at '>', '/', '?' or the tag's end.
  while (true) {
    skipBlanks();
    if (i >= tagEnd) return false;
    char16_t c = text[i];
    if (c == u'>' || c == u'/' || c == u'?') return false;
    size_t before = i;
    size_t ns, ne;
    token(u"=>/?", ns, ne);
    bool hasValue = false;
    size_t vs = 0, ve = 0;
    size_t afterName = i;
    skipBlanks();
    if (i < tagEnd && text[i] == u'=') {
      ++i;
      skipBlanks();
      token(u">", vs, ve);
      hasValue = true;
    } else {
      // Without '=', i goes back to just after the name, so the next pass's skipBlanks reads the
      // blanks again.
      i = afterName;
    }
    if (XmlNameMatches(text.substr(ns, ne - ns), name)) {
      value = hasValue ? DecodeXmlEntities(text.substr(vs, ve - vs)) : WString(text.substr(ns, ne - ns));
      return true;
    }
    if (i == before) ++i;  // always move on
  }
}

WString DecodeXmlEntities(WStringView text) {
  WString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != u'&') {
      out.push_back(c);
      continue;
    }
    // Collect up to 9 ASCII characters before the ';'.
    std::string name;
    size_t j = i + 1;
    // Nine characters are enough for the longest entity name or for "#x" and seven hex digits.
    // Lower-casing lets "&AMP;" and "&#X41;" resolve; "&#x41;" gives 0x41 = 65, 'A'.
    while (j < text.size() && name.size() < 9 && text[j] < 128 && text[j] != u';') {
      char16_t k = text[j++];
      name.push_back(static_cast<char>(k >= u'A' && k <= u'Z' ? k + 32 : k));
    }
    char32_t code = 0;
    // The ';' must come right after the collected characters, so "&amp" without ';', or a name of
    // more than nine characters, is copied as written.
    if (j < text.size() && text[j] == u';' && !name.empty()) {
      if (name[0] == '#') {
        uint32_t v = 0;
        bool hex = name.size() > 1 && name[1] == 'x';
        for (size_t k = hex ? 2 : 1; k < name.size(); ++k) {
          char16_t d = static_cast<unsigned char>(name[k]);
          if (hex ? !IsHexDigit(d) : !(d >= u'0' && d <= u'9')) break;
          v = v * (hex ? 16 : 10) + (hex ? HexValue(d) : d - u'0');  // at most 8 digits: no overflow
        }
        // Beyond the last code point a reference would make no character.
        code = v <= 0x10FFFF ? v : 0;
      } else {
        code = LookupEntity(name);
      }
    }
    // Only the '&' is copied here; the characters after it are copied one by one by the following
    // passes.
    if (code == 0) {
      out.push_back(u'&');
      continue;
    }
    // Splits the code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD800 +
    // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (code > 0xFFFF) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    // The loop's ++i then steps past the ';'.
    i = j;  // the ';'
  }
  return out;
}

}  // namespace session
