#include "platform/device/WindowRegistry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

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
// A list larger than this, or of more records, is damaged and not read: a
// real one holds a few windows of a few programs, some kilobytes.
constexpr size_t kMaxListBytes = 1 << 20;
constexpr uint32_t kMaxRecords = 1024;
// How soon a change that could not be made (the list's lock held) is tried
// again, and how often at most the list is checked after it changed.
constexpr int kRetryMs = 500;
constexpr auto kCheckPause = std::chrono::milliseconds(100);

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
    AppendU32(out, (e.visible ? 1u : 0u) | (e.minimised ? 2u : 0u));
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
    e.visible = (flags & 1) != 0;
    e.minimised = (flags & 2) != 0;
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
         a.minimised == b.minimised && a.pid == b.pid && a.modulePath == b.modulePath;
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

std::string Hex64(uint64_t v) {
  static const char kHex[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[i] = kHex[v & 15];
  return s;
}

}  // namespace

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

  // The liveness lock is taken under a temporary name and then renamed into
  // place, so nobody can see the file before it is locked and take it as a
  // dead participant's.
  std::string name = OwnerName(pid_, token_);
  std::string tmp = dir_ + "/" + name + ".lock.new";
  if (!alive_.Lock(tmp, FileLock::Mode::Exclusive, &error_)) return false;
  if (::rename(tmp.c_str(), (dir_ + "/" + name + ".lock").c_str()) != 0) {
    error_ = std::string("cannot publish liveness lock: ") + std::strerror(errno);
    return false;
  }

  std::string sockPath = dir_ + "/" + name + ".sock";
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
      lingering_.clear();
      lingeringAny_ = false;
    }
    // Reconcile drops every record of this participant.
    Change([](std::vector<Record>&) { return false; });
    std::string base = dir_ + "/" + OwnerName(pid_, token_);
    ::unlink((base + ".sock").c_str());
    ::unlink((base + ".lock").c_str());
  }
  if (mailbox_ >= 0) ::close(mailbox_);
}

std::string WindowRegistry::OwnerName(pid_t pid, uint64_t token) const {
  return "proc-" + std::to_string(pid) + "-" + Hex64(token);
}

bool WindowRegistry::OwnerAlive(pid_t pid, uint64_t token) const {
  if (pid == pid_ && token == token_) return true;
  std::string path = dir_ + "/" + OwnerName(pid, token) + ".lock";
  int fd = OpenSessionFile(path, O_RDONLY);
  if (fd < 0) return false;
  bool alive = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return alive;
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

std::vector<WindowRegistry::Record> WindowRegistry::LiveRecords() {
  std::vector<Record> records;
  if (!ok_ || !ReadRecords(records)) return {};
  DropDeadOwners(records);
  return records;
}

std::vector<WindowRegistry::Owner> WindowRegistry::DropDeadOwners(std::vector<Record>& records) const {
  std::vector<std::pair<Owner, bool>> seen;
  std::vector<Owner> dead;
  std::erase_if(records, [&](const Record& r) {
    for (auto& [owner, alive] : seen)
      if (owner.pid == r.entry.pid && owner.token == r.token) return !alive;
    bool alive = OwnerAlive(r.entry.pid, r.token);
    seen.push_back({Owner{r.entry.pid, r.token}, alive});
    if (!alive) dead.push_back(Owner{r.entry.pid, r.token});
    return !alive;
  });
  return dead;
}

std::map<WindowHandle, WindowEntry> WindowRegistry::PublishedLocked() const {
  std::map<WindowHandle, WindowEntry> out = own_;
  for (const auto& [handle, kept] : lingering_) {
    auto it = out.find(handle);
    if (it == out.end()) {
      out.emplace(handle, kept);  // withdrawn meanwhile: listed as it was last shown
    } else {
      it->second.visible = true;  // hidden: listed shown, whatever else changed
      it->second.minimised = false;
    }
  }
  return out;
}

void WindowRegistry::KeepBetweenWindowsLocked(const WindowEntry& before) {
  if (!keepBetween_ || left_ || !before.visible) return;
  for (const auto& [handle, entry] : own_)
    if (entry.visible) return;
  lingering_[before.handle] = before;
  lingeringAny_ = true;
}

bool WindowRegistry::Reconcile(std::vector<Record>& records) const {
  std::map<WindowHandle, WindowEntry> own;
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    own = PublishedLocked();
  }
  bool changed = false;
  std::set<WindowHandle> listed;
  std::erase_if(records, [&](Record& r) {
    if (r.entry.pid != pid_ || r.token != token_) return false;
    auto it = own.find(r.entry.handle);
    if (it == own.end() || !listed.insert(r.entry.handle).second) {
      changed = true;  // withdrawn (its change was lost) or listed twice
      return true;
    }
    if (!SameEntry(r.entry, it->second)) {
      r.entry = it->second;
      changed = true;
    }
    return false;
  });
  for (const auto& [handle, entry] : own) {
    if (listed.count(handle)) continue;
    records.push_back(Record{entry, token_});
    changed = true;
  }
  return changed;
}

