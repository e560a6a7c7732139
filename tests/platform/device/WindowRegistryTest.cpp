#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "SessionTestSupport.h"
#include "platform/base/Bytes.h"
#include "platform/device/SessionDirectory.h"
#include "platform/device/WindowRegistry.h"
#include "tests/common/ChildProgram.h"

namespace platform {
namespace {

// Collects what a registry's sink receives.
class Inbox {
 public:
  WindowRegistry::Sink Sink() {
    return [this](const PostedMessage& m) {
      std::lock_guard<std::mutex> guard(mutex_);
      messages_.push_back(m);
      cv_.notify_all();
    };
  }
  bool WaitFor(size_t count, std::vector<PostedMessage>& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool ok = cv_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= count; });
    out = messages_;
    return ok;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<PostedMessage> messages_;
};

// What a participant's activation or key sink receives, in order.
template <typename Item>
class Collected {
 public:
  void Add(Item item) {
    std::lock_guard<std::mutex> guard(mutex_);
    items_.push_back(std::move(item));
    cv_.notify_all();
  }
  // Waits until `count` items in all have come; those that came.
  std::vector<Item> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return items_.size() >= count; });
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Item> items_;
};
using Activation = std::pair<WindowHandle, bool>;           // window, minimise
using KeyEvent = std::tuple<WindowHandle, uint32_t, bool>;  // window, key, up

// Counts what the kernel reports of one file of a directory: each change
// attempt of the window list opens and closes its lock file for writing,
// and each write of the list renames a new file into place.
class FileEvents {
 public:
  FileEvents(const std::string& dir, std::string name, uint32_t mask) : name_(std::move(name)), mask_(mask) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), mask) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileEvents() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // The events of the file seen from now on for `span`.
  int CountFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    int count = 0;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      alignas(inotify_event) char events[4096];
      ssize_t n;
      while ((n = ::read(fd_, events, sizeof(events))) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(events + at);
          if (e->len && name_ == e->name && (e->mask & mask_)) ++count;
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
    }
    return count;
  }

 private:
  std::string name_;
  uint32_t mask_;
  int fd_ = -1;
};

class WindowRegistryTest : public testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    std::string error;
    ASSERT_TRUE(SessionDirectory(dir_, &error)) << error;
  }
  WindowHandle AddWindow(WindowRegistry& reg, WStringView cls, WStringView title) {
    WindowEntry e;
    e.handle = reg.AllocateHandle();
    e.className.assign(cls);
    e.title.assign(title);
    e.visible = true;
    EXPECT_NE(e.handle, 0u);
    EXPECT_TRUE(reg.Add(e));
    return e.handle;
  }
  std::vector<WindowHandle> Handles(WindowRegistry& reg) {
    std::vector<WindowHandle> out;
    for (const auto& e : reg.List()) out.push_back(e.handle);
    return out;
  }
  std::string dir_;
};

TEST_F(WindowRegistryTest, AnotherProgramsWindowIsFoundAndReachedBothWays) {
  WindowRegistry reg(dir_);
  ASSERT_TRUE(reg.Ok()) << reg.Error();
  Inbox inbox;
  reg.SetMessageSink(inbox.Sink());
  WindowHandle mine = AddWindow(reg, u"Dialog", u"Tarvo无线");

  testing::ChildProcess trader;
  StartHelper(trader, {"window", "Dialog", "无线交易"});
  std::string line;
  ASSERT_TRUE(trader.ReadLine(line));
  ASSERT_EQ(line.rfind("handle=", 0), 0u) << line;
  WindowHandle theirs = static_cast<WindowHandle>(std::stoul(line.substr(7)));
  EXPECT_NE(theirs, mine);

  auto found = reg.FindByClassTitle(u"Dialog", u"无线交易");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->handle, theirs);
  EXPECT_EQ(found->pid, trader.Pid());
  EXPECT_TRUE(found->visible);
  EXPECT_FALSE(found->modulePath.empty());
  EXPECT_FALSE(reg.FindByClassTitle(u"Dialog", u"无线交易 "));  // exact titles only
  EXPECT_FALSE(reg.FindByClassTitle(u"dialog", u"无线交易"));

  // This program posts to the other one: wParam and lParam arrive unchanged.
  ASSERT_TRUE(reg.Post(theirs, 0xC123, 0, static_cast<int64_t>(mine)));
  ExpectLine(trader, "msg " + std::to_string(theirs) + " 49443 0 " + std::to_string(mine));
  ASSERT_TRUE(reg.Post(theirs, 0xC123, 0xFFFFFFFFFFull, -7));
  ExpectLine(trader, "msg " + std::to_string(theirs) + " 49443 1099511627775 -7");

  // The other program posts back to this one's window.
  ASSERT_TRUE(trader.WriteLine("post " + std::to_string(mine) + " 62481 2 -1"));
  ExpectLine(trader, "posted");
  std::vector<PostedMessage> got;
  ASSERT_TRUE(inbox.WaitFor(1, got));
  EXPECT_EQ(got[0].window, mine);
  EXPECT_EQ(got[0].message, 0xF411u);
  EXPECT_EQ(got[0].wParam, 2u);
  EXPECT_EQ(got[0].lParam, -1);

  // Each program can ask the other to bring its window to the front or to
  // minimise it; the request reaches the owner's activation sink.
  std::mutex activationMutex;
  std::condition_variable activationCv;
  std::vector<std::pair<WindowHandle, bool>> activations;
  reg.SetActivationSink([&](WindowHandle h, bool minimise) {
    std::lock_guard<std::mutex> g(activationMutex);
    activations.push_back({h, minimise});
    activationCv.notify_all();
  });
  ASSERT_TRUE(reg.RequestActivation(theirs, false));
  ExpectLine(trader, "activate " + std::to_string(theirs) + " front");
  ASSERT_TRUE(trader.WriteLine("activate " + std::to_string(mine) + " 1"));
  ExpectLine(trader, "requested");
  {
    std::unique_lock<std::mutex> lock(activationMutex);
    ASSERT_TRUE(activationCv.wait_for(lock, std::chrono::seconds(10), [&] { return !activations.empty(); }));
    EXPECT_EQ(activations[0], std::make_pair(mine, true));
  }
  reg.SetActivationSink(nullptr);
  // Nothing of an activation request ever reaches the message sink.
  ASSERT_TRUE(inbox.WaitFor(1, got));
  EXPECT_EQ(got.size(), 1u);

  // Posting to a handle nobody registered fails.
  ASSERT_TRUE(trader.WriteLine("post 12345 62481 2 0"));
  ExpectLine(trader, "not posted");

  // The other program crashes: its window is gone for every query and post,
  // and the next change removes its leftovers.
  trader.Signal(SIGKILL);
  int status = 0;
  ASSERT_TRUE(trader.Wait(status));
  EXPECT_FALSE(reg.FindByClassTitle(u"Dialog", u"无线交易"));
  EXPECT_FALSE(reg.Find(theirs));
  EXPECT_FALSE(reg.Post(theirs, 0xC123, 0, 0));
  EXPECT_FALSE(reg.RequestActivation(theirs, false));
  EXPECT_EQ(Handles(reg), std::vector<WindowHandle>{mine});
  ASSERT_TRUE(reg.SetTitle(mine, u"Tarvo无线"));
  size_t mailboxes = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir_))
    if (f.path().extension() == ".sock") ++mailboxes;
  EXPECT_EQ(mailboxes, 1u);
}

