#include "platform/device/WindowRegistry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/base/Bytes.h"
#include "platform/base/Files.h"
#include "platform/device/SessionDirectory.h"

namespace platform {

struct WindowRegistry::Record {
  WindowEntry entry;
  uint64_t token = 0;
};

namespace {

constexpr char kMagic[4] = {'V', 'Q', 'W', '1'};
constexpr uint32_t kPacketMagic = 0x4D505156;  // "VQPM"
constexpr size_t kPacketSize = 32;             // magic, handle, message, kind, wParam, lParam
constexpr uint32_t kKindMessage = 0;
constexpr uint32_t kKindActivate = 1;
constexpr uint32_t kKindKey = 2;    // message: the key; wParam: 1 for key-up
constexpr uint32_t kKindFront = 3;  // the front moved to or away from the receiver; handle 0
constexpr WindowHandle kFirstHandle = 0x00010000;
constexpr WindowHandle kHandleBlock = 256;
constexpr size_t kMaxEarly = 256;
constexpr size_t kMaxText = 4096;  // characters of a class or title kept
// Windows kept in front after they were withdrawn whose keys still reach
// their program (through its key sink with handle 0).
constexpr size_t kWithdrawnKeptRemembered = 16;
// A list larger than this, or of more records, is damaged and not read: a
// real one holds a few windows of a few programs, some kilobytes.
constexpr size_t kMaxListBytes = 1 << 20;
constexpr uint32_t kMaxRecords = 1024;
// A record's flags.
constexpr uint32_t kFlagVisible = 1;
constexpr uint32_t kFlagMinimised = 2;
constexpr uint32_t kFlagWithdrawn = 4;
// How soon after a look that could not make its change (the list's lock
// held, the list not writable) the receiver looks again, and how soon at
// least after any other look: a list changed in a burst is looked at once
// per pause, not once per write.
constexpr auto kRetryPause = std::chrono::milliseconds(500);
constexpr auto kLookPause = std::chrono::milliseconds(100);
// How long a look waits for the list's lock: another program's change
// holds it for a file write, far less than this; one held longer (a stopped
// holder) costs the look a retry later, not a wait that holds up the
// messages this thread hands on.
constexpr auto kLookLockWait = std::chrono::milliseconds(100);
// How often the list is looked at where no change of it can be watched
// (no inotify instance to be had).
constexpr auto kUnwatchedListPause = std::chrono::milliseconds(2500);

void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint64_t GetU64(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}
void AppendU32(std::string& out, uint32_t v) {
  char b[4];
  PutU32(b, v);
  out.append(b, 4);
}
void AppendU16(std::string& out, uint16_t v) {
  char b[2];
  PutU16(b, v);
  out.append(b, 2);
}

std::string Serialize(const std::vector<WindowEntry>& entries, const std::vector<uint64_t>& tokens) {
  std::string out(kMagic, 4);
  AppendU32(out, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const WindowEntry& e = entries[i];
    WString cls = e.className.substr(0, kMaxText);
    WString title = e.title.substr(0, kMaxText);
    std::string module = e.modulePath.substr(0, kMaxText);
    AppendU32(out, e.handle);
    AppendU32(out, static_cast<uint32_t>(e.pid));
    PutU64(out, tokens[i]);
    AppendU32(out, (e.visible ? kFlagVisible : 0u) | (e.minimised ? kFlagMinimised : 0u) |
                       (e.withdrawn ? kFlagWithdrawn : 0u));
    AppendU16(out, static_cast<uint16_t>(cls.size()));
    AppendU16(out, static_cast<uint16_t>(title.size()));
    AppendU16(out, static_cast<uint16_t>(module.size()));
    for (char16_t c : cls) AppendU16(out, c);
    for (char16_t c : title) AppendU16(out, c);
    out += module;
  }
  return out;
}

// Parses the registry file, checking every length before it reads.
bool Parse(std::string_view data, std::vector<WindowEntry>& entries, std::vector<uint64_t>& tokens) {
  entries.clear();
  tokens.clear();
  if (data.empty()) return true;
  if (data.size() < 8 || data.compare(0, 4, std::string_view(kMagic, 4)) != 0) return false;
  uint32_t count = GetU32(data.data() + 4);
  if (count > kMaxRecords) return false;
  size_t pos = 8;
  constexpr size_t kFixed = 4 + 4 + 8 + 4 + 2 + 2 + 2;
  for (uint32_t i = 0; i < count; ++i) {
    if (data.size() - pos < kFixed) return false;
    const char* p = data.data() + pos;
    WindowEntry e;
    e.handle = GetU32(p);
    e.pid = static_cast<pid_t>(GetU32(p + 4));
    uint64_t token = GetU64(p + 8);
    uint32_t flags = GetU32(p + 16);
    size_t clsLen = GetU16(p + 20), titleLen = GetU16(p + 22), moduleLen = GetU16(p + 24);
    pos += kFixed;
    size_t need = 2 * clsLen + 2 * titleLen + moduleLen;
    if (data.size() - pos < need) return false;
    p = data.data() + pos;
    for (size_t k = 0; k < clsLen; ++k) e.className += static_cast<char16_t>(GetU16(p + 2 * k));
    p += 2 * clsLen;
    for (size_t k = 0; k < titleLen; ++k) e.title += static_cast<char16_t>(GetU16(p + 2 * k));
    p += 2 * titleLen;
    e.modulePath.assign(p, moduleLen);
    pos += need;
    e.visible = (flags & kFlagVisible) != 0;
    e.minimised = (flags & kFlagMinimised) != 0;
    e.withdrawn = (flags & kFlagWithdrawn) != 0;
    entries.push_back(std::move(e));
    tokens.push_back(token);
  }
  return pos == data.size();
}

// A missing registry is an empty one; one too large to be a list is not
// read (false, as for any damaged one).
bool ReadFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = OpenSessionFile(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT;
  bool ok = true;
  char buf[16384];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
    ok = out.size() <= kMaxListBytes;
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

// What of a window the list can hold.
void Clip(WindowEntry& e) {
  if (e.className.size() > kMaxText) e.className.resize(kMaxText);
  if (e.title.size() > kMaxText) e.title.resize(kMaxText);
  if (e.modulePath.size() > kMaxText) e.modulePath.resize(kMaxText);
}

bool SameEntry(const WindowEntry& a, const WindowEntry& b) {
  return a.handle == b.handle && a.className == b.className && a.title == b.title && a.visible == b.visible &&
         a.minimised == b.minimised && a.withdrawn == b.withdrawn && a.pid == b.pid && a.modulePath == b.modulePath;
}

bool FillSocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A descriptor that polls readable once the process ends; -1 where the
// kernel has none (ENOSYS) or the process is gone.
int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Whether a pidfd tells that its process ended.
bool PidFdEnded(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// Whether a datagram socket is bound at `path`: a participant's mailbox
// answers while the participant lives; the file an ended one left behind
// refuses.
bool MailboxAnswers(const std::string& path) {
  sockaddr_un addr{};
  if (!FillSocketAddress(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  } while (rc != 0 && errno == EINTR);
  ::close(fd);
  return rc == 0;
}

std::string Hex64(uint64_t v) {
  static const char kHex[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[i] = kHex[v & 15];
  return s;
}

// The window in front of the session: the first visible one. Everything
// that asks which program is in front (its keys, its desktop window, who is
// told of a move) asks this.
template <typename Records>
auto FrontRecord(const Records& records) {
  for (auto it = records.begin(); it != records.end(); ++it)
    if (it->entry.visible) return it;
  return records.end();
}

// The participant in front, if any.
template <typename Records>
auto FrontOf(const Records& records) {
  using OwnerT = std::pair<pid_t, uint64_t>;
  const auto front = FrontRecord(records);
  return front == records.end() ? std::optional<OwnerT>()
                                : std::optional<OwnerT>(OwnerT{front->entry.pid, front->token});
}

// The handle of the window in front; 0 for none.
template <typename Records>
WindowHandle FrontHandle(const Records& records) {
  const auto front = FrontRecord(records);
  return front == records.end() ? 0 : front->entry.handle;
}

}  // namespace

WindowRegistry& WindowRegistry::Instance() {
  static WindowRegistry registry([] {
    std::string dir, error;
    SessionDirectory(dir, &error);
    return dir;  // empty on failure: the registry then reports !Ok()
  }());
  return registry;
}

WindowRegistry::WindowRegistry(std::string sessionDir) : dir_(std::move(sessionDir)) {
  if (!Join() && token_ != 0 && !dir_.empty()) {
    // Leave nothing behind of a participant that never joined.
    std::string base = dir_ + "/" + OwnerName(pid_, token_);
    ::unlink((base + ".sock").c_str());
    ::unlink((base + ".lock").c_str());
    ::unlink((base + ".lock.new").c_str());
  }
}

bool WindowRegistry::Join() {
  if (dir_.empty()) {
    error_ = "no session directory";
    return false;
  }
  pid_ = ::getpid();
  while (token_ == 0) {
    if (::getrandom(&token_, sizeof(token_), 0) != sizeof(token_)) {
      error_ = "no random token";
      return false;
    }
  }
  std::error_code ec;
  modulePath_ = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (!PublishLockFile(&error_)) return false;

  std::string sockPath = dir_ + "/" + OwnerName(pid_, token_) + ".sock";
  sockaddr_un addr{};
  if (!FillSocketAddress(sockPath, addr)) {
    error_ = "session directory path too long for a mailbox: " + dir_;
    return false;
  }
  mailbox_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (mailbox_ < 0 || ::bind(mailbox_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    error_ = std::string("cannot open mailbox: ") + std::strerror(errno);
    return false;
  }
  if (!stop_.Valid() || !wake_.Valid()) {
    error_ = "cannot create events: out of descriptors";
    return false;
  }
  // Joined: set before the receiver starts, which may change the list at once
  // (a participant that ended is dropped).
  ok_ = true;
  receiver_ = std::thread([this] { ReceiveLoop(); });
  return true;
}

bool WindowRegistry::PublishLockFile(std::string* error) {
  const std::string path = dir_ + "/" + OwnerName(pid_, token_) + ".lock";
  const std::string tmp = path + ".new";
  ::unlink(tmp.c_str());  // whatever another program left in its place
  FileLock fresh;
  if (!fresh.Lock(tmp, FileLock::Mode::Exclusive, error)) return false;
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = std::string("cannot publish liveness lock: ") + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  alive_ = std::move(fresh);
  return true;
}

bool WindowRegistry::KeepLockFile() {
  const std::string path = dir_ + "/" + OwnerName(pid_, token_) + ".lock";
  struct stat listed {
  }, held{};
  if (::lstat(path.c_str(), &listed) == 0 && ::fstat(alive_.Fd(), &held) == 0 && listed.st_dev == held.st_dev &&
      listed.st_ino == held.st_ino) {
    return true;
  }
  return PublishLockFile(nullptr);
}

WindowRegistry::~WindowRegistry() {
  SetFrontSink(nullptr);  // its owner may be gone already; the last change below tells nobody here
  if (receiver_.joinable()) {
    stop_.Set();
    receiver_.join();
  }
  if (ok_) {
    {
      std::lock_guard<std::mutex> guard(ownMutex_);
      own_.clear();
      toFront_.clear();
      ClearKeptLocked();
    }
    SyncList();  // drops every record of this participant
    std::string base = dir_ + "/" + OwnerName(pid_, token_);
    ::unlink((base + ".sock").c_str());
    ::unlink((base + ".lock").c_str());
  }
  for (const Watch& w : watches_) ::close(w.pidfd);
  if (mailbox_ >= 0) ::close(mailbox_);
}

std::string WindowRegistry::OwnerName(pid_t pid, uint64_t token) const {
  return "proc-" + std::to_string(pid) + "-" + Hex64(token);
}

bool WindowRegistry::OwnerAlive(const Owner& owner) const {
  if (owner == Owner{pid_, token_}) return true;
  const std::string base = dir_ + "/" + OwnerName(owner.pid, owner.token);
  const int fd = OpenSessionFile(base + ".lock", O_RDONLY);
  if (fd >= 0) {
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (held) return true;
  }
  // The file is not held: the participant ended, unless another program
  // removed or replaced its file while it runs (it puts the file back soon).
  // Until then the participant itself tells: the pidfd it is watched
  // through, or else its mailbox, bound for as long as it lives.
  {
    std::lock_guard<std::mutex> guard(watchMutex_);
    for (const Watch& w : watches_)
      if (w.owner == owner) return !w.ended && !PidFdEnded(w.pidfd);
  }
  return MailboxAnswers(base + ".sock");
}

bool WindowRegistry::OwnerGone(const Owner& owner) const {
  {
    std::lock_guard<std::mutex> guard(watchMutex_);
    for (const Watch& w : watches_)
      if (w.owner == owner && (w.ended || PidFdEnded(w.pidfd))) return true;
  }
  // No process of that number, or one that ended and waits to be reaped.
  const int fd = PidFd(owner.pid);
  if (fd < 0) return errno == ESRCH;
  const bool ended = PidFdEnded(fd);
  ::close(fd);
  return ended;
}

bool WindowRegistry::ReadRecords(std::vector<Record>& out) const {
  out.clear();
  std::string data;
  if (!ReadFile(dir_ + "/windows", data)) return false;
  std::vector<WindowEntry> entries;
  std::vector<uint64_t> tokens;
  if (!Parse(data, entries, tokens)) return false;
  for (size_t i = 0; i < entries.size(); ++i) out.push_back(Record{std::move(entries[i]), tokens[i]});
  return true;
}

std::vector<WindowRegistry::Record> WindowRegistry::LiveRecords(bool withdrawnToo) {
  std::vector<Record> records;
  if (!ok_ || !ReadRecords(records)) return {};
  DropDeadOwners(records);
  if (!withdrawnToo) std::erase_if(records, [](const Record& r) { return r.entry.withdrawn; });
  return records;
}

std::vector<WindowRegistry::Owner> WindowRegistry::DropDeadOwners(std::vector<Record>& records) const {
  std::vector<std::pair<Owner, bool>> seen;
  std::vector<Owner> dead;
  std::erase_if(records, [&](const Record& r) {
    const Owner owner{r.entry.pid, r.token};
    for (auto& [known, alive] : seen)
      if (known == owner) return !alive;
    const bool alive = OwnerAlive(owner);
    seen.push_back({owner, alive});
    if (!alive) dead.push_back(owner);
    return !alive;
  });
  return dead;
}

std::map<WindowHandle, WindowEntry> WindowRegistry::PublishedLocked() const {
  std::map<WindowHandle, WindowEntry> out = own_;
  for (const auto& [handle, kept] : lingering_) {
    auto it = out.find(handle);
    if (it == out.end()) {
      // Withdrawn meanwhile: listed as it was last shown, for the front only.
      WindowEntry& e = out.emplace(handle, kept).first->second;
      e.withdrawn = true;
    } else {
      it->second.visible = true;  // hidden: listed shown, whatever else changed
      it->second.minimised = false;
    }
  }
  return out;
}

WindowRegistry::Own WindowRegistry::TakeOwn() const {
  std::lock_guard<std::mutex> guard(ownMutex_);
  return Own{PublishedLocked(), toFront_};
}

void WindowRegistry::KeepBetweenWindowsLocked(const WindowEntry& before) {
  if (!keepBetween_ || left_ || !before.visible) return;
  for (const auto& [handle, entry] : own_)
    if (entry.visible) return;
  lingering_[before.handle] = before;
  lingeringAny_ = true;
}

void WindowRegistry::ClearKeptLocked() {
  // A key sent to a withdrawn window while it was in front may arrive once
  // the next window shows: it is still this program's.
  for (const auto& [handle, kept] : lingering_) {
    if (own_.count(handle)) continue;
    withdrawnKept_.push_back(handle);
    if (withdrawnKept_.size() > kWithdrawnKeptRemembered) withdrawnKept_.pop_front();
  }
  lingering_.clear();
  lingeringAny_ = false;
}

bool WindowRegistry::KeptLocked(WindowHandle handle) const {
  return lingering_.count(handle) ||
         std::find(withdrawnKept_.begin(), withdrawnKept_.end(), handle) != withdrawnKept_.end();
}

void WindowRegistry::ClaimFrontLocked(WindowHandle handle) {
  std::erase_if(toFront_, [&](const auto& claim) { return claim.second == handle; });
  toFront_.emplace_back(++toFrontCount_, handle);
}

bool WindowRegistry::Reconcile(std::vector<Record>& records, const Own& own) const {
  bool changed = false;
  std::set<WindowHandle> listed;
  std::erase_if(records, [&](Record& r) {
    if (r.entry.pid != pid_ || r.token != token_) return false;
    auto it = own.windows.find(r.entry.handle);
    if (it == own.windows.end() || !listed.insert(r.entry.handle).second) {
      changed = true;  // withdrawn (its change was lost) or listed twice
      return true;
    }
    if (!SameEntry(r.entry, it->second)) {
      r.entry = it->second;
      changed = true;
    }
    return false;
  });
  for (const auto& [handle, entry] : own.windows) {
    if (listed.count(handle)) continue;
    records.push_back(Record{entry, token_});
    changed = true;
  }
  // Windows added or raised whose place in front was not written yet, the
  // newest last so that it ends up first.
  if (own.toFront.empty()) return changed;
  std::vector<WindowHandle> order;
  for (const Record& r : records) order.push_back(r.entry.handle);
  for (const auto& claim : own.toFront) {
    const WindowHandle handle = claim.second;
    auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) {
      return r.entry.handle == handle && r.entry.pid == pid_ && r.token == token_;
    });
    if (it != records.end()) std::rotate(records.begin(), it, it + 1);
  }
  for (size_t i = 0; i < records.size() && !changed; ++i) changed = records[i].entry.handle != order[i];
  return changed;
}

WindowRegistry::ChangeResult WindowRegistry::Change(const std::function<bool(std::vector<Record>&)>& edit,
                                                    std::chrono::milliseconds wait) {
  if (!ok_) return {};
  FileLock lock;
  // Once a whole wait ran out, a change tries once until the lock is had
  // again: nothing is lost by it (the receiver makes the change later), and
  // one action changing several windows under a stopped holder then freezes
  // the user-interface thread for one wait, not one per change.
  const auto waitNow = listLockSlow_ ? std::chrono::milliseconds(0) : wait;
  if (!lock.Lock(dir_ + "/windows.lock", FileLock::Mode::Exclusive, nullptr, waitNow)) {
    if (waitNow >= FileLock::kDefaultWait) listLockSlow_ = true;
    repairDue_ = true;  // tried again later, by the receiver
    wake_.Set();
    return {};
  }
  listLockSlow_ = false;
  std::vector<Record> records;
  // A damaged registry cannot be repaired record by record; it starts afresh
  // with this participant's windows, and every other live participant lists
  // its own again as it sees the list change (ReceiveLoop).
  ReadRecords(records);
  // A participant that ended in front had the front until now: the one it
  // passes to is told below.
  const auto frontBefore = FrontOf(records);
  // Drop the windows of ended participants, and the files of those whose
  // process is gone (a live one's file may only have been removed).
  const std::vector<Owner> gone = DropDeadOwners(records);
  for (const Owner& owner : gone) {
    if (!OwnerGone(owner)) continue;
    std::string base = dir_ + "/" + OwnerName(owner.pid, owner.token);
    ::unlink((base + ".sock").c_str());
    ::unlink((base + ".lock").c_str());
  }
  // What the front would be with only the ended participants dropped.
  const WindowHandle frontOfTheRest = FrontHandle(records);
  // Whatever this participant's windows lost (a damaged list, a change given
  // up while another program kept the lock) comes back with any change.
  const Own own = TakeOwn();
  const bool repaired = Reconcile(records, own);
  const bool edited = edit(records);
  const auto settled = [&] {
    repairDue_ = false;
    // The claims to the front taken into this change are made.
    if (own.toFront.empty()) return;
    std::lock_guard<std::mutex> guard(ownMutex_);
    std::erase_if(toFront_, [&](const auto& claim) { return claim.first <= own.toFront.back().first; });
  };
  if (!edited && !repaired && gone.empty()) {
    settled();
    return {true, false};
  }
  std::vector<WindowEntry> entries;
  std::vector<uint64_t> tokens;
  for (const Record& r : records) {
    entries.push_back(r.entry);
    tokens.push_back(r.token);
  }
  // Not flushed to the disk: the list only tells which programs run now,
  // and another program's windows brought forward in turn with this one's
  // reorder it hundreds of times a second. After a crash of the system
  // none of them runs, and a list left damaged is repaired.
  if (!WriteNativeFileAtomic(dir_ + "/windows", Serialize(entries, tokens), 0600, false)) {
    repairDue_ = true;  // tried again later, by the receiver
    wake_.Set();
    return {};
  }
  settled();
  const auto frontAfter = FrontOf(records);
  // The participant in front ended or left the session, and no act of this
  // participant's (a window shown or raised) moved the front meanwhile: the
  // program behind comes forward with its window that was minimised,
  // brought by its owner, as a desktop activates the next window when the
  // one in front goes. A program whose windows show is in front already and
  // is not asked.
  std::optional<Record> next;
  const auto listed = [&](const auto& owner) {
    return std::any_of(records.begin(), records.end(),
                       [&](const Record& r) { return r.entry.pid == owner.first && r.token == owner.second; });
  };
  const bool leftSelf = frontBefore && frontBefore->first == pid_ && frontBefore->second == token_;
  if (frontBefore && !listed(*frontBefore) && (leftSelf || FrontHandle(records) == frontOfTheRest) &&
      !records.empty()) {
    const auto owner = frontAfter ? *frontAfter : std::make_pair(records.front().entry.pid, records.front().token);
    for (const Record& r : records)
      if (r.entry.pid == owner.first && r.token == owner.second && r.entry.minimised && !r.entry.withdrawn) {
        next = r;
        break;
      }
  }
  lock.Release();
  if (frontBefore != frontAfter) {
    // The one that had the front and the one that has it now look again.
    bool self = false;
    for (const auto& owner : {frontBefore, frontAfter}) {
      if (!owner) continue;
      if (owner->first == pid_ && owner->second == token_) {
        self = true;
      } else {
        SendTo(Owner{owner->first, owner->second}, 0, kKindFront, 0, 0, 0);
      }
    }
    if (self) DeliverFront();
  }
  if (next) {
    if (next->entry.pid == pid_ && next->token == token_) {
      DeliverActivation(next->entry.handle, false);
    } else {
      SendTo(Owner{next->entry.pid, next->token}, next->entry.handle, kKindActivate, 0, 0, 0);
    }
  }
  return {true, edited};
}

bool WindowRegistry::SyncList(std::chrono::milliseconds wait) {
  return Change([](std::vector<Record>&) { return false; }, wait).made;
}

WindowHandle WindowRegistry::AllocateHandle() {
  if (!ok_) return 0;
  std::lock_guard<std::mutex> guard(handleMutex_);
  if (nextHandle_ == handleLimit_) {
    // Reserve the next block from the session-wide counter.
    FileLock counter;
    if (!counter.Lock(dir_ + "/handles", FileLock::Mode::Exclusive)) return 0;
    char buf[4] = {};
    ssize_t n = ::pread(counter.Fd(), buf, 4, 0);
    WindowHandle start = n == 4 ? GetU32(buf) : kFirstHandle;
    if (start < kFirstHandle) start = kFirstHandle;
    if (start > UINT32_MAX - kHandleBlock) return 0;
    PutU32(buf, start + kHandleBlock);
    if (::pwrite(counter.Fd(), buf, 4, 0) != 4) return 0;
    nextHandle_ = start;
    handleLimit_ = start + kHandleBlock;
  }
  return nextHandle_++;
}

bool WindowRegistry::Add(const WindowEntry& entry) {
  if (!ok_ || entry.handle == 0) return false;
  WindowEntry e = entry;
  e.pid = pid_;
  e.modulePath = modulePath_;
  e.withdrawn = false;
  Clip(e);
  {
    // Known as this participant's from now on, listed or not, and in front
    // of the list: a change lost to a held lock is made good later
    // (Reconcile).
    std::lock_guard<std::mutex> guard(ownMutex_);
    if (left_) return false;
    own_[e.handle] = e;
    ClaimFrontLocked(e.handle);
    // The next window shows: what was kept between windows goes with this change.
    if (e.visible) ClearKeptLocked();
  }
  return Change([](std::vector<Record>&) { return true; }).edited;
}

bool WindowRegistry::UpdateOwn(WindowHandle handle, const std::function<void(WindowEntry&)>& update) {
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    auto it = own_.find(handle);
    if (it == own_.end()) return false;
    const WindowEntry before = it->second;
    update(it->second);
    Clip(it->second);
    if (it->second.visible) {
      ClearKeptLocked();
    } else {
      KeepBetweenWindowsLocked(before);
    }
  }
  // Reconcile puts the record right; the change is this window's when it is listed.
  return Change([&](std::vector<Record>& records) {
           return std::any_of(records.begin(), records.end(), [&](const Record& r) {
             return r.entry.handle == handle && r.entry.pid == pid_ && r.token == token_;
           });
         })
      .edited;
}

bool WindowRegistry::SetTitle(WindowHandle handle, WStringView title) {
  return UpdateOwn(handle, [&](WindowEntry& e) { e.title.assign(title); });
}

bool WindowRegistry::SetState(WindowHandle handle, bool visible, bool minimised) {
  return UpdateOwn(handle, [&](WindowEntry& e) {
    e.visible = visible;
    e.minimised = minimised;
  });
}

bool WindowRegistry::Raise(WindowHandle handle) {
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    if (!own_.count(handle)) return false;
  }
  // A window with no other program's window in front of it is already in
  // front: nothing to lock or write. Other programs may ask for that many
  // times a second (each link message brings a window forward, and its menu
  // bar and boxes after it), and a rewrite of the list for each would starve
  // the user-interface thread. How a program's own windows lie among
  // themselves its user-interface layer keeps.
  for (const Record& r : LiveRecords(true)) {
    if (r.entry.handle == handle) return true;
    if (r.entry.pid != pid_ || r.token != token_) break;
  }
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    if (!own_.count(handle)) return false;
    ClaimFrontLocked(handle);  // Reconcile moves it to the front
  }
  return UpdateOwn(handle, [](WindowEntry&) {});
}

bool WindowRegistry::Remove(WindowHandle handle) {
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    auto it = own_.find(handle);
    if (it == own_.end()) return false;
    const WindowEntry before = it->second;
    own_.erase(it);
    std::erase_if(toFront_, [&](const auto& claim) { return claim.second == handle; });
    KeepBetweenWindowsLocked(before);
  }
  // Reconcile drops the record.
  return Change([](std::vector<Record>&) { return true; }).edited;
}

