#pragma once
// Paces the reconnects of a real-time connection. When an attempt fails or
// the connection closes, the next attempt is due a pause after the previous
// one began; the pause doubles with every failure from `first` up to
// `longest` and starts over after an accepted sign-in. A refused sign-in is
// not the pacer's business: its owner cancels and stops there.
//
// The due retry is announced on the pacer's own thread through the callback
// given to the constructor, which only posts a message to the owner's
// user-interface thread; the owner then calls Claim, and connects when it
// says so. Nothing here waits on the caller's thread. A retry cancelled after
// its announcement was posted is not claimed, so a refresh that connected in
// the meantime never gets a second connection beside its own.
//
// All operations may be called from any thread (the owner's user-interface
// thread and its quote client's worker), except from inside the callback:
// the destructor waits for the pacer's thread, so the callback must neither
// destroy the pacer nor block on its owner.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace session {

// The pause after the first failure, and the longest pause.
struct ReconnectPauses {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{30000};
};

class CReconnectPacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Ms = std::chrono::milliseconds;
  using Pauses = ReconnectPauses;

  // The pause before the attempt that follows `failures` failed ones since
  // the last accepted sign-in: first, twice that, four times, ... at most
  // longest.
  static Ms PauseAfter(int failures, const Pauses& pauses);

  explicit CReconnectPacer(std::function<void()> announce, Pauses pauses = {});
  ~CReconnectPacer();
  CReconnectPacer(const CReconnectPacer&) = delete;
  CReconnectPacer& operator=(const CReconnectPacer&) = delete;

  // An attempt to connect begins now.
  void AttemptStarted();
  // The attempt failed, or the connection closed: the next attempt is due a
  // pause after this one began (at once when that is past). A retry that is
  // already due or announced stays as it is. Returns the time until it is due.
  Ms RetryLater();
  // The sign-in was accepted: the next failure waits the first pause again.
  void SignedIn();
  // Forgets a retry that is due or announced (refresh, refused sign-in, end);
  // true when there was one.
  bool Cancel();
  // On the owner's thread when the announcement arrives: true when the retry
  // still stands (not cancelled and not claimed before); the owner connects.
  bool Claim();

  // Failures since the last accepted sign-in (or refresh).
  int Failures() const;
  // True while a retry waits to be announced.
  bool Waiting() const;

 private:
  void Run();

  const std::function<void()> announce_;
  const Pauses pauses_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  bool stop_ = false;
  bool waiting_ = false;    // a retry is due at dueAt_
  bool announced_ = false;  // announced and not yet claimed
  Clock::time_point dueAt_{};
  Clock::time_point lastAttempt_{};
  int failures_ = 0;
};

}  // namespace session
