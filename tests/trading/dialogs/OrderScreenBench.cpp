// The order screen's handling of one quote push, measured against one copy
// of the screen's picture ("blits" by our blit, "memcpys" by memcpy), in one
// run: the push's bytes arrive on the screen's real quote connection, the
// link's worker receives them and sends them to the dialog, whose handler
// posts the refresh that sets the boxes, and the window is repainted (goal:
// within 10 copies). Upright (240 x 268) and sideways (320 x 188).
// Beside it, the same push handed to the dialog on its own thread: the
// dialog's own handling and paint without the socket and the two threads'
// wake-ups; and the socket with the worker's wake-up alone (an engine of the
// same build whose receive only raises a flag), which the path from the
// worker's receive to the repainted boxes does not include: the push's cost
// from the worker's receive on is the first figure less this one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/net/Address.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "resources/OrlinthResources.h"
#include "session/LoginRecord.h"
#include "session/QuoteMessages.h"
#include "session/SocketEngine.h"
#include "tests/platform/gfx/PictureBench.h"
#include "trading/TradeApiC.h"
#include "trading/dialogs/TradeApp.h"
#include "trading/dialogs/TradeMainDlg.h"

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

constexpr int kIoMs = 5000;

std::string Frame(const std::string& body) {
  return session::BuildFrame(body);
}

// A push of the bid volume of CU0805 (market 1).
std::string BidVolumePush(int32_t volume) {
  std::string b(4 + 15 + 5, '\0');
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  platform::PutU16(p, session::KIND_TICK);
  p[3] = 1;
  platform::PutU16(p + 4, 1);
  b.replace(6, 6, "CU0805");
  p[18] = 1;
  p[19] = 15;
  platform::PutI32(p + 20, volume);
  return b;
}

bool Pump(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kIoMs);
  while (Clock::now() < deadline) {
    ui::Message m;
    while (ui::PeekMessage(m)) ui::TranslateAndDispatch(m);
    if (done()) return true;
  }
  return false;
}

// The order screen shown without a loop of its own, signed in at a quote
// "server" that is this thread's end of a loopback connection.
struct ScreenFixture {
  fs::path folder;
  trading::CTradeApiC api;
  platform::net::TcpListener listener;
  platform::net::TcpSocket server;
  std::unique_ptr<trading::CTradeMainDlg> dialog;
  bool ok = false;

  ScreenFixture(int w, int h) {
    ui::SetScreenSize(w, h + 2 * ui::MenuBar::Height());
    resources::RegisterOrlinthResources();
    char name[] = "/tmp/vq-order-bench-XXXXXX";
    if (!mkdtemp(name)) return;
    folder = name;
    for (const char* f : {"ExchangeCode.dat", "CodeTableV2.dat", "tick.dat", "orderbill.exh"})
      fs::copy_file(fs::path(VQ_APPDIR) / f, folder / f);
    if (!listener.Listen(platform::net::LoopbackAddress(), 0)) return;
    session::LoginRecord r;
    r.userName = "demo";
    r.serverAddress = "127.0.0.1";
    r.port = listener.Port();
    trading::g_strAppDir = platform::Utf8ToWide(folder.string());
    if (!session::SaveLoginRecord(trading::DataPath(u"HQInfo.dat"), r)) return;
    trading::g_pExchangeCodes = trading::LoadExchangeCodes(trading::DataPath(u"ExchangeCode.dat"));
    trading::g_pTradeApi = &api;
    dialog = std::make_unique<trading::CTradeMainDlg>();
    if (!dialog->CreateModeless() || !listener.Accept(server, kIoMs)) return;
    // The sign-in request (header and 77 bytes), then the accepted reply.
    std::string request(10 + session::kLoginRequestSize, '\0');
    if (!Pump([&] { return server.WaitReadable(0) > 0; }) || !server.ReceiveAll(request.data(), request.size(), kIoMs))
      return;
    std::string reply(session::kLoginReplyMinSize, '\0');
    platform::PutU16(reinterpret_cast<uint8_t*>(reply.data()), session::KIND_LOGIN);
    const std::string frame = Frame(reply);
    if (!server.SendAll(frame.data(), frame.size(), kIoMs)) return;
    // Three subscriptions follow the accepted sign-in.
    std::string subscriptions(3 * (10 + 35), '\0');
    if (!Pump([&] { return server.WaitReadable(0) > 0; }) ||
        !server.ReceiveAll(subscriptions.data(), subscriptions.size(), kIoMs))
      return;
    ok = Push(1, true);
  }
  ~ScreenFixture() {
    dialog.reset();
    trading::g_pTradeApi = nullptr;
    if (!folder.empty()) fs::remove_all(folder);
  }

