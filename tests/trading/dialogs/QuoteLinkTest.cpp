// The order screen's quote link against the quote test server in this
// process: keep-alives go out on signed-in connections only, and the link
// stops while the worker waits for its body to be taken, without deadlock
// and without the body being read afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"
#include "tests/common/ChildProgram.h"
#include "tests/sim/quote-server/ServerHarness.h"
#include "trading/dialogs/QuoteLink.h"

namespace trading {
namespace {

namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

// Stands for the order screen: records what the link tells it.
class Sink : public ui::Window {
 public:
  std::vector<session::ConnHandle> connected;
  std::vector<uint16_t> kinds;  // of the bodies handed over
  int closed = 0;

 protected:
  ui::LResult WindowProc(std::uint32_t msg, ui::WParam w, ui::LParam l) override {
    if (msg == WM_QUOTE_CONNECTED && w == 1) connected.push_back({});
    if (msg == WM_QUOTE_CLOSED) ++closed;
    if (msg == WM_QUOTE_DATA) kinds.push_back(platform::GetU16(reinterpret_cast<const uint8_t*>(w)));
    (void)l;
    return Window::WindowProc(msg, w, l);
  }
};

// Handles this thread's messages until `done` holds or the deadline passes.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = testsupport::kAnswerTimeoutMs) {
  return testsupport::Eventually(timeoutMs, [&](int) {
    ui::Message m;
    while (ui::PeekMessage(m)) ui::TranslateAndDispatch(m);
    return done();
  });
}

size_t CountKind(const std::vector<uint16_t>& kinds, uint16_t kind) {
  size_t n = 0;
  for (uint16_t k : kinds) n += k == kind;
  return n;
}

TEST(QuoteLink, KeepAlivesGoOutOnSignedInConnectionsOnly) {
  simtest::Harness server;
  Sink sink;
  ASSERT_TRUE(sink.Create(u"Sink", u"", 0, {0, 0, 10, 10}, nullptr, 0));
  CQuoteLink link(std::chrono::milliseconds(50));
  ASSERT_TRUE(link.StartWithKeepAlive(true));
  session::ConnHandle signedIn, other;
  ASSERT_TRUE(link.Connect(u"127.0.0.1", server.Port(), sink.Handle(), true, &signedIn));
  ASSERT_TRUE(link.Connect(u"127.0.0.1", server.Port(), sink.Handle(), true, &other));
  ASSERT_TRUE(PumpUntil([&] { return sink.connected.size() == 2; }));
  ASSERT_EQ(link.SendQuoteLogin(u"", u"demo", u"demo", 0, session::kQuoteClientValue, signedIn), 1);
  ASSERT_TRUE(PumpUntil([&] { return CountKind(sink.kinds, 205) == 1; }));
  link.SetKeepAlive(signedIn, true);
  EXPECT_EQ(server.ControlLast("WAIT keepalives 4 10000").substr(0, 2), "OK");
  std::set<std::string> conns;
  for (const std::string& line : server.Control("KEEPALIVES")) {
    std::istringstream words(line);
    std::string word, conn;
    if (words >> word >> conn && word == "KEEPALIVE") conns.insert(conn);
  }
  EXPECT_EQ(conns.size(), 1u) << "only the signed-in connection";
  link.Stop();
}

TEST(QuoteLink, StopsWhileTheWorkerWaitsToDeliverAPush) {
  sim::ServerOptions options = simtest::Harness::DefaultOptions();
  options.tickMs = 1;
  simtest::Harness server(options);
  for (int run = 0; run < 5; ++run) {
    Sink sink;
    ASSERT_TRUE(sink.Create(u"Sink", u"", 0, {0, 0, 10, 10}, nullptr, 0));
    CQuoteLink link(std::chrono::milliseconds(20));
    ASSERT_TRUE(link.StartWithKeepAlive(true));
    session::ConnHandle conn;
    ASSERT_TRUE(link.Connect(u"127.0.0.1", server.Port(), sink.Handle(), true, &conn));
    ASSERT_TRUE(PumpUntil([&] { return sink.connected.size() == 1; }));
    ASSERT_EQ(link.SendQuoteLogin(u"", u"demo", u"demo", 0, session::kQuoteClientValue, conn), 1);
    ASSERT_TRUE(PumpUntil([&] { return CountKind(sink.kinds, 205) == 1; }));
    link.SetKeepAlive(conn, true);
    session::CodeRecord cu;
    const auto key = simtest::Key("cu0805");
    cu.SetMarket(key.first);
    cu.SetQuoteCode(key.second);
    ASSERT_EQ(link.SendSubscribe(conn, cu), 1);
    ASSERT_TRUE(PumpUntil([&] { return CountKind(sink.kinds, 145) >= 3; })) << "pushes stream";
    // This thread stops taking messages: the worker soon waits in its send.
    auto queue = ui::MessageQueue::Current();
    ASSERT_TRUE(
        testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return queue->PendingSentCount() > 0; }));
    const auto start = Clock::now();
    link.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "run " << run;
    // The body the worker gave up on is never handed over now.
    const size_t handed = sink.kinds.size();
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(sink.kinds.size(), handed) << "run " << run;
  }
}

}  // namespace
}  // namespace trading
