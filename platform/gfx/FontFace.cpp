#include "platform/gfx/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gfx/FontEngine.h"

namespace platform {
namespace {

constexpr int kMaxPixelSize = 255;
constexpr int kDefaultPixelSize = 12;
constexpr int kMaxGlyphSide = 1024;
// Below this em height an anti-aliased stem is narrower than a pixel and
// never reaches the text's colour: such text is drawn as small screens draw
// it, hinted onto whole pixels without blending. The CJK face's own bitmaps
// start at this size.
constexpr int kWholePixelBelow = 12;

bool WholePixel(int ppem) {
  return ppem < kWholePixelBelow;
}

// For whole pixels the autohinter's light mode: it sets the horizontal
// strokes on pixel rows and leaves the glyphs' shapes and widths alone,
// which keeps digits apart at 8 to 11 pixels where the full monochrome
// hinting thickens them into blots; the CJK face's own hinting misplaces
// whole strokes there.
FT_Int32 LoadFlags(int ppem) {
  return WholePixel(ppem) ? FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT : FT_LOAD_DEFAULT;
}

// The coverage from which a pixel of whole-pixel text is ink: below half, so
// that a stroke or a dot thinner than a pixel and between two pixel centres
// (a colon at 7 pixels) keeps a pixel instead of vanishing.
constexpr int kInkCoverage = 96;

// Characters that reach furthest up and down in everyday text: ideographs,
// descenders, brackets and a bar.
constexpr char32_t kCellSample[] = {0x56FD, 0x884C, 0x9F98, 0x9EA6, U'g', U'j', U'y', U'|', U'(', U'A', U'1'};

// The pixel rows the sample glyphs cover above and below the baseline at the
// face's current size, loaded as they are drawn.
void MeasureCell(FT_Face face, int ppem, int& ascent, int& descent) {
  ascent = 0;
  descent = 0;
  for (char32_t cp : kCellSample) {
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0 || FT_Load_Glyph(face, index, LoadFlags(ppem)) != 0) continue;
    const FT_Glyph_Metrics& gm = face->glyph->metrics;
    ascent = std::max(ascent, static_cast<int>((gm.horiBearingY + 63) >> 6));
    descent = std::max(descent, static_cast<int>((gm.height - gm.horiBearingY + 63) >> 6));
  }
}

void SetPixelSize(FT_Face face, int ppem) {
  if (FT_IS_SCALABLE(face)) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
    return;
  }
  // A bitmap-only face: the nearest strike it has.
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i)
    if (std::abs(face->available_sizes[i].height - ppem) < std::abs(face->available_sizes[best].height - ppem))
      best = i;
  if (face->num_fixed_sizes > 0) FT_Select_Size(face, best);
}

}  // namespace

FontFace::FontFace(const FaceLocation& primary, const FaceLocation* fallback, const FontSpec& spec, bool substituted)
    : primaryLoc_(primary), substituted_(substituted) {
  FontEngine& engine = FontEngine::Instance();
  primary_ = engine.OpenFace(primary);
  if (!primary_) return;
  cjkFamily_ = primary.family;
  if (fallback) {
    fallback_ = engine.OpenFace(*fallback);
    if (fallback_) cjkFamily_ = fallback->family;
  }
  bool bold = spec.weight >= 600;
  emboldenPrimary_ = bold && !primary.bold;
  emboldenFallback_ = fallback && bold && !fallback->bold;

  long long requested = spec.height == 0 ? -kDefaultPixelSize : spec.height;
  const int wanted = static_cast<int>(std::clamp<long long>(std::llabs(requested), 1, kMaxPixelSize));
  if (substituted_) {
    // The CJK face's own line metrics leave a quarter of an em of leading,
    // far more than the handheld's fonts had, so its cell is measured from
    // the glyphs themselves: a negative height is the em height, a positive
    // one the cell, and the largest em whose glyphs fit that cell is used.
    ppem_ = wanted;
    for (;;) {
      SetPixelSize(primary_, ppem_);
      MeasureCell(primary_, ppem_, metrics_.ascent, metrics_.descent);
      if (requested < 0 || ppem_ == 1 || metrics_.ascent + metrics_.descent <= wanted) break;
      --ppem_;
    }
    if (metrics_.ascent + metrics_.descent == 0) metrics_.ascent = ppem_;
    metrics_.height = metrics_.ascent + metrics_.descent;
  } else {
    long long cell = static_cast<long long>(primary_->ascender) - primary_->descender;
    long long upem = primary_->units_per_EM;
    ppem_ = wanted;
    if (requested > 0 && cell > 0 && upem > 0)
      ppem_ = static_cast<int>(std::clamp<long long>((requested * upem + cell / 2) / cell, 1, kMaxPixelSize));
    SetPixelSize(primary_, ppem_);
    long long asc = primary_->ascender, desc = -static_cast<long long>(primary_->descender);
    if (!FT_IS_SCALABLE(primary_) || asc + desc <= 0 || upem <= 0) {
      asc = primary_->size->metrics.ascender;
      desc = -static_cast<long long>(primary_->size->metrics.descender);
      upem = static_cast<long long>(ppem_) * 64;
      if (asc + desc <= 0) asc = upem, desc = 0;
    }
    metrics_.ascent = static_cast<int>((asc * ppem_ + upem - 1) / upem);
    metrics_.descent = static_cast<int>((desc * ppem_ + upem - 1) / upem);
    metrics_.height = metrics_.ascent + metrics_.descent;
  }
  if (fallback_) SetPixelSize(fallback_, ppem_);
  metrics_.internalLeading = std::max(0, metrics_.height - ppem_);
  metrics_.externalLeading = 0;

  std::lock_guard lock(mutex_);
  metrics_.aveCharWidth = Render(U'x').advance;
  const long long upem = primary_->units_per_EM;
  int maxAdvance =
      FT_IS_SCALABLE(primary_) && upem > 0
          ? static_cast<int>((primary_->max_advance_width * static_cast<long long>(ppem_) + upem - 1) / upem)
          : ppem_;
  metrics_.maxCharWidth = std::max(maxAdvance, fallback_ ? ppem_ : 0);
}

