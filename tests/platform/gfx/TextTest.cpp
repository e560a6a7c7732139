#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/gfx/DeviceContext.h"
#include "tests/platform/gfx/AllocationCounter.h"
#include "tests/platform/gfx/PixelTestUtil.h"

namespace platform {
namespace {

using testing::CountPixels;
using testing::InkBounds;

constexpr COLORREF kWhite = 0xFFFFFF;

bool HasPartialCoverage(const Bitmap& bm) {
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x) {
      COLORREF c = bm.GetPixel(x, y);
      if (c != 0 && c != kWhite) return true;
    }
  return false;
}

TEST(Fonts, FacesThatAreNotInstalledMapToTheCjkFace) {
  const FontSpec requests[] = {{u"Arial", 13, 200},
                               {u"华文宋体", 15, 700},
                               {u"MS Shell Dlg", -12, 400},
                               {u"No Such Face 42", 20, 400},
                               {u"", 0, 400}};
  for (const FontSpec& spec : requests) {
    SCOPED_TRACE(WideToUtf8(spec.face));
    Font f = Font::Create(spec);
    ASSERT_TRUE(f.IsValid());
    EXPECT_TRUE(f.IsSubstituted());
    EXPECT_NE(WideToUtf8(f.FamilyName()).find("WenQuanYi Zen Hei"), std::string::npos);
    EXPECT_EQ(f.CjkFamilyName(), f.FamilyName());
    // The mapped face renders Chinese: every character leaves ink.
    Bitmap bm(64, 32);
    DeviceContext dc(&bm);
    dc.SetBkMode(BkMode::Transparent);
    dc.SetTextColor(kWhite);
    dc.SelectFont(f);
    for (char16_t c : std::u16string(u"行情")) {
      bm.Fill(0);
      dc.TextOut(2, 2, std::u16string(1, c));
      EXPECT_GT(CountPixels(bm, 0), 0);
      EXPECT_LT(CountPixels(bm, 0), 64 * 32 - 10) << "no ink for a Chinese character";
    }
  }
}

TEST(Fonts, TextCellHoldsItsGlyphsAtEveryRequestedHeight) {
  // A positive height is the cell, a negative one the em; either way the
  // characters must fit in the cell, or text in a tight box loses its tops.
  for (int h = 8; h <= 40; ++h) {
    for (int sign : {1, -1}) {
      SCOPED_TRACE(sign * h);
      Font f = Font::Create({u"Arial", sign * h, 400});
      TextMetrics m = f.Metrics();
      if (sign > 0) {
        EXPECT_LE(m.height, h);
        EXPECT_GE(m.height, h - 2);
      } else {
        EXPECT_EQ(f.PixelSize(), h);
        EXPECT_GE(m.height, h);
      }
      EXPECT_EQ(m.ascent + m.descent, m.height);
      EXPECT_EQ(m.internalLeading, m.height - f.PixelSize());
      Bitmap bm(200, 100);
      DeviceContext dc(&bm);
      dc.SetTextColor(kWhite);
      dc.SetBkMode(BkMode::Transparent);
      dc.SelectFont(f);
      dc.TextOut(0, 20, u"国行麦gjy|(1");
      Rect ink = InkBounds(bm);
      EXPECT_GE(ink.top, 20);
      EXPECT_LE(ink.bottom, 20 + m.height);
    }
  }
  TextMetrics m = Font::Create({u"Arial", 16, 400}).Metrics();
  EXPECT_GT(m.ascent, m.descent);
  EXPECT_GT(m.aveCharWidth, 0);
  EXPECT_GE(m.maxCharWidth, 14);  // full-width Chinese characters
  // Heights from a damaged font file stay within what can be rendered.
  for (int h : {INT_MIN, INT_MAX, -100000, 1000000}) {
    Font f = Font::Create({u"Arial", h, 400});
    ASSERT_TRUE(f.IsValid());
    EXPECT_GE(f.PixelSize(), 1);
    EXPECT_LE(f.PixelSize(), 255);
  }
}

TEST(Fonts, InstalledLatinFaceKeepsItsLettersAndTakesChineseFromTheCjkFace) {
  auto families = EnumerateFontFamilies();
  if (std::find(families.begin(), families.end(), u"DejaVu Sans") == families.end())
    GTEST_SKIP() << "DejaVu Sans is not installed";
  Font latin = Font::Create({u"DejaVu Sans", -14, 400});
  EXPECT_FALSE(latin.IsSubstituted());
  EXPECT_EQ(latin.FamilyName(), u"DejaVu Sans");
  EXPECT_NE(WideToUtf8(latin.CjkFamilyName()).find("WenQuanYi"), std::string::npos);
  Font cjk = Font::Create({u"Arial", -14, 400});
  // The same Latin text renders differently in the two faces; the same
  // Chinese text renders the same.
  auto render = [](const Font& f, WStringView text) {
    Bitmap bm(80, 24);
    DeviceContext dc(&bm);
    dc.SetTextColor(kWhite);
    dc.SetBkColor(0);
    dc.SelectFont(f);
    dc.TextOut(1, 1, text);
    std::vector<std::uint32_t> px(bm.Pixels(), bm.Pixels() + 80 * 24);
    return px;
  };
  EXPECT_NE(render(latin, u"Tarvo"), render(cjk, u"Tarvo"));
  auto chinese = render(latin, u"行情");
  EXPECT_NE(std::count(chinese.begin(), chinese.end(), 0u), 80 * 24);
}

// Small text is drawn in whole pixels: the CJK face's own bitmaps where it
// has them, hinted outlines without blending below them (in any face, bold
// too); larger text is anti-aliased.
TEST(Fonts, SmallSizesAreDrawnInWholePixelsLargerOnesAreAntiAliased) {
  auto draw = [](const FontSpec& spec) {
    Bitmap bm(160, 40);
    DeviceContext dc(&bm);
    dc.SetTextColor(kWhite);
    dc.SetBkColor(0);
    dc.SelectFont(Font::Create(spec));
    dc.TextOut(1, 1, u"开盘价 Tarvo 123");
    return bm;
  };
  const FontSpec whole[] = {{u"Arial", 12, 400},       {u"Arial", 13, 400},       {u"Arial", 14, 400},
                            {u"Arial", 15, 400},       {u"Arial", 16, 400},       {u"Arial", -6, 400},
                            {u"Arial", -9, 200},       {u"Arial", -11, 400},      {u"华文宋体", 11, 700},
                            {u"DejaVu Sans", -9, 400}, {u"DejaVu Serif", 11, 700}};
  for (const FontSpec& spec : whole) {
    SCOPED_TRACE(WideToUtf8(spec.face) + " " + std::to_string(spec.height));
    const Bitmap bm = draw(spec);
    EXPECT_FALSE(HasPartialCoverage(bm));
    EXPECT_GT(CountPixels(bm, kWhite), 40);
  }
  EXPECT_TRUE(HasPartialCoverage(draw({u"Arial", 22, 400})));
  EXPECT_TRUE(HasPartialCoverage(draw({u"DejaVu Sans", -14, 400})));
}

TEST(Fonts, BoldDrawsHeavierThanRegular) {
  auto ink = [](int weight) {
    Bitmap bm(120, 30);
    DeviceContext dc(&bm);
    dc.SetTextColor(kWhite);
    dc.SetBkMode(BkMode::Transparent);
    dc.SelectFont(Font::Create({u"Arial", 20, weight}));
    dc.TextOut(1, 1, u"最新价 88");
    return CountPixels(bm, 0);
  };
  EXPECT_LT(ink(700), ink(400));  // fewer black pixels left
}

// How far the ink of a tall "I" leans: the mean column of its top rows
// minus that of its bottom rows (0 for an upright face), and its ink and
// advance, drawn in the given font.
struct Stroke {
  double lean = 0;
  int ink = 0;
  int advance = 0;
};
Stroke MeasureI(const FontSpec& spec) {
  Bitmap bm(80, 80);
  bm.Fill(0);
  DeviceContext dc(&bm);
  dc.SetTextColor(kWhite);
  dc.SetBkMode(BkMode::Transparent);
  dc.SelectFont(Font::Create(spec));
  dc.TextOut(10, 4, u"I");
  Stroke s;
  s.advance = dc.GetTextExtent(u"IIII").cx;
  std::vector<double> rowMean;
  for (int y = 0; y < bm.Height(); ++y) {
    long long sum = 0, weight = 0;
    for (int x = 0; x < bm.Width(); ++x) {
      const int v = static_cast<int>(bm.GetPixel(x, y) & 0xFF);
      sum += static_cast<long long>(v) * x;
      weight += v;
    }
    s.ink += static_cast<int>(weight / 255);
    if (weight > 0) rowMean.push_back(static_cast<double>(sum) / static_cast<double>(weight));
  }
  if (rowMean.size() < 8) return s;
  const size_t quarter = rowMean.size() / 4;
  double top = 0, bottom = 0;
  for (size_t i = 0; i < quarter; ++i) {
    top += rowMean[i];
    bottom += rowMean[rowMean.size() - 1 - i];
  }
  s.lean = (top - bottom) / static_cast<double>(quarter);
  return s;
}

// A family's faces share its name: upright, oblique or italic, condensed,
// every weight. The face drawn is the upright one of normal width at the
// weight asked, and the slanted one only when italic is asked.
TEST(Fonts, FamilyFaceIsUprightAtTheAskedWeightAndSlantedOnlyWhenAsked) {
  auto families = EnumerateFontFamilies();
  for (const char16_t* family : {u"DejaVu Sans", u"DejaVu Sans Mono", u"DejaVu Serif"}) {
    SCOPED_TRACE(WideToUtf8(family));
    if (std::find(families.begin(), families.end(), family) == families.end())
      GTEST_SKIP() << "DejaVu fonts are not installed";
    const Stroke regular = MeasureI({family, -48, 400});
    const Stroke bold = MeasureI({family, -48, 700});
    const Stroke italic = MeasureI({family, -48, 400, true});
    const Stroke boldItalic = MeasureI({family, -48, 700, true});
    ASSERT_GT(regular.ink, 0);
    EXPECT_LT(std::abs(regular.lean), 1.0);
    EXPECT_LT(std::abs(bold.lean), 1.0);
    EXPECT_GT(bold.ink, regular.ink * 5 / 4);
    EXPECT_GT(italic.lean, 4.0);
    EXPECT_GT(boldItalic.lean, 4.0);
    EXPECT_GT(boldItalic.ink, italic.ink * 5 / 4);
  }
  // "DejaVu Sans" also names the Condensed faces: the normal width is drawn.
  EXPECT_GT(MeasureI({u"DejaVu Sans", -48, 400}).advance, MeasureI({u"DejaVu Sans Condensed", -48, 400}).advance);
}

TEST(Fonts, FamiliesAreListedOnceAndSortedAndIncludeTheCjkFace) {
  auto families = EnumerateFontFamilies();
  ASSERT_FALSE(families.empty());
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_EQ(std::set<WString>(families.begin(), families.end()).size(), families.size());
  EXPECT_NE(std::find(families.begin(), families.end(), u"WenQuanYi Zen Hei"), families.end());
}

class DrawTextBox : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_.SelectFont(font_);
    dc_.SetTextColor(kWhite);
    dc_.SetBkMode(BkMode::Transparent);
  }
  Bitmap bm_{160, 80};
  DeviceContext dc_{&bm_};
  Font font_ = Font::Create({u"Arial", 16, 400});
};

