#include "platform/base/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/base/CodePage.h"

namespace platform {

WString ProgramFolder() {
  if (const char* env = std::getenv("DEVICE_PROGRAM_FOLDER"); env && *env) {
    std::string s(env);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return Utf8ToWide(s);
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return u".";
  return Utf8ToWide(exe.parent_path().string());
}

std::string NativePath(WStringView path) {
  std::string s = WideToUtf8(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool ReadToEnd(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadWholeFile(WStringView path, std::string& out) {
  int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string data;
  bool ok = ReadToEnd(fd, data);
  ::close(fd);
  if (ok) out.swap(data);
  return ok;
}

namespace {

std::atomic<void (*)()> g_atomicWriteHook{nullptr};
std::atomic<bool> g_unnamedTempFiles{true};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NamedTemporary(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// True for "<pid>.<n>" with both parts decimal; `pid` gets the first.
bool ParseTemporarySuffix(std::string_view s, long& pid) {
  const size_t dot = s.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9 || dot + 1 == s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (i != dot && (s[i] < '0' || s[i] > '9')) return false;
  pid = std::strtol(std::string(s.substr(0, dot)).c_str(), nullptr, 10);
  return pid > 0;
}

// Removes named temporary files of `target` left by processes that no longer
// run (killed in the middle of a save, on a filesystem without unnamed files,
// or by an earlier version of the program). Those of running processes may
// be saves in progress and stay.
void RemoveStaleTemporaries(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp.";
  DIR* dir = ::opendir(FolderOf(target).c_str());
  if (!dir) return;
  const long self = ::getpid();
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    long pid = 0;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix ||
        !ParseTemporarySuffix(name.substr(prefix.size()), pid) || pid == self)
      continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

// One attempt at the atomic write. The temporary file is unnamed while it is
// written (a crash leaves nothing) and gets a name only to be renamed over the
// target; `unnamed` false names it from the start.
enum class WriteResult { kDone, kFailed, kNeedsName };

WriteResult WriteThroughTemporary(const std::string& target, std::string_view bytes, unsigned newFileMode,
                                  bool keepOldMode, bool unnamed, bool flush) {
  std::string tmp;
  int fd = -1;
  if (unnamed) {
    fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, newFileMode & 07777);
    // The filesystem (or kernel) has no unnamed files: name it from the start.
    if (fd < 0) return errno == ENOENT || errno == EACCES ? WriteResult::kFailed : WriteResult::kNeedsName;
  } else {
    tmp = NamedTemporary(target);
    // The temporary name is this process's own; a link planted there is refused.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, newFileMode & 07777);
    if (fd < 0) return WriteResult::kFailed;
  }
  auto fail = [&] {
    if (fd >= 0) ::close(fd);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    return WriteResult::kFailed;
  };
  // The new file replaces the old one whole, permissions included: keep the
  // old file's, so that a private file does not become readable by others.
  // A file that must be private is made so whatever the old one was.
  struct stat old {};
  if (keepOldMode && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail();
  } else if (!keepOldMode && ::fchmod(fd, newFileMode & 07777) != 0) {
    return fail();
  }
  if (!WriteAll(fd, bytes.data(), bytes.size()) || (flush && ::fsync(fd) != 0)) return fail();
  if (auto hook = g_atomicWriteHook.load()) hook();
  if (tmp.empty()) {
    // rename() needs a name; an unnamed file gets one through its descriptor
    // (without privileges only /proc/self/fd can do that).
    tmp = NamedTemporary(target);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      ::close(fd);
      return WriteResult::kNeedsName;
    }
  }
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) return fail();
  return WriteResult::kDone;
}

bool WriteAtomic(const std::string& target, std::string_view bytes, unsigned newFileMode, bool keepOldMode,
                 bool flush = true) {
  RemoveStaleTemporaries(target);
  WriteResult result = WriteResult::kNeedsName;
  if (g_unnamedTempFiles.load(std::memory_order_relaxed))
    result = WriteThroughTemporary(target, bytes, newFileMode, keepOldMode, true, flush);
  if (result == WriteResult::kNeedsName)
    result = WriteThroughTemporary(target, bytes, newFileMode, keepOldMode, false, flush);
  return result == WriteResult::kDone;
}

}  // namespace

void SetAtomicWriteHookForTests(void (*hook)()) {
  g_atomicWriteHook.store(hook);
}

void SetUnnamedTempFilesForTests(bool enabled) {
  g_unnamedTempFiles.store(enabled, std::memory_order_relaxed);
}

bool WriteFileAtomic(WStringView path, std::string_view bytes) {
  return WriteAtomic(NativePath(path), bytes, 0644, true);
}

bool WriteNativeFileAtomic(const std::string& target, std::string_view bytes, unsigned newFileMode, bool flush) {
  return WriteAtomic(target, bytes, newFileMode, true, flush);
}

bool WritePrivateFileAtomic(WStringView path, std::string_view bytes) {
  return WriteAtomic(NativePath(path), bytes, 0600, false);
}

bool FileExists(WStringView path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EnsureFileExists(WStringView path) {
  std::string p = NativePath(path);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok;
}

bool CreateFolder(WStringView path) {
  std::error_code ec;
  std::filesystem::path p(NativePath(path));
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

bool GetFileSize(WStringView path, uint64_t& size) {
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool GetFileModifiedTime(WStringView path, int64_t& utcSeconds) {
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  utcSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  return true;
}

}  // namespace platform
