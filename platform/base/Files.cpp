#include "platform/base/Files.h"

#include <fcntl.h>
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

bool WriteFileAtomic(WStringView path, std::string_view bytes) {
  return WriteNativeFileAtomic(NativePath(path), bytes);
}

bool WriteNativeFileAtomic(const std::string& target, std::string_view bytes, unsigned newFileMode) {
  static std::atomic<unsigned> counter{0};
  std::string tmp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  // The temporary name is this process's own; a link planted there is refused.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, newFileMode & 07777);
  if (fd < 0) return false;
  // The new file replaces the old one whole, permissions included: keep the
  // old file's, so that a private file does not become readable by others.
  if (struct stat old {}; ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
  }
  if (!WriteAll(fd, bytes.data(), bytes.size())) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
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