TEST_F(DrawTextBox, AlignmentFlagsPlaceTheTextCellInTheRectangle) {
  const Rect box{20, 10, 140, 70};
  const WString text = u"卖价:123";
  const Size extent = dc_.GetTextExtent(text);
  ASSERT_GT(extent.cx, 30);
  ASSERT_EQ(extent.cy, dc_.GetTextMetrics().height);
  const int left = box.left, center = box.left + (box.Width() - extent.cx) / 2, right = box.right - extent.cx;
  const int top = box.top, middle = box.top + (box.Height() - extent.cy) / 2, bottom = box.bottom - extent.cy;
  struct Case {
    unsigned format;
    int x, y;
  } cases[] = {
      {0, left, top},
      {DtCenter, center, top},
      {DtRight, right, top},
      {DtVCenter, left, middle},
      {DtCenter | DtVCenter, center, middle},
      {DtRight | DtVCenter, right, middle},
      {DtCenter | DtVCenter | DtSingleLine, center, middle},
      {DtBottom | DtSingleLine, left, bottom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    bm_.Fill(0);
    dc_.DrawText(text, box, c.format);
    Rect ink = InkBounds(bm_);
    Rect cell{c.x, c.y, c.x + extent.cx, c.y + extent.cy};
    // The ink lies in the expected cell and reaches close to its edges.
    EXPECT_EQ(ink.Intersect(cell), ink) << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
    EXPECT_LE(ink.left - cell.left, 2);
    EXPECT_LE(cell.right - ink.right, 3);
    EXPECT_LE(ink.top - cell.top, 5);
    EXPECT_LE(cell.bottom - ink.bottom, 5);
  }
}

TEST_F(DrawTextBox, TextIsClippedToItsRectangleUnlessToldOtherwise) {
  const Rect narrow{10, 10, 30, 14};  // shorter and narrower than the text
  dc_.DrawText(u"最高价最低价", narrow, DtSingleLine);
  Rect ink = InkBounds(bm_);
  EXPECT_FALSE(ink.IsEmpty());
  EXPECT_EQ(ink.Intersect(narrow), ink);
  bm_.Fill(0);
  dc_.DrawText(u"最高价最低价", narrow, DtSingleLine | DtNoClip);
  EXPECT_GT(InkBounds(bm_).right, narrow.right + 20);
}

TEST_F(DrawTextBox, WordBreakWrapsAtSpacesAndBetweenChineseCharacters) {
  const int line = dc_.GetTextMetrics().height;
  const int word = dc_.GetTextExtent(u"last").cx;
  struct Case {
    const char16_t* text;
    int width;
    int lines;  // 0: more than one
  } cases[] = {
      {u"ask bid last", word + 2, 3},
      {u"ask bid", 1000, 1},
      {u"用户名或密码都不能为空", dc_.GetTextExtent(u"用户名或").cx, 3},
      {u"one\ntwo\r\nthree", 1000, 3},
      {u"", 100, 1},
      // A word wider than the line is split rather than cut off.
      {u"abcdefghijklmnop", word, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    Rect r{0, 0, c.width, 0};
    int h = dc_.DrawText(c.text, r, DtWordBreak | DtCalcRect);
    if (c.lines)
      EXPECT_EQ(h, c.lines * line);
    else
      EXPECT_GT(h, line);
    EXPECT_EQ(r.bottom, h);
    EXPECT_LE(r.right, std::max(c.width, 0));
  }
  // Without word breaks only line feeds start lines; a single line ignores them.
  Rect r{0, 0, 10, 0};
  EXPECT_EQ(dc_.DrawText(u"one two\nthree", r, DtCalcRect), 2 * line);
  EXPECT_EQ(r.right, std::max(dc_.GetTextExtent(u"one two").cx, dc_.GetTextExtent(u"three").cx));
  r = {0, 0, 10, 0};
  EXPECT_EQ(dc_.DrawText(u"one\ntwo", r, DtCalcRect | DtSingleLine), line);
  // A wrapped text draws its lines one under the other.
  bm_.Fill(0);
  dc_.DrawText(u"ask bid last", Rect{0, 0, word + 2, 80}, DtWordBreak);
  Rect ink = InkBounds(bm_);
  EXPECT_GT(ink.bottom, 2 * line);
  EXPECT_LE(ink.right, word + 2);
}

// Punctuation that closes a phrase never starts a line: the break moves back
// before the character it follows. Each case's width is the widest line that
// the old rule would have filled.
TEST_F(DrawTextBox, PunctuationThatClosesAPhraseNeverStartsALine) {
  struct Case {
    const char16_t* text;
    const char16_t* widthOf;
    std::vector<const char16_t*> lines;
  } cases[] = {
      {u"手数:1", u"手数", {u"手", u"数:1"}},
      {u"价格，数量", u"价格", {u"价", u"格，", u"数量"}},
      {u"价格?", u"价格", {u"价", u"格?"}},
      // Elsewhere lines still break where they fill up.
      {u"用户名或密码", u"用户名", {u"用户名", u"或密码"}},
  };
  const int line = dc_.GetTextMetrics().height;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    const int width = dc_.GetTextExtent(c.widthOf).cx;
    for (const char16_t* l : c.lines) ASSERT_LE(dc_.GetTextExtent(l).cx, width) << WideToUtf8(l);
    bm_.Fill(0);
    dc_.DrawText(c.text, Rect{0, 0, width, 80}, DtWordBreak);
    Bitmap expected(bm_.Width(), bm_.Height());
    expected.Fill(0);
    DeviceContext dc(&expected);
    dc.SelectFont(font_);
    dc.SetTextColor(kWhite);
    dc.SetBkMode(BkMode::Transparent);
    for (size_t k = 0; k < c.lines.size(); ++k) dc.TextOut(0, static_cast<int>(k) * line, c.lines[k]);
    bool same = true;
    for (int y = 0; y < bm_.Height() && same; ++y)
      same = std::equal(bm_.Row(y), bm_.Row(y) + bm_.Width(), expected.Row(y));
    EXPECT_TRUE(same);
  }
}

TEST_F(DrawTextBox, OpaqueModeFillsTheTextCellWithTheBackgroundColour) {
  const COLORREF blue = 0xFF7878;
  dc_.SetBkColor(blue);
  dc_.SetBkMode(BkMode::Opaque);
  dc_.TextOut(5, 5, u"涨跌");
  Size extent = dc_.GetTextExtent(u"涨跌");
  EXPECT_EQ(InkBounds(bm_), (Rect{5, 5, 5 + extent.cx, 5 + extent.cy}));
  EXPECT_GT(CountPixels(bm_, blue), 0);
  bm_.Fill(0);
  dc_.SetBkMode(BkMode::Transparent);
  dc_.TextOut(5, 5, u"涨跌");
  EXPECT_EQ(CountPixels(bm_, blue), 0);
  EXPECT_GT(CountPixels(bm_, kWhite), 0);
}

TEST_F(DrawTextBox, ExtentsAddUpAndTheDefaultFontDrawsToo) {
  Size ab = dc_.GetTextExtent(u"ab");
  EXPECT_EQ(ab.cx, dc_.GetTextExtent(u"a").cx + dc_.GetTextExtent(u"b").cx);
  EXPECT_EQ(dc_.GetTextExtent(u"").cx, 0);
  // Lone surrogates and control characters draw nothing harmful.
  WString odd = u"a";
  odd += char16_t(0xD800);
  odd += u"\tb";
  odd += char16_t(0xDC00);
  dc_.TextOut(0, 0, odd);
  DeviceContext plain(&bm_);
  bm_.Fill(0);
  plain.SetTextColor(kWhite);
  plain.SetBkMode(BkMode::Transparent);
  plain.TextOut(0, 0, u"系统");
  EXPECT_GT(CountPixels(bm_, kWhite), 0);
  EXPECT_EQ(plain.GetTextMetrics().height, 12);
}

// A caller that redraws a text in place erases and copies only the box the
// last text may have changed: every changed pixel lies in it, and it is no
// larger than the text's cell (glyph boxes, clip and rectangle taken in).
TEST_F(DrawTextBox, TheLastTextsInkBoxHoldsEveryPixelItChanged) {
  const COLORREF blue = 0xFF7878;
  dc_.SetBkColor(blue);
  const Rect box{20, 10, 140, 70};
  const unsigned centred = DtCenter | DtVCenter | DtSingleLine;
  struct Case {
    const char* name;
    WString text;
    Rect rect;
    unsigned format;
    BkMode mode;
    Point origin;
    Rect clip;  // empty: none
  } cases[] = {
      {"centred", u"3012.5", box, centred, BkMode::Transparent, {}, {}},
      {"opaque", u"涨跌", box, centred, BkMode::Opaque, {}, {}},
      {"cut by its rectangle", u"最高价最低价", {10, 10, 30, 14}, DtSingleLine, BkMode::Opaque, {}, {}},
      {"not cut", u"最高价最低价", {10, 10, 30, 14}, DtSingleLine | DtNoClip, BkMode::Transparent, {}, {}},
      {"wrapped", u"卖价 123 买价 456", {10, 10, 60, 78}, DtWordBreak, BkMode::Transparent, {}, {}},
      {"moved origin", u"88", box, centred, BkMode::Transparent, {7, -3}, {}},
      {"clipped", u"3012.5", box, centred, BkMode::Opaque, {}, {70, 0, 160, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bm_.Fill(0);
    DeviceContext dc(&bm_);
    dc.SelectFont(font_);
    dc.SetTextColor(kWhite);
    dc.SetBkColor(blue);
    dc.SetBkMode(c.mode);
    dc.SetDeviceOrigin(c.origin);
    if (!c.clip.IsEmpty()) dc.IntersectClipRect(c.clip);
    dc.DrawText(c.text, c.rect, c.format);
    const Rect changed = InkBounds(bm_).Offset(-c.origin.x, -c.origin.y);
    const Rect ink = dc.LastTextInk();
    ASSERT_FALSE(changed.IsEmpty());
    EXPECT_EQ(changed.Intersect(ink), changed);
    if (!(c.format & DtNoClip)) EXPECT_EQ(ink.Intersect(c.rect), ink);
    if (!c.clip.IsEmpty()) EXPECT_EQ(ink.Intersect(c.clip), ink);
    // Opaque text changes its whole cell: the box is exact.
    if (c.mode == BkMode::Opaque && c.clip.IsEmpty()) EXPECT_EQ(ink, changed);
  }
  // Nothing drawn, nothing changed: the box is empty again.
  dc_.DrawText(u"", box, centred);
  EXPECT_TRUE(dc_.LastTextInk().IsEmpty());
  dc_.TextOut(5, 5, u"涨跌");
  EXPECT_FALSE(dc_.LastTextInk().IsEmpty());
  dc_.DrawText(u"88", {200, 200, 260, 220}, centred);  // outside the picture
  EXPECT_TRUE(dc_.LastTextInk().IsEmpty());
}

TEST_F(DrawTextBox, TextOverAMixedBackgroundBlendsEachPixelWithItsOwnBackground) {
  // Anti-aliased text on stripes of two colours must give, pixel by pixel,
  // what it gives on each colour alone: a result worked out for one
  // background is never used for another.
  const COLORREF a = 0x102030, b = 0x40FF20, ink = 0x3080F0;
  const WString text = u"最新价 Tarvo 3456.78";
  dc_.SelectFont(Font::Create({u"Arial", 22, 400}));
  dc_.SetTextColor(ink);
  auto stripe = [](int x, int y) { return (x / 3 + y / 5) % 2 == 1; };
  auto draw = [&](auto background) {
    for (int y = 0; y < bm_.Height(); ++y)
      for (int x = 0; x < bm_.Width(); ++x) bm_.SetPixel(x, y, background(x, y));
    dc_.TextOut(2, 20, text);
    return std::vector<std::uint32_t>(bm_.Pixels(), bm_.Pixels() + bm_.Width() * bm_.Height());
  };
  const auto onA = draw([&](int, int) { return a; });
  const auto onB = draw([&](int, int) { return b; });
  ASSERT_GT(std::count_if(onA.begin(), onA.end(), [&](std::uint32_t p) { return p != a && p != ink; }), 0);
  const auto mixed = draw([&](int x, int y) { return stripe(x, y) ? b : a; });
  int wrong = 0;
  for (int y = 0; y < bm_.Height(); ++y)
    for (int x = 0; x < bm_.Width(); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * bm_.Width() + x;
      wrong += mixed[i] != (stripe(x, y) ? onB : onA)[i];
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(DrawTextBox, DrawingCachedTextAllocatesNothing) {
  const WString text = u"开盘价 最高价 最低价 Tarvo 3456.78 -12%";
  Rect box{0, 0, 160, 80};
  dc_.DrawText(text, box, DtCenter | DtVCenter);  // warms the glyph cache
  dc_.DrawText(text, box, DtWordBreak);
  testing::AllocationCounter counter;
  for (int i = 0; i < 20; ++i) {
    dc_.DrawText(text, box, DtCenter | DtVCenter | DtSingleLine);
    dc_.DrawText(text, box, DtWordBreak);
    dc_.TextOut(0, 0, text);
    (void)dc_.GetTextExtent(text);
  }
  EXPECT_EQ(counter.Count(), 0);
}

TEST(FontThreads, OneFontDrawsTheSamePictureFromSeveralThreads) {
  // A chart redraws on its connection's thread while the list draws on the
  // user-interface thread, with fonts created alike.
  auto render = [](std::vector<std::uint32_t>& out) {
    Bitmap bm(200, 40);
    DeviceContext dc(&bm);
    dc.SetTextColor(kWhite);
    for (int round = 0; round < 20; ++round) {
      Font f = Font::Create({u"Arial", 13 + round % 3, 200});
      Font old = dc.SelectFont(f);
      dc.TextOut(0, (round % 3) * 12, u"卖价: 买价: 最新价: 涨跌: KDJ(9,3,3)");
      dc.SelectFont(old);
    }
    out.assign(bm.Pixels(), bm.Pixels() + 200 * 40);
  };
  std::vector<std::uint32_t> a, b, c;
  std::thread t1([&] { render(a); });
  std::thread t2([&] { render(b); });
  t1.join();
  t2.join();
  render(c);
  EXPECT_EQ(a, c);
  EXPECT_EQ(b, c);
}

}  // namespace
}  // namespace platform
