#include "platform/device/MessageIds.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/device/FileLock.h"
#include "platform/device/SessionDirectory.h"

namespace platform {
namespace {

constexpr uint32_t kFirstId = 0xC000;
constexpr uint32_t kLastId = 0xFFFF;

std::string FoldCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool ReadAll(int fd, std::string& out) {
  out.clear();
  return ::lseek(fd, 0, SEEK_SET) == 0 && ReadToEnd(fd, out);
}

bool AppendAll(int fd, const std::string& bytes) {
  return ::lseek(fd, 0, SEEK_END) >= 0 && WriteAll(fd, bytes.data(), bytes.size());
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

  // The table is one name per line; line i holds the name of id 0xC000 + i.
  // Lines are only ever appended, under the lock, so ids never change.
  FileLock table;
  if (!table.Lock(dir + "/messages", FileLock::Mode::Exclusive)) return 0;
  std::string text;
  if (!ReadAll(table.Fd(), text)) return 0;
  uint32_t id = kFirstId;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // A torn last line (a writer died mid-write): it never got an id; cut it.
      if (::ftruncate(table.Fd(), static_cast<off_t>(start)) != 0) return 0;
      break;
    }
    if (text.compare(start, end - start, key) == 0) {
      cache.emplace(cacheKey, id);
      return id;
    }
    if (id == kLastId) return 0;
    ++id;
    start = end + 1;
  }
  if (!AppendAll(table.Fd(), key + '\n')) return 0;
  cache.emplace(cacheKey, id);
  return id;
}

}  // namespace platform