// A key event for another participant's window reaches that participant's
// key sink, down and up in order; an unknown window takes none.
TEST_F(WindowRegistryTest, KeyEventsReachTheWindowOwnersKeySink) {
  Collected<KeyEvent> keys;
  WindowRegistry a(dir_), b(dir_);
  ASSERT_TRUE(a.Ok() && b.Ok());
  WindowHandle theirs = AddWindow(b, u"Dialog", u"Keys");
  b.SetKeySink([&](WindowHandle h, uint32_t key, bool up) { keys.Add({h, key, up}); });
  ASSERT_TRUE(a.RequestKey(theirs, 0x28, false));
  ASSERT_TRUE(a.RequestKey(theirs, 0x28, true));
  EXPECT_FALSE(a.RequestKey(12345, 0x28, false));
  EXPECT_EQ(keys.WaitFor(2), (std::vector<KeyEvent>{{theirs, 0x28u, false}, {theirs, 0x28u, true}}));
}

TEST_F(WindowRegistryTest, EnumerationOrderStateAndOwnership) {
  WindowRegistry a(dir_), b(dir_);
  ASSERT_TRUE(a.Ok() && b.Ok());
  WindowHandle w1 = AddWindow(a, u"Dialog", u"Same");
  WindowHandle w2 = AddWindow(b, u"Dialog", u"Same");
  WindowHandle w3 = AddWindow(a, u"Other", u"Same");
  EXPECT_EQ(Handles(a), (std::vector<WindowHandle>{w3, w2, w1}));
  EXPECT_EQ(a.FindByClassTitle(u"Dialog", u"Same")->handle, w2);  // first in enumeration order

  ASSERT_TRUE(a.Raise(w1));
  EXPECT_EQ(Handles(b), (std::vector<WindowHandle>{w1, w3, w2}));
  EXPECT_EQ(b.FindByClassTitle(u"Dialog", u"Same")->handle, w1);

  ASSERT_TRUE(a.SetTitle(w1, u"Renamed"));
  ASSERT_TRUE(b.SetState(w2, true, true));
  EXPECT_EQ(b.FindByClassTitle(u"Dialog", u"Same")->handle, w2);
  auto e2 = a.Find(w2);
  ASSERT_TRUE(e2);
  EXPECT_TRUE(e2->visible);
  EXPECT_TRUE(e2->minimised);
  EXPECT_EQ(a.Find(w1)->title, u"Renamed");

  // A participant changes only its own windows.
  EXPECT_FALSE(b.SetTitle(w1, u"Hijack"));
  EXPECT_FALSE(b.Remove(w1));
  EXPECT_EQ(a.Find(w1)->title, u"Renamed");
  EXPECT_FALSE(a.SetState(0x7FFFFFFF, true, false));
  EXPECT_FALSE(a.Raise(0x7FFFFFFF));

  ASSERT_TRUE(a.Remove(w3));
  EXPECT_FALSE(a.Find(w3));
  {
    WindowRegistry c(dir_);
    AddWindow(c, u"Dialog", u"Short-lived");
    EXPECT_EQ(a.List().size(), 3u);
  }
  // A participant that ends withdraws its windows.
  EXPECT_EQ(Handles(a), (std::vector<WindowHandle>{w1, w2}));
}

