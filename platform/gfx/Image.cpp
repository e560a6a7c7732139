#include "platform/gfx/Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <limits>
#include <memory>
#include <vector>

#include "platform/base/Files.h"

namespace platform {

bool DecodeJpeg(std::string_view bytes, Bitmap& out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (bytes.empty()) return fail("empty image file");
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("image file too large");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  // Check the size before decoding so that a forged header cannot make us
  // allocate more than a bitmap may hold.
  if (!stbi_info_from_memory(data, length, &w, &h, &channels)) return fail("not a JPEG image");
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || static_cast<long long>(w) * h > kMaxBitmapPixels)
    return fail("image too large");
  std::unique_ptr<stbi_uc, void (*)(void*)> rgb(stbi_load_from_memory(data, length, &w, &h, &channels, 3),
                                                stbi_image_free);
  if (!rgb) return fail(stbi_failure_reason() ? stbi_failure_reason() : "broken JPEG image");
  Bitmap bitmap;
  std::string why;
  if (!bitmap.Create(w, h, &why)) return fail("image too large");
  const stbi_uc* p = rgb.get();
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = bitmap.Row(y);
    for (int x = 0; x < w; ++x, p += 3)
      row[x] = (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
  }
  out = std::move(bitmap);
  return true;
}

bool LoadJpeg(WStringView path, Bitmap& out, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    if (error) *error = "cannot read " + NativePath(path);
    return false;
  }
  return DecodeJpeg(bytes, out, error);
}

bool EncodePng(const Bitmap& bitmap, std::string& out, std::string* error) {
  if (bitmap.IsEmpty()) {
    if (error) *error = "empty bitmap";
    return false;
  }
  std::vector<unsigned char> rgb(static_cast<std::size_t>(bitmap.Width()) * bitmap.Height() * 3);
  unsigned char* p = rgb.data();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint32_t* row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      *p++ = static_cast<unsigned char>(row[x] >> 16);
      *p++ = static_cast<unsigned char>(row[x] >> 8);
      *p++ = static_cast<unsigned char>(row[x]);
    }
  }
  std::string encoded;
  auto sink = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(sink, &encoded, bitmap.Width(), bitmap.Height(), 3, rgb.data(), bitmap.Width() * 3)) {
    if (error) *error = "PNG encoding failed";
    return false;
  }
  out = std::move(encoded);
  return true;
}

bool WritePng(WStringView path, const Bitmap& bitmap, std::string* error) {
  std::string png;
  if (!EncodePng(bitmap, png, error)) return false;
  if (!WriteFileAtomic(path, png)) {
    if (error) *error = "cannot write " + NativePath(path);
    return false;
  }
  return true;
}

}  // namespace platform
