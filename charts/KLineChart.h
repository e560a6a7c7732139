#pragma once
// The K-line chart: the stored bars, the instrument, the latest quote, the
// moving-average lines and one technical indicator, painted into an
// off-screen picture that the K-line dialog copies to the screen.
//
// The chart has no lock of its own: the dialog calls it under its chart lock,
// from the user-interface thread or the history connection's worker thread.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "charts/AverageLineSetting.h"
#include "charts/KLineBar.h"
#include "charts/KLineBarStore.h"
#include "charts/KLineLayout.h"
#include "charts/TechIndex.h"
#include "platform/base/Strings.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DeviceContext.h"
#include "session/CodeRecord.h"
#include "session/QuoteMessages.h"
#include "session/QuoteRecord.h"

namespace charts {

class CKLineChart {
 public:
  static constexpr uint16_t kNoCursor = 0xFFFF;
  // Hit-test results.
  enum HitZone { kHitNone = 0, kHitBid = 1, kHitAsk = 2 };

  // Colours of the picture (COLORREF).
  static constexpr platform::COLORREF kFrameColour = 0x55C88D;
  static constexpr platform::COLORREF kGridColour = 0x000078;
  static constexpr platform::COLORREF kRiseColour = 0x0000FF;
  static constexpr platform::COLORREF kFallColour = 0xFFFF00;
  static constexpr platform::COLORREF kFlatColour = 0xFFFFFF;
  static constexpr platform::COLORREF kValueColour = 0x00FFFF;

  CKLineChart();
  ~CKLineChart();
  CKLineChart(const CKLineChart&) = delete;
  CKLineChart& operator=(const CKLineChart&) = delete;

  // --- buffers and size ---
  // Creates the memory context and both bitmaps at the current size. Draws
  // nothing: the next SetSize or SetVisibleCount draws. The window context
  // is not needed on this platform (every bitmap is 32-bit).
  void CreateBuffers(const platform::DeviceContext* windowDc = nullptr);
  void FreeBuffers();
  void SetCodeRecord(const session::CodeRecord& code) { code_ = code; }
  void SetSize(int width, int height);
  // Counts below 1 are ignored.
  void SetVisibleCount(int n);
  int GetVisibleCount() const { return layout_.visibleCount; }
  platform::DeviceContext* GetMemDC() { return memDc_.get(); }
  platform::Rect GetRect() const { return {0, 0, layout_.width, layout_.height}; }
  const platform::Bitmap& GetPicture() const { return picture_; }

  // --- indicator ---
  // Types 0 to 11; the current type, or a type above 11, changes nothing.
  void SetIndicator(unsigned type);
  unsigned GetIndicatorType() const { return indicatorType_; }
  CTechIndex* GetIndicator() { return indicator_.get(); }

  // --- bars ---
  void SetPeriod(int32_t kind, int32_t multiplier) { store_.SetPeriod(kind, multiplier); }
  void ResetBars();
  uint16_t MergeBars(KLineBar* bars, uint16_t count) const { return store_.MergeBars(bars, count); }
  // Appends (keeping the newest 128), recomputes the indicator and the price
  // range, and redraws.
  void AppendBars(const KLineBar* bars, size_t count);
  void CalcPriceRange() { store_.CalcPriceRange(); }
  const KLineBar* GetBars() const { return store_.Bars(); }
  uint16_t GetBarCount() const { return store_.BarCount(); }
  int32_t GetHighestHigh() const { return store_.HighestHigh(); }
  int32_t GetLowestLow() const { return store_.LowestLow(); }

  // --- moving averages ---
  void LoadAverageSettings(platform::WStringView path);
  // Writes the file only when the list was replaced since loading.
  void SaveAverageSettings(platform::WStringView path);
  void GetAverageSettings(std::vector<AverageLineSetting>& out) const { out = averages_; }
  void SetAverageSettings(const std::vector<AverageLineSetting>& list);
  void ToggleAverageLines();
  bool AreAverageLinesShown() const { return showAverages_ != 0; }
  // One value per stored bar; returns the bar count.
  int CalcMovingAverage(int32_t* out, int32_t period) const;

  // --- quote ---
  void SetQuote(const session::QuoteBody& body);
  // Applies a pushed update unless it is older than the snapshot.
  void ApplyQuotePush(const session::TickHead& head);
  const session::QuoteBody& GetQuote() const { return quote_; }

  // --- cursor and taps ---
  void CursorLeft();
  void CursorRight();
  // 0 nothing special, 1 the bid rows, 2 the ask rows of the quote panel.
  int HitTest(int x, int y);
  // The vertical line under the cursor bar; false without one.
  bool GetCursorLine(platform::Rect& out) const;
  uint16_t GetCursor() const { return cursor_; }
  uint16_t GetShownCount() const;

  // --- drawing; each returns at once without a memory context ---
  void Redraw();
  void DrawBackground();
  void DrawCandles();
  void DrawTitle();
  void DrawCursorInfo();
  void DrawQuotePanel();

  // Left edge of the cursor date in the title row, where the title ends:
  // the date's own width from the right, and never left of three fifths of
  // the width. 0 without a memory context.
  int DateLeft() const;

  // --- what the indicator and the dialog read ---
  const KLineLayout& Layout() const { return layout_; }
  int PriceDecimals() const { return code_.PriceDecimals(); }
  // y of a price in the price area. The product is taken in 64 bits: 32 bits
  // overflow for instruments with a wide price range.
  // Inline: a redraw converts several prices per bar.
  int32_t PriceToY(int32_t price) const {
    int64_t range = static_cast<int64_t>(store_.HighestHigh()) - store_.LowestLow();
    if (range == 0) range = 1;
    const int64_t y =
        layout_.mainBottom - (static_cast<int64_t>(price) - store_.LowestLow()) * 2 * layout_.priceUnit / range;
    return static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
  }
  platform::WString PeriodCaption() const;
  // Open interest and volume in a value cell: "%d" below 100,000 (compared
  // unsigned), otherwise thousands with a "K".
  static platform::WString FormatBarCount(int32_t value);

 private:
  platform::Font MakeFont(int height, const char16_t* face = u"Arial") const;
  void DrawAverageLines(platform::DeviceContext& dc);
  void DrawTextIn(platform::DeviceContext& dc, platform::WStringView text, platform::Rect rect, unsigned format,
                  platform::COLORREF colour);
  int CursorFontHeight() const;
  // Tops of the six quote-panel rows (labels: from priceTop + 1; values: from priceTop + panelRow).
  std::vector<int> PanelRowTops(double firstTop) const;

  std::unique_ptr<platform::DeviceContext> memDc_;
  platform::Bitmap background_;
  platform::Bitmap picture_;
  session::CodeRecord code_;
  std::vector<AverageLineSetting> averages_;
  bool averagesChanged_ = false;
  KLineLayout layout_;
  int32_t showAverages_ = 1;
  uint16_t cursor_ = 0;
  KLineBarStore store_;
  std::unique_ptr<CTechIndex> indicator_;
  unsigned indicatorType_ = 0;
  session::QuoteBody quote_;
  // Fonts already made, by height and face: a redraw asks for the same few
  // each time, and making one looks it up by name under the engine's lock.
  struct MadeFont {
    int height;
    std::u16string face;
    platform::Font font;
  };
  mutable std::vector<MadeFont> fonts_;
  // The cursor date's width in the font of that height, by period kind.
  struct DateWidth {
    bool known = false;
    int height = 0;
    int32_t periodKind = 0;
    int width = 0;
  };
  mutable DateWidth dateWidth_;
};

}  // namespace charts
