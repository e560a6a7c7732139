// The time-share dialog's own work, measured against one copy of the chart's
// picture ("blits" by our blit, "memcpys" by memcpy), in one run:
// - a push within the same minute, from OnData through the paint of the
//   dialog's window (goal: within 4 copies);
// - a push that completes a minute on a full 270-minute day: the minute
//   built, the full redraw and the paint (goal: within 25 copies);
// - for the record, the chart's full redraw of 1,200 minutes.
// Each at the upright (240 x 268) and the sideways (320 x 188) chart.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "charts/TLineDlg.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Screen.h"
#include "session/QuoteMessages.h"
#include "tests/charts/ChartPayloads.h"
#include "tests/platform/gfx/PictureBench.h"

namespace {

using charts::MinuteRecord;

constexpr uint32_t kDayA = 3'900'000'000u / 86400u * 86400u;
constexpr uint32_t kDayB = kDayA + 86400u;

// Financial sessions, 09:15-11:30 and 13:00-15:15: 270 minutes.
session::MarketTimeRecord Times() {
  session::MarketTimeRecord t;
  t.SetSession(0, 555, 690);
  t.SetSession(1, 780, 915);
  t.SetZoneHours(8);
  return t;
}

// The server time of session minute `index` of `day`.
uint32_t SessionTime(uint32_t day, int index) {
  const int minute = index < 135 ? 555 + index : 780 + index - 135;
  return day + static_cast<uint32_t>(minute) * 60u;
}

// `count` minutes of a day that wander around 3000, the open interest
// (column 11) drifting slowly as it does in a market.
std::vector<MinuteRecord> Day(uint32_t day, int count) {
  std::vector<MinuteRecord> out;
  uint32_t seed = 11, volume = 0, interest = 50000;
  int32_t price = 3000;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    price += static_cast<int32_t>((seed >> 16) % 11) - 5;
    volume += 20 + (seed >> 8) % 200;
    MinuteRecord r;
    r.time = day == 0 ? kDayA + static_cast<uint32_t>(i) * 60u : SessionTime(day, i);
    r.price = price;
    r.volume = volume;
    interest += (seed >> 4) % 17 - 8;
    r.column11 = interest;
    r.averageOffset = static_cast<int16_t>(static_cast<int>((seed >> 12) % 9) - 4);
    out.push_back(r);
  }
  return out;
}

std::string Reply(const std::vector<MinuteRecord>& records) {
  std::string p(24, '\0');
  p[0] = 1;
  platform::PutI32(p.data() + 8, 3000);
  for (const MinuteRecord& r : records) {
    char b[MinuteRecord::kSize];
    r.ToBytes(b);
    p.append(b, sizeof b);
  }
  return p;
}

std::string Snapshot(const session::CodeRecord& code, uint32_t time) {
  session::QuoteBody body;
  body.SetServerTime(time);
  const std::pair<unsigned, int32_t> fields[] = {{9, 3010}, {16, 3011}, {14, 3009}, {17, 4}, {15, 6}, {10, 99000}};
  for (auto [id, v] : fields) session::SetQuoteField(body, id, v);
  return chartstest::SnapshotPayload(code.Market(), code.QuoteCode(), body);
}

// A one-head push of five field updates for `code`.
std::string Push(const session::CodeRecord& code, uint32_t time, int32_t value) {
  std::vector<session::FieldUpdate> updates;
  for (uint8_t id : {9, 16, 14, 17, 15}) updates.push_back({id, value + id});
  return chartstest::TickPayload(1, code.Market(), code.QuoteCode(), time, 5, updates);
}

// The dialog shown without a loop of its own on a screen whose chart is
// `w` x `h`, its history connection pointing nowhere.
struct DialogFixture {
  session::CQuoteClient shared;
  session::CodeRecord code;
  std::unique_ptr<charts::CTLineDlg> dialog;

  DialogFixture(int w, int h) {
    platform::ui::SetScreenSize(w, h + 2 * platform::ui::MenuBar::Height());
    code.SetMarket(4);
    code.SetQuoteCode("IF1701");
    code.SetName(platform::WideToMultiByte(platform::kCpGbk, u"沪深1701"));
    code.SetPriceDecimals(1);
    session::MainSession s;
    s.appDir = u"/nonexistent-velquor-bench";
    s.serverAddress = u"127.0.0.1";
    s.serverPort = 1;
    dialog = std::make_unique<charts::CTLineDlg>(shared, session::ConnHandle{1}, code, Times(), s, 0);
    dialog->CreateModeless();
    dialog->Update();
  }
  ~DialogFixture() { dialog->Destroy(); }

