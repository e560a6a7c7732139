#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "EngineTestSupport.h"
#include "session/SocketEngine.h"

namespace session::test {
namespace {

// Receives of a connection with this tag are counted, not logged: a flood.
// Each costs the worker a few microseconds, as a frame a program reads
// does; with nothing to do, the worker would drain any flood at once.
constexpr uintptr_t kQuietTag = 0xF100D;

bool TakenQuietly(uintptr_t tag, std::atomic<size_t>& count) {
  if (tag != kQuietTag) return false;
  const auto done = std::chrono::steady_clock::now() + std::chrono::microseconds(2);
  while (std::chrono::steady_clock::now() < done) {
  }
  count.fetch_add(1);
  return true;
}

// Both builds of the engine, logging every callback. A hook may act inside a
// receive callback.
class QuoteBuild : public CSocketEngine {
 public:
  ~QuoteBuild() override { Stop(); }
  EventLog log;
  std::function<void(const Bytes&)> onReceive;
  std::atomic<size_t> quietReceives{0};  // of kQuietTag, counted only

 protected:
  void OnConnect(bool ok, uintptr_t tag, ConnHandle conn) override {
    log.Add({EngineEvent::kConnect, ok, tag, conn, {}});
  }
  void OnClose(uintptr_t tag, ConnHandle conn) override { log.Add({EngineEvent::kClose, false, tag, conn, {}}); }
  void OnReceive(const uint8_t* data, int length, uintptr_t tag, ConnHandle conn) override {
    if (TakenQuietly(tag, quietReceives)) return;
    Bytes b(data, data + length);
    if (onReceive) onReceive(b);
    log.Add({EngineEvent::kReceive, false, tag, conn, std::move(b)});
  }
};

class TradeBuild : public CTradeSocketEngine {
 public:
  ~TradeBuild() override { Stop(); }
  EventLog log;
  std::function<void(const Bytes&)> onReceive;
  std::atomic<size_t> quietReceives{0};  // of kQuietTag, counted only

 protected:
  void OnConnect(bool ok, uintptr_t tag) override { log.Add({EngineEvent::kConnect, ok, tag, {}, {}}); }
  void OnClose(uintptr_t tag) override { log.Add({EngineEvent::kClose, false, tag, {}, {}}); }
  void OnReceive(const uint8_t* data, int length, uintptr_t tag) override {
    if (TakenQuietly(tag, quietReceives)) return;
    Bytes b(data, data + length);
    if (onReceive) onReceive(b);
    log.Add({EngineEvent::kReceive, false, tag, {}, std::move(b)});
  }
};

template <class Engine>
class SocketEngineTest : public ::testing::Test {
 protected:
  // Opens a framed connection with `tag` and waits until both ends have it.
  ConnHandle Open(uintptr_t tag) {
    const size_t connects = engine.log.Count(EngineEvent::kConnect);
    ConnHandle conn = engine.Connect(u"127.0.0.1", peer.Port(), tag, true);
    EXPECT_TRUE(conn);
    EXPECT_TRUE(peer.Accept());
    EXPECT_TRUE(engine.log.WaitFor(EngineEvent::kConnect, connects + 1));
    return conn;
  }

  // Waits until the worker has handled everything before this call: a new
  // connection's connect is reported only after it.
  void Settle() {
    LoopbackPeer other;
    const size_t connects = engine.log.Count(EngineEvent::kConnect);
    ConnHandle probe = engine.Connect(u"127.0.0.1", other.Port(), 999, true);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(engine.log.WaitFor(EngineEvent::kConnect, connects + 1));
    engine.CloseConn(probe);
  }

