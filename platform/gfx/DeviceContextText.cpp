// Text drawing of DeviceContext: glyph runs, measuring and DrawText layout.
#include <algorithm>
#include <string_view>

#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/FontFace.h"

namespace platform {
namespace {

// The next code point of UTF-16 text; an unpaired surrogate reads as U+FFFD.
char32_t NextCodePoint(WStringView s, std::size_t& i) {
  char32_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
    return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
  }
  if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
  return c;
}

// Ideographs, kana, full-width forms and CJK punctuation: a line may break
// before or after any of them, as Chinese text has no spaces.
bool BreaksAnywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that closes a phrase never starts a line: the break moves back
// before the character it follows ("手数:1" does not leave ":1" for the next
// line).
bool ClosesPhrase(char32_t c) {
  constexpr std::u32string_view kClosing = U"!),.:;?]}、。，．：；？！）］｝】》〉」』”’";
  return c != 0 && kClosing.find(c) != std::u32string_view::npos;
}

// The code point at i, or 0 at the end.
char32_t PeekCodePoint(WStringView s, std::size_t i, std::size_t end) {
  return i < end ? NextCodePoint(s, i) : 0;
}

inline std::uint32_t Blend(std::uint32_t dst, std::uint32_t src, unsigned a) {
  if (a >= 255) return src;
  unsigned out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int d = static_cast<int>((dst >> shift) & 0xFF), s = static_cast<int>((src >> shift) & 0xFF);
    int v = d + ((s - d) * static_cast<int>(a) + (s > d ? 127 : -127)) / 255;
    out |= static_cast<unsigned>(v) << shift;
  }
  return out;
}

// Text is nearly always drawn on a plain background, and a picture draws its
// texts in few colours, so the same (ink, background, coverage) triples come
// back run after run: each result is worked out once and then looked up. A
// few tables, one per (ink, background) pair, are kept per thread; a run uses
// the table of the first background it blends over and blends pixels of any
// other colour directly. The results are the same either way.
struct BlendTable {
  std::uint32_t ink = 0, background = 0;
  bool used = false;
  bool known[256] = {};
  std::uint32_t result[256];
};

class BlendMemo {
 public:
  explicit BlendMemo(std::uint32_t ink) : ink_(ink) {}
  std::uint32_t operator()(std::uint32_t dst, unsigned a) {
    if (a >= 255) return ink_;
    if (!table_) table_ = &TableFor(dst);
    if (dst != table_->background) return Blend(dst, ink_, a);
    if (!table_->known[a]) {
      table_->result[a] = Blend(dst, ink_, a);
      table_->known[a] = true;
    }
    return table_->result[a];
  }

 private:
  BlendTable& TableFor(std::uint32_t background) {
    static constexpr std::size_t kTables = 8;
    thread_local BlendTable tables[kTables];
    thread_local std::size_t next = 0;
    for (BlendTable& t : tables)
      if (t.used && t.ink == ink_ && t.background == background) return t;
    BlendTable& t = tables[next];
    next = (next + 1) % kTables;
    t.ink = ink_;
    t.background = background;
    t.used = true;
    std::fill(std::begin(t.known), std::end(t.known), false);
    return t;
  }

  std::uint32_t ink_;
  BlendTable* table_ = nullptr;
};

}  // namespace

FontFace* DeviceContext::ActiveFace() const {
  if (font_.IsValid()) return font_.Face().get();
  static const Font fallback = Font::Default();
  return fallback.Face().get();
}

TextMetrics DeviceContext::GetTextMetrics() const {
  FontFace* face = ActiveFace();
  return face ? face->Metrics() : TextMetrics{};
}

int DeviceContext::MeasureDevice(FontFace& face, WStringView text) const {
  long long width = 0;
  for (std::size_t i = 0; i < text.size();) width += face.GetGlyph(NextCodePoint(text, i)).advance;
  return static_cast<int>(std::min<long long>(width, 1 << 29));
}

Size DeviceContext::GetTextExtent(WStringView text) const {
  FontFace* face = ActiveFace();
  if (!face) return {};
  return {MeasureDevice(*face, text), face->Metrics().height};
}

void DeviceContext::GlyphRunDevice(FontFace& face, WStringView text, int x, int baseline, const Rect* limit) {
  BlendMemo blend(ColorToPixel(textColor_));
  const std::vector<Rect>& clips = ClipRects();
  for (std::size_t i = 0; i < text.size();) {
    // Everything further along the line lies right of what may be drawn.
    if (x > clipBounds_.right + 64) break;
    const Glyph& g = face.GetGlyph(NextCodePoint(text, i));
    if (g.width > 0) {
      Rect box{x + g.left, baseline - g.top, x + g.left + g.width, baseline - g.top + g.height};
      if (limit) box = box.Intersect(*limit);
      for (const Rect& clip : clips) {
        Rect r = box.Intersect(clip);
        if (r.IsEmpty()) continue;
        lastInk_ = lastInk_.Union(r);
        const int gx0 = x + g.left, gy0 = baseline - g.top;
        for (int y = r.top; y < r.bottom; ++y) {
          const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(y - gy0) * g.width - gx0;
          std::uint32_t* row = bitmap_->Row(y);
          for (int xx = r.left; xx < r.right; ++xx)
            if (unsigned a = cov[xx]) row[xx] = blend(row[xx], a);
        }
      }
    }
    x += g.advance;
  }
}

void DeviceContext::AddFilledInk(const Rect& deviceRect) {
  // Only what the clip let through was filled.
  for (const Rect& clip : ClipRects()) lastInk_ = lastInk_.Union(deviceRect.Intersect(clip));
}

