#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/net/Address.h"
#include "platform/net/NetError.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "tests/common/ChildProgram.h"

namespace platform::net {
namespace {

using Clock = std::chrono::steady_clock;

// Upper bound for a wait that ends by a short time-out of its own: far above
// that time-out, so a busy machine cannot miss it, and far below what the
// wait would take without it (the system's own connect time-out, or forever).
constexpr long kBoundedMs = 10000;

long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A listener on a free loopback port plus a connected pair through it.
struct Pair {
  TcpListener listener;
  TcpSocket client;
  TcpSocket server;

  void Open() {
    ASSERT_TRUE(listener.Listen(LoopbackAddress(), 0));
    ASSERT_TRUE(client.Connect(LoopbackAddress(), listener.Port(), 2000)) << client.LastError();
    ASSERT_TRUE(listener.Accept(server, 2000)) << listener.LastError();
  }
};

TEST(TcpSocket, ConnectFailuresCarryTheirSocketNumbers) {
  // Refused: a port held by a socket that never listens.
  testsupport::RefusingPort port;
  ASSERT_NE(port.Port(), 0);
  TcpSocket refused;
  EXPECT_FALSE(refused.Connect(LoopbackAddress(), static_cast<uint16_t>(port.Port()), 2000));
  EXPECT_EQ(refused.LastError(), kNetRefused);
  // The same socket can try again once something listens.
  TcpListener later;
  ASSERT_TRUE(later.Listen(LoopbackAddress(), 0));
  EXPECT_TRUE(refused.Connect(LoopbackAddress(), later.Port(), 2000)) << refused.LastError();

  // A host name given to the dotted parser gives the all-ones address, which
  // fails at once instead of waiting for the time-out.
  TcpSocket named;
  auto start = Clock::now();
  EXPECT_FALSE(named.Connect(DottedAddressOrNone("quote.server"), 8000, 3 * kBoundedMs));
  EXPECT_LT(ElapsedMs(start), kBoundedMs);
  EXPECT_TRUE(named.LastError() == kNetUnreachable || named.LastError() == kNetHostUnreachable ||
              named.LastError() == kNetAccessDenied)
      << named.LastError();
  EXPECT_EQ(named.GetState(), TcpSocket::State::kFailed);
}

TEST(TcpSocket, ConnectToAFullBacklogTimesOut) {
  // A listener that never accepts: once its queue is full the system drops
  // further connection requests, so a connect can only end by its time-out.
  TcpListener l;
  ASSERT_TRUE(l.Listen(LoopbackAddress(), 0, 0));
  std::vector<TcpSocket> held(12);
  bool timedOut = false;
  for (auto& s : held) {
    auto start = Clock::now();
    if (!s.Connect(LoopbackAddress(), l.Port(), 300)) {
      EXPECT_EQ(s.LastError(), kNetTimedOut);
      EXPECT_GE(ElapsedMs(start), 250);
      EXPECT_LT(ElapsedMs(start), kBoundedMs);
      timedOut = true;
      break;
    }
  }
  EXPECT_TRUE(timedOut);
}

TEST(TcpSocket, ReceiveWaitsNoLongerThanItsTimeOut) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.Open());
  char buf[16];
  auto start = Clock::now();
  EXPECT_EQ(p.client.Receive(buf, sizeof buf, 150), -1);
  EXPECT_EQ(p.client.LastError(), kNetTimedOut);
  EXPECT_GE(ElapsedMs(start), 140);
  EXPECT_LT(ElapsedMs(start), kBoundedMs);

  EXPECT_EQ(p.client.Receive(buf, sizeof buf, 0), -1);
  EXPECT_EQ(p.client.LastError(), kNetWouldBlock);
  EXPECT_EQ(p.client.WaitReadable(50), 0);

  // Data that is there is returned at once, even with time-out 0.
  ASSERT_TRUE(p.server.SendAll("abc", 3, 1000));
  EXPECT_EQ(p.client.WaitReadable(2000), 1);
  EXPECT_EQ(p.client.Receive(buf, sizeof buf, 0), 3);
  EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);

  // The peer's close reads as 0 bytes, not as an error.
  p.server.Close();
  EXPECT_EQ(p.client.Receive(buf, sizeof buf, 2000), 0);
}

TEST(TcpSocket, ReceiveAllCollectsSegmentsAndReportsShortEnds) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.Open());
  char buf[10];
  // Header-sized read assembled from pieces sent separately.
  std::thread sender([&] {
    p.server.SendAll("012", 3, 1000);
    p.server.SendAll("3456789", 7, 1000);
  });
  size_t got = 0;
  EXPECT_TRUE(p.client.ReceiveAll(buf, 10, 2000, &got));
  sender.join();
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(std::memcmp(buf, "0123456789", 10), 0);

  // Part of a message, then silence: a time-out that still counts the bytes.
  ASSERT_TRUE(p.server.SendAll("ab", 2, 1000));
  EXPECT_FALSE(p.client.ReceiveAll(buf, 10, 200, &got));
  EXPECT_EQ(p.client.LastError(), kNetTimedOut);
  EXPECT_EQ(got, 2u);

  // Part of a message, then the end of the stream.
  ASSERT_TRUE(p.server.SendAll("xyz", 3, 1000));
  p.server.ShutdownSend();
  EXPECT_FALSE(p.client.ReceiveAll(buf, 10, 2000, &got));
  EXPECT_EQ(p.client.LastError(), kNetNotConnected);
  EXPECT_EQ(got, 3u);
}

