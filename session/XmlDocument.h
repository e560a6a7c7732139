#pragma once
// A small non-validating XML reader: reads a whole file into UTF-16, indexes
// its elements in one pass and lets the caller walk them with a cursor, read
// attributes and element text. It never writes.
#include <cstdint>
#include <vector>

#include "platform/base/Strings.h"
#include "session/TextFileDecoder.h"

namespace session {

class CXmlDocument {
 public:
  CXmlDocument();

  // 1 when the file was read and is well formed, else 0.
  int LoadFile(platform::WStringView path);
  // Makes `text` the document and parses it; 1 when well formed.
  int SetText(platform::WStringView text);

  // Cursor walk. Names are compared with their case; an empty name is any.
  int FindNextElement(platform::WStringView name = {});
  int FindChild(platform::WStringView name = {});
  int EnterChild();
  int LeaveElement();

  platform::WString GetAttribute(platform::WStringView name) const;
  platform::WString GetChildText() const;

  // How the file was decoded, then the first parse error.
  const platform::WString& ResultText() const { return result_; }
  const platform::WString& Text() const { return text_; }
  const TextFileFlags& Flags() const { return flags_; }

 private:
  enum : uint8_t { kEmptyElement = 1, kNotEnded = 2, kIllFormed = 4 };
  struct Element {
    size_t start = 0;   // the '<' of the start tag
    size_t length = 0;  // to the end of its end tag (or where it was ended)
    size_t startTagLength = 0;
    size_t contentEnd = 0;  // where its content stops
    size_t nameStart = 0, nameEnd = 0;
    uint32_t parent = 0, firstChild = 0, lastChild = 0, next = 0, prev = 0;
    uint8_t flags = 0;
  };

  int Parse();
  void NoteError(platform::WString error);
  platform::WStringView NameOf(uint32_t e) const;
  uint32_t FindFrom(uint32_t first, platform::WStringView name) const;

  platform::WString text_;
  platform::WString result_;
  TextFileFlags flags_;
  std::vector<Element> elements_;  // [0] is the document itself
  platform::WString firstError_;
  bool illFormed_ = false;
  uint32_t parentLevel_ = 0, current_ = 0, child_ = 0;
};

}  // namespace session
