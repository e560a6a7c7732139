#pragma once
// The font of the main quote dialog's controls: its description as "Font.dat"
// keeps it (one 92-byte platform font description, little-endian), the
// global list font made from it, and the size arithmetic of the font dialog.
//
// Of the description our fonts draw only the face, the height, the weight and
// italic. Width, escapement, orientation, underline, strike-out,
// character set, the precisions, quality and pitch are kept byte for byte so
// that a file written elsewhere comes back unchanged, but they are not drawn.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/Strings.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Font.h"
#include "platform/ui/UiTypes.h"

namespace screens {

struct LogFontRecord {
  static constexpr size_t kSize = 92;
  static constexpr size_t kHeightOffset = 0, kWeightOffset = 16, kItalicOffset = 20, kCharSetOffset = 23;
  static constexpr size_t kFaceOffset = 28, kFaceChars = 32;
  // A height beyond this many pixels (either sign), or 0, is one no screen of
  // ours can show: it stands for a damaged file.
  static constexpr int kMaxPixels = 100;

  std::array<uint8_t, kSize> bytes{};

  static LogFontRecord FromBytes(const void* p);
  // Height -9 points at the given pixels per inch, weight 400, character set
  // 238, face "MS Shell Dlg", every other field 0.
  static LogFontRecord Default(int logPixelsY);

  int32_t Height() const;
  void SetHeight(int32_t height);
  int32_t Weight() const;
  uint8_t CharSet() const;
  // Up to the first zero; a field without one gives all 32 units.
  platform::WString FaceName() const;
  // Clears the field and writes at most 31 units, so a zero always follows.
  void SetFaceName(platform::WStringView face);

  bool HasDrawableHeight() const;
  // The request our fonts are made from (weight 0 draws as 400).
  platform::FontSpec Spec() const;

  bool operator==(const LogFontRecord&) const = default;
};

// A file's bytes as the font: the first 92 bytes when there are that many,
// otherwise the default; a height no screen can show also gives the default.
LogFontRecord ReadFontRecord(std::string_view fileBytes, int logPixelsY);

// The point size a height shows as: |height| x 72 / pixels per inch, rounded
// up. Heights outside the drawable range give 0.
int PointSizeOf(int32_t height, int logPixelsY);
// The cell height (positive) of a point size: size x pixels per inch / 72.
int32_t HeightOfPointSize(int size, int logPixelsY);

// The global list font: the description and the font made from it.
class CListFont {
 public:
  void CreateFontIndirect(const LogFontRecord& description);
  void DeleteObject();
  bool IsValid() const { return font_.IsValid(); }
  const LogFontRecord& GetLogFont() const { return description_; }
  const platform::Font& Font() const { return font_; }

 private:
  LogFontRecord description_ = LogFontRecord::Default(platform::kLogPixelsPerInch);
  platform::Font font_;
};

extern CListFont g_fontList;

// Callback of ForEachDescendant: sets the font of `data` (a CListFont) on the
// window and redraws it.
bool SetFontProc(platform::ui::WindowHandle window, void* data);

}  // namespace screens
