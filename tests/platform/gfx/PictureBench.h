#pragma once
// For the picture benchmarks: what one drawing step costs in copies of a
// picture of the same size, by our own blit and by a plain memcpy of the same
// bytes (the floor any copy has to pay), all timed on the same machine in the
// same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/gfx/DeviceContext.h"

namespace platform::bench {

// Seconds per call: the best of several batches, so that a busy machine
// disturbs the ratio as little as possible.
template <typename F>
double SecondsPer(F&& f) {
  constexpr int kBatches = 7, kRounds = 100;
  f();  // warm: memory touched, caches filled
  double best = 1e9;
  for (int b = 0; b < kBatches; ++b) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      f();
      benchmark::ClobberMemory();
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds);
  }
  return best;
}

// Seconds per call of `f` alone, each call after an untimed `setup` (a step
// that changes what the next call finds, so it cannot simply repeat).
template <typename S, typename F>
double SecondsPerAfter(S&& setup, F&& f) {
  constexpr int kBatches = 7, kRounds = 50;
  setup();
  f();  // warm
  double best = 1e9;
  for (int b = 0; b < kBatches; ++b) {
    double total = 0;
    for (int i = 0; i < kRounds; ++i) {
      setup();
      benchmark::ClobberMemory();
      const auto start = std::chrono::steady_clock::now();
      f();
      benchmark::ClobberMemory();
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    best = std::min(best, total / kRounds);
  }
  return best;
}

// Sets the counters "blits" and "memcpys": `seconds` (one step) in copies of
// a `w` x `h` picture by BitBlt between two bitmaps and by memcpy.
inline void ReportCopyRatios(benchmark::State& state, double seconds, int w, int h) {
  Bitmap src(w, h), dst(w, h);
  src.Fill(0x123456);
  DeviceContext from(&src), to(&dst);
  const double blit = SecondsPer([&] { to.BitBlt(0, 0, w, h, from, 0, 0); });
  const std::size_t bytes = static_cast<std::size_t>(w) * h * sizeof(std::uint32_t);
  const double copy = SecondsPer([&] {
    std::memcpy(dst.Pixels(), src.Pixels(), bytes);
    benchmark::DoNotOptimize(dst.Pixels());
  });
  state.counters["blits"] = seconds / blit;
  state.counters["memcpys"] = seconds / copy;
}

// One copy of a chart's `w` x `h` picture to a screen-sized bitmap, as a
// dialog's paint makes it, under the chart's lock; reported like the steps.
template <typename Lock>
void ReportPictureCopy(benchmark::State& state, Lock& lock, const DeviceContext& picture, int w, int h) {
  Bitmap screen(w, h);
  DeviceContext dc(&screen);
  auto copy = [&] {
    std::lock_guard guard(lock);
    dc.BitBlt(0, 0, w, h, picture, 0, 0);
    benchmark::DoNotOptimize(screen.Pixels());
  };
  for (auto _ : state) copy();
  ReportCopyRatios(state, SecondsPer(copy), w, h);
}

}  // namespace platform::bench
