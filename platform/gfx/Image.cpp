#include "platform/gfx/Image.h"

#include <stb_image_write.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "platform/base/Files.h"

namespace platform {
namespace {

// The decoder reports a fatal error by calling error_exit, which must not
// return: it jumps back to the decoding function, which gives false. Warnings
// (data damaged past the header) let it go on and show what it could decode.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  errors->manager.format_message(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

void JpegIgnoreMessage(j_common_ptr) {}

// Bitmap pixels are 32-bit 0x00RRGGBB words: the decoder writes them in
// place, in the byte order of this machine.
constexpr J_COLOR_SPACE kBitmapLayout = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// The decoding itself, between setjmp and the decoder's calls only: nothing
// here has a destructor that a jump back could skip. False with `why` set
// when the bytes are no JPEG, are broken or are too large for a bitmap.
bool DecodeWithLibjpeg(jpeg_decompress_struct& cinfo, JpegErrors& errors, std::string_view bytes,
                       long long maxPixels, Bitmap& bitmap, const char*& why) {
  if (setjmp(errors.jump)) {
    why = errors.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    why = "not a JPEG image";
    return false;
  }
  // Check the size before decoding so that a forged header cannot make us
  // allocate more than a bitmap may hold.
  const JDIMENSION w = cinfo.image_width, h = cinfo.image_height;
  if (w == 0 || h == 0 || w > static_cast<JDIMENSION>(kMaxBitmapSide) || h > static_cast<JDIMENSION>(kMaxBitmapSide) ||
      static_cast<long long>(w) * h > std::min(maxPixels, kMaxBitmapPixels)) {
    why = "image too large";
    return false;
  }
  cinfo.out_color_space = kBitmapLayout;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != w || cinfo.output_height != h || cinfo.output_components != 4 ||
      !bitmap.Create(static_cast<int>(w), static_cast<int>(h))) {
    why = "image too large";
    return false;
  }
  while (cinfo.output_scanline < h) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(bitmap.Row(static_cast<int>(cinfo.output_scanline)));
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      why = "broken JPEG image";
      return false;
    }
    // The fourth byte of each pixel is left undefined by the decoder; cleared
    // while the row is still in the cache.
    std::uint32_t* pixel = reinterpret_cast<std::uint32_t*>(row);
    for (JDIMENSION x = 0; x < w; ++x) pixel[x] &= 0x00FFFFFF;
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(std::string_view bytes, Bitmap& out, std::string* error, long long maxPixels) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (bytes.empty()) return fail("empty image file");
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegErrorExit;
  errors.manager.output_message = JpegIgnoreMessage;
  Bitmap bitmap;
  const char* why = nullptr;
  const bool ok = DecodeWithLibjpeg(cinfo, errors, bytes, maxPixels, bitmap, why);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) return fail(why && *why ? why : "broken JPEG image");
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
