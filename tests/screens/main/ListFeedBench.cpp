// The user-interface work of one push to the quote list (30 heads with 150
// field updates applied to the cells and the changed cells repainted),
// beside one copy of the list's off-screen picture onto the screen; both also
// in copies of a picture of the list's size by our blit ("blits") and by
// memcpy ("memcpys").
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "platform/ui/Painting.h"
#include "platform/ui/Window.h"
#include "screens/CColorListCtrl.h"
#include "screens/CInstrumentList.h"
#include "screens/CQuoteColumns.h"
#include "screens/CQuoteListFeed.h"
#include "session/QuoteMessages.h"
#include "tests/platform/gfx/PictureBench.h"
#include "tests/screens/main/ServerCodes.h"
#include "tests/screens/main/TestFolder.h"

namespace {

using namespace platform::ui;
using namespace screenstest;

class Host : public Window {
 public:
  Host() { Create(u"Host", u"", WS_VISIBLE, {0, 26, 240, 294}, nullptr, 0); }
};

struct ListFixture {
  Host host;
  screens::CColorListCtrl list;
  screens::CInstrumentList rows;
  screens::CQuoteColumns columns;
  screens::CQuoteListFeed feed;
  std::string ticks[2];

  ListFixture() {
    session::CCodeTable codes;
    FillWithServerCodes(codes);
    std::vector<session::CodeRecord> first(codes.Codes().begin(), codes.Codes().begin() + 30);
    rows.Assign(first.data(), 30);
    const uint16_t shown[] = {9, 37, 38, 14, 15, 16, 17, 10, 11};
    auto& ids = columns.ColumnIds();
    ids[0] = 9;
    for (size_t k = 0; k < 9; ++k) ids[k + 1] = shown[k];

    list.Create(WS_VISIBLE, {0, 0, 240, 250}, &host, 1022);
    list.SetBkColor(0);
    list.InsertColumn(0, u"名称", LVCFMT_CENTER, 72);
    for (int k = 1; k <= 9; ++k) list.InsertColumn(k, u"列", LVCFMT_CENTER, 56);
    for (int r = 0; r < 30; ++r) {
      list.InsertItem(r, u"");
      for (int k = 0; k <= 9; ++k) list.SetCellText(r, k, u"-", 0xFFFFFF);
    }
    list.CreateMemDC();

    // A snapshot for the reference prices, then two pushes that alternate,
    // so every push changes the text of every updated cell.
    std::string snap = U16(30);
    for (int r = 0; r < 30; ++r) {
      std::string body(161, '\0');
      body.replace(25, 4, I32(10000));
      body.replace(45, 4, I32(10000));
      snap += U16(rows.Row(r).Market()) + Field(std::string(rows.Row(r).QuoteCode()), 8) + body;
    }
    Apply(session::KIND_QUOTE, snap);
    for (int v = 0; v < 2; ++v) {
      std::string p(1, static_cast<char>(30));
      for (int r = 0; r < 30; ++r)
        p += U16(rows.Row(r).Market()) + Field(std::string(rows.Row(r).QuoteCode()), 8) + I32(0) + std::string(1, '\5');
      for (int r = 0; r < 30; ++r)
        for (uint8_t id : {9, 11, 14, 16, 17}) p += std::string(1, static_cast<char>(id)) + I32(10000 + r + v * 7 + id);
      ticks[v] = p;
    }
    list.Update();
  }
  void Apply(uint16_t kind, const std::string& payload) {
    uintptr_t w;
    intptr_t l;
    feed.Store(kind, static_cast<int>(payload.size()), reinterpret_cast<const uint8_t*>(payload.data()), w, l);
    feed.Apply(l, rows, columns, list);
  }
};

void BM_ApplyPushAndRepaint(benchmark::State& state) {
  ListFixture f;
  int v = 0;
  auto push = [&] {
    f.Apply(session::KIND_TICK, f.ticks[v]);
    f.list.Update();
    v ^= 1;
  };
  for (auto _ : state) push();
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer(push), 240, 250);
}
BENCHMARK(BM_ApplyPushAndRepaint);

void BM_CopyListPicture(benchmark::State& state) {
  ListFixture f;
  platform::Bitmap screen(240, 250);
  platform::DeviceContext dc(&screen);
  auto copy = [&] {
    f.list.MemDC()->BlitTo(dc);
    benchmark::DoNotOptimize(screen);
  };
  for (auto _ : state) copy();
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer(copy), 240, 250);
}
BENCHMARK(BM_CopyListPicture);

}  // namespace

// The same push as the program meets it: the user-interface thread has slept
// since the last one (50 pushes a second), so what it touches is no longer
// in the caches. Reports the thread's CPU time per push ("us_per_push") and
// that time in copies of the picture; about three times the warm figure on
// a virtual machine.
void BM_PushAfterASleep(benchmark::State& state) {
  ListFixture f;
  int v = 0;
  double cpuSeconds = 0;
  auto cpuNow = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double start = cpuNow();
    f.Apply(session::KIND_TICK, f.ticks[v]);
    f.list.Update();
    cpuSeconds += cpuNow() - start;
    v ^= 1;
  }
  const double perPush = cpuSeconds / static_cast<double>(state.iterations());
  state.counters["us_per_push"] = perPush * 1e6;
  platform::bench::ReportCopyRatios(state, perPush, 240, 250);
}
BENCHMARK(BM_PushAfterASleep)->Iterations(200);

BENCHMARK_MAIN();