// Counts the front notices one participant receives.
class FrontNotices {
 public:
  explicit FrontNotices(WindowRegistry& reg) : reg_(reg) {
    reg_.SetFrontSink([this] {
      std::lock_guard<std::mutex> guard(mutex_);
      ++count_;
      cv_.notify_all();
    });
  }
  ~FrontNotices() { reg_.SetFrontSink(nullptr); }
  // Waits until `count` notices in all have come; the number that came.
  int WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
    return count_;
  }
  int Count() {
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
  }

 private:
  WindowRegistry& reg_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

// The participant owning the first visible window is in front. When the
// front moves, the one that had it and the one that has it now are told
// (a desktop window follows: shown in front, hidden behind); a participant
// whose place does not change hears nothing, and a change that leaves the
// front where it was tells nobody.
TEST_F(WindowRegistryTest, TheFrontMovingTellsTheParticipantItLeavesAndTheOneItReaches) {
  WindowRegistry a(dir_), b(dir_), c(dir_);
  ASSERT_TRUE(a.Ok() && b.Ok() && c.Ok());
  FrontNotices na(a), nb(b), nc(c);
  EXPECT_FALSE(a.OwnsFront());
  WindowHandle wc = AddWindow(c, u"Dialog", u"Behind");
  ASSERT_EQ(nc.WaitFor(1), 1);  // its own change reaches it
  EXPECT_TRUE(c.OwnsFront());

  WindowHandle wa = AddWindow(a, u"Dialog", u"Tarvo无线");
  ASSERT_EQ(na.WaitFor(1), 1);
  ASSERT_EQ(nc.WaitFor(2), 2);
  EXPECT_TRUE(a.OwnsFront());
  EXPECT_FALSE(c.OwnsFront());

  // A hidden window does not take the front; shown, it does.
  WindowEntry hidden;
  hidden.handle = b.AllocateHandle();
  hidden.className = u"Dialog";
  hidden.title = u"无线交易";
  ASSERT_TRUE(b.Add(hidden));
  EXPECT_TRUE(a.OwnsFront());
  ASSERT_TRUE(b.SetState(hidden.handle, true, false));
  ASSERT_EQ(nb.WaitFor(1), 1);
  ASSERT_EQ(na.WaitFor(2), 2);
  EXPECT_TRUE(b.OwnsFront());
  EXPECT_FALSE(a.OwnsFront());

  // Changes that leave the front where it is: nobody is told.
  ASSERT_TRUE(b.SetTitle(hidden.handle, u"无线交易 "));
  ASSERT_TRUE(c.SetTitle(wc, u"Still behind"));
  ASSERT_TRUE(b.Raise(hidden.handle));

  // b hides its window (its OK): the front goes back to a, which raises its
  // window as well; then b comes forward again and ends.
  ASSERT_TRUE(b.SetState(hidden.handle, false, true));
  ASSERT_EQ(na.WaitFor(3), 3);
  ASSERT_EQ(nb.WaitFor(2), 2);
  EXPECT_TRUE(a.OwnsFront());
  ASSERT_TRUE(a.Raise(wa));
  ASSERT_TRUE(b.SetState(hidden.handle, true, false));  // shown behind a's window
  EXPECT_TRUE(a.OwnsFront());
  ASSERT_TRUE(b.Raise(hidden.handle));
  ASSERT_EQ(na.WaitFor(4), 4);
  ASSERT_TRUE(b.Remove(hidden.handle));
  ASSERT_EQ(na.WaitFor(5), 5);
  EXPECT_TRUE(a.OwnsFront());

  // a's window goes: the front reaches c, which hears of it only now.
  ASSERT_TRUE(a.Remove(wa));
  ASSERT_EQ(nc.WaitFor(3), 3);
  EXPECT_TRUE(c.OwnsFront());
  EXPECT_EQ(na.WaitFor(6), 6);
  EXPECT_EQ(nb.WaitFor(4), 4);
}

TEST_F(WindowRegistryTest, HandlesAreUniqueAcrossParticipants) {
  WindowRegistry a(dir_), b(dir_);
  std::set<WindowHandle> seen;
  for (int i = 0; i < 600; ++i) {
    for (WindowRegistry* r : {&a, &b}) {
      WindowHandle h = r->AllocateHandle();
      ASSERT_NE(h, 0u);
      ASSERT_TRUE(seen.insert(h).second) << h;
    }
  }
  testing::ChildProcess child;
  StartHelper(child, {"window", "C", "T"});
  std::string line;
  for (int i = 0; i < 3; ++i) {
    if (i) {
      ASSERT_TRUE(child.WriteLine("alloc"));
    }
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line.rfind("handle=", 0), 0u);
    EXPECT_TRUE(seen.insert(static_cast<WindowHandle>(std::stoul(line.substr(7)))).second) << line;
  }
}

