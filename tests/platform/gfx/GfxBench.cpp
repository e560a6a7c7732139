// Times a full redraw of a chart-sized picture (480 x 640: frame and grid,
// 128 candles, indicator lines and 40 text labels) beside a plain memset and
// memcpy of the same bitmap, the floor any redraw has to pay, and in copies
// of the picture by our blit ("blits") and by memcpy ("memcpys").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/DeviceContext.h"
#include "tests/platform/gfx/PictureBench.h"

namespace platform {
namespace {

// 128 bars over the 360-column chart area give 2.8125 columns per bar.
constexpr int kW = 480, kH = 640, kBars = 128, kLabels = 40;

// background is drawn once, in the constructor. picture is rebuilt on every Redraw by copying
// background and drawing bars, indicator lines and labels over it.
struct Scene {
  Scene() {
    background.Create(kW, kH);
    picture.Create(kW, kH);
    // Deterministic random-walk bars.
    unsigned seed = 12345;
    int price = 3000;
    for (int i = 0; i < kBars; ++i) {
      // Linear congruential step from a fixed seed, so every run draws the same bars.
      seed = seed * 1103515245u + 12345u;
      int open = price;
      // (seed >> 16) % 41 lies in 0..40, so close moves from open by -20..+20. The high and low
      // wicks reach 0..8 beyond the body.
      int close = open + static_cast<int>((seed >> 16) % 41) - 20;
      int high = std::max(open, close) + static_cast<int>((seed >> 8) % 9);
      int low = std::min(open, close) - static_cast<int>((seed >> 4) % 9);
      bars.push_back({open, high, low, close});
      price = close;
    }
    for (int i = 0; i < kLabels; ++i) {
      char buf[32];
      // Worked: i = 3 gives "3021.03".
      std::snprintf(buf, sizeof buf, "%d.%02d", 3000 + i * 7, i);
      std::u16string s;
      // The formatted text is only ASCII digits and a dot, so widening byte by byte is exact.
      for (const char* p = buf; *p; ++p) s += static_cast<char16_t>(*p);
      // Every fourth label gets a prefix of CJK characters, so wide glyphs are timed too.
      labels.push_back(i % 4 == 0 ? u"最新价:" + s : s);
    }
    DrawBackground();
  }

  void DrawBackground() {
    DeviceContext dc(&background);
    dc.FillSolidRect({0, 0, kW, kH}, 0);
    dc.SelectPen(Pen::Solid(2, 0x55C88D));
    const Point outline[] = {{0, 0}, {0, 135}, {kW, 135}, {kW, 0}, {0, 0}};
    dc.Polyline(outline);
    dc.SelectPen(Pen::Dashed(0x000078));
    for (int i = 1; i <= 6; ++i) {
      // Six dashed grid lines at rows 220, 290 and so on to 570, across the left 360 columns.
      dc.MoveTo(0, 150 + i * 70);
      dc.LineTo(360, 150 + i * 70);
    }
  }

