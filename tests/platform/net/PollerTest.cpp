#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/Event.h"
#include "platform/base/Semaphore.h"
#include "platform/net/Address.h"
#include "platform/net/NetError.h"
#include "platform/net/Poller.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"

namespace platform::net {
namespace {

constexpr int kWaitMs = 5000;  // bound for events that are expected to come

// A worker-style wait: stop event at 0, wake semaphore at 1, connections from 2.
struct Worker {
  Event stop{Event::ResetMode::Auto};
  Semaphore wake{0, INT_MAX};
  Poller poller;

  void Build(std::vector<TcpSocket>& conns) {
    poller.Clear();
    poller.Add(stop);
    poller.Add(wake);
    for (auto& c : conns) poller.Add(c);
  }
  // Waits for the next report and returns the first ready index (-1 on time-out).
  int Next(int timeoutMs = kWaitMs) { return poller.Wait(timeoutMs) > 0 ? poller.FirstReady() : -1; }
};

TEST(Poller, ConnectReadAndCloseArriveAsSeparateEvents) {
  TcpListener l;
  ASSERT_TRUE(l.Listen(LoopbackAddress(), 0));
  std::vector<TcpSocket> conns(1);
  ASSERT_TRUE(conns[0].StartConnect(LoopbackAddress(), l.Port()));
  EXPECT_EQ(conns[0].GetState(), TcpSocket::State::kConnecting);
  Worker w;
  w.Build(conns);

  ASSERT_EQ(w.Next(), 2);
  NetEvents ev = conns[0].TakeEvents(w.poller.Revents(2));
  EXPECT_TRUE(ev.connect);
  EXPECT_EQ(ev.connectError, 0);
  EXPECT_FALSE(ev.read || ev.close);
  EXPECT_EQ(conns[0].GetState(), TcpSocket::State::kConnected);

  // Connected and idle: no further report (write readiness is not watched).
  EXPECT_EQ(w.Next(100), -1);

  TcpSocket peer;
  ASSERT_TRUE(l.Accept(peer, kWaitMs));
  // Data followed at once by the peer's close: every byte is reported as a
  // read first, and the close comes only after the last byte was taken.
  ASSERT_TRUE(peer.SendAll("0123456789", 10, 1000));
  peer.Close();
  std::string got;
  int closes = 0;
  for (int round = 0; round < 20 && closes == 0; ++round) {
    ASSERT_EQ(w.Next(), 2);
    ev = conns[0].TakeEvents(w.poller.Revents(2));
    ASSERT_TRUE(ev.Any());
    if (ev.read) {
      EXPECT_EQ(ev.readError, 0);
      char buf[3];  // small reads: unread data must be reported again
      long n = conns[0].Receive(buf, sizeof buf, 0);
      ASSERT_GT(n, 0);
      got.append(buf, static_cast<size_t>(n));
    } else if (ev.close) {
      ++closes;
    }
  }
  EXPECT_EQ(got, "0123456789");
  EXPECT_EQ(closes, 1);
}

TEST(Poller, FailedConnectAndResetAreReportedWithTheirNumbers) {
  uint16_t deadPort;
  {
    TcpListener gone;
    ASSERT_TRUE(gone.Listen(LoopbackAddress(), 0));
    deadPort = gone.Port();
  }
  TcpListener l;
  ASSERT_TRUE(l.Listen(LoopbackAddress(), 0));
  std::vector<TcpSocket> conns(2);
  ASSERT_TRUE(conns[0].StartConnect(LoopbackAddress(), deadPort));
  ASSERT_TRUE(conns[1].StartConnect(LoopbackAddress(), l.Port()));
  Worker w;
  w.Build(conns);

  bool refusedSeen = false, connectedSeen = false;
  for (int round = 0; round < 10 && !(refusedSeen && connectedSeen); ++round) {
    ASSERT_GE(w.Next(), 2);
    for (size_t i = 0; i < conns.size(); ++i) {
      NetEvents ev = conns[i].TakeEvents(w.poller.Revents(2 + i));
      if (!ev.connect) continue;
      if (i == 0) {
        EXPECT_EQ(ev.connectError, kNetRefused);
        refusedSeen = true;
      } else {
        EXPECT_EQ(ev.connectError, 0);
        connectedSeen = true;
      }
    }
  }
  ASSERT_TRUE(refusedSeen && connectedSeen);
  // The failed socket is no longer watched; its owner closes it.
  EXPECT_EQ(conns[0].PollInterest(), 0);

  // A host name turned all-ones address fails at once, or, where the system
  // lets the attempt start, as a failed connect event.
  std::vector<TcpSocket> named(1);
  if (named[0].StartConnect(DottedAddressOrNone("quote.server"), 8000)) {
    Worker nw;
    nw.Build(named);
    ASSERT_EQ(nw.Next(), 2);
    NetEvents nev = named[0].TakeEvents(nw.poller.Revents(2));
    EXPECT_TRUE(nev.connect);
    EXPECT_NE(nev.connectError, 0);
  } else {
    EXPECT_NE(named[0].LastError(), 0);
    EXPECT_NE(named[0].LastError(), kNetWouldBlock);
  }

  // The peer aborts the connection: a read that carries the reset.
  TcpSocket peer;
  ASSERT_TRUE(l.Accept(peer, kWaitMs));
  linger hard{1, 0};
  ASSERT_EQ(::setsockopt(peer.Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
  peer.Close();
  ASSERT_EQ(w.Next(), 3);
  NetEvents ev = conns[1].TakeEvents(w.poller.Revents(3));
  EXPECT_TRUE(ev.read);
  EXPECT_EQ(ev.readError, kNetConnectionReset);
}

TEST(Poller, StopComesBeforeWakeAndWakeBeforeConnections) {
  TcpListener l;
  ASSERT_TRUE(l.Listen(LoopbackAddress(), 0));
  std::vector<TcpSocket> conns(10);
  std::vector<TcpSocket> peers(10);
  for (size_t i = 0; i < conns.size(); ++i) {
    ASSERT_TRUE(conns[i].Connect(LoopbackAddress(), l.Port(), kWaitMs));
    ASSERT_TRUE(l.Accept(peers[i], kWaitMs));
  }
  Worker w;
  w.Build(conns);
  EXPECT_EQ(w.poller.Size(), 12u);

  // Nothing ready: the wait ends when another thread signals the wake semaphore.
  std::thread t([&] { w.wake.Release(); });
  EXPECT_EQ(w.Next(), 1);
  t.join();
  EXPECT_TRUE(w.wake.TryConsume());
  EXPECT_EQ(w.Next(100), -1);

  ASSERT_TRUE(peers[7].SendAll("x", 1, 1000));
  EXPECT_EQ(w.Next(), 2 + 7);

  // A change of the connection list wins over pending data, and the stop
  // event over both.
  w.wake.Release();
  EXPECT_EQ(w.Next(), 1);
  w.stop.Set();
  EXPECT_EQ(w.Next(), 0);
  EXPECT_TRUE(w.stop.TryConsume());
  EXPECT_TRUE(w.wake.TryConsume());
  EXPECT_EQ(w.Next(), 2 + 7);
}

// The wait only watches: the semaphore stays ready while units remain, one
// per release, and the auto-reset event collapses repeated sets into one.
TEST(Poller, WakeSemaphoreCountsReleasesStopEventCollapsesSets) {
  Worker w;
  std::vector<TcpSocket> none;
  w.Build(none);
  ASSERT_TRUE(w.stop.Valid() && w.wake.Valid());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(w.wake.Release());
    w.stop.Set();
  }
  EXPECT_EQ(w.Next(), 0);
  EXPECT_TRUE(w.stop.TryConsume());
  EXPECT_FALSE(w.stop.TryConsume());
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(w.Next(0), 1) << i;
    EXPECT_TRUE(w.wake.TryConsume()) << i;
  }
  EXPECT_EQ(w.Next(0), -1);
  EXPECT_FALSE(w.wake.TryConsume());
}

// A server's stop request comes from its signal handler: the handler's Set
// wakes the wait, and an interrupted wait does not end early without it.
Event* g_handlerTarget = nullptr;
Event g_handlerRan{Event::ResetMode::Auto};

void SetFromHandler(int) {
  if (g_handlerTarget) g_handlerTarget->Set();
  g_handlerRan.Set();
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsFromOtherThreadsDeferred = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kSignalsFromOtherThreadsDeferred = true;
#else
constexpr bool kSignalsFromOtherThreadsDeferred = false;
#endif
#else
constexpr bool kSignalsFromOtherThreadsDeferred = false;
#endif

TEST(Poller, SetFromASignalHandlerWakesTheWait) {
  struct sigaction sa = {};
  struct sigaction old = {};
  sa.sa_handler = SetFromHandler;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);

  struct Case {
    const char* what;
    bool fromOtherThread;  // arrives during the wait; otherwise just before it
    bool setsStop;
    int expected;  // first ready entry, -1: time-out, -2: failed
  } cases[] = {
      {"stop requested before the wait", false, true, 0},
      {"stop requested during the wait", true, true, 0},
      {"wait interrupted without a request", true, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The thread sanitizer holds a signal from another thread back until the
    // receiving thread leaves its wait, which is not what a program sees.
    if (c.fromOtherThread && kSignalsFromOtherThreadsDeferred) continue;
    Worker w;
    std::vector<TcpSocket> none;
    w.Build(none);
    g_handlerTarget = c.setsStop ? &w.stop : nullptr;
    g_handlerRan.Reset();
    // Wait's own result: an interrupted wait must go on, not fail.
    auto next = [&w](int timeoutMs) {
      const int rc = w.poller.Wait(timeoutMs);
      return rc > 0 ? w.poller.FirstReady() : rc == 0 ? -1 : -2;
    };
    int got;
    if (c.fromOtherThread) {
      const pthread_t waiter = ::pthread_self();
      std::thread raiser([waiter] { ::pthread_kill(waiter, SIGUSR1); });
      got = next(c.setsStop ? kWaitMs : 300);
      raiser.join();
    } else {
      ASSERT_EQ(::pthread_kill(::pthread_self(), SIGUSR1), 0);
      got = next(0);
    }
    EXPECT_TRUE(g_handlerRan.Wait(kWaitMs));
    EXPECT_EQ(got, c.expected);
    g_handlerTarget = nullptr;
  }
  ::sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
}  // namespace platform::net
