// The quote client against the quote test server, run in this process: the
// course of a live connection as the dialogs drive it, from their callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "EngineTestSupport.h"
#include "platform/net/Address.h"
#include "session/QuoteClient.h"
#include "session/QuoteMessages.h"
#include "sim/catalogue/Catalogue.h"
#include "sim/quote-server/QuoteServer.h"

namespace session::test {
namespace {

// The server on a thread of its own, with its control port.
class ServerRun {
 public:
  ServerRun() {
    sim::ServerOptions options;
    options.tickMs = 0;  // pushes only on command
    options.quiet = true;
    server_ = std::make_unique<sim::QuoteServer>(options);
    std::string error;
    started_ = server_->Start(error);
    if (started_) thread_ = std::thread([this] { server_->Run(); });
    control_.Connect(platform::net::LoopbackAddress(), server_->ControlPort(), 5000);
  }
  ~ServerRun() {
    server_->RequestStop();
    if (thread_.joinable()) thread_.join();
  }
  bool Started() const { return started_; }
  uint16_t Port() const { return server_->Port(); }

  // Sends one control command; returns its last line ("OK ...", ...).
  std::string Command(const std::string& line) {
    const std::string out = line + "\n";
    if (!control_.SendAll(out.data(), out.size(), 5000)) return "send failed";
    std::string current;
    for (;;) {
      char c;
      if (control_.Receive(&c, 1, 5000) != 1) return "no answer";
      if (c != '\n') {
        current += c;
        continue;
      }
      if (current.rfind("OK", 0) == 0 || current.rfind("TIMEOUT", 0) == 0 || current.rfind("ERR", 0) == 0)
        return current;
      current.clear();
    }
  }

 private:
  std::unique_ptr<sim::QuoteServer> server_;
  std::thread thread_;
  bool started_ = false;
  platform::net::TcpSocket control_;
};

CodeRecord CodeOf(const sim::Instrument& i) {
  CodeRecord r;
  r.SetMarket(i.market);
  r.SetQuoteCode(i.quoteCode);
  r.SetTradeCode(i.tradeCode);
  r.SetPriceDecimals(i.priceDecimals);
  return r;
}

// Behaves as a data dialog does: signs in once connected, then turns
// keep-alive on and subscribes; reconnects at once when the server closes.
class Dialog : public DataCallbacks {
 public:
  Dialog(CQuoteClient& client, uint16_t port) : client_(client), port_(port) {
    const auto& all = sim::Instruments();
    codes_[0] = CodeOf(all[0]);
    codes_[1] = CodeOf(all[1]);
  }

  void OnConnectResult(ConnHandle conn, bool ok) override {
    if (ok) client_.SendLogin(conn, u"", u"trader", u"secret", 0, 1);
    Note([&] { connects += ok; });
  }
  void OnLoginReply(ConnHandle conn, uint8_t result, int32_t sessionId, uint16_t, const uint16_t*) override {
    if (result == 0) {
      client_.SetKeepAlive(conn, true);
      client_.SendSubscribe(conn, 2, codes_);
    }
    Note([&] {
      lastResult = result;
      lastSession = sessionId;
      ++logins;
    });
  }
  void OnData(ConnHandle, uint16_t kind, int length, const uint8_t* payload) override {
    // The first snapshot names the instruments in the order subscribed.
    const bool snapshotOk = kind == KIND_QUOTE && length >= 2 + 2 * 171 && payload[0] == 2 &&
                            std::string_view(reinterpret_cast<const char*>(payload) + 4,
                                             codes_[0].QuoteCode().size()) == codes_[0].QuoteCode();
    Note([&] {
      snapshots += snapshotOk;
      ticks += kind == KIND_TICK;
    });
  }
  void OnDisconnected(ConnHandle) override {
    conn = client_.ConnectFor(u"127.0.0.1", port_, this, true, &conn);
    Note([&] { ++closes; });
  }
  void OnFatalMessage(ConnHandle, const platform::WString& text) override {
    Note([&] { fatal = text; });
  }

  // Reads a field the callbacks write.
  template <class T>
  T Read(const T& field) {
    std::lock_guard<std::mutex> g(mutex_);
    return field;
  }

  template <class Pred>
  bool Wait(Pred pred) {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, 5s, pred);
  }

  ConnHandle conn;
  int connects = 0, logins = 0, snapshots = 0, ticks = 0, closes = 0;
  int lastResult = -1, lastSession = 0;
  platform::WString fatal;
  std::mutex mutex_;

 private:
  template <class F>
  void Note(F f) {
    std::lock_guard<std::mutex> g(mutex_);
    f();
    changed_.notify_all();
  }

  CQuoteClient& client_;
  uint16_t port_;
  CodeRecord codes_[2];
  std::condition_variable changed_;
};

TEST(QuoteClientWithServer, SignsInSubscribesKeepsAliveAndReconnects) {
  ServerRun server;
  ASSERT_TRUE(server.Started());
  CQuoteClient client{std::chrono::milliseconds(50)};
  Dialog dialog(client, server.Port());
  ASSERT_TRUE(client.StartWithKeepAlive(true));
  ASSERT_TRUE(client.ConnectFor(u"127.0.0.1", server.Port(), &dialog, true, &dialog.conn));
  ASSERT_TRUE(dialog.Wait([&] { return dialog.snapshots == 1; }));
  EXPECT_EQ(dialog.Read(dialog.lastResult), 0);
  EXPECT_NE(dialog.Read(dialog.lastSession), 0);

  EXPECT_EQ(server.Command("PUSH 2"), "OK");
  ASSERT_TRUE(dialog.Wait([&] { return dialog.ticks >= 2; }));
  EXPECT_EQ(server.Command("WAIT keepalives 3 3000").rfind("OK", 0), 0u);

  EXPECT_EQ(server.Command("FATAL * 系统维护").rfind("OK", 0), 0u);
  ASSERT_TRUE(dialog.Wait([&] { return !dialog.fatal.empty(); }));
  EXPECT_EQ(dialog.Read(dialog.fatal), u"系统维护");

  // The server cuts a push in the middle of its frame and drops the
  // connection: the cut frame is not delivered, OnDisconnected comes once,
  // and the dialog's reconnect signs in and subscribes again.
  const int ticksBefore = dialog.Read(dialog.ticks);
  EXPECT_EQ(server.Command("SET close-mid-frame 1"), "OK");
  EXPECT_EQ(server.Command("PUSH 1"), "OK");
  ASSERT_TRUE(dialog.Wait([&] { return dialog.snapshots == 2; }));
  EXPECT_EQ(dialog.Read(dialog.ticks), ticksBefore);
  EXPECT_EQ(dialog.Read(dialog.closes), 1);
  EXPECT_EQ(dialog.Read(dialog.logins), 2);
  client.Stop();
}

TEST(QuoteClientWithServer, RefusedSignInIsReportedAndNotRetried) {
  ServerRun server;
  ASSERT_TRUE(server.Started());
  EXPECT_EQ(server.Command("SET refuse-login 3"), "OK");
  CQuoteClient client;
  Dialog dialog(client, server.Port());
  ASSERT_TRUE(client.ConnectFor(u"127.0.0.1", server.Port(), &dialog, true, &dialog.conn));
  ASSERT_TRUE(dialog.Wait([&] { return dialog.logins == 1; }));
  EXPECT_EQ(dialog.Read(dialog.lastResult), 3);
  EXPECT_EQ(server.Command("KEEPALIVES").rfind("OK 0", 0), 0u);
  client.Stop();
  EXPECT_EQ(dialog.Read(dialog.snapshots), 0);
}

}  // namespace
}  // namespace session::test