bool WindowRegistry::Change(const std::function<bool(std::vector<Record>&)>& edit, bool wait) {
  if (!ok_) return false;
  FileLock lock;
  bool busy = false;
  const std::string lockPath = dir_ + "/windows.lock";
  // Once a wait ran out, a change tries once until the lock is had again:
  // nothing is lost by it (the receiver makes the change later), and one
  // action changing several windows under a stopped holder then freezes the
  // user-interface thread for one wait, not one per change.
  const bool waitNow = wait && !listLockSlow_;
  if (waitNow ? !lock.Lock(lockPath, FileLock::Mode::Exclusive)
              : !lock.TryLock(lockPath, FileLock::Mode::Exclusive, busy)) {
    if (waitNow) listLockSlow_ = true;
    repairDue_ = true;  // tried again later, by the receiver
    wake_.Set();
    return false;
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
  // Drop the windows of ended participants and their mailboxes.
  const std::vector<Owner> gone = DropDeadOwners(records);
  for (const Owner& owner : gone) {
    std::string base = dir_ + "/" + OwnerName(owner.pid, owner.token);
    ::unlink((base + ".sock").c_str());
    ::unlink((base + ".lock").c_str());
  }
  // Whatever this participant's windows lost (a damaged list, a change given
  // up while another program kept the lock) comes back with any change.
  const bool repaired = Reconcile(records);
  const bool edited = edit(records);
  if (!edited && !repaired && gone.empty()) {
    repairDue_ = false;
    return false;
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
  const bool written = WriteNativeFileAtomic(dir_ + "/windows", Serialize(entries, tokens), 0600, false);
  repairDue_ = !written;
  if (!written) {
    wake_.Set();
    return false;
  }
  const auto frontAfter = FrontOf(records);
  // The participant in front ended or left the session (no other
  // participant's act moved the front): the program behind it comes
  // forward with its window that was minimised, brought by its owner, as a
  // desktop activates the next window when the one in front goes. A
  // program whose windows show is in front already and is not asked.
  std::optional<Record> next;
  const auto listed = [&](const auto& owner) {
    return std::any_of(records.begin(), records.end(),
                       [&](const Record& r) { return r.entry.pid == owner.first && r.token == owner.second; });
  };
  if (!edited && frontBefore && !listed(*frontBefore) && !records.empty()) {
    const auto owner = frontAfter ? *frontAfter : std::make_pair(records.front().entry.pid, records.front().token);
    for (const Record& r : records)
      if (r.entry.pid == owner.first && r.token == owner.second && r.entry.minimised) {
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
  return edited;
}

bool WindowRegistry::ListedOthers(std::vector<Owner>& out) const {
  out.clear();
  std::vector<Record> records;
  if (!ReadRecords(records)) return false;
  for (const Record& r : records) {
    const Owner owner{r.entry.pid, r.token};
    if (owner != Owner{pid_, token_} && std::find(out.begin(), out.end(), owner) == out.end()) out.push_back(owner);
  }
  return true;
}

bool WindowRegistry::ListNeedsRepair() const {
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    if (own_.empty() && lingering_.empty()) return false;
  }
  std::vector<Record> records;
  return !ReadRecords(records) || Reconcile(records);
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
  Record rec{entry, token_};
  rec.entry.pid = pid_;
  rec.entry.modulePath = modulePath_;
  Clip(rec.entry);
  {
    // Known as this participant's from now on, listed or not: a change lost
    // to a held lock is made good later (Reconcile).
    std::lock_guard<std::mutex> guard(ownMutex_);
    if (left_) return false;
    own_[entry.handle] = rec.entry;
    if (rec.entry.visible) {
      // The next window shows: what was kept between windows goes with this change.
      lingering_.clear();
      lingeringAny_ = false;
    }
  }
  return Change([&](std::vector<Record>& records) {
    std::erase_if(records, [&](const Record& r) { return r.entry.handle == entry.handle; });
    records.insert(records.begin(), rec);
    return true;
  });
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
      lingering_.clear();
      lingeringAny_ = false;
    } else {
      KeepBetweenWindowsLocked(before);
    }
  }
  // Reconcile puts the record right; the change is this window's when it is listed.
  return Change([&](std::vector<Record>& records) {
    return std::any_of(records.begin(), records.end(), [&](const Record& r) {
      return r.entry.handle == handle && r.entry.pid == pid_ && r.token == token_;
    });
  });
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
  // A window with no other program's window in front of it is already in
  // front: nothing to lock or write. Other programs may ask for that many
  // times a second (each link message brings a window forward, and its menu
  // bar and boxes after it), and a rewrite of the list for each would starve
  // the user-interface thread. How a program's own windows lie among
  // themselves its user-interface layer keeps.
  for (const Record& r : LiveRecords()) {
    if (r.entry.handle == handle) return true;
    if (r.entry.pid != pid_ || r.token != token_) break;
  }
  return Change([&](std::vector<Record>& records) {
    auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.entry.handle == handle; });
    if (it == records.end()) return false;
    std::rotate(records.begin(), it, it + 1);
    return true;
  });
}

