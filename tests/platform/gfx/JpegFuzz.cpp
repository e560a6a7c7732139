// Feeds arbitrary bytes to the JPEG loader: picture files in the program
// folder are outside input. A decoded picture is also stretched as the
// sign-in screen does, to exercise the result.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Bitmap picture;
  if (!platform::DecodeJpeg(std::string_view(reinterpret_cast<const char*>(data), size), picture)) return 0;
  platform::DeviceContext source(&picture);
  platform::Bitmap screen(24, 32);
  platform::DeviceContext target(&screen);
  target.StretchBlt(0, 0, 24, 32, source, 0, 0, picture.Width(), picture.Height());
  return 0;
}
