#include "platform/automation/EndSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/Event.h"
#include "platform/device/WindowRegistry.h"
#include "platform/ui/MessageQueue.h"

namespace platform {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

std::atomic<int> gTold{0};
volatile sig_atomic_t gWriteEnd = -1;

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char code = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(gWriteEnd, &code, 1);
  errno = saved;
}

bool Ignored(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
}

// One watch of the signals, from Start to Stop: the handlers write each
// signal into a pipe, and a thread of its own reads it, so that what a
// signal does (the session's list, the queue) happens outside the handler.
class Watch {
 public:
  bool Start(std::string* error) {
    // The pipe lives as long as the process: a handler still running on
    // another thread when Stop() gives the signals back writes into it,
    // never into a descriptor reused meanwhile.
    static int pipeFds[2] = {-1, -1};
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(error);
    gWriteEnd = pipeFds[1];
    readEnd_ = pipeFds[0];
    char drain[64];
    while (::read(readEnd_, drain, sizeof drain) > 0) {
    }
    if (!stop_.Valid() || !answered_.Valid()) return Fail(error);
    queue_ = ui::MessageQueue::Current();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) {
      // Ignored when the program started (nohup, a background job): left so.
      if (Ignored(kSignals[i])) continue;
      taken_[i] = ::sigaction(kSignals[i], &action, &previous_[i]) == 0;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  // True when the watch has ended: the signals have their handling from
  // before Start back. False when a signal told the program to end: the
  // watch goes on, its thread detached, until the process ends.
  bool Stop() {
    if (gTold.load() == 0) GiveBack();
    stop_.Set();
    // The thread has read whatever the pipe held: a signal that came before
    // the handlers were given back counts.
    answered_.Wait(kInfinite);
    if (gTold.load() != 0) {
      thread_.detach();
      return false;
    }
    thread_.join();
    return true;
  }

 private:
  static bool Fail(std::string* error) {
    if (error) *error = std::string("cannot watch for end signals: ") + std::strerror(errno);
    return false;
  }

  void GiveBack() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (taken_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
      taken_[i] = false;
    }
  }

  void Run() {
    using Clock = std::chrono::steady_clock;
    int told = 0;
    Clock::time_point deadline{};
    bool stopSeen = false;
    for (;;) {
      int timeout = -1;
      if (told != 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) ::_exit(128 + told);
        timeout = static_cast<int>(left);
      }
      pollfd fds[2] = {{readEnd_, POLLIN, 0}, {stop_.PollFd(), stop_.PollEvents(), 0}};
      const int ready = ::poll(fds, stopSeen ? 1 : 2, timeout);
      if (ready < 0 && errno != EINTR) {
        answered_.Set();
        return;
      }
      if (ready <= 0) continue;
      unsigned char code = 0;
      // The pipe first: a signal that came before the stop is one the
      // program was told.
      if ((fds[0].revents & POLLIN) && ::read(readEnd_, &code, 1) == 1) {
        if (told != 0) ::_exit(128 + told);  // told again: no more waiting
        told = code;
        gTold = code;
        deadline = Clock::now() + EndSignals::kGrace;
        platform::WindowRegistry::Instance().Leave();
        queue_->PostQuit(0);
        continue;
      }
      if (!stopSeen && fds[1].revents) {
        stopSeen = true;
        answered_.Set();
        if (told == 0) return;
      }
    }
  }

  int readEnd_ = -1;
  Event stop_{Event::ResetMode::Manual};
  Event answered_{Event::ResetMode::Manual};
  std::shared_ptr<ui::MessageQueue> queue_;
  std::array<bool, 3> taken_{};
  std::array<struct sigaction, 3> previous_{};
  std::thread thread_;
};

std::mutex gMutex;
// Neither is freed at the process's end: a watch whose thread counts down
// the three seconds runs until the process has ended.
Watch* gWatch = nullptr;
Watch* gEnding = nullptr;

}  // namespace

bool EndSignals::Start(std::string* error) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Watching already, or ending already.
  if (gWatch || gEnding) return true;
  auto watch = std::make_unique<Watch>();
  if (!watch->Start(error)) return false;
  gWatch = watch.release();
  return true;
}

void EndSignals::Stop() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gWatch) return;
  if (gWatch->Stop()) {
    delete gWatch;
  } else {
    gEnding = gWatch;
  }
  gWatch = nullptr;
}

int EndSignals::Told() {
  return gTold.load();
}

int EndSignals::ExitCode(int normal) {
  const int told = Told();
  return told != 0 ? 128 + told : normal;
}

}  // namespace platform
