// A history reply from the server, folded, stored, averaged, run through an
// indicator and drawn, with the period, zoom, indicator and average periods
// also taken from the input: no value of a bar may crash the chart.
//
// Input: byte 0 indicator type, byte 1 period kind, byte 2 multiplier
// (signed), byte 3 visible count, bytes 4 and 5 two average periods (signed),
// then the reply payload. The seed six_day_bars is MACD, day bars folded by
// two, 32 visible, averages of 5 and 10, then a head of 24 bytes (kind 4, no
// error, no extra bytes) and six 40-byte bars written with Python's
// struct.pack('<Iiiiiiiii4s', ...).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "charts/HistoryBars.h"
#include "charts/KLineChart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  charts::CKLineChart chart;
  chart.CreateBuffers();
  chart.SetSize(240, 268);
  chart.SetPeriod(data[1] % 8, static_cast<int8_t>(data[2]));
  chart.SetVisibleCount(data[3]);
  chart.SetIndicator(data[0] % 12);
  chart.SetAverageSettings({{1, static_cast<int8_t>(data[4]), 0xFFFFFF}, {1, static_cast<int8_t>(data[5]), 0x00FFFF}});

  std::string_view payload(reinterpret_cast<const char*>(data + 6), size - 6);
  std::optional<charts::HistoryBars> reply = charts::ReadHistoryBars(payload);
  if (!reply || reply->bars.empty()) return 0;
  const uint16_t n = static_cast<uint16_t>(std::min<size_t>(reply->bars.size(), 0xFFFF));
  const uint16_t folded = chart.MergeBars(reply->bars.data(), n);
  chart.AppendBars(reply->bars.data(), folded);
  chart.AppendBars(reply->bars.data(), folded);  // a second reply behind the first

  for (int x : {-1, 0, 7, 90, 179, 180, 200, 239, 240})
    for (int y : {0, 74, 80, 150, 200, 267}) chart.HitTest(x, y);
  chart.CursorLeft();
  chart.CursorRight();
  platform::Rect line;
  chart.GetCursorLine(line);
  chart.SetIndicator((data[0] + 1) % 12);
  chart.ToggleAverageLines();
  return 0;
}