std::vector<WindowEntry> WindowRegistry::List() {
  std::vector<WindowEntry> out;
  for (Record& r : LiveRecords()) out.push_back(std::move(r.entry));
  return out;
}

std::optional<WindowEntry> WindowRegistry::Find(WindowHandle handle) {
  for (Record& r : LiveRecords())
    if (r.entry.handle == handle) return std::move(r.entry);
  return std::nullopt;
}

std::optional<WindowEntry> WindowRegistry::FindByClassTitle(WStringView className, WStringView title) {
  for (Record& r : LiveRecords())
    if (r.entry.className == className && r.entry.title == title) return std::move(r.entry);
  return std::nullopt;
}

bool WindowRegistry::Post(WindowHandle handle, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (!ok_ || handle == 0) return false;
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    if (own_.count(handle)) {
      Deliver(PostedMessage{handle, message, wParam, lParam});
      return true;
    }
  }
  return Send(handle, kKindMessage, message, wParam, lParam);
}

bool WindowRegistry::RequestActivation(WindowHandle handle, bool minimise) {
  if (!ok_ || handle == 0) return false;
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    if (own_.count(handle)) {
      DeliverActivation(handle, minimise);
      return true;
    }
  }
  return Send(handle, kKindActivate, minimise ? 1 : 0, 0, 0);
}

