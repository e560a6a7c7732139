// A PNG decoder for the tests only, to read back what the library writes;
// the library itself decodes JPEG and nothing else.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include "tests/platform/gfx/PngReader.h"

#include <stb_image.h>

namespace platform::testing {

bool ReadPng(const std::string& bytes, Bitmap& out) {
  int w = 0, h = 0, n = 0;
  stbi_uc* rgb = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                       &w, &h, &n, 3);
  if (!rgb) return false;
  out.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const stbi_uc* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
      out.SetPixel(x, y, Rgb(p[0], p[1], p[2]));
    }
  stbi_image_free(rgb);
  return true;
}

}  // namespace platform::testing
