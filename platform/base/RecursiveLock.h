#pragma once
// A re-entrant lock: the thread that holds it may take it again (and must
// release it as often). RecursiveLockGuard holds it for a scope.
#include <mutex>

namespace platform {

class RecursiveLock {
 public:
  void Lock() { mutex_.lock(); }
  bool TryLock() { return mutex_.try_lock(); }
  void Unlock() { mutex_.unlock(); }

  // For std::lock_guard / std::unique_lock as well.
  void lock() { Lock(); }
  bool try_lock() { return TryLock(); }
  void unlock() { Unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class RecursiveLockGuard {
 public:
  explicit RecursiveLockGuard(RecursiveLock& lock) : lock_(lock) { lock_.Lock(); }
  ~RecursiveLockGuard() { lock_.Unlock(); }
  RecursiveLockGuard(const RecursiveLockGuard&) = delete;
  RecursiveLockGuard& operator=(const RecursiveLockGuard&) = delete;

 private:
  RecursiveLock& lock_;
};

}  // namespace platform
