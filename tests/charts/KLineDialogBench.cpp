// The K-line dialog's own work, measured against one copy of the chart's
// picture ("blits" by our blit, "memcpys" by memcpy), in one run:
// - a one-head, five-update push from the real-time connection, through the
//   paint of the dialog's window (goal: within 4 copies);
// - a 200-bar one-minute reply folded by 15, through the paint of the window
//   (goal: within 25 copies).
// Each at the upright (240 x 268) and the sideways (320 x 188) chart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "charts/KLineDlg.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Screen.h"
#include "session/QuoteMessages.h"
#include "tests/charts/ChartPayloads.h"
#include "tests/platform/gfx/PictureBench.h"

namespace {

// A reply of `count` one-minute bars (kind 2) that wander around 3000.
std::string MinuteReply(int count) {
  std::string p(24, '\0');
  p[0] = 2;
  uint32_t seed = 7;
  int32_t price = 3000;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int32_t close = price + static_cast<int32_t>((seed >> 16) % 21) - 10;
    std::string b(40, '\0');
    platform::PutU32(b.data(), 3'900'000'000u + static_cast<uint32_t>(i) * 60);
    platform::PutI32(b.data() + 4, price);
    platform::PutI32(b.data() + 8, std::max(price, close) + 3);
    platform::PutI32(b.data() + 12, std::min(price, close) - 3);
    platform::PutI32(b.data() + 16, close);
    platform::PutI32(b.data() + 24, 1000 + static_cast<int32_t>(seed % 4000));
    p += b;
    price = close;
  }
  return p;
}

// A one-head push of five field updates for `code`.
std::string Push(const session::CodeRecord& code, uint32_t time, int32_t value) {
  std::vector<session::FieldUpdate> updates;
  for (uint8_t id : {4, 5, 6, 9, 11}) updates.push_back({id, value + id});
  return chartstest::TickPayload(1, code.Market(), code.QuoteCode(), time, 5, updates);
}

// The dialog shown without a loop of its own on a screen whose chart is
// `w` x `h` (the screen holds two menu-bar heights more), its history
// connection pointing nowhere.
struct DialogFixture {
  session::CQuoteClient shared;
  session::CodeRecord code;
  std::unique_ptr<charts::CKLineDlg> dialog;
  std::string reply = MinuteReply(200);

  DialogFixture(int w, int h) {
    platform::ui::SetScreenSize(w, h + 2 * platform::ui::MenuBar::Height());
    code.SetMarket(3);
    code.SetQuoteCode("cu1701");
    code.SetName(platform::WideToMultiByte(platform::kCpGbk, u"沪铜1701"));
    session::MainSession s;
    s.appDir = u"/nonexistent-velquor-bench";
    s.serverAddress = u"127.0.0.1";
    s.serverPort = 1;
    dialog =
        std::make_unique<charts::CKLineDlg>(shared, session::ConnHandle{1}, code, session::MarketTimeRecord{}, s, 0);
    dialog->CreateModeless();
    dialog->SetPeriod(2, 15);
    dialog->Update();
  }
  ~DialogFixture() { dialog->Destroy(); }

  void Fold() {
    {
      std::lock_guard guard(dialog->ChartLock());
      dialog->Chart().ResetBars();
    }
    dialog->OnHistoryData(dialog->HistoryConnection(), session::KIND_HISTORY, static_cast<int>(reply.size()),
                          reinterpret_cast<const uint8_t*>(reply.data()));
    dialog->Update();
  }
  platform::Rect ChartRect() {
    std::lock_guard guard(dialog->ChartLock());
    return dialog->Chart().GetRect();
  }
};

void DialogPush(benchmark::State& state) {
  DialogFixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  f.Fold();
  const std::string pushes[2] = {Push(f.code, 3'950'000'000u, 3000), Push(f.code, 3'950'000'000u, 3007)};
  int v = 0;
  auto push = [&] {
    f.dialog->OnData(session::ConnHandle{1}, session::KIND_TICK, static_cast<int>(pushes[v].size()),
                     reinterpret_cast<const uint8_t*>(pushes[v].data()));
    f.dialog->Update();
    v ^= 1;
  };
  for (auto _ : state) push();
  const platform::Rect r = f.ChartRect();
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer(push), r.Width(), r.Height());
}

void DialogFoldedReply(benchmark::State& state) {
  DialogFixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  auto fold = [&] { f.Fold(); };
  for (auto _ : state) fold();
  const platform::Rect r = f.ChartRect();
  {
    std::lock_guard guard(f.dialog->ChartLock());
    // 200 minutes by 15 is 14 bars: the reply reached the chart.
    if (f.dialog->Chart().GetBarCount() == 0) state.SkipWithError("no bars folded");
  }
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer(fold), r.Width(), r.Height());
}

void ChartPictureCopy(benchmark::State& state) {
  DialogFixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  f.Fold();
  const platform::Rect r = f.ChartRect();
  const platform::DeviceContext* picture;
  {
    std::lock_guard guard(f.dialog->ChartLock());
    picture = f.dialog->Chart().GetMemDC();
  }
  platform::bench::ReportPictureCopy(state, f.dialog->ChartLock(), *picture, r.Width(), r.Height());
}

BENCHMARK(DialogPush)->Args({240, 268})->Args({320, 188});
BENCHMARK(DialogFoldedReply)->Args({240, 268})->Args({320, 188});
BENCHMARK(ChartPictureCopy)->Args({240, 268})->Args({320, 188});

}  // namespace

BENCHMARK_MAIN();
