#include "platform/device/MessageIds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/CodePage.h"
#include "platform/device/FileLock.h"
#include "platform/device/SessionDirectory.h"

namespace platform {
namespace {

constexpr uint32_t kFirstId = 0xC000;
constexpr uint32_t kIdCount = 0x4000;  // 0xC000..0xFFFF
// What of the table is read: far more than every id's name of ordinary
// length. Lines past it count for nothing, and no name is added after it.
constexpr size_t kMaxTable = 1 << 20;

std::string FoldCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The id a name tries first.
uint32_t HomeId(std::string_view key) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 16777619u;
  return kFirstId + h % kIdCount;
}

// The table as far as it is read: its whole lines, and where they end.
struct Table {
  std::string text;
  size_t end = 0;  // after the last line end (a torn last line lies beyond)
  bool full = false;
};

bool ReadTable(int fd, Table& table) {
  table.text.clear();
  char buf[16384];
  for (;;) {
    const size_t at = table.text.size();
    ssize_t n = ::pread(fd, buf, sizeof(buf), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    table.text.append(buf, static_cast<size_t>(n));
    if (table.text.size() > kMaxTable) break;
  }
  table.full = table.text.size() > kMaxTable;
  if (table.full) table.text.resize(kMaxTable);
  const size_t last = table.text.rfind('\n');
  table.end = last == std::string::npos ? 0 : last + 1;
  return true;
}

// The id of `key` by the table: the one its line got when it is there, else
// the one it would get now. Each line takes the first id from its name's
// home id upwards (wrapping) that no earlier line holds; a repeated name
// keeps its first line's id. 0 when every id is taken.
uint32_t IdFromTable(const Table& table, const std::string& key, bool& listed) {
  listed = false;
  std::unordered_set<uint32_t> taken;
  std::unordered_map<std::string_view, uint32_t> names;
  auto place = [&](std::string_view name) -> uint32_t {
    if (auto it = names.find(name); it != names.end()) return it->second;
    const uint32_t home = HomeId(name);
    for (uint32_t step = 0; step < kIdCount; ++step) {
      const uint32_t id = kFirstId + (home - kFirstId + step) % kIdCount;
      if (taken.insert(id).second) {
        names.emplace(name, id);
        return id;
      }
    }
    return 0;
  };
  const std::string_view text(table.text.data(), table.end);
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const std::string_view name = text.substr(start, end - start);
    const uint32_t id = place(name);
    if (name == key) {
      listed = true;
      return id;
    }
    start = end + 1;
  }
  return place(key);
}

}  // namespace

uint32_t RegisterMessageName(WStringView name) {
  if (name.empty()) return 0;
  std::string key = FoldCase(WideToUtf8(name));
  if (key.find('\n') != std::string::npos || key.find('\0') != std::string::npos) return 0;

  std::string dir;
  if (!SessionDirectory(dir)) return 0;
  // Cache per session directory, so that tests switching directories stay apart.
  static std::mutex mutex;
  static std::unordered_map<std::string, uint32_t> cache;
  std::lock_guard<std::mutex> guard(mutex);
  std::string cacheKey = dir + '\n' + key;
  if (auto it = cache.find(cacheKey); it != cache.end()) return it->second;

  // The table is one name per line, only ever appended to under its lock,
  // so what its lines say never changes and it is read without the lock.
  // A name's id follows from its hash and the lines before it (see
  // IdFromTable): a program that cannot register a name (another keeps the
  // lock: stopped, hung) uses the id the registration would give, which is
  // the one every other program gets, so two programs cannot end up on
  // different ids for one name because of a held lock.
  const std::string path = dir + "/messages";
  Table table;
  bool listed = false;
  if (int fd = OpenSessionFile(path, O_RDONLY); fd >= 0) {
    const bool read = ReadTable(fd, table);
    ::close(fd);
    if (read) {
      const uint32_t id = IdFromTable(table, key, listed);
      if (listed) {
        if (id != 0) cache.emplace(cacheKey, id);
        return id;
      }
    }
  }

  FileLock lock;
  if (lock.Lock(path, FileLock::Mode::Exclusive) && ReadTable(lock.Fd(), table)) {
    uint32_t id = IdFromTable(table, key, listed);
    if (listed || id == 0) {
      if (id != 0) cache.emplace(cacheKey, id);
      return id;
    }
    // A torn last line (a writer died mid-write) never got an id; cut it.
    if (!table.full && ::ftruncate(lock.Fd(), static_cast<off_t>(table.end)) == 0) {
      const std::string line = key + '\n';
      if (::pwrite(lock.Fd(), line.data(), line.size(), static_cast<off_t>(table.end)) ==
          static_cast<ssize_t>(line.size())) {
        cache.emplace(cacheKey, id);
        return id;
      }
      // A failed append leaves at most a torn line, cut by the next one.
    }
    return id;
  }
  // Not registered now (not kept: a later call registers it).
  return IdFromTable(table, key, listed);
}

}  // namespace platform