  void Deliver(uint16_t kind, const std::string& p) {
    if (kind == session::KIND_HISTORY)
      dialog->OnHistoryData(dialog->HistoryConnection(), kind, static_cast<int>(p.size()),
                            reinterpret_cast<const uint8_t*>(p.data()));
    else
      dialog->OnData(session::ConnHandle{1}, kind, static_cast<int>(p.size()),
                     reinterpret_cast<const uint8_t*>(p.data()));
  }
  // The day's first `count` minutes and a snapshot in the last of them.
  void Load(uint32_t day, int count) {
    Deliver(session::KIND_HISTORY, Reply(Day(day, count)));
    Deliver(session::KIND_QUOTE, Snapshot(code, SessionTime(day, count - 1) + 10));
    dialog->Update();
  }
  int Count() {
    std::lock_guard guard(dialog->ChartLock());
    return dialog->Chart().Count();
  }
  platform::Rect ChartRect() {
    std::lock_guard guard(dialog->ChartLock());
    const charts::TimeShareLayout& l = dialog->Chart().Layout();
    return {0, 0, l.width, l.height};
  }
};

void SameMinutePush(benchmark::State& state) {
  DialogFixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  f.Load(kDayA, 120);
  const uint32_t t = SessionTime(kDayA, 119) + 20;
  const std::string pushes[2] = {Push(f.code, t, 3000), Push(f.code, t, 3007)};
  int v = 0;
  auto push = [&] {
    f.Deliver(session::KIND_TICK, pushes[v]);
    f.dialog->Update();
    v ^= 1;
  };
  for (auto _ : state) push();
  if (f.Count() != 120) state.SkipWithError("the push built minutes");
  const platform::Rect r = f.ChartRect();
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer(push), r.Width(), r.Height());
}

void MinuteCompletingPush(benchmark::State& state) {
  DialogFixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // 269 minutes stored, the quote in the last; a push in the minute after
  // next closes the 270th. Days alternate so that each load starts over.
  int round = 0;
  std::string push;
  auto setup = [&] {
    const uint32_t day = (round++ % 2) ? kDayB : kDayA;
    f.Load(day, 269);
    push = Push(f.code, SessionTime(day, 269) + 60 + 5, 3020);
  };
  auto complete = [&] {
    f.Deliver(session::KIND_TICK, push);
    f.dialog->Update();
  };
  for (auto _ : state) {
    state.PauseTiming();
    setup();
    state.ResumeTiming();
    complete();
  }
  if (f.Count() != 270) state.SkipWithError("no minute completed");
  const platform::Rect r = f.ChartRect();
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPerAfter(setup, complete), r.Width(), r.Height());
}

void FullRedrawOf1200Minutes(benchmark::State& state) {
  charts::CTimeShareChart chart;
  chart.SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  chart.Attach();
  chart.SetMarketTimes(Times());
  const std::vector<MinuteRecord> day = Day(0, 1200);
  chart.SetBasePrice(3000);
  chart.AppendMinutes(day.data(), static_cast<int>(day.size()));
  auto redraw = [&] { chart.Redraw(); };
  for (auto _ : state) redraw();
  const charts::TimeShareLayout& l = chart.Layout();
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer(redraw), l.width, l.height);
}

void ChartPictureCopy(benchmark::State& state) {
  DialogFixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  f.Load(kDayA, 270);
  const platform::Rect r = f.ChartRect();
  const platform::DeviceContext* picture;
  {
    std::lock_guard guard(f.dialog->ChartLock());
    picture = f.dialog->Chart().GetMemDC();
  }
  platform::bench::ReportPictureCopy(state, f.dialog->ChartLock(), *picture, r.Width(), r.Height());
}

BENCHMARK(SameMinutePush)->Args({240, 268})->Args({320, 188});
BENCHMARK(MinuteCompletingPush)->Args({240, 268})->Args({320, 188});
BENCHMARK(FullRedrawOf1200Minutes)->Args({240, 268})->Args({320, 188});
BENCHMARK(ChartPictureCopy)->Args({240, 268})->Args({320, 188});

}  // namespace

BENCHMARK_MAIN();
