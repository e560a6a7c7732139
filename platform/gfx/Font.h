#pragma once
// Fonts by requested face, pixel height and weight.
//
// A face that is installed is used for the characters it has; characters it
// lacks (Chinese text in a Latin face) come from the CJK face. A face that is
// not installed ("Arial", "MS Shell Dlg", "华文宋体" on a Linux machine) maps
// to the installed CJK face, found through fontconfig by the language 'zh', so
// that Chinese text always renders. At pixel sizes where the CJK font file
// carries embedded bitmaps those are used (sharp small text); below 12 pixels
// of em height outlines are hinted onto whole pixels and drawn without
// blending, as an anti-aliased stem there is fainter than the text's colour;
// larger sizes are rendered from outlines with anti-aliasing.
//
// Fonts are cheap handles: equal requests share one realised font and its
// glyph cache, so creating the same font for every redraw costs a table look-up.
// A Font may be used from several threads at once.
#include <memory>
#include <vector>

#include "platform/base/Strings.h"

namespace platform {

struct FontSpec {
  WString face;
  // Negative: the character (em) height in pixels; positive: the cell height
  // (ascent plus descent); 0: the default height.
  int height = 0;
  // 100 to 900; 400 regular, 700 bold.
  int weight = 400;
  // The family's italic (or oblique) face; a family without one stays
  // upright, as no slant is made up.
  bool italic = false;
};

struct TextMetrics {
  int height = 0;  // ascent + descent: the line height
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;  // height minus the em height
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
};

class FontFace;

class Font {
 public:
  // No font: a device context then uses its default font.
  Font() = default;
  static Font Create(const FontSpec& spec);
  // The device's default font (the CJK face, 12 pixels).
  static Font Default();

  bool IsValid() const { return face_ != nullptr; }
  const FontSpec& Spec() const { return spec_; }
  // The family that renders the font's Latin text.
  WString FamilyName() const;
  // True when the requested face is not installed and the CJK face stands in.
  bool IsSubstituted() const;
  // The family that renders Chinese text.
  WString CjkFamilyName() const;
  // The em height in pixels that the font was realised with.
  int PixelSize() const;
  TextMetrics Metrics() const;

  const std::shared_ptr<FontFace>& Face() const { return face_; }
  friend bool operator==(const Font& a, const Font& b) { return a.face_ == b.face_; }

 private:
  FontSpec spec_;
  std::shared_ptr<FontFace> face_;
};

// The installed font families, each once, sorted, for a font chooser.
std::vector<WString> EnumerateFontFamilies();

}  // namespace platform
