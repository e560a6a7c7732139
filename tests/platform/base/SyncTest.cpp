#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Condition.h"
#include "platform/base/Deadline.h"
#include "platform/base/Event.h"
#include "platform/base/RecursiveLock.h"
#include "platform/base/Semaphore.h"
#include "platform/base/Thread.h"

namespace platform {
namespace {

TEST(Event, AutoAndManualReset) {
  struct Case {
    Event::ResetMode mode;
    bool secondWaitSucceeds;
  } cases[] = {{Event::ResetMode::Auto, false}, {Event::ResetMode::Manual, true}};
  for (const auto& c : cases) {
    Event e(c.mode);
    ASSERT_TRUE(e.Valid());
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    e.Set();  // two sets before a wait count as one
    EXPECT_TRUE(e.Wait(0));
    EXPECT_EQ(e.Wait(0), c.secondWaitSucceeds);
    e.Set();
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
    EXPECT_FALSE(e.IsSet());
  }
  Event initially(Event::ResetMode::Auto, true);
  EXPECT_TRUE(initially.Wait(0));
}

TEST(Event, TimedWaitEndsAndCrossThreadSetWakes) {
  Event e(Event::ResetMode::Auto);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(e.Wait(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  // Each Set releases exactly one of the waiting threads.
  std::atomic<int> woken{0};
  Semaphore wakeups(0, 10);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (e.Wait(10000)) {
        ++woken;
        wakeups.Release();
      }
    });
  for (int i = 1; i <= 3; ++i) {
    e.Set();
    ASSERT_TRUE(wakeups.Wait(10000));
    EXPECT_EQ(woken.load(), i);
    EXPECT_FALSE(e.IsSet());  // consumed by the one it woke
  }
  for (auto& t : waiters) t.join();
}

TEST(Condition, HandsOffBackAndForthWithoutLosingAWakeUp) {
  // Two threads take turns many times, each sleeping until the other hands
  // over; a notification lost between a check and the sleep would stall a
  // turn until the deadline.
  std::mutex m;
  Condition turnChanged;
  int turn = 0;
  constexpr int kRounds = 3000;
  const auto deadline = Condition::Clock::now() + std::chrono::seconds(20);
  auto play = [&](int me) {
    std::unique_lock lock(m);
    for (int round = 0; round < kRounds; ++round) {
      while (turn % 2 != me) {
        if (!turnChanged.WaitUntil(lock, deadline) && turn % 2 != me) return false;
      }
      ++turn;
      turnChanged.NotifyAll();
    }
    return true;
  };
  std::atomic<bool> otherDone{false};
  std::thread other([&] { otherDone = play(1); });
  const bool mineDone = play(0);
  other.join();
  EXPECT_TRUE(mineDone);
  EXPECT_TRUE(otherDone);
  EXPECT_EQ(turn, 2 * kRounds);
}

TEST(Condition, TimedWaitsEndAtTheirDeadlineAndSeeTheCondition) {
  std::mutex m;
  Condition c;
  std::unique_lock lock(m);
  const auto start = Condition::Clock::now();
  EXPECT_FALSE(c.WaitUntil(lock, start - std::chrono::milliseconds(1)));
  EXPECT_FALSE(c.WaitFor(lock, std::chrono::milliseconds(30), [] { return false; }));
  EXPECT_GE(Condition::Clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_TRUE(lock.owns_lock());

  bool ready = false;
  std::thread setter([&] {
    std::lock_guard held(m);
    ready = true;
    c.NotifyAll();
  });
  EXPECT_TRUE(c.WaitFor(lock, std::chrono::seconds(10), [&] { return ready; }));
  lock.unlock();
  setter.join();
}

TEST(Semaphore, CountsWithinItsMaximum) {
  Semaphore s(0, 10);
  EXPECT_FALSE(s.Wait(0));
  int previous = -1;
  EXPECT_TRUE(s.Release(3, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(s.Release(8, &previous));  // would exceed 10: nothing added
  EXPECT_EQ(previous, 3);
  EXPECT_FALSE(s.Release(0));
  EXPECT_FALSE(s.Release(-1));
  EXPECT_TRUE(s.Release(7));
  EXPECT_FALSE(s.Release(1));
  EXPECT_EQ(s.Count(), 10);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(s.Wait(0)) << i;
  EXPECT_FALSE(s.Wait(0));
  EXPECT_EQ(s.Count(), 0);

  Semaphore clamped(20, 5);
  EXPECT_EQ(clamped.Count(), 5);
}

TEST(Semaphore, EveryUnitTakenExactlyOnceAcrossThreads) {
  constexpr int kUnits = 2000;
  Semaphore s(0, 10);
  std::atomic<int> taken{0};
  std::atomic<bool> producing{true};
  std::vector<std::thread> consumers;
  for (int i = 0; i < 4; ++i)
    consumers.emplace_back([&] {
      while (producing || s.Count() > 0) {
        if (s.Wait(20)) ++taken;
      }
    });
  for (int released = 0; released < kUnits;) {
    if (s.Release())
      ++released;
    else
      std::this_thread::yield();
  }
  producing = false;
  for (auto& t : consumers) t.join();
  EXPECT_EQ(taken.load(), kUnits);
  EXPECT_EQ(s.Count(), 0);
}

// A pipe's read end as a waitable, as a socket would be.
class PipeReadable : public Waitable {
 public:
  PipeReadable() { EXPECT_EQ(::pipe(fds_), 0); }
  ~PipeReadable() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void Write() { ASSERT_EQ(::write(fds_[1], "x", 1), 1); }
  int PollFd() const override { return fds_[0]; }
  bool TryConsume() override { return true; }

 private:
  int fds_[2];
};

TEST(WaitAny, LowestReadyIndexFirstThenTheOthers) {
  Event stop(Event::ResetMode::Auto);
  Semaphore wake(0, 10);
  PipeReadable conn;
  Waitable* items[] = {&stop, &wake, &conn};

  EXPECT_EQ(WaitAny(items, 0), kWaitTimeout);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitAny(items, 25), kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));

  conn.Write();
  wake.Release(2);
  stop.Set();
  EXPECT_EQ(WaitAny(items, 0), 0);
  EXPECT_EQ(WaitAny(items, 0), 1);
  EXPECT_EQ(WaitAny(items, 0), 1);
  short events = 0;
  EXPECT_EQ(WaitAny(items, 0, &events), 2);
  EXPECT_NE(events & 0x001, 0);
  EXPECT_EQ(WaitAny(items, 0), 2);  // the descriptor stays ready until read

  std::thread setter([&] { stop.Set(); });
  EXPECT_EQ(WaitAny(std::span<Waitable* const>(items, 2), kInfinite), 0);
  setter.join();

  EXPECT_EQ(WaitAny(std::span<Waitable* const>(), 0), kWaitFailed);
  Waitable* withNull[] = {&stop, nullptr};
  EXPECT_EQ(WaitAny(withNull, 0), kWaitFailed);
}

// A deadline never ends a wait early, counts the time already spent, and
// waits without limit only when asked to.
TEST(Deadline, BoundsPollsAndNeverEndsThemEarly) {
  EXPECT_EQ(Deadline(kInfinite).RemainingMs(), kInfinite);
  EXPECT_EQ(Deadline(-5).RemainingMs(), kInfinite);
  EXPECT_TRUE(Deadline(0).Passed());

  struct Case {
    int timeoutMs;
  } cases[] = {{1}, {30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeoutMs);
    const auto start = std::chrono::steady_clock::now();
    const Deadline d(c.timeoutMs);
    EXPECT_GT(d.RemainingMs(), 0);
    EXPECT_LE(d.RemainingMs(), c.timeoutMs);
    // Nothing to wait for: the poll ends only at the deadline.
    EXPECT_EQ(PollUntil(nullptr, 0, d), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.timeoutMs));
    EXPECT_TRUE(d.Passed());
    EXPECT_EQ(PollUntil(nullptr, 0, d), 0);  // passed: returns at once
  }

  // A ready descriptor is reported at once, even without a deadline.
  Event ready(Event::ResetMode::Manual, true);
  pollfd p{ready.PollFd(), POLLIN, 0};
  EXPECT_EQ(PollUntil(&p, 1, Deadline(kInfinite)), 1);
  EXPECT_NE(p.revents & POLLIN, 0);
  pollfd bad{-2, POLLIN, 0};  // negative descriptors are skipped: a time-out
  EXPECT_EQ(PollUntil(&bad, 1, Deadline(0)), 0);
}

TEST(Thread, SuspendedUntilResumedAndJoinedWithTimeOut) {
  Event release(Event::ResetMode::Manual);
  Event started(Event::ResetMode::Manual);
  std::atomic<bool> finished{false};
  Thread t;
  ASSERT_TRUE(t.Start(
      [&] {
        started.Set();
        release.Wait(10000);
        finished = true;
      },
      true));
  EXPECT_FALSE(t.Start([] {}));    // one thread per object
  EXPECT_FALSE(started.Wait(50));  // suspended: the body has not begun
  EXPECT_FALSE(t.Running());
  EXPECT_FALSE(t.Join(0));
  ASSERT_TRUE(t.Resume());
  EXPECT_FALSE(t.Resume());
  ASSERT_TRUE(started.Wait(10000));
  EXPECT_TRUE(t.Running());
  EXPECT_FALSE(t.Join(20));  // still blocked
  release.Set();
  EXPECT_TRUE(t.Join(10000));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(t.Exists());
  // The object can run a new body after a join.
  std::atomic<bool> again{false};
  ASSERT_TRUE(t.Start([&] { again = true; }));
  EXPECT_TRUE(t.Join(10000));
  EXPECT_TRUE(again);
}

TEST(Thread, DestructionNeverLeavesTheBodyRunning) {
  std::atomic<bool> ran{false};
  {
    Thread never;
    ASSERT_TRUE(never.Start([&] { ran = true; }, true));
  }
  EXPECT_FALSE(ran);  // discarded without running

  std::atomic<bool> finished{false};
  Event release(Event::ResetMode::Manual);
  std::thread releaser;
  {
    Thread t;
    ASSERT_TRUE(t.Start([&] {
      release.Wait(10000);
      finished = true;
    }));
    releaser = std::thread([&] {
      Event delay(Event::ResetMode::Manual);
      delay.Wait(30);  // give the destructor time to be waiting
      release.Set();
    });
  }
  EXPECT_TRUE(finished);  // the destructor waited for the body
  releaser.join();
}

TEST(RecursiveLock, ReentrantOnOneThreadExclusiveAcrossThreads) {
  RecursiveLock lock;
  {
    RecursiveLockGuard outer(lock);
    RecursiveLockGuard inner(lock);
    bool otherGot = true;
    std::thread([&] { otherGot = lock.TryLock(); }).join();
    EXPECT_FALSE(otherGot);
  }
  bool otherGot = false;
  std::thread([&] {
    otherGot = lock.TryLock();
    if (otherGot) lock.Unlock();
  }).join();
  EXPECT_TRUE(otherGot);
}

}  // namespace
}  // namespace platform