TEST_F(WindowRegistryTest, EarlyMessagesWaitForTheSinkAndForgedDatagramsAreDropped) {
  WindowRegistry receiver(dir_), sender(dir_);
  WindowHandle target = AddWindow(receiver, u"Dialog", u"R");
  WindowHandle foreign = AddWindow(sender, u"Dialog", u"S");

  // Garbage straight into the receiver's mailbox: wrong size, wrong tag, a
  // window that is not the receiver's. None of it may reach the sink.
  std::string mailbox;
  for (const auto& f : std::filesystem::directory_iterator(dir_))
    if (f.path().extension() == ".sock") {
      int probe = ::socket(AF_UNIX, SOCK_DGRAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, f.path().c_str(), sizeof(addr.sun_path) - 1);
      char packet[32] = {};
      PutU32(packet, 0x4D505156);
      PutU32(packet + 4, foreign);
      ::sendto(probe, packet, 31, 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
      ::sendto(probe, packet, 32, 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
      PutU32(packet + 4, target);
      PutU32(packet, 0x12345678);
      ::sendto(probe, packet, 32, 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
      ::close(probe);
    }

  // Posted before the receiver has a sink: kept, then handed over in order.
  ASSERT_TRUE(sender.Post(target, 0xC001, 1, 10));
  ASSERT_TRUE(sender.Post(target, 0xC001, 2, 20));
  Inbox inbox;
  receiver.SetMessageSink(inbox.Sink());
  ASSERT_TRUE(sender.Post(target, 0xC001, 3, 30));
  std::vector<PostedMessage> got;
  ASSERT_TRUE(inbox.WaitFor(3, got));
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].window, target);
    EXPECT_EQ(got[i].wParam, i + 1);
    EXPECT_EQ(got[i].lParam, static_cast<int64_t>(10 * (i + 1)));
  }
  // A post to a window of this very participant goes straight to its sink.
  ASSERT_TRUE(receiver.Post(target, 0x0400, 9, 9));
  ASSERT_TRUE(inbox.WaitFor(4, got));
  EXPECT_EQ(got[3].message, 0x0400u);
  receiver.SetMessageSink(nullptr);
}

TEST_F(WindowRegistryTest, RaisingAWindowInFrontWritesNothingAndAStoppedLockHolderFreezesNoChange) {
  WindowRegistry reg(dir_);
  WindowHandle back = AddWindow(reg, u"Dialog", u"Back");
  WindowHandle front = AddWindow(reg, u"Dialog", u"Front");
  ASSERT_EQ(Handles(reg), (std::vector<WindowHandle>{front, back}));
  // A second name for the list as it is now keeps its file alive, so that
  // a rewritten list, a new file, can never take the old one's number.
  const std::string kept = root_ + "/windows.before";
  ASSERT_EQ(::link((dir_ + "/windows").c_str(), kept.c_str()), 0);
  const auto sameList = [&] {
    struct stat now {
    }, then{};
    return ::stat((dir_ + "/windows").c_str(), &now) == 0 && ::stat(kept.c_str(), &then) == 0 &&
           now.st_ino == then.st_ino;
  };
  // A window and the one it owns brought forward again and again, as each
  // link message of a flood does: no other program's window is in front of
  // either, so the list is never rewritten.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(reg.Raise(back));
    ASSERT_TRUE(reg.Raise(front));
  }
  EXPECT_TRUE(sameList()) << "the list was rewritten";
  // Another program's window in front: raising is a change again.
  WindowRegistry other(dir_);
  WindowHandle theirs = AddWindow(other, u"Dialog", u"Other");
  ASSERT_TRUE(reg.Raise(back));
  EXPECT_EQ(Handles(reg), (std::vector<WindowHandle>{back, theirs, front}));

  // Another program holds the list's lock and is stopped.
  testing::ChildProcess holder;
  HoldStopped(holder, dir_ + "/windows.lock");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(reg.Raise(back));  // nothing to change: no lock needed
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_FALSE(reg.Raise(front));  // a change gives up after a bounded wait
  EXPECT_FALSE(reg.SetTitle(back, u"Renamed"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * FileLock::kDefaultWait + std::chrono::seconds(3));
  EXPECT_EQ(Handles(reg), (std::vector<WindowHandle>{back, theirs, front}));
  holder.Kill();
  EXPECT_TRUE(reg.Raise(front));
  EXPECT_EQ(Handles(reg), (std::vector<WindowHandle>{front, back, theirs}));
}

