// The reconnect pacer on its own: the pause sequence, its start over after a
// sign-in, and retries announced on the pacer's thread, once each.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "session/ReconnectPacer.h"

namespace {

using session::CReconnectPacer;
using session::ReconnectPauses;
using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(ReconnectPacer, PausesDoubleFromTheFirstUpToTheLongest) {
  struct Case {
    ReconnectPauses pauses;
    int failures;
    Ms pause;
  } cases[] = {
      {{}, 0, Ms(1000)},
      {{}, 1, Ms(2000)},
      {{}, 2, Ms(4000)},
      {{}, 3, Ms(8000)},
      {{}, 4, Ms(16000)},
      {{}, 5, Ms(30000)},
      {{}, 6, Ms(30000)},
      {{}, 1000, Ms(30000)},
      {{Ms(300), Ms(1000)}, 1, Ms(600)},
      {{Ms(300), Ms(1000)}, 2, Ms(1000)},
      {{Ms(50), Ms(50)}, 3, Ms(50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pauses.first.count()) + "/" + std::to_string(c.failures));
    EXPECT_EQ(CReconnectPacer::PauseAfter(c.failures, c.pauses), c.pause);
  }
}

// Counts the announcements and lets the test wait for the next one.
class Announcements {
 public:
  void Add() {
    {
      std::lock_guard<std::mutex> held(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  bool WaitFor(int n, Ms timeout = Ms(10000)) {
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, timeout, [&] { return count_ >= n; });
  }
  int Count() {
    std::lock_guard<std::mutex> held(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(ReconnectPacer, EachFailureWaitsLongerFromItsAttemptUntilASignInStartsOver) {
  const ReconnectPauses pauses{Ms(40), Ms(160)};
  Announcements seen;
  CReconnectPacer pacer([&] { seen.Add(); }, pauses);
  const Ms expected[] = {Ms(40), Ms(80), Ms(160), Ms(160)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto began = Clock::now();
    pacer.AttemptStarted();
    const Ms delay = pacer.RetryLater();
    EXPECT_LE(delay, expected[i]);
    EXPECT_TRUE(pacer.Waiting());
    ASSERT_TRUE(seen.WaitFor(i + 1));
    // Never before the pause has passed since the attempt began.
    EXPECT_GE(Clock::now() - began, expected[i]);
    EXPECT_FALSE(pacer.Waiting());
    EXPECT_TRUE(pacer.Claim());
    EXPECT_FALSE(pacer.Claim()) << "a retry is claimed once";
    EXPECT_EQ(pacer.Failures(), i + 1);
  }
  pacer.SignedIn();
  EXPECT_EQ(pacer.Failures(), 0);
  pacer.AttemptStarted();
  EXPECT_LE(pacer.RetryLater(), Ms(40));
  ASSERT_TRUE(seen.WaitFor(5));
  EXPECT_TRUE(pacer.Claim());
}

TEST(ReconnectPacer, AConnectionThatLivedPastThePauseIsRetriedAtOnce) {
  Announcements seen;
  // The pause is long; the attempt began before the pacer's clock started
  // (no attempt recorded), so its pause is long past.
  CReconnectPacer pacer([&] { seen.Add(); }, {Ms(60000), Ms(60000)});
  EXPECT_EQ(pacer.RetryLater(), Ms(0));
  ASSERT_TRUE(seen.WaitFor(1));
  EXPECT_TRUE(pacer.Claim());
}

TEST(ReconnectPacer, FailuresReportedTwiceMakeOneRetry) {
  Announcements seen;
  CReconnectPacer pacer([&] { seen.Add(); }, {Ms(30), Ms(30)});
  pacer.AttemptStarted();
  pacer.RetryLater();
  pacer.RetryLater();  // e.g. the failed connect and then its close
  ASSERT_TRUE(seen.WaitFor(1));
  pacer.RetryLater();  // announced, not yet claimed: still the same retry
  EXPECT_TRUE(pacer.Claim());
  EXPECT_EQ(pacer.Failures(), 1);
  EXPECT_EQ(seen.Count(), 1);
}

TEST(ReconnectPacer, CancelledRetryIsNeitherAnnouncedNorClaimedAndEndsAtOnce) {
  Announcements seen;
  const auto start = Clock::now();
  {
    CReconnectPacer pacer([&] { seen.Add(); }, {Ms(60000), Ms(60000)});
    pacer.AttemptStarted();
    EXPECT_GT(pacer.RetryLater(), Ms(50000));
    pacer.Cancel();
    EXPECT_FALSE(pacer.Waiting());
    EXPECT_FALSE(pacer.Claim());
  }  // the thread waits for nothing once cancelled
  EXPECT_LT(Clock::now() - start, Ms(10000));
  EXPECT_EQ(seen.Count(), 0);

  // A retry announced and then cancelled (the owner refreshed meanwhile):
  // its message, still on the way, is not claimed.
  CReconnectPacer pacer([&] { seen.Add(); }, {Ms(10), Ms(10)});
  pacer.RetryLater();
  ASSERT_TRUE(seen.WaitFor(1));
  pacer.Cancel();
  EXPECT_FALSE(pacer.Claim());
}

TEST(ReconnectPacer, DestroyedWhileARetryWaitsEndsWithoutAnnouncing) {
  Announcements seen;
  const auto start = Clock::now();
  {
    CReconnectPacer pacer([&] { seen.Add(); }, {Ms(60000), Ms(60000)});
    pacer.AttemptStarted();
    pacer.RetryLater();
  }
  EXPECT_LT(Clock::now() - start, Ms(10000));
  EXPECT_EQ(seen.Count(), 0);
}

}  // namespace
