// Makes the generated files of the quote client's program folder:
//   login.jpg   the sign-in screen's picture, upright (240 x 268)
//   loginV.jpg  the same sideways (320 x 188)
//   About.txt   the about text, converted from UTF-8 to the device's ANSI
//               code page (GBK), which the program reads
// usage: vq-make-appdir-files <output folder> <About text in UTF-8>
#include <stb_image_write.h>

#include <cstdio>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Font.h"

namespace {

using platform::Rgb;

// A vertical blend from deep blue to light blue, a few rising bars as a
// quote screen would show them, and the program's name. The sign-in dialog's
// controls cover the lower part of the upright picture and the right part of
// the sideways one, so the drawing keeps to the top or to the left column.
bool DrawPicture(int width, int height, bool sideways, platform::Bitmap& out) {
  if (!out.Create(width, height)) return false;
  platform::DeviceContext dc(&out);
  for (int y = 0; y < height; ++y) {
    int t = y * 255 / (height - 1);
    platform::COLORREF c = Rgb(20 + (198 - 20) * t / 255, 60 + (223 - 60) * t / 255, 140 + (255 - 140) * t / 255);
    dc.FillSolidRect({0, y, width, y + 1}, c);
  }
  // Area for the art: the top band upright, the left column sideways.
  const platform::Rect art =
      sideways ? platform::Rect{0, 0, width * 33 / 100, height} : platform::Rect{0, 0, width, height * 38 / 100};
  const int bars = sideways ? 5 : 9;
  const int barBase = sideways ? art.bottom * 85 / 100 : art.bottom - 4;
  const int barLimit = sideways ? art.bottom * 25 / 100 : art.bottom * 40 / 100;
  for (int i = 0; i < bars; ++i) {
    int x = art.left + art.Width() / 12 + i * art.Width() / (bars + 2);
    int h = barLimit / 3 + ((i * 37) % 7) * barLimit / 10;
    dc.FillSolidRect({x, barBase - h, x + art.Width() / (bars * 2), barBase},
                     i % 2 ? Rgb(255, 96, 96) : Rgb(96, 220, 120));
  }
  dc.SetBkMode(platform::BkMode::Transparent);
  dc.SetTextColor(Rgb(255, 255, 255));
  const unsigned centred = platform::DtCenter | platform::DtVCenter | platform::DtSingleLine;
  if (sideways) {
    dc.SelectFont(platform::Font::Create({u"MS Shell Dlg", -art.Width() / 6, 700}));
    dc.DrawText(u"Velquor", platform::Rect{0, height * 10 / 100, art.right, height * 25 / 100}, centred);
    dc.DrawText(u"期货行情", platform::Rect{0, height * 27 / 100, art.right, height * 42 / 100}, centred);
  } else {
    dc.SelectFont(platform::Font::Create({u"MS Shell Dlg", -height / 10, 700}));
    dc.DrawText(u"Velquor 期货行情", platform::Rect{0, height / 20, width, height * 20 / 100}, centred);
  }
  return true;
}

bool WriteJpeg(const std::string& path, const platform::Bitmap& bmp) {
  std::string rgb;
  rgb.reserve(static_cast<size_t>(bmp.Width()) * bmp.Height() * 3);
  const std::uint32_t* px = bmp.Pixels();
  for (long long i = 0; i < static_cast<long long>(bmp.Width()) * bmp.Height(); ++i) {
    // Pixels are 0x00RRGGBB.
    rgb.push_back(static_cast<char>((px[i] >> 16) & 0xFF));
    rgb.push_back(static_cast<char>((px[i] >> 8) & 0xFF));
    rgb.push_back(static_cast<char>(px[i] & 0xFF));
  }
  std::string jpeg;
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  if (!stbi_write_jpg_to_func(sink, &jpeg, bmp.Width(), bmp.Height(), 3, rgb.data(), 90)) return false;
  return platform::WriteFileAtomic(platform::Utf8ToWide(path), jpeg);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vq-make-appdir-files <output folder> <About text in UTF-8>\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct {
    const char* name;
    int width, height;
    bool sideways;
  } pictures[] = {{"login.jpg", 240, 268, false}, {"loginV.jpg", 320, 188, true}};
  for (const auto& p : pictures) {
    platform::Bitmap bmp;
    if (!DrawPicture(p.width, p.height, p.sideways, bmp) || !WriteJpeg(dir + "/" + p.name, bmp)) {
      std::fprintf(stderr, "vq-make-appdir-files: cannot write %s\n", p.name);
      return 1;
    }
  }
  std::string about;
  if (!platform::ReadWholeFile(platform::Utf8ToWide(argv[2]), about) ||
      !platform::WriteFileAtomic(platform::Utf8ToWide(dir + "/About.txt"),
                                 platform::WideToMultiByte(platform::kCpGbk, platform::Utf8ToWide(about)))) {
    std::fprintf(stderr, "vq-make-appdir-files: cannot write About.txt\n");
    return 1;
  }
  return 0;
}