  LoopbackPeer peer;
  Engine engine;
};

using Builds = ::testing::Types<QuoteBuild, TradeBuild>;
TYPED_TEST_SUITE(SocketEngineTest, Builds);

TYPED_TEST(SocketEngineTest, DeliversEachBodyWholeWhateverPiecesArrive) {
  struct Case {
    const char* name;
    std::vector<Bytes> pieces;  // each reaches the engine on its own
    std::vector<Bytes> bodies;
  };
  const Bytes b200 = Pattern(200, 1), b5 = Pattern(5, 2), b7 = Pattern(7, 3);
  const Bytes f200 = Frame(b200);
  const Bytes inlineMax = Pattern(8192, 4), heap = Pattern(8193, 5), large = Pattern(100000, 6);
  const Case cases[] = {
      {"header 3 + 7, body in five pieces",
       {Bytes(f200.begin(), f200.begin() + 3), Bytes(f200.begin() + 3, f200.begin() + 10),
        Bytes(f200.begin() + 10, f200.begin() + 11), Bytes(f200.begin() + 11, f200.begin() + 60),
        Bytes(f200.begin() + 60, f200.begin() + 61), Bytes(f200.begin() + 61, f200.begin() + 209),
        Bytes(f200.end() - 1, f200.end())},
       {b200}},
      {"two frames in one piece", {Concat({Frame(b5), Frame(b7)})}, {b5, b7}},
      {"largest inline body and the smallest heap body", {Concat({Frame(inlineMax), Frame(heap)})}, {inlineMax, heap}},
      {"large body", {Frame(large)}, {large}},
      // The empty body must arrive although nothing follows it.
      {"empty body alone", {Header(0)}, {{}}},
      {"empty bodies around a body", {Concat({Header(0), Frame(b5), Header(0)})}, {{}, b5, {}}},
  };
  uintptr_t tag = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = this->engine.log.Count(EngineEvent::kReceive);
    ConnHandle conn = this->Open(++tag);
    for (const auto& piece : c.pieces) ASSERT_TRUE(this->peer.SendPiece(piece));
    ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kReceive, before + c.bodies.size()));
    auto got = this->engine.log.Of(EngineEvent::kReceive);
    ASSERT_EQ(got.size(), before + c.bodies.size());
    for (size_t i = 0; i < c.bodies.size(); ++i) {
      EXPECT_EQ(got[before + i].data, c.bodies[i]) << "body " << i;
      EXPECT_EQ(got[before + i].tag, tag);
    }
    this->engine.CloseConn(conn);
  }
  EXPECT_EQ(this->engine.log.Count(EngineEvent::kClose), 0u);
}

TYPED_TEST(SocketEngineTest, PeerEndsConnectionWithExactlyOneClose) {
  struct Case {
    const char* name;
    Bytes before;     // sent just before the end
    size_t bodies;    // delivered before OnClose
    bool engineEnds;  // the engine refuses the data and ends the connection
  };
  const Case cases[] = {
      {"quiet close", {}, 0, false},
      {"frames and close together", Concat({Frame(Pattern(30, 1)), Header(0), Frame(Pattern(9000, 2))}), 3, false},
      {"close in the middle of a body", Concat({Frame(Pattern(4, 1)), Header(50), Pattern(20, 3)}), 1, false},
      {"body over the bound", Header(ConnRecord::kMaxBodyLength + 1), 0, true},
  };
  uintptr_t tag = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t receives = this->engine.log.Count(EngineEvent::kReceive);
    const size_t closes = this->engine.log.Count(EngineEvent::kClose);
    ConnHandle conn = this->Open(++tag);
    if (!c.before.empty()) {
      ASSERT_TRUE(this->peer.Send(c.before));
    }
    if (c.engineEnds) {
      EXPECT_TRUE(this->peer.ClientClosed());
    } else {
      this->peer.Conn().Close();
    }
    ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kClose, closes + 1));
    this->Settle();
    EXPECT_EQ(this->engine.log.Count(EngineEvent::kClose), closes + 1);
    EXPECT_EQ(this->engine.log.Count(EngineEvent::kReceive), receives + c.bodies);
    EXPECT_EQ(this->engine.log.Of(EngineEvent::kClose).back().tag, tag);
    // The closed record is gone: sends on it fail.
    const uint8_t byte = 1;
    EXPECT_EQ(this->engine.Send(conn, &byte, 1, 0), -1);
  }
}

TYPED_TEST(SocketEngineTest, OwnerCloseReportsNothing) {
  ConnHandle a = this->Open(1);
  ConnHandle b = this->Open(2);
  this->engine.CloseConn(a);
  EXPECT_TRUE(LoopbackPeer::ClientClosed(this->peer.Conn(0)));
  this->engine.CloseConn(a);  // again: nothing
  ASSERT_TRUE(LoopbackPeer::Send(this->peer.Conn(1), Frame(Pattern(3, 1))));
  ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kReceive, 1));
  this->Settle();
  EXPECT_EQ(this->engine.log.Count(EngineEvent::kClose), 0u);
  const uint8_t byte = 1;
  EXPECT_EQ(this->engine.Send(a, &byte, 1, 0), -1);
  EXPECT_EQ(this->engine.Send(b, &byte, 1, 0), 1);
}

