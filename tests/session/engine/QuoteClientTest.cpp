/*
 * Checks the quote client against a LoopbackPeer that stands in for the server, with Owner as a
 * window-less data dialog that logs each callback under a mutex. The fixture opens a connection
 * with ConnectFor, accepts it on the peer and waits for the connect report. Tests then send
 * hand-built frames and check which callback gets which fields, and read outgoing requests byte by
 * byte. They also cover when the connect report comes, the silence after Disconnect, moving a
 * connection to another owner, keep-alive timing, Stop and restart, and a throwing callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "EngineTestSupport.h"
#include "session/MyDataDialog.h"
#include "session/QuoteClient.h"

namespace session::test {
namespace {

// A data dialog without a window: logs every callback.
class Owner : public DataCallbacks {
 public:
  // One record per callback: `what` names it, and the fields that callback does not fill keep
  // their defaults.
  struct Call {
    Call(std::string w, ConnHandle c) : what(std::move(w)), conn(c) {}
    std::string what;
    ConnHandle conn;
    bool ok = false;
    uint8_t result = 0;
    int32_t sessionId = 0;
    std::vector<uint16_t> ids;
    uint16_t kind = 0;
    Bytes payload;
    platform::WString text;
  };

  void OnLoginReply(ConnHandle conn, uint8_t result, int32_t sessionId, uint16_t count, const uint16_t* ids) override {
    Call c{"login", conn};
    c.result = result;
    c.sessionId = sessionId;
    // Copies exactly `count` ids from the pointer; the dispatch test expects the client to pass
    // only as many as the body holds.
    c.ids.assign(ids, ids + count);
    Add(std::move(c));
  }
  void OnData(ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) override {
    Call c{"data", conn};
    c.kind = kind;
    c.payload.assign(payload, payload + length);
    Add(std::move(c));
  }
  void OnConnectResult(ConnHandle conn, bool ok) override {
    Call c{"connect", conn};
    c.ok = ok;
    Add(std::move(c));
  }
  void OnDisconnected(ConnHandle conn) override { Add(Call("close", conn)); }
  void OnFatalMessage(ConnHandle conn, const platform::WString& text) override {
    Call c{"fatal", conn};
    c.text = text;
    Add(std::move(c));
  }

  // Runs inside the callback, before the call is logged.
  std::function<void(const Call&)> hook;

  bool WaitFor(const std::string& what, size_t n, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> g(mutex_);
    // CountLocked is used because the lock is already held; calling Count here would lock the same
    // mutex again.
    return changed_.wait_for(g, timeout, [&] { return CountLocked(what) >= n; });
  }
  std::vector<Call> Of(const std::string& what) {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<Call> out;
    for (const auto& c : calls_)
      if (c.what == what) out.push_back(c);
    return out;
  }
  size_t Count(const std::string& what) { return Of(what).size(); }
  size_t Total() {
    std::lock_guard<std::mutex> g(mutex_);
    return calls_.size();
  }

 private:
  void Add(Call c) {
    // The hook runs before the lock is taken. A hook that throws leaves its call unlogged, and a
    // hook may call Of or Count without deadlock.
    if (hook) hook(c);
    std::lock_guard<std::mutex> g(mutex_);
    calls_.push_back(std::move(c));
    changed_.notify_all();
  }
  size_t CountLocked(const std::string& what) {
    size_t n = 0;
    for (const auto& c : calls_) n += c.what == what;
    return n;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// A sign-in reply written out by hand: kind 205, session id at 63, result at
// 77, market count at 79, ids from 81; `size` cuts or pads the body.
Bytes LoginReply(int32_t sessionId, uint8_t result, uint16_t count, std::vector<uint16_t> ids, size_t size) {
  Bytes b(size, 0);
  // Writes v little-endian in n bytes and skips any byte past the end. With size 80, only the low
  // byte of the count at 79 is written.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n && at + i < b.size(); ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  put(0, 205, 2);
  put(63, static_cast<uint32_t>(sessionId), 4);
  put(77, result, 1);
  put(79, count, 2);
  // Ids sit at 81, 83, 85 and so on. With size 84, id 5 fills 81 to 82 and byte 83 stays zero, so
  // a claimed count of 3 points past the body.
  for (size_t i = 0; i < ids.size(); ++i) put(81 + 2 * i, ids[i], 2);
  return b;
}

class QuoteClientTest : public ::testing::Test {
 protected:
  ConnHandle Open(Owner& owner) {
    // Counting first lets the same owner be opened repeatedly: each call waits for one more report
    // than it saw.
    const size_t before = owner.Count("connect");
    ConnHandle conn = client.ConnectFor(u"127.0.0.1", peer.Port(), &owner);
    EXPECT_TRUE(conn);
    // After Accept, peer.Conn() is the server end of this connection.
    EXPECT_TRUE(peer.Accept());
    EXPECT_TRUE(owner.WaitFor("connect", before + 1));
    return conn;
  }

  LoopbackPeer peer;
  Owner owner;
  Owner other;
  // Declared last, so it is destroyed first, before the owners its callbacks reach and before the
  // peer. The argument is the 40 ms period the keep-alive test relies on.
  CQuoteClient client{std::chrono::milliseconds(40)};
};

TEST_F(QuoteClientTest, HandsEachBodyToTheRightCallback) {
  ConnHandle conn = Open(owner);
  // A sign-in reply that claims three ids but holds one; one without ids; a
  // short one (dropped); a 3-byte body (dropped); a 4-byte body of a kind
  // nobody knows; a fatal text in GBK; a tick.
  const Bytes fatal = {208, 0, 0, 0xCF, 0xB5, 0xCD, 0xB3, 0xCE, 0xAC, 0xBB, 0xA4, 0, 'x'};  // 系统维护
  const Bytes tick = {145, 0, 0, 1, 2, 3};
  ASSERT_TRUE(peer.Send(Concat({Frame(LoginReply(7001, 0, 3, {5}, 84)), Frame(LoginReply(-2, 3, 0, {}, 81)),
                                Frame(LoginReply(1, 0, 0, {}, 80)), Frame({1, 0, 0}), Frame({0x34, 0x12, 0, 9}),
                                Frame(fatal), Frame(tick)})));
  // Only the unknown kind and the tick become data. The 80-byte reply and the 3-byte body must
  // produce neither a login nor a data call.
  ASSERT_TRUE(owner.WaitFor("data", 2));
  ASSERT_TRUE(owner.WaitFor("fatal", 1));

  auto logins = owner.Of("login");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].conn, conn);
  EXPECT_EQ(logins[0].sessionId, 7001);
  EXPECT_EQ(logins[0].result, 0);
  EXPECT_EQ(logins[0].ids, std::vector<uint16_t>{5});
  EXPECT_EQ(logins[1].sessionId, -2);
  EXPECT_EQ(logins[1].result, 3);
  EXPECT_TRUE(logins[1].ids.empty());

  auto data = owner.Of("data");
  ASSERT_EQ(data.size(), 2u);
  // The kind is the body's first two bytes little-endian and the payload starts after byte 3:
  // {0x34, 0x12, 0, 9} gives kind 0x1234 and payload {9}.
  EXPECT_EQ(data[0].kind, 0x1234);
  EXPECT_EQ(data[0].payload, Bytes{9});
  EXPECT_EQ(data[1].kind, 145);
  EXPECT_EQ(data[1].payload, (Bytes{1, 2, 3}));

  EXPECT_EQ(owner.Of("fatal")[0].text, u"系统维护");
}

TEST_F(QuoteClientTest, RequestsGoOutAsTheServerReadsThem) {
  ConnHandle conn = Open(owner);
  CodeRecord cu, au;
  cu.SetMarket(0);
  cu.SetQuoteCode("CU0703");
  au.SetMarket(0x0102);
  au.SetQuoteCode("AU071299");  // fills the eight sent bytes, no terminator
  const CodeRecord codes[] = {cu, au};
  auto le16 = [](const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; };
  auto le32 = [](const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  // Reads one header, checks its two flag bytes, then reads exactly the length it announces. A
  // short header returns an empty body so the size check fails.
  auto next = [&](uint8_t flags) {
    Bytes header = peer.Receive(10);
    EXPECT_EQ(header.size(), 10u);
    if (header.size() != 10) return Bytes{};
    EXPECT_EQ(header[4], flags);
    EXPECT_EQ(header[5], flags);
    return peer.Receive(le32(header, 0));
  };

  EXPECT_EQ(client.SendSubscribe(conn, 0, nullptr), 1);
  Bytes b = next(0);
  // With no codes the body is 25 bytes, with the code count at offset 3.
  ASSERT_EQ(b.size(), 25u);
  EXPECT_EQ(le16(b, 0), 132);
  EXPECT_EQ(le16(b, 3), 0);

  EXPECT_EQ(client.SendSubscribe(conn, 2, codes), 1);
  b = next(0);
  // Each code adds 10 bytes, 25 + 2 * 10 = 45: a 2-byte market followed by 8 code bytes,
  // zero-padded when shorter.
  ASSERT_EQ(b.size(), 45u);
  EXPECT_EQ(le16(b, 3), 2);
  EXPECT_EQ(le16(b, 25), 0);
  EXPECT_EQ(std::string(b.begin() + 27, b.begin() + 35), std::string("CU0703\0\0", 8));
  EXPECT_EQ(le16(b, 35), 0x0102);
  EXPECT_EQ(std::string(b.begin() + 37, b.begin() + 45), "AU071299");

  // The lower bound comes first in the range.
  EXPECT_EQ(client.RequestHistory(conn, cu, 77, 4, 3, 2000, 1000), 1);
  // History and minute requests both carry flags 16 in the header.
  b = next(16);
  const std::string kline = "reqkind=his,reqoffset=1000-2000,klinetimes=3,";
  // 44 fixed bytes plus the text. Asked with 2000 then 1000, the text reads 1000-2000.
  ASSERT_EQ(b.size(), 44 + kline.size());
  EXPECT_EQ(le16(b, 0), 147);
  EXPECT_EQ(b[3], 4);
  EXPECT_EQ(le16(b, 6), 0);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 14), "CU0703");
  EXPECT_EQ(le32(b, 20), 77u);
  EXPECT_EQ(std::string(b.begin() + 44, b.end()), kline);

  EXPECT_EQ(client.RequestMinuteData(conn, au, -5, 86400), 1);
  b = next(16);
  const std::string minutes = "reqkind=new,reqoffset=0-86400,klinetimes=1,";
  ASSERT_EQ(b.size(), 44 + minutes.size());
  EXPECT_EQ(b[3], 1);
  EXPECT_EQ(le16(b, 6), 0x0102);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "AU071299");
  // The first number is written as a signed 32-bit value, so -5 reads back from offset 20.
  EXPECT_EQ(static_cast<int32_t>(le32(b, 20)), -5);
  EXPECT_EQ(std::string(b.begin() + 44, b.end()), minutes);

  // The user name goes out re-encoded with a terminator at 24 to 30, the password at 45, and the
  // two trailing numbers at 63 and 67.
  EXPECT_EQ(client.SendLogin(conn, u"x", u"交易员", u"pw", 9, 1), 1);
  b = next(0);
  ASSERT_EQ(b.size(), 77u);
  EXPECT_EQ(le16(b, 0), 205);
  EXPECT_EQ(std::string(b.begin() + 24, b.begin() + 31), std::string("\xBD\xBB\xD2\xD7\xD4\xB1\0", 7));
  EXPECT_EQ(std::string(b.begin() + 45, b.begin() + 48), std::string("pw\0", 3));
  EXPECT_EQ(le32(b, 63), 9u);
  EXPECT_EQ(le32(b, 67), 1u);
}

TEST_F(QuoteClientTest, ConnectionIsKnownToItsOwnerBeforeItsConnectIsReported) {
  // The owner compares the reported connection with the handle it was given:
  // the report must never come before the handle is there.
  ConnHandle mine;
  // The hook runs on the client's thread, so the counters are atomic.
  std::atomic<int> matched{0}, reports{0};
  owner.hook = [&](const Owner::Call& c) {
    if (c.what != "connect") return;
    ++reports;
    // Matches only if ConnectFor already stored the handle in `mine` when the report runs.
    if (c.conn == mine) ++matched;
  };
  for (int i = 0; i < 8; ++i) {
    // The peer never calls Accept here; each connect completes in the listener's queue, and each
    // round's Disconnect closes it before the next.
    ASSERT_TRUE(client.ConnectFor(u"127.0.0.1", peer.Port(), &owner, true, &mine));
    ASSERT_TRUE(owner.WaitFor("connect", static_cast<size_t>(i + 1)));
    client.Disconnect(mine);
  }
  EXPECT_EQ(reports.load(), 8);
  EXPECT_EQ(matched.load(), 8);
}

TEST_F(QuoteClientTest, NoCallbackAfterDisconnectEvenForBytesAlreadyReceived) {
  ConnHandle conn = Open(owner);
  {
    // The worker is held off while the bytes arrive and the owner leaves.
    std::lock_guard<CQuoteClient::Lock> hold(client.EngineLock());
    // While EngineLock is held, these frames arrive and the owner disconnects before the worker
    // can handle them.
    ASSERT_TRUE(peer.Send(Concat({Frame({1, 0, 0, 1}), Frame(LoginReply(1, 0, 0, {}, 81))})));
    client.Disconnect(conn);
  }
  EXPECT_TRUE(peer.ClientClosed());
  // A later connection of the same owner proves the worker went past them.
  ConnHandle next = Open(owner);
  ASSERT_TRUE(peer.Send(Frame({2, 0, 0, 2})));
  ASSERT_TRUE(owner.WaitFor("data", 1));
  auto data = owner.Of("data");
  ASSERT_EQ(data.size(), 1u);
  // Only the later connection's frame is reported. The frame and sign-in reply left on the old one
  // produce nothing, not even a close.
  EXPECT_EQ(data[0].conn, next);
  EXPECT_EQ(owner.Count("login"), 0u);
  EXPECT_EQ(owner.Count("close"), 0u);
}

TEST_F(QuoteClientTest, SetConnOwnerMovesTheCallbacks) {
  ConnHandle conn = Open(owner);
  // Returns the owner it replaces, which is how the switch back can be checked.
  EXPECT_EQ(client.SetConnOwner(conn, &other), &owner);
  ASSERT_TRUE(peer.Send(Frame({1, 0, 0, 7})));
  ASSERT_TRUE(other.WaitFor("data", 1));
  EXPECT_EQ(client.SetConnOwner(conn, &owner), &other);
  // The peer closing is reported to `owner` again, and nothing reaches `other` afterwards.
  peer.Conn().Close();
  ASSERT_TRUE(owner.WaitFor("close", 1));
  EXPECT_EQ(owner.Count("data"), 0u);
  EXPECT_EQ(other.Count("close"), 0u);
  // No entry: nothing recorded.
  EXPECT_EQ(client.SetConnOwner(ConnHandle{}, &other), nullptr);
  client.Disconnect(conn);
  // After Disconnect the handle has no entry, so nothing changes and null comes back.
  EXPECT_EQ(client.SetConnOwner(conn, &other), nullptr);
}

TEST_F(QuoteClientTest, KeepAliveGoesOnlyToConnectionsThatAskForIt) {
  ASSERT_TRUE(client.StartWithKeepAlive(true));
  ConnHandle on = Open(owner);
  ConnHandle off = Open(other);
  (void)off;
  client.SetKeepAlive(on, true);
  // Header: length 11, flags 0; body: kind 120 and nine zero bytes.
  const Bytes keepAlive = {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  for (int i = 0; i < 4; ++i) {
    // Conn(0) is the server end of `on`, accepted first; Conn(1) belongs to `off`.
    EXPECT_EQ(LoopbackPeer::Receive(peer.Conn(0), keepAlive.size(), 2000), keepAlive) << i;
    arrivals.push_back(std::chrono::steady_clock::now());
  }
  // One per period, not more (the period here is 40 ms).
  EXPECT_GE(arrivals.back() - arrivals.front(), 3 * 30ms);
  // A zero time-out checks once that nothing is waiting.
  EXPECT_TRUE(LoopbackPeer::Silent(peer.Conn(1), 0));
  client.SetKeepAlive(on, false);
  // Passes made before it was turned off may still be on their way.
  for (int i = 0; i < 5 && !LoopbackPeer::Silent(peer.Conn(0), 100); ++i) {
    // Each leftover keep-alive is read whole so the silence check below starts on an empty socket.
    EXPECT_EQ(LoopbackPeer::Receive(peer.Conn(0), keepAlive.size()), keepAlive);
  }
  EXPECT_TRUE(LoopbackPeer::Silent(peer.Conn(0), 150));
  EXPECT_TRUE(LoopbackPeer::Silent(peer.Conn(1), 0));
}

TEST_F(QuoteClientTest, StopEndsBothThreadsAndIsHarmlessTwice) {
  ASSERT_TRUE(client.StartWithKeepAlive(true));
  ConnHandle conn = Open(owner);
  client.SetKeepAlive(conn, true);
  client.Stop();
  client.Stop();
  EXPECT_FALSE(client.IsRunning());
  // Stop closes the connection without an OnDisconnected to the owner.
  EXPECT_TRUE(peer.ClientClosed());
  EXPECT_EQ(owner.Count("close"), 0u);
  // Started again, without keep-alive, by the first connection.
  ConnHandle again = Open(owner);
  const uint8_t body[] = {1, 0, 0};
  EXPECT_EQ(client.Send(again, body, 3, 0), 1);
  // The peer gets 13 bytes: the 10-byte header and the 3-byte body.
  EXPECT_EQ(peer.Receive(13), Frame({1, 0, 0}));
  // The client started again without keep-alive, so the connection stays quiet.
  EXPECT_TRUE(LoopbackPeer::Silent(peer.Conn(), 150));
}

TEST_F(QuoteClientTest, ExceptionFromADialogDoesNotStopTheWorker) {
  Open(owner);
  owner.hook = [](const Owner::Call& c) {
    // Because the hook throws before logging, the kind 1 call never reaches the log, and the first
    // logged data call is the kind 2 one.
    if (c.kind == 1) throw std::runtime_error("dialog failed");
  };
  ASSERT_TRUE(peer.Send(Concat({Frame({1, 0, 0, 1}), Frame({2, 0, 0, 2})})));
  ASSERT_TRUE(owner.WaitFor("data", 1));
  EXPECT_EQ(owner.Of("data")[0].kind, 2);
}

// A dialog class takes the callbacks through its data-dialog base; the two it
// leaves alone do nothing. No window is needed for that.
class ChartLikeDialog : public CMyDataDialog {
 public:
  ChartLikeDialog() : CMyDataDialog(4242, nullptr) {}
  void OnLoginReply(ConnHandle, uint8_t, int32_t, uint16_t, const uint16_t*) override {}
  void OnData(ConnHandle, uint16_t kind, int, const uint8_t*) override {
    // The tag field carries the data kind.
    log.Add({EngineEvent::kReceive, false, kind, {}, {}});
  }
  void OnConnectResult(ConnHandle conn, bool ok) override { log.Add({EngineEvent::kConnect, ok, 0, conn, {}}); }
  EventLog log;
};

TEST_F(QuoteClientTest, DataDialogReceivesThroughItsBase) {
  ChartLikeDialog dialog;
  ConnHandle conn = client.ConnectFor(u"127.0.0.1", peer.Port(), &dialog);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(dialog.log.WaitFor(EngineEvent::kConnect, 1));
  EXPECT_EQ(dialog.log.Of(EngineEvent::kConnect)[0].conn, conn);
  ASSERT_TRUE(peer.Send(Concat({Frame({208, 0, 0, 'b', 'y', 'e', 0}), Frame({0x91, 0, 0, 1})})));
  peer.Conn().Close();
  ASSERT_TRUE(dialog.log.WaitFor(EngineEvent::kReceive, 1));
  // 0x91 is kind 145.
  EXPECT_EQ(dialog.log.Of(EngineEvent::kReceive)[0].tag, 0x91u);
  // Stops the client while the local dialog still exists.
  client.Stop();
}

}  // namespace
}  // namespace session::test