TEST_F(WindowRegistryTest, DamagedRegistryFileIsTreatedAsEmpty) {
  WindowRegistry reg(dir_);
  const std::vector<std::string> damaged = {
      std::string("junk"), std::string("VQW1\x05\x00\x00\x00", 8),                  // count without records
      std::string("VQW1\x01\x00\x00\x00", 8) + std::string(26, '\0') + "\xFF\xFF",  // length past the end
  };
  for (const auto& bytes : damaged) {
    std::ofstream(dir_ + "/windows", std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_TRUE(reg.List().empty());
    WindowHandle h = AddWindow(reg, u"Dialog", u"After");
    EXPECT_EQ(Handles(reg), std::vector<WindowHandle>{h});
    ASSERT_TRUE(reg.Remove(h));
  }
}

// Runs `op` on a thread of its own and tells whether it ended within `ms`.
// One that hangs in open() on a FIFO is let go by opening the FIFO's other
// end, so that the test fails instead of hanging.
bool EndsWithin(int ms, const std::function<void()>& op, const std::vector<std::string>& fifos) {
  std::promise<void> done;
  auto ended = done.get_future();
  std::thread t([&] {
    op();
    done.set_value();
  });
  const bool inTime = ended.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
  while (ended.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    for (const auto& f : fifos) {
      int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    ended.wait_for(std::chrono::milliseconds(10));
  }
  t.join();
  return inTime;
}

// The participants' liveness lock files in the session directory.
std::set<std::string> LockFiles(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& f : std::filesystem::directory_iterator(dir))
    if (f.path().extension() == ".lock" && f.path().filename().string().rfind("proc-", 0) == 0)
      out.insert(f.path().string());
  return out;
}

// Another program puts FIFOs where the window list and a participant's
// liveness lock file belong (each renamed over the file, so that no program
// sees the file missing in between and makes it again): a program that
// reads the list must not hang in open() waiting for a writer. The list
// counts as damaged; the participant lives on (and puts its file back).
TEST_F(WindowRegistryTest, FifosInPlaceOfSessionFilesHoldNobody) {
  WindowRegistry reg(dir_);
  WindowHandle mine = AddWindow(reg, u"Dialog", u"Mine");
  const std::set<std::string> before = LockFiles(dir_);
  WindowRegistry other(dir_);
  WindowHandle theirs = AddWindow(other, u"Dialog", u"Other");
  std::string otherLock;
  for (const auto& f : LockFiles(dir_))
    if (!before.count(f)) otherLock = f;
  ASSERT_FALSE(otherLock.empty());
  const auto fifoOver = [&](const std::string& path) {
    const std::string fifo = root_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::rename(fifo.c_str(), path.c_str()), 0);
  };
  fifoOver(otherLock);
  std::vector<WindowHandle> listed;
  EXPECT_TRUE(EndsWithin(3000, [&] { listed = Handles(reg); }, {otherLock})) << "hung on the lock file";
  EXPECT_EQ(listed, (std::vector<WindowHandle>{theirs, mine}));

  const std::string list = dir_ + "/windows";
  fifoOver(list);
  EXPECT_TRUE(EndsWithin(3000, [&] { listed = Handles(reg); }, {list})) << "hung on the list";
  // The list is put back as a file, with this program's window in it.
  EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    struct stat st {};
    return ::lstat(list.c_str(), &st) == 0 && S_ISREG(st.st_mode) && reg.Find(mine) && reg.Find(theirs);
  }));
}

// Another program damages the list: each program lists its windows again by
// itself, without a change of its own, so that the next look finds them
// (the next trade command reaches the running program). A list too large to
// be one is not read whole.
TEST_F(WindowRegistryTest, ProgramsListTheirWindowsAgainAfterTheListIsDamaged) {
  WindowRegistry reg(dir_);
  WindowHandle mine = AddWindow(reg, u"Dialog", u"Mine");
  testing::ChildProcess child;
  StartHelper(child, {"window", "Dialog", "Theirs"});
  std::string line;
  ASSERT_TRUE(child.ReadLine(line));
  ASSERT_EQ(line.rfind("handle=", 0), 0u);
  const WindowHandle theirs = static_cast<WindowHandle>(std::stoul(line.substr(7)));

  const std::string list = dir_ + "/windows";
  std::string tooMany("VQW1", 4);
  tooMany.append("\x01\x04\x00\x00", 4);  // 1025 records of a window without text
  for (int i = 0; i < 1025; ++i) tooMany.append(std::string(4, '\x01') + std::string(22, '\0'));
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"garbage", [&] { std::ofstream(list, std::ios::binary | std::ios::trunc) << "garbage over the list"; }},
      {"removed", [&] { ::unlink(list.c_str()); }},
      {"emptied", [&] { std::ofstream(list, std::ios::binary | std::ios::trunc) << std::string("VQW1\0\0\0\0", 8); }},
      {"too many records", [&] { std::ofstream(list, std::ios::binary | std::ios::trunc) << tooMany; }},
      {"1 GB sparse", [&] { ASSERT_EQ(::truncate(list.c_str(), off_t{1} << 30), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      auto got = Handles(reg);
      return std::find(got.begin(), got.end(), mine) != got.end() &&
             std::find(got.begin(), got.end(), theirs) != got.end();
    }));
    const auto found = reg.FindByClassTitle(u"Dialog", u"Theirs");
    EXPECT_TRUE(found && found->handle == theirs);
  }
  // Never read whole: the process's peak memory stays far below the list's size.
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "kB";
}

// Another program stops while it holds the list's lock. One change waits for
// it, for a bounded time; the changes after it do not wait again until the
// lock is seen free, and what they would have changed is not lost: it comes
// into the list once the lock is free, with no further change of this
// program, a window added or raised meanwhile in front of the other
// program's window that was in front.
TEST_F(WindowRegistryTest, AHeldListLockCostsOneWaitAndNoChange) {
  WindowRegistry reg(dir_);
  WindowHandle w = AddWindow(reg, u"Dialog", u"Before");
  WindowHandle gone = AddWindow(reg, u"Dialog", u"Gone");
  WindowRegistry other(dir_);
  WindowHandle theirs = AddWindow(other, u"Dialog", u"In front");
  testing::ChildProcess holder;
  HoldStopped(holder, dir_ + "/windows.lock");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(reg.SetTitle(w, u"After"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, FileLock::kDefaultWait - std::chrono::milliseconds(50));
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(reg.SetState(w, true, true));
  EXPECT_FALSE(reg.Remove(gone));
  EXPECT_FALSE(reg.Raise(w));
  WindowEntry added;
  added.handle = reg.AllocateHandle();
  added.className = u"Dialog";
  added.title = u"Added";
  EXPECT_FALSE(reg.Add(added));
  EXPECT_LT(std::chrono::steady_clock::now() - start, FileLock::kDefaultWait / 2) << "waited again";
  holder.Kill();
  EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    auto e = reg.Find(w);
    return e && e->title == u"After" && e->minimised && !reg.Find(gone) && reg.Find(added.handle);
  }));
  // The newest claim to the front first.
  EXPECT_EQ(Handles(other), (std::vector<WindowHandle>{added.handle, w, theirs}));
  EXPECT_FALSE(other.OwnsFront());
  // Free again: a change is made at once.
  EXPECT_TRUE(reg.SetTitle(w, u"Later"));
  EXPECT_EQ(reg.Find(w)->title, u"Later");
}

