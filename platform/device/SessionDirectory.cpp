/*
 * Finds the per-user session directory, creates it with its parents, and accepts it only as a real
 * directory owned by this user, with its mode tightened to 0700. OpenSessionFile opens a path
 * inside it without following links or blocking, and keeps only regular files. SessionFileName
 * escapes an object name into a bounded file name. Callers join the directory with such a name
 * before opening.
 */
#include "platform/device/SessionDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::string DefaultLocation() {
  if (const char* env = std::getenv("DEVICE_SESSION_DIR"); env && *env) return env;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    struct stat st {};
    // The runtime directory is used only when it is a directory owned by the effective user;
    // otherwise the /tmp fallback, suffixed with the uid, keeps users apart.
    if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
      return std::string(run) + "/vq-device";
  }
  return "/tmp/vq-device-" + std::to_string(::geteuid());
}

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// mkdir -p for the parents, the last component with 0700.
bool MakeDirectories(const std::string& path) {
  // Starting at index 1 skips the leading slash, so "/a/b/c" creates "/a" and "/a/b" here and
  // "/a/b/c" last; EEXIST at any level counts as success.
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    std::string parent = path.substr(0, pos);
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool SessionDirectory(std::string& path, std::string* error) {
  std::string dir = DefaultLocation();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!MakeDirectories(dir)) return Fail(error, "cannot create " + dir + ": " + std::strerror(errno));
  struct stat st {};
  // lstat, not stat, so a symbolic link left at the path fails the directory check instead of
  // being followed.
  if (::lstat(dir.c_str(), &st) != 0) return Fail(error, "cannot inspect " + dir + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Fail(error, dir + " is not a directory");
  if (st.st_uid != ::geteuid()) return Fail(error, dir + " belongs to another user");
  // Only group and other bits are tested; a failing chmod fails the whole call.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return Fail(error, "cannot restrict " + dir + ": " + std::strerror(errno));
  path = dir;
  return true;
}

int OpenSessionFile(const std::string& path, int flags, std::string* error) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // errno is saved because building the message may change it, and callers read errno for the
    // cause.
    const int err = errno;
    if (error) *error = "cannot open " + path + ": " + std::strerror(err);
    errno = err;
    return -1;
  }
  struct stat st {};
  // A failing fstat is reported the same as a file that is not regular.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error) *error = path + " is not a regular file";
    errno = EINVAL;
    return -1;
  }
  // Regular files ignore the flag; it is cleared so that nothing relies on it.
  if (const int fl = ::fcntl(fd, F_GETFL); fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

std::string SessionFileName(std::string_view prefix, std::string_view utf8Name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out(prefix);
  // Each UTF-8 byte is tested alone, so a multi-byte character becomes several %XX groups; a
  // space, for example, gives "%20".
  for (unsigned char c : utf8Name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  constexpr size_t kMax = 160;
  // A long name keeps its first 143 characters, then '~' and 16 hex digits of a 64-bit FNV-1a hash
  // of the whole unescaped name, 160 characters in all.
  if (out.size() > kMax) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : utf8Name) h = (h ^ c) * 1099511628211ull;
    out.resize(kMax - 17);
    out += '~';
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 15];
  }
  return out;
}

}  // namespace platform
