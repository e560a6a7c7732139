/*
 * Tests JPEG loading, the JPEG pixel bound and PNG writing. Files are reached through the
 * programs' backslash paths in a temporary folder that the fixture creates before each test and
 * removes after it. A good JPEG loads with its size and approximate colours. Missing, truncated,
 * forged or foreign files fail with a reason and leave the target bitmap as it was. A PNG written
 * from a bitmap is read back and compared pixel by pixel.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/gfx/Image.h"
#include "tests/platform/gfx/PngReader.h"

namespace platform {
namespace {

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent processes and tests from sharing files.
    dir_ = std::filesystem::temp_directory_path() / ("vq_gfx_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The programs' own form of a path: folder, backslash, name.
  WString PathOf(const char* name) const { return Utf8ToWide(dir_.string()) + u"\\" + Utf8ToWide(name); }

  std::filesystem::path dir_;
};

// A 16 x 8 JPEG: red left half, blue right half.
std::string MakeJpeg() {
  // The buffer starts zeroed, so green stays 0 and only red or blue is set.
  std::vector<unsigned char> rgb(16 * 8 * 3);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      unsigned char* p = &rgb[(y * 16 + x) * 3];
      p[0] = x < 8 ? 255 : 0;
      p[2] = x < 8 ? 0 : 255;
    }
  std::string out;
  // The encoder hands over its output in pieces through the callback, which appends each piece to
  // out; 95 is the quality.
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, 16, 8, 3, rgb.data(), 95);
  return out;
}

// JPEG is lossy, so each of the three colour bytes may differ by up to 40.
bool Near(COLORREF a, COLORREF b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 40) return false;
  return true;
}

TEST_F(ImageFiles, JpegLoadsIntoABitmapThroughAProgramPath) {
  std::string jpeg = MakeJpeg();
  ASSERT_FALSE(jpeg.empty());
  ASSERT_TRUE(WriteFileAtomic(PathOf("login.jpg"), jpeg));
  Bitmap bm;
  std::string why;
  ASSERT_TRUE(LoadJpeg(PathOf("login.jpg"), bm, &why)) << why;
  EXPECT_EQ(bm.Width(), 16);
  EXPECT_EQ(bm.Height(), 8);
  // (2, 3) lies in the red half, which is 0x0000FF as a COLORREF; (13, 5) lies in the blue half,
  // which is 0xFF0000.
  EXPECT_TRUE(Near(bm.GetPixel(2, 3), 0x0000FF)) << std::hex << bm.GetPixel(2, 3);
  EXPECT_TRUE(Near(bm.GetPixel(13, 5), 0xFF0000)) << std::hex << bm.GetPixel(13, 5);
}

TEST_F(ImageFiles, MissingOrBrokenPicturesFailAndLeaveTheBitmapAlone) {
  std::string jpeg = MakeJpeg();
  // Frame header with a forged size of 65535 x 65535.
  std::string huge = jpeg;
  // The bound i + 8 < size keeps the writes inside the data. In a baseline frame header the bytes
  // i + 5 to i + 8 hold the height and the width.
  for (std::size_t i = 0; i + 8 < huge.size(); ++i)
    if (static_cast<unsigned char>(huge[i]) == 0xFF && static_cast<unsigned char>(huge[i + 1]) == 0xC0) {
      huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = static_cast<char>(0xFF);
      break;
    }
  Bitmap tiny(1, 1);
  std::string png;
  ASSERT_TRUE(EncodePng(tiny, png));
  struct Case {
    const char* name;
    std::string bytes;
    // With write false no file is made, which gives the "missing" case.
    bool write;
  } cases[] = {
      {"missing", "", false},
      {"empty", "", true},
      {"text", "not a picture at all", true},
      {"header only", jpeg.substr(0, 20), true},
      {"forged size", huge, true},
      {"png named jpg", png, true},
      // A Huffman table whose counts run past the segment and the table.
      {"crafted huffman table", std::string("\xff\xd8\xff\xc4\xf7\xff\x00\x04\xff\x7b", 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WString path = PathOf((std::string(c.name) + ".jpg").c_str());
    if (c.write) {
      ASSERT_TRUE(WriteFileAtomic(path, c.bytes));
    }
    // The marked pixel and the 2 x 3 size show that a failed load leaves the bitmap untouched.
    Bitmap bm(2, 3);
    bm.SetPixel(1, 2, 0x123456);
    std::string why;
    EXPECT_FALSE(LoadJpeg(path, bm, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(bm.Width(), 2);
    EXPECT_EQ(bm.GetPixel(1, 2), 0x123456u);
  }
}

TEST(Jpeg, ACallersPixelBoundRefusesALargerPictureBeforeDecodingIt) {
  const std::string jpeg = MakeJpeg();  // 16 x 8 = 128 pixels
  Bitmap bm(2, 3);
  bm.SetPixel(1, 2, 0x123456);
  std::string why;
  // 127 is one below 16 x 8, so the picture is refused. The bound is inclusive, as the call with
  // 128 shows.
  EXPECT_FALSE(DecodeJpeg(jpeg, bm, &why, 127));
  EXPECT_EQ(why, "image too large");
  EXPECT_EQ(bm.Width(), 2);
  EXPECT_EQ(bm.GetPixel(1, 2), 0x123456u);
  ASSERT_TRUE(DecodeJpeg(jpeg, bm, &why, 128)) << why;
  EXPECT_EQ(bm.Width(), 16);
  // The decoder's undefined fourth byte never reaches a pixel.
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x) EXPECT_EQ(bm.Row(y)[x] >> 24, 0u) << x << "," << y;
}

TEST_F(ImageFiles, PngWrittenFromABitmapReadsBackExactly) {
  Bitmap bm(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) bm.SetPixel(x, y, Rgb(x * 50, y * 100, 255 - x * 10));
  WString path = PathOf("shot.png");
  std::string why;
  ASSERT_TRUE(WritePng(path, bm, &why)) << why;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  Bitmap back;
  ASSERT_TRUE(testing::ReadPng(bytes, back));
  ASSERT_EQ(back.Width(), 5);
  ASSERT_EQ(back.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back.GetPixel(x, y), bm.GetPixel(x, y));

  // An empty bitmap is refused. A path into a folder that does not exist also fails and fills why.
  EXPECT_FALSE(WritePng(PathOf("empty.png"), Bitmap(0, 0), &why));
  EXPECT_FALSE(WritePng(PathOf("no-such-folder\\shot.png"), bm, &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace platform