// A participant in front that ends without withdrawing its windows (killed,
// crashed) changes no list, yet the front passes from it: once it has
// ended, the participant behind is told, owns the front, and the ended
// one's windows are gone from the list.
TEST_F(WindowRegistryTest, AParticipantThatEndsInFrontHandsTheFrontOn) {
  const struct {
    const char* how;
    int signal;
  } ends[] = {{"killed", SIGKILL}, {"crashed", SIGSEGV}};
  WindowRegistry a(dir_);
  FrontNotices na(a);
  AddWindow(a, u"Dialog", u"Behind");
  int told = na.WaitFor(1);
  ASSERT_EQ(told, 1);
  for (const auto& end : ends) {
    SCOPED_TRACE(end.how);
    testing::ChildProcess other;
    StartHelper(other, {"window", "Dialog", "In front"});
    std::string line;
    ASSERT_TRUE(other.ReadLine(line));
    ASSERT_EQ(line.rfind("handle=", 0), 0u) << line;
    ASSERT_EQ(na.WaitFor(told + 1), told + 1);  // the front went to the helper
    told += 1;
    EXPECT_FALSE(a.OwnsFront());
    other.Signal(end.signal);
    // Timed from its end: a crash report may keep it alive a while.
    int status = 0;
    ASSERT_TRUE(other.Wait(status));
    ASSERT_EQ(na.WaitFor(told + 1), told + 1) << "not told that the front came back";
    told += 1;
    EXPECT_TRUE(a.OwnsFront());
    EXPECT_EQ(a.List().size(), 1u);
  }
}

// A program goes from one of its windows to the next within one action: a
// dialog ends (hidden, then withdrawn) and the next one is added hidden and
// shown. Kept between windows, its front never passes to the program behind,
// which is told nothing; once it settles with no window shown, the front
// passes. Without keeping, the first hide passes it at once. A window kept
// after it closed only holds the front: no other program finds it or posts
// to it, and a key for the window in front goes to whatever window of the
// program takes keys next.
TEST_F(WindowRegistryTest, AProgramGoingFromOneWindowToTheNextKeepsTheFrontUntilItSettles) {
  WindowRegistry behind(dir_), program(dir_);
  FrontNotices nb(behind), np(program);
  Inbox inbox;
  behind.SetMessageSink(inbox.Sink());
  WindowHandle behindWindow = AddWindow(behind, u"Dialog", u"Behind");
  ASSERT_EQ(nb.WaitFor(1), 1);
  program.KeepFrontBetweenWindows(true);
  WindowHandle signIn = AddWindow(program, u"Dialog", u"Sign in");
  ASSERT_EQ(nb.WaitFor(2), 2);
  ASSERT_EQ(np.WaitFor(1), 1);

  const auto next = [&](const char16_t* title) {
    WindowEntry e;
    e.handle = program.AllocateHandle();
    e.className = u"Dialog";
    e.title = title;
    EXPECT_TRUE(program.Add(e));  // built hidden
    EXPECT_FALSE(behind.OwnsFront());
    EXPECT_TRUE(program.SetState(e.handle, true, false));
    return e.handle;
  };
  // Hidden, withdrawn, the next built and shown.
  ASSERT_TRUE(program.SetState(signIn, false, false));
  EXPECT_FALSE(behind.OwnsFront());
  ASSERT_TRUE(program.Remove(signIn));
  EXPECT_FALSE(behind.OwnsFront());
  EXPECT_EQ(behind.FrontWindow()->title, u"Sign in");
  EXPECT_FALSE(behind.Find(signIn));
  EXPECT_FALSE(behind.FindByClassTitle(u"Dialog", u"Sign in"));
  EXPECT_EQ(Handles(behind), std::vector<WindowHandle>{behindWindow});
  EXPECT_FALSE(behind.Post(signIn, 0x8001, 0, 0));
  Collected<KeyEvent> keys;
  program.SetKeySink([&](WindowHandle h, uint32_t key, bool up) { keys.Add({h, key, up}); });
  ASSERT_TRUE(behind.RequestKey(behind.FrontWindow()->handle, 0x0D, false));
  EXPECT_EQ(keys.WaitFor(1), (std::vector<KeyEvent>{{0, 0x0Du, false}}));
  program.SetKeySink(nullptr);
  WindowHandle main = next(u"Main");
  // Withdrawn at once (destroyed while shown), the next built and shown.
  ASSERT_TRUE(program.Remove(main));
  EXPECT_FALSE(behind.OwnsFront());
  WindowHandle box = next(u"Box");
  EXPECT_EQ(behind.FrontWindow()->handle, box);
  // Minimised and shown again.
  ASSERT_TRUE(program.SetState(box, false, true));
  ASSERT_TRUE(program.SetState(box, true, false));
  program.Settle();  // a window shows: nothing was kept
  EXPECT_TRUE(program.OwnsFront());
  EXPECT_EQ(program.List().size(), 2u);
  // A message from the program comes after any notice it sent before.
  std::vector<PostedMessage> got;
  ASSERT_TRUE(program.Post(behindWindow, 0x8001, 0, 0));
  ASSERT_TRUE(inbox.WaitFor(1, got));
  EXPECT_EQ(nb.Count(), 2) << "the program behind was told of a move";
  EXPECT_EQ(np.Count(), 1);

  // The last window hidden and the program settled: the front passes.
  ASSERT_TRUE(program.SetState(box, false, true));
  EXPECT_FALSE(behind.OwnsFront());
  program.Settle();
  EXPECT_EQ(nb.WaitFor(3), 3);
  EXPECT_EQ(np.WaitFor(2), 2);
  EXPECT_TRUE(behind.OwnsFront());

  // Not kept: the hide passes the front at once.
  ASSERT_TRUE(program.SetState(box, true, false));
  ASSERT_EQ(nb.WaitFor(4), 4);
  program.KeepFrontBetweenWindows(false);
  ASSERT_TRUE(program.SetState(box, false, true));
  EXPECT_EQ(nb.WaitFor(5), 5);
  EXPECT_TRUE(behind.OwnsFront());
  behind.SetMessageSink(nullptr);
}