TYPED_TEST(SocketEngineTest, OwnerCloseInsideAReceiveEndsTheFramesThatCameWithIt) {
  // Three frames reach the engine in one piece; the owner closes the
  // connection on the first: the other two are never delivered.
  ConnHandle conn;
  this->engine.onReceive = [&](const Bytes&) { this->engine.CloseConn(conn); };
  conn = this->Open(1);
  ASSERT_TRUE(this->peer.Send(Concat({Frame(Pattern(5, 1)), Frame(Pattern(6, 2)), Frame(Pattern(7, 3))})));
  ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kReceive, 1));
  this->Settle();
  EXPECT_EQ(this->engine.log.Count(EngineEvent::kReceive), 1u);
  EXPECT_EQ(this->engine.log.Count(EngineEvent::kClose), 0u);
  EXPECT_TRUE(this->peer.ClientClosed());
}

TYPED_TEST(SocketEngineTest, TenConnectionsAtMostAndRoomAgainAfterAClose) {
  std::vector<ConnHandle> conns;
  for (int i = 0; i < 10; ++i) {
    conns.push_back(this->engine.Connect(u"127.0.0.1", this->peer.Port(), 10 + i, true));
    ASSERT_TRUE(conns.back()) << i;
  }
  EXPECT_FALSE(this->engine.Connect(u"127.0.0.1", this->peer.Port(), 99, true));
  ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kConnect, 10));
  {
    // The slot is free as soon as its owner closed it, before the worker
    // (held off by the lock) has destroyed the record: a chart that closes
    // its history connection and opens the next, ten times in a row, never
    // runs out of room.
    std::lock_guard<typename TypeParam::Lock> hold(this->engine.EngineLock());
    this->engine.CloseConn(conns[4]);
    ASSERT_TRUE(this->engine.Connect(u"127.0.0.1", this->peer.Port(), 50, true));
    EXPECT_FALSE(this->engine.Connect(u"127.0.0.1", this->peer.Port(), 99, true));
  }
  ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kConnect, 11));
  EXPECT_EQ(this->engine.log.Of(EngineEvent::kConnect).back().tag, 50u);
}

TYPED_TEST(SocketEngineTest, SendsFrameOnlyOnceConnected) {
  ConnHandle conn;
  {
    // With the lock held the worker cannot complete the connect.
    std::lock_guard<typename TypeParam::Lock> hold(this->engine.EngineLock());
    conn = this->engine.Connect(u"127.0.0.1", this->peer.Port(), 7, true);
    ASSERT_TRUE(conn);
    const uint8_t early[] = {1, 2, 3};
    EXPECT_EQ(this->engine.Send(conn, early, 3, 0), -1);
  }
  ASSERT_TRUE(this->peer.Accept());
  ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kConnect, 1));
  const uint8_t body[] = {0x93, 0x00, 0x00, 0x01};
  EXPECT_EQ(this->engine.Send(conn, body, 4, 16), 1);
  EXPECT_EQ(this->engine.Send(conn, nullptr, 0, 0), 1);
  // Header (length 4, flags 16 twice, four zeros), the body, then the empty
  // message's header; nothing of the early send.
  const Bytes expected = {4, 0, 0, 0, 16, 16, 0, 0, 0, 0, 0x93, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(this->peer.Receive(expected.size()), expected);
  EXPECT_TRUE(LoopbackPeer::Silent(this->peer.Conn(), 50));
  EXPECT_EQ(this->engine.Send(ConnHandle{}, body, 4, 0), -1);
}

TYPED_TEST(SocketEngineTest, SendToAPeerThatStopsReadingFailsInTimeAndEndsTheConnection) {
  ConnHandle conn = this->Open(5);
  this->engine.SetSendTimeout(200);
  const Bytes big = Pattern(1 << 20, 1);
  int result = 1;
  auto failedAfter = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 256 && result == 1; ++i) {
    const auto start = std::chrono::steady_clock::now();
    result = this->engine.Send(conn, big.data(), static_cast<int>(big.size()), 0);
    failedAfter = std::chrono::steady_clock::now() - start;
  }
  ASSERT_EQ(result, -1);
  // Its own time-out ended the send, not the default one (nor never).
  EXPECT_LT(failedAfter, std::chrono::milliseconds(std::decay_t<decltype(this->engine)>::kDefaultSendTimeoutMs));
  // The owner hears of the broken connection and can reconnect.
  ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kClose, 1));
  EXPECT_EQ(this->engine.log.Of(EngineEvent::kClose)[0].tag, 5u);
  EXPECT_EQ(this->engine.Send(conn, big.data(), 10, 0), -1);
}

