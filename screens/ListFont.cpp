/*
 * Reads and writes the fields of a 92-byte font description at fixed offsets. It also converts the
 * description to the request fonts are made from, and converts between heights and point sizes.
 * ReadFontRecord falls back to the default when there are too few bytes or the height is out of
 * range. g_fontList holds the current description and its font, and SetFontProc applies that
 * description to one window.
 */
#include "screens/ListFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/Bytes.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"

namespace screens {

CListFont g_fontList;

LogFontRecord LogFontRecord::FromBytes(const void* p) {
  LogFontRecord r;
  std::memcpy(r.bytes.data(), p, kSize);
  return r;
}

LogFontRecord LogFontRecord::Default(int logPixelsY) {
  LogFontRecord r;
  // The height is negative and truncated toward zero: at 96 pixels per inch, -9 x 96 / 72 gives
  // -12.
  r.SetHeight(static_cast<int32_t>(-9 * int64_t{logPixelsY} / 72));
  platform::PutI32(r.bytes.data() + kWeightOffset, 400);
  r.bytes[kCharSetOffset] = 238;
  r.SetFaceName(u"MS Shell Dlg");
  return r;
}

int32_t LogFontRecord::Height() const {
  return platform::GetI32(bytes.data() + kHeightOffset);
}

void LogFontRecord::SetHeight(int32_t height) {
  platform::PutI32(bytes.data() + kHeightOffset, height);
}

int32_t LogFontRecord::Weight() const {
  return platform::GetI32(bytes.data() + kWeightOffset);
}

uint8_t LogFontRecord::CharSet() const {
  return bytes[kCharSetOffset];
}

platform::WString LogFontRecord::FaceName() const {
  platform::WString face;
  for (size_t i = 0; i < kFaceChars; ++i) {
    auto c = static_cast<char16_t>(platform::GetU16(bytes.data() + kFaceOffset + 2 * i));
    if (c == 0) break;
    face.push_back(c);
  }
  return face;
}

void LogFontRecord::SetFaceName(platform::WStringView face) {
  // The face field runs from offset 28 to the end of the record, since 28 + 32 x 2 = 92.
  std::fill(bytes.begin() + kFaceOffset, bytes.end(), uint8_t{0});
  const size_t n = std::min(face.size(), kFaceChars - 1);
  for (size_t i = 0; i < n; ++i) platform::PutU16(bytes.data() + kFaceOffset + 2 * i, face[i]);
}

bool LogFontRecord::HasDrawableHeight() const {
  const int32_t h = Height();
  return h != 0 && h >= -kMaxPixels && h <= kMaxPixels;
}

platform::FontSpec LogFontRecord::Spec() const {
  platform::FontSpec spec;
  spec.face = FaceName();
  spec.height = Height();
  const int32_t w = Weight();
  // A weight of 1000 becomes 900, and a weight of 50 becomes 100.
  spec.weight = w == 0 ? 400 : std::clamp<int32_t>(w, 100, 900);
  spec.italic = bytes[kItalicOffset] != 0;
  return spec;
}

LogFontRecord ReadFontRecord(std::string_view fileBytes, int logPixelsY) {
  if (fileBytes.size() < LogFontRecord::kSize) return LogFontRecord::Default(logPixelsY);
  LogFontRecord r = LogFontRecord::FromBytes(fileBytes.data());
  return r.HasDrawableHeight() ? r : LogFontRecord::Default(logPixelsY);
}

int PointSizeOf(int32_t height, int logPixelsY) {
  if (height == 0 || height < -LogFontRecord::kMaxPixels || height > LogFontRecord::kMaxPixels || logPixelsY <= 0)
    return 0;
  const int pixels = std::abs(height);
  // Integer ceiling: at 96 pixels per inch, height -12 gives (864 + 95) / 96 = 9, and height 13
  // gives 10. HeightOfPointSize(10, 96) truncates 13.3 to 13, so the two conversions round-trip.
  return (pixels * 72 + logPixelsY - 1) / logPixelsY;
}

int32_t HeightOfPointSize(int size, int logPixelsY) {
  return static_cast<int32_t>(int64_t{size} * logPixelsY / 72);
}

void CListFont::CreateFontIndirect(const LogFontRecord& description) {
  description_ = description;
  // The description is kept as given, so GetLogFont returns it and SetFontProc applies it.
  font_ = platform::Font::Create(description.Spec());
}

void CListFont::DeleteObject() {
  font_ = platform::Font();
}

bool SetFontProc(platform::ui::WindowHandle window, void* data) {
  auto* font = static_cast<const CListFont*>(data);
  platform::ui::Window* w = platform::ui::FromHandle(window);
  if (w == nullptr || font == nullptr) return true;
  w->SetFont(font->GetLogFont().Spec(), true);
  // Returns true in every case, including a handle that has no window object.
  return true;
}

}  // namespace screens