// A program told to end leaves the list at once, before its windows close:
// the program behind is told and owns the front, and a window the leaving
// program adds or changes on its way out is not listed. A program behind
// whose window was minimised is asked to bring it forward; one whose window
// shows is in front already and is asked nothing.
TEST_F(WindowRegistryTest, AProgramThatLeavesWithdrawsEveryWindowAtOnceAndListsNoLaterOne) {
  Collected<Activation> asked;
  WindowRegistry behind(dir_), leaving(dir_);
  FrontNotices nb(behind);
  behind.SetActivationSink([&](WindowHandle h, bool minimise) { asked.Add({h, minimise}); });
  WindowHandle behindWindow = AddWindow(behind, u"Dialog", u"Behind");
  leaving.KeepFrontBetweenWindows(true);
  WindowHandle back = AddWindow(leaving, u"Dialog", u"Back");
  WindowHandle front = AddWindow(leaving, u"Dialog", u"Front");
  ASSERT_EQ(nb.WaitFor(2), 2);
  ASSERT_TRUE(leaving.SetState(back, false, false));
  leaving.Leave();
  EXPECT_EQ(nb.WaitFor(3), 3);
  EXPECT_TRUE(behind.OwnsFront());
  EXPECT_EQ(behind.List().size(), 1u);
  WindowEntry late;
  late.handle = leaving.AllocateHandle();
  late.className = u"Dialog";
  late.title = u"On the way out";
  late.visible = true;
  EXPECT_FALSE(leaving.Add(late));
  EXPECT_FALSE(leaving.SetState(front, true, false));
  EXPECT_FALSE(leaving.Remove(back));
  EXPECT_EQ(behind.List().size(), 1u);
  EXPECT_TRUE(behind.OwnsFront());

  // Behind minimised while another program is in front, which then ends
  // (a kill): no window shows, and the minimised one is asked forward.
  ASSERT_TRUE(behind.SetState(behindWindow, false, true));
  testing::ChildProcess other;
  StartHelper(other, {"window", "Dialog", "In front"});
  std::string line;
  ASSERT_TRUE(other.ReadLine(line));
  ASSERT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs,
                                      [&](int) { return !behind.OwnsFront() && behind.FrontWindow(); }));
  other.Signal(SIGKILL);
  EXPECT_EQ(asked.WaitFor(1), (std::vector<Activation>{{behindWindow, false}}));
}

// The program in front ends while its windows cannot leave the list (the
// list's lock held by a stopped program, or the list not writable: a full
// disk). The program behind tries the change again now and then, not in a
// loop, and makes it once it can: the front comes back to it.
TEST_F(WindowRegistryTest, AChangeThatCannotBeMadeIsTriedAgainAtAPaceAndMadeOnceItCan) {
  WindowRegistry reg(dir_);
  FrontNotices notices(reg);
  AddWindow(reg, u"Dialog", u"Behind");
  ASSERT_EQ(notices.WaitFor(1), 1);
  testing::ChildProcess holder;
  rlimit sizes{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &sizes), 0);
  const struct {
    const char* what;
    std::function<void()> block, unblock;
  } cases[] = {
      {"the list's lock held", [&] { HoldStopped(holder, dir_ + "/windows.lock"); }, [&] { holder.Kill(); }},
      {"the list not writable",
       [&] {
         // Files of this process cannot grow past a few bytes: every new
         // list is refused, the one in place stays readable.
         ::signal(SIGXFSZ, SIG_IGN);
         rlimit tiny = sizes;
         tiny.rlim_cur = 8;
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
       },
       [&] {
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &sizes), 0);
         ::signal(SIGXFSZ, SIG_DFL);
       }},
  };
  int told = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ChildProcess other;
    StartHelper(other, {"window", "Dialog", "In front"});
    std::string line;
    ASSERT_TRUE(other.ReadLine(line));
    ASSERT_EQ(notices.WaitFor(told + 1), told + 1);
    told += 1;
    FileEvents tries(dir_, "windows.lock", IN_CLOSE_WRITE);
    ASSERT_TRUE(tries.Ok());
    c.block();
    other.Signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(other.Wait(status));
    // Each try opens the lock; a busy loop makes thousands in this time.
    const int tried = tries.CountFor(std::chrono::seconds(2));
    const bool toldMeanwhile = notices.Count() > told;
    c.unblock();
    EXPECT_GE(tried, 1) << "never tried again";
    EXPECT_LE(tried, 12) << "tried without a pause";
    EXPECT_FALSE(toldMeanwhile);
    ASSERT_EQ(notices.WaitFor(told + 1), told + 1) << "the change was not made once it could be";
    told += 1;
    EXPECT_TRUE(reg.OwnsFront());
    EXPECT_EQ(reg.List().size(), 1u);
  }
}

