#pragma once
// The time-share chart: one point per trading minute of the day for the last
// price, the average-price line, per-minute volume bars and the column-11
// line, beside a quote panel and an information row for the minute under the
// cursor, painted into an off-screen picture that the time-share dialog
// copies to the screen.
//
// The chart has no lock of its own: the dialog calls it under its chart lock,
// from the user-interface thread or a connection's worker thread.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Font.h"
#include "session/CodeRecord.h"
#include "session/MarketTimeTable.h"
#include "session/QuoteMessages.h"
#include "session/QuoteRecord.h"

namespace charts {

// One trading minute of a time-share reply: 22 bytes, little-endian.
struct MinuteRecord {
  static constexpr size_t kSize = 22;
  uint32_t time = 0;      // server time of the minute
  uint32_t volume = 0;    // the day's cumulative volume up to this minute
  uint32_t column11 = 0;  // the quote's column-11 value at that minute
  int32_t price = 0;      // last price
  int16_t averageOffset = 0;
  int16_t bidOffset = 0;
  int16_t askOffset = 0;

  static MinuteRecord FromBytes(const void* p);
  void ToBytes(void* p) const;
  bool operator==(const MinuteRecord&) const = default;
};

// Where the parts of the chart lie for a picture size.
struct TimeShareLayout {
  int width = 0, height = 0;
  int infoColumnWidth = 0, rowHeight = 0, baseY = 0, plotBottom = 0, panelRight = 0, panelLeft = 0, unitHeight = 0,
      quarterWidth = 0, axisHeight = 0;
  static TimeShareLayout Compute(int width, int height);
};

class CTimeShareChart {
 public:
  static constexpr int kCapacity = 1200;
  static constexpr int kDefaultMinutes = 225;
  enum HitZone { kHitNone = 0, kHitBid = 1, kHitAsk = 2 };

  static constexpr platform::COLORREF kFrameColour = 0x000078;
  static constexpr platform::COLORREF kLineColour = 0xFFFFFF;
  static constexpr platform::COLORREF kAverageColour = 0x00FFFF;
  static constexpr platform::COLORREF kBackColour = 0x000000;

  CTimeShareChart();
  ~CTimeShareChart();
  CTimeShareChart(const CTimeShareChart&) = delete;
  CTimeShareChart& operator=(const CTimeShareChart&) = delete;

  // Creates the memory context and both pictures at the current size, then
  // draws the background and the lines. Every bitmap is 32-bit here, so no
  // window context is needed.
  void Attach();
  // Releases the pictures; the chart draws nothing until the next Attach.
  void Detach();
  void SetSize(int width, int height);
  void SetCodeRecord(const session::CodeRecord& code) { code_ = code; }
  // Nothing before Attach.
  void SetMarketTimes(const session::MarketTimeRecord& times);
  void SetBasePrice(int32_t price) { basePrice_ = price; }
  void AppendMinutes(const MinuteRecord* records, int n);
  void SetQuote(const session::QuoteBody& body);
  // Closes the minutes that passed since the last record with the last known
  // quote, then applies the push.
  void ApplyQuotePush(const session::TickHead& head);
  // While set (the day's minutes are on their way), pushes update the quote
  // and the panel but build no minutes.
  void SetMinutesPending(bool pending) { minutesPending_ = pending; }
  bool MinutesPending() const { return minutesPending_; }

  void Redraw();
  void DrawBackground();
  void DrawLines();
  void DrawQuotePanel();
  void DrawCursorInfo();
  void ToggleAverageLine();
  void CursorLeft();
  void CursorRight();
  int HitTest(int x, int y);
  bool GetCursorLine(platform::Rect& out) const;
  platform::DeviceContext* GetMemDC() { return memDc_.get(); }

  // The instrument's name, the information row's titles and the quote
  // panel's labels: their font heights and where they are drawn.
  static constexpr const char16_t* kTitles[] = {u"时间", u"最新价", u"涨跌", u"均价"};
  static constexpr const char16_t* kPanelLabels[] = {u"卖价:", u"卖量:", u"买价:", u"买量:", u"最新价:", u"涨跌:"};
  static int NameFontHeight(const TimeShareLayout& l);
  static platform::Rect NameRect(const TimeShareLayout& l);
  static int TitleFontHeight(const TimeShareLayout& l);
  static platform::Rect TitleCell(const TimeShareLayout& l, int j);
  static int PanelLabelFontHeight(const TimeShareLayout& l);
  static platform::Rect PanelLabelRect(const TimeShareLayout& l, int k);

  // --- what the dialog and the tests read ---
  const TimeShareLayout& Layout() const { return layout_; }
  int TradingMinutes() const { return tradingMinutes_; }
  uint16_t LastSessionEnd() const { return lastSessionEnd_; }
  int Count() const { return count_; }
  const MinuteRecord* Records() const { return records_.data(); }
  int Cursor() const { return cursor_; }
  bool AverageShown() const { return showAverage_ != 0; }
  int32_t BasePrice() const { return basePrice_; }
  int32_t PriceRange() const { return priceRange_; }
  uint32_t Column11Max() const { return column11Max_; }
  uint32_t Column11Min() const { return column11Min_; }
  uint32_t VolumeMax() const { return volumeMax_; }
  const session::QuoteBody& Quote() const { return quote_; }
  const platform::Bitmap& Picture() const { return chartPicture_; }

  // The drawing's coordinates of record i (64-bit products, so large prices
  // and volumes do not wrap).
  int X(int i) const;
  int PriceY(int32_t price) const;
  int VolumeHeight(int i) const;
  int Column11Y(uint32_t value) const;

 private:
  platform::Font MakeFont(int height, const char16_t* face) const;
  // Stores the records as AppendMinutes does, without the redraw.
  void StoreMinutes(const MinuteRecord* records, int n);
  void ComputeScales();

  std::unique_ptr<platform::DeviceContext> memDc_;
  platform::Bitmap chartPicture_;
  platform::Bitmap backgroundPicture_;
  TimeShareLayout layout_;
  int tradingMinutes_ = kDefaultMinutes;
  int32_t basePrice_ = 0;
  std::vector<MinuteRecord> records_;
  uint8_t showAverage_ = 1;
  int32_t priceRange_ = 1;
  uint32_t column11Max_ = 1;
  uint32_t column11Min_ = 0;
  uint32_t volumeMax_ = 1;
  int cursor_ = 0;
  int count_ = 0;
  session::QuoteBody quote_;
  session::CodeRecord code_;
  session::MarketTimeRecord times_;
  uint16_t lastSessionEnd_ = 0;
  // A snapshot has filled the quote: minutes may be built from it.
  bool quoteFilled_ = false;
  bool minutesPending_ = false;
  // The value font, once the information row has made one; it stays
  // selected, and the panel values use it from then on.
  platform::Font valueFont_;
  int valueFontHeight_ = 0;
  // The cursor minute's clock text and the time it shows.
  uint32_t cursorClockTime_ = 0;
  platform::WString cursorClockText_;
};

}  // namespace charts
