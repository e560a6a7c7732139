#pragma once
// The lexical pieces of the XML reader: cutting a text into nodes, matching
// names, reading an attribute of a start tag and decoding entity references.
// The text-file decoder uses them too, to find a declared encoding.
#include <cstddef>

#include "platform/base/Strings.h"

namespace session {

enum class XmlNodeKind {
  kText,
  kWhitespace,
  kStartTag,
  kEmptyTag,
  kEndTag,
  kProcessingInstruction,
  kComment,
  kCData,
  kDeclaration,
  kDoctype,
  kError,
};

enum class XmlTokenError {
  kNone,
  kBadNameCharacter,  // "Incorrect tag name character"
  kBadBang,           // "Incorrect ! tag"
  kBadComment,        // "Incorrect comment tag"
  kBadBracket,        // "Incorrect tag"
  kUnterminatedElementTag,
  kUnterminatedEndTag,
  kUnterminatedCData,
  kUnterminatedProcessingInstruction,
  kUnterminatedComment,
  kUnterminatedDoctype,
  kUnterminatedTag,
};

struct XmlNode {
  XmlNodeKind kind = XmlNodeKind::kText;
  size_t start = 0;                   // first character ('<' for markup)
  size_t end = 0;                     // one past the last; for an error, where parsing goes on
  size_t nameStart = 0, nameEnd = 0;  // tag name, end-tag name or target
  XmlTokenError error = XmlTokenError::kNone;
};

// The node that starts at `pos` (pos < text.size()).
XmlNode NextXmlNode(platform::WStringView text, size_t pos);

// The error's text with its offset, e.g. "Comment at offset 12 unterminated".
platform::WString XmlTokenErrorText(XmlTokenError error, size_t offset);

// A name given by a caller matches a name of the text when the two are equal
// over the given name's length and the text's name ends there or goes on with
// one of " =/[]". An empty given name matches nothing.
bool XmlNameMatches(platform::WStringView nameInText, platform::WStringView name);

// The entity-decoded value of attribute `name` of the start tag that covers
// [tagStart, tagEnd) of `text` (tagStart at '<'). A bare attribute without
// "=" has its own name as value. False when the tag has no such attribute.
bool ReadXmlAttribute(platform::WStringView text, size_t tagStart, size_t tagEnd, platform::WStringView name,
                      platform::WString& value);

// Replaces character and entity references; anything that is not a complete
// known reference is copied as it stands.
platform::WString DecodeXmlEntities(platform::WStringView text);

bool IsXmlBlank(char16_t c);

}  // namespace session
