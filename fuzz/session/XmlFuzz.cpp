// A file image through the text decoding and the XML reader, then a bounded
// walk over what was parsed, as the server list and market menu readers do.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/TextFileDecoder.h"
#include "session/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::WString text, description;
  session::TextFileFlags flags;
  session::DecodeTextFile(bytes, text, flags, description);

  session::CXmlDocument doc;
  doc.SetText(text);
  int steps = 0;
  while (steps++ < 200 && doc.FindChild()) {
    doc.GetChildText();
    doc.EnterChild();
    doc.GetAttribute(u"Name");
    doc.GetAttribute(u"a");
    while (steps++ < 200 && doc.FindChild()) doc.GetChildText();
    doc.LeaveElement();
  }
  return 0;
}