void DeviceContext::TextOut(int x, int y, WStringView text) {
  lastInk_ = {};
  FontFace* face = ActiveFace();
  if (!bitmap_ || !face || text.empty()) return;
  const TextMetrics& m = face->Metrics();
  const int dx = DevX(x), dy = DevY(y);
  if (bkMode_ == BkMode::Opaque) {
    const Rect cell{dx, dy, dx + MeasureDevice(*face, text), dy + m.height};
    FillDevice(cell, ColorToPixel(bkColor_));
    AddFilledInk(cell);
  }
  GlyphRunDevice(*face, text, dx, dy + m.ascent, nullptr);
}

void DeviceContext::LayoutLines(FontFace& face, WStringView text, unsigned format, int maxWidth,
                                std::vector<TextLine>& lines) const {
  lines.clear();
  if (format & DtSingleLine) {
    lines.push_back({0, text.size(), MeasureDevice(face, text)});
    return;
  }
  const bool wrap = (format & DtWordBreak) != 0;
  std::size_t i = 0;
  while (true) {
    // One paragraph: up to a line feed or the end of the text.
    std::size_t paraEnd = text.find(u'\n', i);
    if (paraEnd == WStringView::npos) paraEnd = text.size();
    std::size_t contentEnd = paraEnd;
    if (contentEnd > i && text[contentEnd - 1] == u'\r') --contentEnd;

    std::size_t lineStart = i;
    int width = 0;
    std::size_t breakAt = lineStart;  // a break may happen here (0 width after)
    int widthAtBreak = 0;
    std::size_t pos = i;
    while (pos < contentEnd) {
      std::size_t charStart = pos;
      char32_t c = NextCodePoint(text, pos);
      int advance = face.GetGlyph(c).advance;
      if (wrap && c != u' ' && width + advance > maxWidth && charStart > lineStart) {
        // Break at the last opportunity, or inside an over-long word so that
        // no text is lost beyond the rectangle's edge.
        std::size_t cut = breakAt > lineStart ? breakAt : charStart;
        int cutWidth = breakAt > lineStart ? widthAtBreak : width;
        lines.push_back({lineStart, cut, cutWidth});
        std::size_t next = cut;
        while (next < contentEnd && text[next] == u' ') ++next;
        lineStart = next;
        breakAt = lineStart;
        widthAtBreak = 0;
        width = 0;
        pos = next;
        continue;
      }
      if (c == u' ') {
        if (charStart > lineStart && text[charStart - 1] != u' ') {
          breakAt = charStart;
          widthAtBreak = width;
        }
      } else if (BreaksAnywhere(c) && charStart > lineStart && !ClosesPhrase(c)) {
        breakAt = charStart;
        widthAtBreak = width;
      }
      width += advance;
      if (BreaksAnywhere(c) && !ClosesPhrase(PeekCodePoint(text, pos, contentEnd))) {
        breakAt = pos;
        widthAtBreak = width;
      }
    }
    // Trailing spaces do not count towards alignment.
    std::size_t end = contentEnd;
    while (wrap && end > lineStart && text[end - 1] == u' ') {
      --end;
      width -= face.GetGlyph(u' ').advance;
    }
    lines.push_back({lineStart, end, width});
    if (paraEnd >= text.size()) break;
    i = paraEnd + 1;
  }
}

int DeviceContext::DrawText(WStringView text, Rect& rect, unsigned format) {
  lastInk_ = {};
  FontFace* face = ActiveFace();
  if (!face) return 0;
  // Layout arithmetic on a rectangle held within a safe range.
  const Rect box = ToDevice(rect).Offset(-origin_.x, -origin_.y);
  const TextMetrics& m = face->Metrics();
  // Reused between calls so that drawing text allocates nothing once warm.
  static thread_local std::vector<TextLine> lines;
  LayoutLines(*face, text, format, box.Width(), lines);

  const int total = static_cast<int>(lines.size()) * m.height;
  if (format & DtCalcRect) {
    int widest = 0;
    for (const TextLine& l : lines) widest = std::max(widest, l.width);
    rect.right = box.left + widest;
    rect.bottom = box.top + total;
    return total;
  }

  int top = box.top;
  if (format & DtVCenter)
    top = box.top + (box.Height() - total) / 2;
  else if (format & DtBottom)
    top = box.bottom - total;
  if (!bitmap_ || text.empty()) return total;

  const Rect deviceRect = ToDevice(box);
  const Rect* limit = (format & DtNoClip) ? nullptr : &deviceRect;
  int y = DevY(top);
  for (const TextLine& l : lines) {
    int x = box.left;
    if (format & DtCenter)
      x = box.left + (box.Width() - l.width) / 2;
    else if (format & DtRight)
      x = box.right - l.width;
    x = DevX(x);
    if (bkMode_ == BkMode::Opaque && l.width > 0) {
      Rect cell{x, y, x + l.width, y + m.height};
      if (limit) cell = cell.Intersect(*limit);
      FillDevice(cell, ColorToPixel(bkColor_));
      AddFilledInk(cell);
    }
    GlyphRunDevice(*face, text.substr(l.begin, l.end - l.begin), x, y + m.ascent, limit);
    y += m.height;
  }
  return (format & (DtVCenter | DtBottom)) ? top - box.top + total : total;
}

int DeviceContext::DrawText(WStringView text, const Rect& rect, unsigned format) {
  Rect copy = rect;
  return DrawText(text, copy, format);
}

}  // namespace platform