bool WindowRegistry::RequestKey(WindowHandle handle, uint32_t key, bool up) {
  if (!ok_ || handle == 0) return false;
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    if (own_.count(handle) || KeptLocked(handle)) {
      DeliverKey(own_.count(handle) ? handle : 0, key, up);
      return true;
    }
  }
  return Send(handle, kKindKey, key, up ? 1 : 0, 0);
}

// One datagram to the mailbox of the window's owner. A key may go to a
// window kept in front after it was withdrawn (the window a key goes to is
// the one in front); nothing else does.
bool WindowRegistry::Send(WindowHandle handle, uint32_t kind, uint32_t message, uint64_t wParam, int64_t lParam) {
  for (const Record& r : LiveRecords(kind == kKindKey)) {
    if (r.entry.handle == handle) return SendTo(Owner{r.entry.pid, r.token}, handle, kind, message, wParam, lParam);
  }
  return false;
}

bool WindowRegistry::SendTo(const Owner& owner, WindowHandle handle, uint32_t kind, uint32_t message, uint64_t wParam,
                            int64_t lParam) {
  sockaddr_un addr{};
  if (!FillSocketAddress(dir_ + "/" + OwnerName(owner.pid, owner.token) + ".sock", addr)) return false;
  char packet[kPacketSize] = {};
  PutU32(packet, kPacketMagic);
  PutU32(packet + 4, handle);
  PutU32(packet + 8, message);
  PutU32(packet + 12, kind);
  std::string tail;
  PutU64(tail, wParam);
  PutU64(tail, static_cast<uint64_t>(lParam));
  std::memcpy(packet + 16, tail.data(), 16);
  ssize_t n;
  do {
    n = ::sendto(mailbox_, packet, kPacketSize, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                 sizeof(addr));
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(kPacketSize);
}

std::optional<WindowEntry> WindowRegistry::FrontWindow() {
  std::vector<Record> records = LiveRecords(true);
  const auto front = FrontRecord(records);
  if (front == records.end()) return std::nullopt;
  return std::move(front->entry);
}

bool WindowRegistry::OwnsFront() {
  const auto front = FrontOf(LiveRecords(true));
  return front && front->first == pid_ && front->second == token_;
}

void WindowRegistry::KeepFrontBetweenWindows(bool keep) {
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    keepBetween_ = keep;
  }
  if (!keep) Settle();
}

