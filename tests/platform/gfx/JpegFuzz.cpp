// Feeds arbitrary bytes to the JPEG loader: picture files in the program
// folder are outside input. A decoded picture is also stretched as the
// sign-in screen does, to exercise the result. Pictures are bounded to 4
// megapixels here: a larger one only takes longer in the same code, and a
// header of a few bytes could otherwise ask for seconds of work per input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Bitmap picture;
  constexpr long long kMaxPixels = 1LL << 22;
  if (!platform::DecodeJpeg(std::string_view(reinterpret_cast<const char*>(data), size), picture, nullptr, kMaxPixels))
    return 0;
  platform::DeviceContext source(&picture);
  platform::Bitmap screen(24, 32);
  platform::DeviceContext target(&screen);
  target.StretchBlt(0, 0, 24, 32, source, 0, 0, picture.Width(), picture.Height());
  return 0;
}