TYPED_TEST(SocketEngineTest, StaleHandleNeverMatchesALaterConnection) {
  // A failed attempt leaves a handle behind; the next record may well get
  // the same memory.
  uint16_t deadPort;
  {
    LoopbackPeer gone;
    deadPort = gone.Port();
  }
  ConnHandle stale = this->engine.Connect(u"127.0.0.1", deadPort, 1, true);
  if (stale) {
    ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kConnect, 1));
    EXPECT_FALSE(this->engine.log.Of(EngineEvent::kConnect)[0].ok);
  }
  ConnHandle fresh = this->Open(2);
  EXPECT_NE(fresh, stale);
  this->engine.CloseConn(stale);
  const uint8_t byte = 9;
  EXPECT_EQ(this->engine.Send(stale, &byte, 1, 0), -1);
  EXPECT_EQ(this->engine.Send(fresh, &byte, 1, 0), 1);
  EXPECT_EQ(this->peer.Receive(11), Frame({9}));
}

TYPED_TEST(SocketEngineTest, AddressesThatAreNoDottedAddressNeverConnect) {
  for (const char16_t* address : {u"localhost", u"quotes.invalid", u""}) {
    const size_t before = this->engine.log.Count(EngineEvent::kConnect);
    ConnHandle conn = this->engine.Connect(address, this->peer.Port(), 3, true);
    if (conn) {
      ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kConnect, before + 1));
      EXPECT_FALSE(this->engine.log.Of(EngineEvent::kConnect).back().ok);
    }
  }
}

TYPED_TEST(SocketEngineTest, StopIsIdempotentAndTheEngineStartsAgain) {
  this->engine.Stop();  // never started
  ConnHandle conn = this->Open(1);
  this->engine.Stop();
  EXPECT_FALSE(this->engine.IsRunning());
  // Connections go without callbacks.
  EXPECT_TRUE(this->peer.ClientClosed());
  this->engine.Stop();
  EXPECT_EQ(this->engine.log.Count(EngineEvent::kClose), 0u);
  const uint8_t byte = 1;
  EXPECT_EQ(this->engine.Send(conn, &byte, 1, 0), -1);

  EXPECT_TRUE(this->engine.Start());
  EXPECT_TRUE(this->engine.Start());
  ConnHandle again = this->Open(2);
  ASSERT_TRUE(this->peer.Send(Frame({1, 2})));
  ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kReceive, 1));
  EXPECT_EQ(this->engine.Send(again, &byte, 1, 0), 1);
}

TYPED_TEST(SocketEngineTest, ConnectionAcceptsSendsFromInsideItsCallbacks) {
  ConnHandle conn = this->Open(1);
  // The quote build calls back under its (re-entrant) lock, the trading
  // build without it: a send from the callback works in both.
  this->engine.onReceive = [&](const Bytes& b) {
    Bytes echo = b;
    echo.push_back(0xEE);
    this->engine.Send(conn, echo.data(), static_cast<int>(echo.size()), 0);
  };
  ASSERT_TRUE(this->peer.Send(Frame({1, 2, 3})));
  EXPECT_EQ(this->peer.Receive(14), Frame({1, 2, 3, 0xEE}));
}