void WindowRegistry::Settle() {
  if (!lingeringAny_) return;
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    if (lingering_.empty()) return;
    ClearKeptLocked();
  }
  SyncList();
}

void WindowRegistry::Leave() {
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    left_ = true;
    own_.clear();
    toFront_.clear();
    ClearKeptLocked();
  }
  SyncList();
}

void WindowRegistry::SetFrontSink(FrontSink sink) {
  std::lock_guard<std::mutex> guard(sinkMutex_);
  frontSink_ = std::move(sink);
}

void WindowRegistry::DeliverFront() {
  std::lock_guard<std::mutex> guard(sinkMutex_);
  if (frontSink_) frontSink_();
}

void WindowRegistry::SetMessageSink(Sink sink) {
  std::lock_guard<std::mutex> guard(sinkMutex_);
  sink_ = std::move(sink);
  if (sink_) {
    while (!early_.empty()) {
      PostedMessage m = early_.front();
      early_.pop_front();
      sink_(m);
    }
  }
}

void WindowRegistry::SetActivationSink(ActivationSink sink) {
  std::lock_guard<std::mutex> guard(sinkMutex_);
  activationSink_ = std::move(sink);
}

void WindowRegistry::SetKeySink(KeySink sink) {
  std::lock_guard<std::mutex> guard(sinkMutex_);
  keySink_ = std::move(sink);
}