TEST(TcpSocket, SendAllDeliversEverythingInOrderOrTimesOut) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.Open());
  // Far more than the socket buffers hold, so the send has to wait for room.
  std::vector<unsigned char> data(8 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
  std::vector<unsigned char> seen;
  std::thread reader([&] {
    std::vector<unsigned char> buf(65536);
    while (seen.size() < data.size()) {
      long n = p.server.Receive(buf.data(), buf.size(), 5000);
      if (n <= 0) break;
      seen.insert(seen.end(), buf.begin(), buf.begin() + n);
    }
  });
  EXPECT_TRUE(p.client.SendAll(data.data(), data.size(), 10000)) << p.client.LastError();
  reader.join();
  EXPECT_TRUE(seen == data);

  // One send without waiting takes what fits and then reports no room.
  std::vector<unsigned char> chunk(1 << 20);
  long first = p.client.Send(chunk.data(), chunk.size());
  EXPECT_GT(first, 0);
  long next = 0;
  for (int i = 0; i < 200 && next >= 0; ++i) next = p.client.Send(chunk.data(), chunk.size());
  EXPECT_EQ(next, -1);
  EXPECT_EQ(p.client.LastError(), kNetWouldBlock);

  // A peer that reads nothing: the send gives up when its time is over.
  std::vector<unsigned char> more(64 << 20);
  auto start = Clock::now();
  EXPECT_FALSE(p.client.SendAll(more.data(), more.size(), 200));
  EXPECT_EQ(p.client.LastError(), kNetTimedOut);
  EXPECT_LT(ElapsedMs(start), kBoundedMs);
}

TEST(TcpSocket, OneThreadSendsWhileAnotherReceives) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.Open());
  // The far end echoes everything; the near end sends on one thread and
  // reads the echo on another, as an event worker and its owner do.
  const size_t total = 2 << 20;
  std::thread echo([&] {
    std::vector<char> buf(65536);
    size_t done = 0;
    while (done < total) {
      long n = p.server.Receive(buf.data(), buf.size(), 5000);
      if (n <= 0 || !p.server.SendAll(buf.data(), static_cast<size_t>(n), 5000)) break;
      done += static_cast<size_t>(n);
    }
  });
  std::vector<char> data(total);
  for (size_t i = 0; i < total; ++i) data[i] = static_cast<char>(i % 251);
  bool sent = false;
  std::thread sender([&] { sent = p.client.SendAll(data.data(), data.size(), 10000); });
  std::vector<char> back;
  back.reserve(total);
  std::vector<char> buf(65536);
  while (back.size() < total) {
    long n = p.client.Receive(buf.data(), buf.size(), 5000);
    if (n <= 0) break;
    back.insert(back.end(), buf.begin(), buf.begin() + n);
  }
  sender.join();
  echo.join();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(back == data);
}

TEST(TcpSocket, OperationsOnSocketsThatAreNotConnectedFail) {
  // Never opened: no socket; opened but not connected: not connected.
  TcpSocket s;
  char buf[4];
  for (int expected : {kNetNotSocket, kNetNotConnected}) {
    SCOPED_TRACE(expected);
    if (expected == kNetNotConnected) {
      ASSERT_TRUE(s.Open());
    }
    EXPECT_FALSE(s.SendAll("x", 1, 100));
    EXPECT_EQ(s.LastError(), expected);
    EXPECT_EQ(s.Send("x", 1), -1);
    EXPECT_EQ(s.LastError(), expected);
    EXPECT_EQ(s.Receive(buf, sizeof buf, 100), -1);
    EXPECT_EQ(s.LastError(), expected);
  }

  // After the peer reset the connection, sending reports it instead of
  // killing the process with a signal.
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.Open());
  p.server.Close();
  bool failed = false;
  std::vector<char> chunk(65536, 'x');
  for (int i = 0; i < 50 && !failed; ++i) failed = !p.client.SendAll(chunk.data(), chunk.size(), 1000);
  EXPECT_TRUE(failed);
  EXPECT_EQ(p.client.LastError(), kNetConnectionReset);
}

TEST(TcpListener, AcceptTimesOutAndPortZeroPicksAFreePort) {
  TcpListener l;
  ASSERT_TRUE(l.Listen(LoopbackAddress(), 0));
  EXPECT_NE(l.Port(), 0);
  TcpSocket s;
  auto start = Clock::now();
  EXPECT_FALSE(l.Accept(s, 100));
  EXPECT_EQ(l.LastError(), kNetTimedOut);
  EXPECT_GE(ElapsedMs(start), 90);

  TcpListener clash;
  EXPECT_FALSE(clash.Listen(LoopbackAddress(), l.Port()));
  EXPECT_EQ(clash.LastError(), kNetAddressInUse);

  // An accepted connection has the listener's port; the client got a port of
  // its own; closed and never opened sockets have none.
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.Open());
  EXPECT_EQ(p.server.LocalPort(), p.listener.Port());
  EXPECT_NE(p.client.LocalPort(), 0);
  EXPECT_NE(p.client.LocalPort(), p.listener.Port());
  EXPECT_EQ(s.LocalPort(), 0);
  p.listener.Close();
  EXPECT_EQ(p.listener.Port(), 0);
}

}  // namespace
}  // namespace platform::net