FontFace::~FontFace() {
  FontEngine& engine = FontEngine::Instance();
  engine.CloseFace(fallback_);
  engine.CloseFace(primary_);
}

const Glyph& FontFace::GetGlyph(char32_t cp) {
  if (cp < ascii_.size()) {
    if (const Glyph* g = ascii_[cp].load(std::memory_order_acquire)) return *g;
  }
  std::lock_guard lock(mutex_);
  if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second;
  return Render(cp);
}

const Glyph& FontFace::Render(char32_t cp) {
  Glyph g;
  FT_Face face = primary_;
  bool embolden = emboldenPrimary_;
  FT_UInt index = FT_Get_Char_Index(primary_, cp);
  if (index == 0 && fallback_) {
    if (FT_UInt other = FT_Get_Char_Index(fallback_, cp)) {
      face = fallback_;
      index = other;
      embolden = emboldenFallback_;
    }
  }
  // Control characters take no room and draw nothing.
  if (cp >= 0x20 && FT_Load_Glyph(face, index, LoadFlags(ppem_)) == 0) {
    FT_GlyphSlot slot = face->glyph;
    // Small outlines are drawn in whole pixels: rendered with coverage, then
    // every pixel the outline covers enough is ink and the rest is not.
    // Bold there is made as bitmap fonts make it, each stroke a pixel wider
    // to the right: thickening the outline would fill small glyphs'
    // counters.
    const bool whole = slot->format != FT_GLYPH_FORMAT_BITMAP && WholePixel(ppem_);
    const int widen = whole && embolden ? 1 : 0;
    if (embolden && !whole) FT_GlyphSlot_Embolden(slot);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6) + widen;
    const FT_Bitmap& bm = slot->bitmap;
    bool usable = slot->format == FT_GLYPH_FORMAT_BITMAP && bm.buffer && bm.width > 0 && bm.rows > 0 &&
                  bm.width <= kMaxGlyphSide && bm.rows <= kMaxGlyphSide &&
                  (bm.pixel_mode == FT_PIXEL_MODE_GRAY || bm.pixel_mode == FT_PIXEL_MODE_MONO);
    if (usable) {
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      const int srcWidth = static_cast<int>(bm.width);
      g.width = srcWidth + widen;
      g.height = static_cast<int>(bm.rows);
      g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
      int maxGray = bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays > 1 ? bm.num_grays - 1 : 255;
      for (int y = 0; y < g.height; ++y) {
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        if (bm.pitch < 0) src = bm.buffer + static_cast<std::ptrdiff_t>(g.height - 1 - y) * -bm.pitch;
        auto at = [&](int x) -> int {
          if (x < 0 || x >= srcWidth) return 0;
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) return (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          return maxGray == 255 ? src[x] : src[x] * 255 / maxGray;
        };
        std::uint8_t* dst = g.coverage.data() + static_cast<std::size_t>(y) * g.width;
        for (int x = 0; x < g.width; ++x) {
          const int v = widen ? std::max(at(x), at(x - 1)) : at(x);
          dst[x] = static_cast<std::uint8_t>(whole ? (v >= kInkCoverage ? 255 : 0) : v);
        }
      }
    }
  }
  auto [it, inserted] = glyphs_.emplace(cp, std::move(g));
  if (cp < ascii_.size()) ascii_[cp].store(&it->second, std::memory_order_release);
  return it->second;
}

}  // namespace platform