  // One push from the "server" until the repainted box shows it.
  // One push until the repainted box shows it: from the "server" through
  // the socket and the link's worker, or handed to the dialog on this thread.
  bool Push(int32_t volume, bool throughSocket) {
    const std::string body = BidVolumePush(volume);
    if (throughSocket) {
      const std::string frame = Frame(body);
      if (!server.SendAll(frame.data(), frame.size(), kIoMs)) return false;
    } else {
      dialog->SendMessage(trading::WM_QUOTE_DATA, reinterpret_cast<ui::WParam>(body.data()),
                          static_cast<ui::LParam>(body.size()));
    }
    const platform::WString expected = platform::Utf8ToWide(std::to_string(volume));
    if (!Pump([&] { return dialog->GetDlgItemText(trading::IDC_BID_VOLUME) == expected; })) return false;
    dialog->Update();
    if (ui::Window* box = dialog->GetDlgItem(trading::IDC_BID_VOLUME)) box->Update();
    return true;
  }
};

void MeasurePushes(benchmark::State& state, bool throughSocket) {
  ScreenFixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!f.ok) {
    state.SkipWithError("the order screen did not sign in");
    return;
  }
  int32_t volume = 2;
  bool good = true;
  auto push = [&] { good &= f.Push(volume++, throughSocket); };
  for (auto _ : state) push();
  if (!good) state.SkipWithError("a push did not reach the box");
  const platform::Rect r = f.dialog->ClientRect();
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer(push), r.Width(), r.Height());
}

void OrderScreenPush(benchmark::State& state) {
  MeasurePushes(state, true);
}

void OrderScreenPushHandled(benchmark::State& state) {
  MeasurePushes(state, false);
}

// The link's engine build with a receive that only counts.
class CountingEngine : public session::CTradeSocketEngine {
 public:
  ~CountingEngine() override { Stop(); }
  std::atomic<int> received{0};

 protected:
  void OnReceive(const uint8_t*, int, uintptr_t) override { received.fetch_add(1, std::memory_order_release); }
};

void SocketAndWorkerWake(benchmark::State& state) {
  CountingEngine engine;
  platform::net::TcpListener listener;
  platform::net::TcpSocket server;
  if (!listener.Listen(platform::net::LoopbackAddress(), 0) ||
      !engine.Connect(u"127.0.0.1", listener.Port(), 1, true) || !listener.Accept(server, kIoMs)) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const std::string frame = Frame(BidVolumePush(1));
  bool good = true;
  auto push = [&] {
    const int before = engine.received.load(std::memory_order_acquire);
    good &= server.SendAll(frame.data(), frame.size(), kIoMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kIoMs);
    while (engine.received.load(std::memory_order_acquire) == before && Clock::now() < deadline) {
    }
  };
  for (auto _ : state) push();
  if (!good) state.SkipWithError("a push was not sent");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  platform::bench::ReportCopyRatios(state, platform::bench::SecondsPer(push), w, h);
}

BENCHMARK(OrderScreenPush)->Args({240, 268})->Args({320, 188})->UseRealTime();
BENCHMARK(OrderScreenPushHandled)->Args({240, 268})->Args({320, 188});
BENCHMARK(SocketAndWorkerWake)->Args({240, 268})->Args({320, 188})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
