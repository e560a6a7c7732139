// A full redraw of the K-line chart (background copy, 128 candles, three
// moving averages, the indicator pane and the quote panel) beside one copy of
// a bitmap of the same size, by our blit ("blits") and by memcpy ("memcpys").
// The goal is a redraw within 20 copies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "charts/KLineChart.h"
#include "platform/base/CodePage.h"
#include "tests/platform/gfx/PictureBench.h"

namespace {

std::vector<charts::KLineBar> Bars() {
  std::vector<charts::KLineBar> bars(128);
  uint32_t seed = 7;
  int32_t price = 3000;
  for (size_t i = 0; i < bars.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const int32_t step = static_cast<int32_t>((seed >> 16) % 41) - 20;
    auto& b = bars[i];
    b.time = 3'900'000'000u + static_cast<uint32_t>(i) * 86400;
    b.open = price;
    b.close = price + step;
    b.high = std::max(b.open, b.close) + static_cast<int32_t>((seed >> 8) % 9);
    b.low = std::min(b.open, b.close) - static_cast<int32_t>((seed >> 4) % 9);
    b.volume = 1000 + static_cast<int32_t>(seed % 5000);
    b.openInterest = 50000;
    price = b.close;
  }
  return bars;
}

void FullRedraw(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  charts::CKLineChart chart;
  session::CodeRecord code;
  code.SetName(platform::WideToMultiByte(platform::kCpGbk, u"沪铜1701"));
  chart.SetCodeRecord(code);
  chart.CreateBuffers();
  chart.SetSize(w, h);
  chart.SetVisibleCount(128);
  chart.SetAverageSettings({{1, 5, 0xFFFFFF}, {1, 10, 0x00FFFF}, {1, 20, 0xFF00FF}});
  chart.SetIndicator(static_cast<unsigned>(state.range(2)));
  std::vector<charts::KLineBar> bars = Bars();
  chart.AppendBars(bars.data(), bars.size());
  chart.HitTest(w / 3, h / 2);
  for (auto _ : state) {
    chart.Redraw();
    benchmark::DoNotOptimize(chart.GetPicture().Pixels());
  }
  // The goal in the unit it is stated in: how many copies of the picture one
  // redraw costs.
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer([&] { chart.Redraw(); }), w, h);
}

void CopyBitmap(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  platform::Bitmap src(w, h), dst(w, h);
  src.Fill(0x123456);
  platform::DeviceContext from(&src), to(&dst);
  for (auto _ : state) {
    to.BitBlt(0, 0, w, h, from, 0, 0);
    benchmark::DoNotOptimize(dst.Pixels());
  }
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer([&] { to.BitBlt(0, 0, w, h, from, 0, 0); }), w,
                                    h);
}

// Indicator 0 is the volume pane, 2 MACD (lines and bars).
BENCHMARK(FullRedraw)->Args({240, 268, 0})->Args({240, 268, 2})->Args({480, 536, 0})->Args({480, 536, 2});
BENCHMARK(CopyBitmap)->Args({240, 268})->Args({480, 536});

}  // namespace

BENCHMARK_MAIN();