// Another program removes or replaces a running program's liveness lock
// file (a cleaner of old files, say). The running program is never taken for
// ended: its window stays found, by a program that watched it and by one
// that joins now, it puts its file back, and the list is not rewritten over
// and over.
TEST_F(WindowRegistryTest, ARunningProgramWhoseLockFileGoesStaysListedAndPutsItBack) {
  WindowRegistry reg(dir_);
  AddWindow(reg, u"Dialog", u"Mine");
  testing::ChildProcess child;
  StartHelper(child, {"window", "Dialog", "Theirs"});
  std::string line;
  ASSERT_TRUE(child.ReadLine(line));
  ASSERT_EQ(line.rfind("handle=", 0), 0u) << line;
  const WindowHandle theirs = static_cast<WindowHandle>(std::stoul(line.substr(7)));
  std::string lockFile;
  for (const auto& f : LockFiles(dir_))
    if (f.find("/proc-" + std::to_string(child.Pid()) + "-") != std::string::npos) lockFile = f;
  ASSERT_FALSE(lockFile.empty());
  const auto heldBack = [&] {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool held =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
  };
  ASSERT_TRUE(
      testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return reg.Find(theirs) && heldBack(); }));
  const struct {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"removed", [&] { ASSERT_EQ(::unlink(lockFile.c_str()), 0); }},
      {"replaced by a file of its own",
       [&] {
         const std::string other = lockFile + ".other";
         std::ofstream(other) << "x";
         ASSERT_EQ(::rename(other.c_str(), lockFile.c_str()), 0);
       }},
      {"replaced by a FIFO",
       [&] {
         const std::string fifo = lockFile + ".fifo";
         ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         ASSERT_EQ(::rename(fifo.c_str(), lockFile.c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileEvents rewrites(dir_, "windows", IN_MOVED_TO | IN_CLOSE_WRITE);
    ASSERT_TRUE(rewrites.Ok());
    c.damage();
    EXPECT_TRUE(reg.FindByClassTitle(u"Dialog", u"Theirs"));
    EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return heldBack(); }))
        << "the file was not put back";
    {
      WindowRegistry joining(dir_);
      const auto found = joining.FindByClassTitle(u"Dialog", u"Theirs");
      EXPECT_TRUE(found && found->handle == theirs);
    }
    // Settled: the list is written once at most (a program that looked
    // while the file was away may drop the window once, then it is listed
    // again), not over and over.
    EXPECT_LE(rewrites.CountFor(std::chrono::milliseconds(1500)), 2);
    EXPECT_TRUE(reg.Find(theirs));
    ASSERT_TRUE(reg.Post(theirs, 0xC123, 1, 2));
    ExpectLine(child, "msg " + std::to_string(theirs) + " 49443 1 2");
  }
}

// The program in front crashes while the list's lock is held elsewhere.
// Once the lock is free, the first change may be the program behind's own
// (a new title): whichever change finds the one in front ended, the
// program behind is asked to bring its minimised window forward.
TEST_F(WindowRegistryTest, TheProgramBehindIsAskedForwardWhicheverChangeFindsTheOneInFrontEnded) {
  Collected<Activation> asked;
  WindowRegistry behind(dir_);
  behind.SetActivationSink([&](WindowHandle h, bool minimise) { asked.Add({h, minimise}); });
  WindowHandle window = AddWindow(behind, u"Dialog", u"Order");
  ASSERT_TRUE(behind.SetState(window, false, true));
  testing::ChildProcess other;
  StartHelper(other, {"window", "Dialog", "In front"});
  std::string line;
  ASSERT_TRUE(other.ReadLine(line));
  ASSERT_TRUE(
      testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return behind.FrontWindow().has_value(); }));
  testing::ChildProcess holder;
  HoldStopped(holder, dir_ + "/windows.lock");
  other.Signal(SIGKILL);
  int status = 0;
  ASSERT_TRUE(other.Wait(status));
  // Tried while the lock is held: the receiver's own tries are paced from
  // then on, so the change right after the holder's end is all but sure to
  // be this one.
  EXPECT_FALSE(behind.SetTitle(window, u"Order 1"));
  holder.Kill();
  EXPECT_TRUE(behind.SetTitle(window, u"Order 2"));
  EXPECT_EQ(asked.WaitFor(1), (std::vector<Activation>{{window, false}}));
}
}  // namespace
}  // namespace platform
