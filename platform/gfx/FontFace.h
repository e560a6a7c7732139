#pragma once
// A realised font: FreeType faces set to one pixel size, the line metrics and
// a cache of rendered glyphs. Only the drawing code and the font engine use it
// directly; programs hold Font handles.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/gfx/Font.h"

struct FT_FaceRec_;

namespace platform {

// One rendered character: an 8-bit coverage mask placed relative to the pen
// position on the baseline.
struct Glyph {
  int left = 0;  // from the pen position to the mask's left column
  int top = 0;   // from the baseline up to the mask's top row
  int width = 0;
  int height = 0;
  int advance = 0;                     // pen movement in pixels
  std::vector<std::uint8_t> coverage;  // width x height, 0 transparent .. 255 full
};

// Where a face lives: what fontconfig reports and FreeType opens.
struct FaceLocation {
  std::string file;
  int index = 0;
  std::string family;  // UTF-8
  bool bold = false;   // the face itself is bold (no synthetic emboldening)
};

class FontFace {
 public:
  // Opens the faces and sets the size. `ok()` is false when FreeType could
  // not open the primary face.
  FontFace(const FaceLocation& primary, const FaceLocation* fallback, const FontSpec& spec, bool substituted);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  bool ok() const { return primary_ != nullptr; }
  const TextMetrics& Metrics() const { return metrics_; }
  int PixelSize() const { return ppem_; }
  bool IsSubstituted() const { return substituted_; }
  const std::string& FamilyName() const { return primaryLoc_.family; }
  const std::string& CjkFamilyName() const { return cjkFamily_; }

  // The glyph of a code point; the reference stays valid as long as the face.
  // Characters no face has give the primary face's missing-glyph box.
  const Glyph& GetGlyph(char32_t cp);

 private:
  const Glyph& Render(char32_t cp);

  FaceLocation primaryLoc_;
  std::string cjkFamily_;
  FT_FaceRec_* primary_ = nullptr;
  FT_FaceRec_* fallback_ = nullptr;  // null when the primary face has Chinese
  bool emboldenPrimary_ = false;
  bool emboldenFallback_ = false;
  bool substituted_ = false;
  int ppem_ = 12;
  TextMetrics metrics_;

  std::mutex mutex_;  // guards the FreeType faces and `glyphs_`
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::array<std::atomic<const Glyph*>, 128> ascii_{};  // lock-free hits for ASCII
};

}  // namespace platform