bool WindowRegistry::Remove(WindowHandle handle) {
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    auto it = own_.find(handle);
    if (it == own_.end()) return false;
    const WindowEntry before = it->second;
    own_.erase(it);
    KeepBetweenWindowsLocked(before);
  }
  // Reconcile drops the record.
  return Change([](std::vector<Record>&) { return true; });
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
    if (own_.count(handle)) {
      DeliverKey(handle, key, up);
      return true;
    }
  }
  return Send(handle, kKindKey, key, up ? 1 : 0, 0);
}

// One datagram to the mailbox of the window's owner.
bool WindowRegistry::Send(WindowHandle handle, uint32_t kind, uint32_t message, uint64_t wParam, int64_t lParam) {
  for (const Record& r : LiveRecords()) {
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
  std::vector<Record> records = LiveRecords();
  const auto front = FrontRecord(records);
  if (front == records.end()) return std::nullopt;
  return std::move(front->entry);
}

bool WindowRegistry::OwnsFront() {
  const auto front = FrontOf(LiveRecords());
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
    lingering_.clear();
    lingeringAny_ = false;
  }
  Change([](std::vector<Record>&) { return false; });
}

void WindowRegistry::Leave() {
  {
    std::lock_guard<std::mutex> guard(ownMutex_);
    left_ = true;
    own_.clear();
    lingering_.clear();
    lingeringAny_ = false;
  }
  Change([](std::vector<Record>&) { return false; });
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

void WindowRegistry::ReceiveLoop() {
  // The list is watched for what another program does to it (garbage
  // written over it, replaced, removed) and for its lock being let go, so
  // that this participant's windows come back into it without waiting for
  // this program's next change. Without the watch (no inotify instance to
  // be had), the list is looked at every few seconds.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0 &&
      ::inotify_add_watch(watch, dir_.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_DELETE | IN_CREATE) < 0) {
    ::close(watch);
    watch = -1;
  }
  // The other participants listed, each watched for its end through a
  // pidfd: one that ends in front (a crash, a kill, an end that withdrew
  // nothing) changes no list, yet the front passes from it. Where no pidfd
  // can be had, the listed participants are looked at every kRetryMs.
  struct Watched {
    Owner owner;
    int fd;
  };
  std::vector<Watched> watched;
  bool unwatched = false;  // some participant listed without a pidfd
  bool changeDue = false;  // a participant ended or the list needs repair
  const auto rewatch = [&] {
    std::vector<Owner> listed;
    if (!ListedOthers(listed)) return;
    std::erase_if(watched, [&](const Watched& w) {
      if (std::find(listed.begin(), listed.end(), w.owner) != listed.end()) return false;
      ::close(w.fd);
      return true;
    });
    unwatched = false;
    for (const Owner& owner : listed) {
      if (std::any_of(watched.begin(), watched.end(), [&](const Watched& w) { return w.owner == owner; })) continue;
      const int fd = PidFd(owner.pid);
      // Alive after its pidfd was had: the pidfd is that participant's, not
      // a later process's of the same number.
      if (!OwnerAlive(owner.pid, owner.token)) {
        changeDue = true;
        if (fd >= 0) ::close(fd);
      } else if (fd >= 0) {
        watched.push_back(Watched{owner, fd});
      } else {
        unwatched = true;
      }
    }
  };
  using Clock = std::chrono::steady_clock;
  bool checkDue = true;  // whatever happened before the watch began
  Clock::time_point lastCheck = Clock::now(), nextCheck = lastCheck;
  std::vector<pollfd> fds;
  for (;;) {
    // A change given up (the lock held) is tried again every kRetryMs.
    if (!checkDue && (repairDue_ || unwatched || watch < 0)) {
      checkDue = true;
      nextCheck = lastCheck + std::chrono::milliseconds(repairDue_ || unwatched ? kRetryMs : 5 * kRetryMs);
    }
    int timeout = -1;
    if (checkDue) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextCheck - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
    }
    fds.assign({{stop_.PollFd(), stop_.PollEvents(), 0},
                {mailbox_, POLLIN, 0},
                {wake_.PollFd(), wake_.PollEvents(), 0},
                {watch, POLLIN, 0}});
    for (const Watched& w : watched) fds.push_back({w.fd, POLLIN, 0});
    int rc = ::poll(fds.data(), fds.size(), timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[2].revents) wake_.Reset();  // a failed change: the retry is scheduled above
    if (watch >= 0 && (fds[3].revents & POLLIN)) {
      alignas(inotify_event) char events[4096];
      ssize_t n;
      while ((n = ::read(watch, events, sizeof(events))) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(events + at);
          const std::string_view name = e->len ? std::string_view(e->name) : std::string_view();
          const bool lost = (e->mask & IN_Q_OVERFLOW) != 0;  // events dropped: look anyway
          if ((lost || name == "windows" || (name == "windows.lock" && repairDue_)) && !checkDue) {
            checkDue = true;
            nextCheck = lastCheck + kCheckPause;
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
    }
    for (size_t i = 4; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      changeDue = true;
      ::close(fds[i].fd);
      std::erase_if(watched, [&](const Watched& w) { return w.fd == fds[i].fd; });
    }
    if (checkDue && Clock::now() >= nextCheck) {
      // A list changed in a burst is looked at once per pause, not per write.
      checkDue = false;
      lastCheck = Clock::now();
      rewatch();
      if (repairDue_ || ListNeedsRepair()) changeDue = true;
    }
    if (changeDue) {
      // Drops an ended participant's windows and tells whom the front
      // reaches, and lists this participant's windows again where they are
      // missing; with the lock held elsewhere, tried again (repairDue_).
      changeDue = false;
      Change([](std::vector<Record>&) { return false; }, false);
      rewatch();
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
      {
        std::lock_guard<std::mutex> guard(ownMutex_);
        if (!own_.count(m.window)) continue;
      }
      if (kind == kKindMessage) {
        Deliver(m);
      } else if (kind == kKindActivate) {
        DeliverActivation(m.window, m.message != 0);
      } else if (kind == kKindKey) {
        DeliverKey(m.window, m.message, m.wParam != 0);
      }
    }
  }
  for (const Watched& w : watched) ::close(w.fd);
  if (watch >= 0) ::close(watch);
}

}  // namespace platform
