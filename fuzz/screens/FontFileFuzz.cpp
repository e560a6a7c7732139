// A "Font.dat" image: the font read from it and the sizes shown for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "screens/ListFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const screens::LogFontRecord r = screens::ReadFontRecord(bytes, 96);
  // Either the file's first 92 bytes or the default; always a height a
  // screen can show, a face bounded by its field and a size of the dialog's
  // arithmetic without overflow.
  const bool kept = size >= screens::LogFontRecord::kSize && std::memcmp(r.bytes.data(), data, r.bytes.size()) == 0;
  if (!kept && r != screens::LogFontRecord::Default(96)) std::abort();
  if (!r.HasDrawableHeight()) std::abort();
  const int points = screens::PointSizeOf(r.Height(), 96);
  if (points < 1 || points > 75) std::abort();
  const platform::FontSpec spec = r.Spec();
  if (spec.face.size() > 32 || spec.weight < 100 || spec.weight > 900) std::abort();
  screens::LogFontRecord copy = r;
  copy.SetFaceName(spec.face);
  if (copy.FaceName().size() > 31 || copy.bytes[90] != 0 || copy.bytes[91] != 0) std::abort();
  return 0;
}