// A peer that sends without pause on one connection delays the frames of
// another by one bounded round of the worker at most.
TYPED_TEST(SocketEngineTest, AFloodOnOneConnectionLeavesAnothersFramesOnTime) {
  this->Open(kQuietTag);
  this->Open(2);
  platform::net::TcpSocket& flooding = this->peer.Conn(0);
  platform::net::TcpSocket& other = this->peer.Conn(1);
  // Empty frames: the most work for the worker per byte.
  const Bytes empty = Header(0);
  Bytes chunk;
  for (int i = 0; i < 6553; ++i) chunk.insert(chunk.end(), empty.begin(), empty.end());
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    const auto end = std::chrono::steady_clock::now() + 4s;
    while (!stop && std::chrono::steady_clock::now() < end && LoopbackPeer::Send(flooding, chunk)) {
    }
  });
  // Under way: the worker has handed out a good part of it.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (this->engine.quietReceives.load() < 20000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_GE(this->engine.quietReceives.load(), 20000u);
  // How many flood frames the worker handed out while the other frame waited.
  std::atomic<size_t> floodAtArrival{0};
  this->engine.onReceive = [&](const Bytes&) { floodAtArrival = this->engine.quietReceives.load(); };
  const size_t floodAtSend = this->engine.quietReceives.load();
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(LoopbackPeer::Send(other, Frame(Pattern(5, 1))));
  const bool arrived = this->engine.log.WaitFor(EngineEvent::kReceive, 1, 5s);
  const auto waited = std::chrono::steady_clock::now() - sent;
  stop = true;
  flood.join();
  ASSERT_TRUE(arrived);
  // The round under way when it came and the next one: what the worker takes
  // of a connection in one round (16 KB of frames, and one receive more),
  // twice. Without a bound per round, the worker drained everything the
  // flooding connection had queued before it came round.
  EXPECT_LE(floodAtArrival.load() - floodAtSend, 2 * (16 + 8) * 1024 / empty.size());
  EXPECT_LT(waited, 1500ms);
}

// A round takes at most its share of a connection, whatever its frames: a
// body with a buffer of its own has room for megabytes, and a round that
// received into all of it would take the worker for all the peer queued.
// The worker is held inside a callback of the other connection while the
// flood's bytes and the other's next frame queue up; in the next round the
// flooding connection comes first, and only its frames that end within one
// share may be handed out before the other's.
TYPED_TEST(SocketEngineTest, AFloodOfAnyFramesLeavesAnothersFramesOnTime) {
  constexpr size_t kShare = 16 * 1024;
  struct Case {
    const char* name;
    Bytes earlier;              // received while the worker is free
    Bytes queued;               // waits together with the other's frame
    std::vector<Bytes> bodies;  // of the flooding connection, in order
    size_t beforeOther;         // how many of them may come before the other's frame
  };
  const Bytes large = Pattern(4u << 20, 7);
  const size_t rest = 2 * kShare;  // of the large body, still to come
  const Bytes largeHead =
      Concat({Header(static_cast<uint32_t>(large.size())), Bytes(large.begin(), large.end() - rest)});
  const Bytes middle = Pattern(2 * kShare, 8);
  Bytes empties;
  for (size_t i = 0; i < 2 * kShare / 10; ++i) {
    const Bytes header = Header(0);
    empties.insert(empties.end(), header.begin(), header.end());
  }
  const Case cases[] = {
      {"the rest of a large body", largeHead, Bytes(large.end() - rest, large.end()), {large}, 0},
      {"a body longer than the receive buffer, whole", {}, Frame(middle), {middle}, 0},
      {"empty frames", {}, empties, std::vector<Bytes>(empties.size() / 10), kShare / 10},
  };

  struct Hold {
    std::mutex m;
    std::condition_variable cv;
    bool armed = false, entered = false, released = false;
  } hold;
  this->engine.onReceive = [&hold](const Bytes&) {
    std::unique_lock<std::mutex> g(hold.m);
    if (!hold.armed) return;
    hold.armed = false;
    hold.entered = true;
    hold.cv.notify_all();
    hold.cv.wait_for(g, 5s, [&] { return hold.released; });
  };
  // However the test ends, the worker is let go and stopped while `hold` is
  // still there.
  struct LetGo {
    TypeParam& engine;
    Hold& hold;
    ~LetGo() {
      {
        std::lock_guard<std::mutex> g(hold.m);
        hold.released = true;
      }
      hold.cv.notify_all();
      engine.Stop();
    }
  } letGo{this->engine, hold};

  uintptr_t tag = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = this->engine.log.Count(EngineEvent::kReceive);
    const uintptr_t floodTag = ++tag, otherTag = ++tag;
    const ConnHandle floodConn = this->Open(floodTag);
    const size_t flooding = this->peer.Count() - 1;
    if (!c.earlier.empty()) {
      ASSERT_TRUE(this->peer.SendPiece(c.earlier));
    }
    const ConnHandle otherConn = this->Open(otherTag);
    const size_t other = this->peer.Count() - 1;
    {
      std::lock_guard<std::mutex> g(hold.m);
      hold.armed = true;
      hold.entered = hold.released = false;
    }
    ASSERT_TRUE(LoopbackPeer::Send(this->peer.Conn(other), Frame(Pattern(5, 1))));
    {
      std::unique_lock<std::mutex> g(hold.m);
      ASSERT_TRUE(hold.cv.wait_for(g, 5s, [&] { return hold.entered; }));
    }
    ASSERT_TRUE(this->peer.SendQueued(this->peer.Conn(flooding), c.queued));
    ASSERT_TRUE(this->peer.SendQueued(this->peer.Conn(other), Frame(Pattern(6, 2))));
    {
      std::lock_guard<std::mutex> g(hold.m);
      hold.released = true;
    }
    hold.cv.notify_all();

    ASSERT_TRUE(this->engine.log.WaitFor(EngineEvent::kReceive, before + 2 + c.bodies.size()));
    const auto got = this->engine.log.Of(EngineEvent::kReceive);
    std::vector<Bytes> otherBodies, floodBodies;
    size_t floodBeforeOther = 0;
    for (size_t i = before; i < got.size(); ++i) {
      if (got[i].tag == otherTag) {
        otherBodies.push_back(got[i].data);
      } else {
        ASSERT_EQ(got[i].tag, floodTag);
        floodBodies.push_back(got[i].data);
        if (otherBodies.size() < 2) ++floodBeforeOther;
      }
    }
    EXPECT_EQ(otherBodies, (std::vector<Bytes>{Pattern(5, 1), Pattern(6, 2)}));
    EXPECT_TRUE(floodBodies == c.bodies) << floodBodies.size() << " flood bodies";
    EXPECT_LE(floodBeforeOther, c.beforeOther);
    this->engine.CloseConn(floodConn);
    this->engine.CloseConn(otherConn);
  }
  EXPECT_EQ(this->engine.log.Count(EngineEvent::kClose), 0u);
}