void WindowRegistry::DeliverKey(WindowHandle handle, uint32_t key, bool up) {
  std::lock_guard<std::mutex> guard(sinkMutex_);
  if (keySink_) keySink_(handle, key, up);
}

void WindowRegistry::DeliverActivation(WindowHandle handle, bool minimise) {
  std::lock_guard<std::mutex> guard(sinkMutex_);
  if (activationSink_) activationSink_(handle, minimise);
}

void WindowRegistry::Deliver(const PostedMessage& message) {
  std::lock_guard<std::mutex> guard(sinkMutex_);
  if (sink_) {
    sink_(message);
  } else if (early_.size() < kMaxEarly) {
    early_.push_back(message);
  }
}

bool WindowRegistry::WatchListed(const std::vector<Record>& records, bool& unwatched) {
  std::vector<Owner> listed;
  for (const Record& r : records) {
    const Owner owner{r.entry.pid, r.token};
    if (owner != Owner{pid_, token_} && std::find(listed.begin(), listed.end(), owner) == listed.end())
      listed.push_back(owner);
  }
  bool endedListed = false;
  {
    std::lock_guard<std::mutex> guard(watchMutex_);
    std::erase_if(watches_, [&](const Watch& w) {
      if (std::find(listed.begin(), listed.end(), w.owner) != listed.end()) {
        endedListed = endedListed || w.ended;
        return false;
      }
      ::close(w.pidfd);
      return true;
    });
  }
  unwatched = false;
  for (const Owner& owner : listed) {
    {
      std::lock_guard<std::mutex> guard(watchMutex_);
      if (std::any_of(watches_.begin(), watches_.end(), [&](const Watch& w) { return w.owner == owner; })) continue;
    }
    const int fd = PidFd(owner.pid);
    // Alive after its pidfd was had: the pidfd is that participant's, not
    // a later process's of the same number.
    if (!OwnerAlive(owner)) {
      endedListed = true;
      if (fd >= 0) ::close(fd);
    } else if (fd >= 0) {
      std::lock_guard<std::mutex> guard(watchMutex_);
      watches_.push_back(Watch{owner, fd, false});
    } else {
      unwatched = true;
    }
  }
  return endedListed;
}

