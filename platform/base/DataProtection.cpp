/*
 * Seals and opens small secrets with libsodium's XChaCha20-Poly1305 under one per-user key file.
 * Both directions initialise the library once and then call LoadOrCreateKey. It finds the key
 * folder from the environment, creates it with owner-only modes, and reads the key or creates it
 * atomically. The key is held in a KeyHolder, so it is wiped when the call returns. The magic
 * header is authenticated as associated data along with the cipher text.
 */
#include "platform/base/DataProtection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

constexpr char kMagic[4] = {'V', 'Q', 'D', '1'};
constexpr size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr size_t kMaxPlain = 64 * 1024;

using Key = std::array<unsigned char, kKeySize>;

// Wipes the key from memory when it goes out of scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

std::string KeyFolder() {
  // When no variable is usable the path is empty, and every protect or unprotect call then fails.
  if (const char* dir = std::getenv("DEVICE_KEY_DIR"); dir && *dir) return dir;
  if (const char* cfg = std::getenv("XDG_CONFIG_HOME"); cfg && *cfg) return std::string(cfg) + "/vq-device";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/vq-device";
  return {};
}

bool MakeFolder(const std::string& path) {
  // Creates each ancestor in turn, starting after a leading slash; ancestors that already exist
  // are left as they are.
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    std::string parent = path.substr(0, pos);
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat rejects a symbolic link in place of the folder, and the folder must belong to the
  // effective user.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool ReadKey(const std::string& path, Key& key) {
  // O_NOFOLLOW refuses a key path that is a symbolic link.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_size == static_cast<off_t>(kKeySize);
  // A key readable by group or others is tightened to 0600. If that fails, the key is refused.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0600) == 0;
  if (ok) ok = ::pread(fd, key.data(), key.size(), 0) == static_cast<ssize_t>(key.size());
  ::close(fd);
  return ok;
}

// Reads the user's key, creating it on first use. Two programs creating it at
// the same moment agree on one: the key is written to a private temporary file
// and linked into place, which fails for the second, who then reads the first.
bool LoadOrCreateKey(Key& key) {
  static std::mutex mutex;
  // Serialises the threads of this process; other processes are handled by the link step.
  std::lock_guard<std::mutex> guard(mutex);
  std::string folder = KeyFolder();
  if (folder.empty() || !MakeFolder(folder)) return false;
  std::string path = folder + "/protect.key";
  if (ReadKey(path, key)) return true;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return false;  // present but unusable: never replace it

  std::string tmp = folder + "/protect.key." + std::to_string(::getpid()) + ".new";
  // O_EXCL fails if a temporary file of this name was left behind, and the call then returns
  // false.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  KeyHolder fresh;
  randombytes_buf(fresh.key.data(), fresh.key.size());
  bool ok =
      ::write(fd, fresh.key.data(), fresh.key.size()) == static_cast<ssize_t>(fresh.key.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // EEXIST means another program linked its key first; the final ReadKey then picks up that key.
  if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  ::unlink(tmp.c_str());
  return ok && ReadKey(path, key);
}

bool Ready() {
  // Initialised once per process; a function-local static makes this thread-safe.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

bool ProtectData(std::string_view plain, std::string& blob) {
  if (!Ready() || plain.size() > kMaxPlain) return false;
  KeyHolder k;
  if (!LoadOrCreateKey(k.key)) return false;
  // Sized for header, nonce, cipher text and tag, then resized after encryption to the length
  // actually written.
  std::string out(sizeof(kMagic) + kNonceSize + plain.size() + kTagSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::copy(kMagic, kMagic + 4, p);
  unsigned char* nonce = p + sizeof(kMagic);
  // Each call uses a fresh random nonce, so sealing the same text twice gives different blobs.
  randombytes_buf(nonce, kNonceSize);
  unsigned long long written = 0;
  // The four magic bytes are passed as additional data, so altering them makes opening fail.
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceSize, &written,
                                                 reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), p,
                                                 sizeof(kMagic), nullptr, nonce, k.key.data()) != 0)
    return false;
  out.resize(sizeof(kMagic) + kNonceSize + written);
  blob.swap(out);
  return true;
}

bool UnprotectData(std::string_view blob, std::string& plain) {
  if (!Ready()) return false;
  constexpr size_t kOverhead = sizeof(kMagic) + kNonceSize + kTagSize;
  // Example: the smallest blob, holding empty text, is 4 + 24 + 16 = 44 bytes. These checks run
  // before the key is loaded.
  if (blob.size() < kOverhead || blob.size() > kOverhead + kMaxPlain ||
      blob.compare(0, sizeof(kMagic), std::string_view(kMagic, sizeof(kMagic))) != 0)
    return false;
  KeyHolder k;
  // A missing key is created here too. The blob then fails authentication, so the call does not
  // fail for want of a key.
  if (!LoadOrCreateKey(k.key)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
  const unsigned char* nonce = p + sizeof(kMagic);
  // Exactly the plain-text length: the blob size minus header, nonce and tag.
  std::string out(blob.size() - kOverhead, '\0');
  unsigned long long got = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(out.data()), &got, nullptr,
                                                 nonce + kNonceSize, blob.size() - sizeof(kMagic) - kNonceSize, p,
                                                 sizeof(kMagic), nonce, k.key.data()) != 0)
    return false;
  out.resize(got);
  plain.swap(out);
  // After the swap, out holds the caller's previous contents of plain, which are wiped.
  sodium_memzero(out.data(), out.size());
  return true;
}

}  // namespace platform