  void Redraw() {
    DeviceContext dc(&picture);
    DeviceContext bg(&background);
    dc.FillSolidRect({0, 0, kW, kH}, 0);
    // The full-size copy makes every iteration start from the same background.
    dc.BitBlt(0, 0, kW, kH, bg, 0, 0);
    const float barWidth = 360.0f / kBars;
    // Price to row: 2800 maps to row 500, and each 4 price units rise 3 rows. For example, 3000
    // gives 500 - 200 * 300 / 400 = 350, with integer division.
    auto y = [](int v) { return 500 - (v - 2800) * 300 / 400; };
    for (int k = 0; k < kBars; ++k) {
      const Bar& b = bars[k];
      // Worked: k = 1 gives left 2, right int(4.8125) = 4 and mid 3.
      int left = static_cast<int>(k * barWidth), right = static_cast<int>(left + barWidth);
      int mid = (left + right) / 2;
      // A rising bar is an outlined body with separate wicks above and below it. Any other bar is
      // a filled body with one wick drawn through it.
      if (b.close > b.open) {
        dc.SelectPen(Pen::Solid(1, 0x0000FF));
        const Point body[] = {
            {left, y(b.close)}, {right, y(b.close)}, {right, y(b.open)}, {left, y(b.open)}, {left, y(b.close)}};
        dc.Polyline(body);
        dc.MoveTo(mid, y(b.close));
        dc.LineTo(mid, y(b.high));
        dc.MoveTo(mid, y(b.open));
        dc.LineTo(mid, y(b.low));
      } else {
        dc.SelectPen(Pen::Solid(1, 0xFFFF00));
        // Here open is not below close, so y(open) is the upper row; an unchanged bar gives a
        // zero-height rectangle.
        dc.FillSolidRect({left, y(b.open), right, y(b.close)}, 0xFFFF00);
        dc.MoveTo(mid, y(b.high));
        dc.LineTo(mid, y(b.low));
      }
    }
    // Two indicator lines across the lower pane.
    for (int series = 0; series < 2; ++series) {
      dc.SelectPen(Pen::Solid(1, series ? 0x00FFFF : 0xFFFFFF));
      dc.MoveTo(0, 600);
      for (int k = 1; k < kBars; ++k)
        dc.LineTo(static_cast<int>((k + 0.5f) * barWidth), 560 + (bars[k].close + series * 37) % 70);
    }
    Font font = Font::Create({u"Arial", 13, 200});
    Font old = dc.SelectFont(font);
    dc.SetTextColor(0x00FFFF);
    for (int i = 0; i < kLabels; ++i) {
      // Two columns 55 apart and rows 22 apart. Worked: i = 3 gives {425, 172, 480, 192}.
      Rect r{370 + (i % 2) * 55, 150 + (i / 2) * 22, 425 + (i % 2) * 55, 170 + (i / 2) * 22};
      dc.DrawText(labels[i], r, DtRight | DtVCenter);
    }
    // Puts back the font the context had before.
    dc.SelectFont(old);
  }

  struct Bar {
    int open, high, low, close;
  };
  Bitmap background, picture;
  std::vector<Bar> bars;
  std::vector<std::u16string> labels;
};

void BM_ChartRedraw(benchmark::State& state) {
  Scene scene;
  auto redraw = [&] {
    scene.Redraw();
    // Makes the compiler treat the picture as used, so the drawing cannot be optimised away.
    benchmark::DoNotOptimize(scene.picture.Pixels());
    benchmark::ClobberMemory();
  };
  for (auto _ : state) redraw();
  bench::ReportCopyRatios(state, bench::SecondsPer(redraw), kW, kH);
}
BENCHMARK(BM_ChartRedraw);

void BM_RawMemsetMemcpy(benchmark::State& state) {
  // The floor: clear the picture, then copy a whole background into it.
  std::vector<std::uint32_t> background(kW * kH, 0x123456), picture(kW * kH);
  for (auto _ : state) {
    std::memset(picture.data(), 0, picture.size() * sizeof(std::uint32_t));
    std::memcpy(picture.data(), background.data(), picture.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RawMemsetMemcpy);

}  // namespace
}  // namespace platform

// Prints the usual table, then how many raw memset-and-memcpy passes one
// full redraw costs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio() const {
    auto redraw = times_.find("BM_ChartRedraw"), raw = times_.find("BM_RawMemsetMemcpy");
    // Prints only when both benchmarks ran, for example when a filter left one out, and the raw
    // time is above zero, so it never divides by zero.
    if (redraw != times_.end() && raw != times_.end() && raw->second > 0)
      std::printf("full redraw / raw memset+memcpy: %.2f\n", redraw->second / raw->second);
  }

 private:
  std::map<std::string, double> times_;
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Called after the runs, so the ratio line follows the table.
  reporter.PrintRatio();
  return 0;
}