bool WindowRegistry::LookAtList(bool& pollListed) {
  pollListed = false;
  bool made = KeepLockFile();
  std::vector<Record> records;
  const bool readable = ReadRecords(records);
  bool changeDue = repairDue_;
  // A participant listed without a pidfd is looked at now and then instead.
  if (readable && WatchListed(records, pollListed)) changeDue = true;
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    const bool holdsWindows = !own_.empty() || !lingering_.empty();
    if (holdsWindows && !readable) changeDue = true;
  }
  if (!changeDue && readable) changeDue = Reconcile(records, TakeOwn());
  if (changeDue) made = SyncList(kLookLockWait) && made;
  return made;
}

void WindowRegistry::ReceiveLoop() {
  // The list is watched for what another program does to it (garbage
  // written over it, replaced, removed) and for its lock being let go, and
  // this participant's lock file for being removed or replaced, so that
  // both are put right without waiting for this program's next change.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0 &&
      ::inotify_add_watch(watch, dir_.c_str(),
                          IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE) < 0) {
    ::close(watch);
    watch = -1;
  }
  const std::string ownLock = OwnerName(pid_, token_) + ".lock";
  // One pending look at one deadline. Whatever calls for a look (the list
  // changed, a watched participant ended, a change of this participant's
  // failed) brings the deadline no nearer than a pause after the last look,
  // and a look that could not make its change puts the next one a longer
  // pause away: a held lock or a list that cannot be written costs a look
  // now and then, and a list rewritten in a burst one look per pause.
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> due = Clock::now();  // whatever happened before the watch began
  Clock::time_point notBefore = Clock::now();
  const auto lookSoon = [&] {
    const auto at = std::max(Clock::now(), notBefore);
    if (!due || at < *due) due = at;
  };
  std::vector<pollfd> fds;
  for (;;) {
    int timeout = -1;
    if (due) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
    }
    fds.assign({{stop_.PollFd(), stop_.PollEvents(), 0},
                {mailbox_, POLLIN, 0},
                {wake_.PollFd(), wake_.PollEvents(), 0},
                {watch, POLLIN, 0}});
    {
      // The participants watched that have not ended; only the receiver
      // changes the watches.
      std::lock_guard<std::mutex> guard(watchMutex_);
      for (const Watch& w : watches_)
        if (!w.ended) fds.push_back({w.pidfd, POLLIN, 0});
    }
    int rc = ::poll(fds.data(), fds.size(), timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[2].revents) {
      wake_.Reset();  // a change failed elsewhere: made again by a look
      lookSoon();
    }
    if (watch >= 0 && (fds[3].revents & POLLIN)) {
      alignas(inotify_event) char events[4096];
      ssize_t n;
      while ((n = ::read(watch, events, sizeof(events))) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(events + at);
          const std::string_view name = e->len ? std::string_view(e->name) : std::string_view();
          const bool lost = (e->mask & IN_Q_OVERFLOW) != 0;  // events dropped: look anyway
          if (lost || name == "windows" || name == ownLock || (name == "windows.lock" && repairDue_)) lookSoon();
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
    }
    for (size_t i = 4; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      // A participant ended: its windows go and whom the front reaches is told.
      std::lock_guard<std::mutex> guard(watchMutex_);
      for (Watch& w : watches_)
        if (w.pidfd == fds[i].fd) w.ended = true;
      lookSoon();
    }
    if (due && Clock::now() >= *due) {
      bool pollListed = false;
      const bool made = LookAtList(pollListed);
      const auto now = Clock::now();
      notBefore = now + (made ? kLookPause : kRetryPause);
      due.reset();
      if (!made) {
        due = notBefore;
      } else if (pollListed) {
        due = now + kRetryPause;
      } else if (watch < 0) {
        due = now + kUnwatchedListPause;
      }
    }
    if (!(fds[1].revents & POLLIN)) continue;
    for (;;) {
      char packet[kPacketSize + 1];
      ssize_t n = ::recv(mailbox_, packet, sizeof(packet), MSG_DONTWAIT);
      if (n < 0) break;  // drained (or a transient error: poll again)
      // Only well-formed packets for a window of this participant are taken.
      if (n != static_cast<ssize_t>(kPacketSize) || GetU32(packet) != kPacketMagic) continue;
      PostedMessage m{GetU32(packet + 4), GetU32(packet + 8), GetU64(packet + 16),
                      static_cast<int64_t>(GetU64(packet + 24))};
      uint32_t kind = GetU32(packet + 12);
      if (kind == kKindFront) {
        DeliverFront();
        continue;
      }
      bool mine = false, kept = false;
      {
        std::lock_guard<std::mutex> guard(ownMutex_);
        mine = own_.count(m.window) != 0;
        kept = KeptLocked(m.window);
      }
      if (kind == kKindKey && (mine || kept)) {
        DeliverKey(mine ? m.window : 0, m.message, m.wParam != 0);
      } else if (!mine) {
        continue;
      } else if (kind == kKindMessage) {
        Deliver(m);
      } else if (kind == kKindActivate) {
        DeliverActivation(m.window, m.message != 0);
      }
    }
  }
  if (watch >= 0) ::close(watch);
}

}  // namespace platform