// Stop never gives up on the worker: a callback that runs longer than Stop's
// first wait must still find its engine intact, and Stop returns only after
// it. (The trading build calls back without its lock, so Stop reaches its
// wait for the worker while the callback runs.)
TYPED_TEST(SocketEngineTest, StopWaitsForACallbackStillRunning) {
  LoopbackPeer& peer = this->peer;
  TypeParam& engine = this->engine;
  ConnHandle conn = engine.Connect(u"127.0.0.1", peer.Port(), 1, true);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(engine.log.WaitFor(EngineEvent::kConnect, 1));
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = false;
  std::atomic<bool> finished{false};
  engine.onReceive = [&](const Bytes&) {
    std::unique_lock<std::mutex> g(m);
    entered = true;
    cv.notify_all();
    // Longer than Stop's first wait for the worker.
    cv.wait_for(g, 3500ms, [&] { return released; });
    g.unlock();
    // The record and the lock are still there.
    const uint8_t byte = 5;
    engine.Send(conn, &byte, 1, 0);
    finished = true;
  };
  ASSERT_TRUE(peer.Send(Frame({1})));
  {
    std::unique_lock<std::mutex> g(m);
    ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return entered; }));
  }
  engine.Stop();
  EXPECT_TRUE(finished.load());
  EXPECT_FALSE(engine.IsRunning());
}

// The trading client hands a body synchronously to its user-interface
// thread, which may call into the engine while the worker waits.
TEST(TradeSocketEngine, CallbackMayWaitForAnotherThreadUsingTheEngine) {
  LoopbackPeer peer;
  TradeBuild engine;
  ConnHandle conn = engine.Connect(u"127.0.0.1", peer.Port(), 1, true);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(engine.log.WaitFor(EngineEvent::kConnect, 1));
  std::atomic<int> sent{0};
  engine.onReceive = [&](const Bytes&) {
    std::thread other([&] {
      const uint8_t reply[] = {7};
      sent = engine.Send(conn, reply, 1, 0);
      engine.CloseConn(ConnHandle{});
    });
    other.join();
  };
  ASSERT_TRUE(peer.Send(Frame({1})));
  EXPECT_EQ(peer.Receive(11), Frame({7}));
  ASSERT_TRUE(engine.log.WaitFor(EngineEvent::kReceive, 1));
  EXPECT_EQ(sent.load(), 1);
}

}  // namespace
}  // namespace session::test
