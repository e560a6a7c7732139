/*
 * Reads and writes the fixed-layout sign-in files as byte strings, and checks the texts of the
 * site dialog and the config. Records are read field by field at fixed offsets and written into
 * zero-filled buffers, so every unused byte is zero. Each text is cut so that one byte of its
 * field stays free for a terminating zero. The port and index readers bound the value digit by
 * digit, and CodesAreCurrent compares local dates.
 */
#include "trading/SignInFiles.h"

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Time.h"
#include "session/LoginRecord.h"
#include "session/TextHelpers.h"

namespace trading {

namespace {

const uint8_t* At(std::string_view s, size_t offset) {
  return reinterpret_cast<const uint8_t*>(s.data()) + offset;
}
uint8_t* At(std::string& s, size_t offset) {
  return reinterpret_cast<uint8_t*>(s.data()) + offset;
}

// Within a record the name starts at 0, the address at 32 and the port at 52, and the port's four
// bytes end at 56.
constexpr size_t kIpOffset = ServerSiteRecord::kNameSize;
constexpr size_t kPortOffset = ServerSiteRecord::kNameSize + ServerSiteRecord::kIpSize;

}  // namespace

std::vector<ServerSiteRecord> ParseServerSites(std::string_view bytes) {
  std::vector<ServerSiteRecord> sites;
  // Integer division drops a partial tail: 120 bytes give 2 records and leave 8 bytes ignored.
  const size_t count = bytes.size() / ServerSiteRecord::kSize;
  sites.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string_view r = bytes.substr(i * ServerSiteRecord::kSize, ServerSiteRecord::kSize);
    ServerSiteRecord site;
    site.name = std::string(platform::GetField(At(r, 0), ServerSiteRecord::kNameSize));
    site.ip = std::string(platform::GetField(At(r, kIpOffset), ServerSiteRecord::kIpSize));
    site.port = platform::GetI32(At(r, kPortOffset));
    sites.push_back(std::move(site));
  }
  return sites;
}

std::string ServerSitesBytes(const std::vector<ServerSiteRecord>& sites) {
  // The zero fill supplies the padding and the terminating zero of every field.
  std::string bytes(sites.size() * ServerSiteRecord::kSize, '\0');
  for (size_t i = 0; i < sites.size(); ++i) {
    const size_t base = i * ServerSiteRecord::kSize;
    const ServerSiteRecord& s = sites[i];
    platform::PutField(At(bytes, base), ServerSiteRecord::kNameSize,
                       session::GbkPrefix(s.name, ServerSiteRecord::kNameSize - 1), ServerSiteRecord::kNameSize - 1);
    platform::PutField(At(bytes, base + kIpOffset), ServerSiteRecord::kIpSize,
                       session::GbkPrefix(s.ip, ServerSiteRecord::kIpSize - 1), ServerSiteRecord::kIpSize - 1);
    platform::PutI32(At(bytes, base + kPortOffset), s.port);
  }
  return bytes;
}

WString FieldText(std::string_view bytes) {
  return platform::MultiByteToWide(platform::kCpAnsi, bytes);
}

std::string SiteNameField(WStringView name) {
  return session::AnsiFieldText(name, ServerSiteRecord::kNameSize - 1);
}

std::string SiteIpField(WStringView ip) {
  return session::AnsiFieldText(ip, ServerSiteRecord::kIpSize - 1);
}

SavedSignIn ParseSavedSignIn(std::string_view bytes) {
  SavedSignIn saved;
  // A short file reads as zero bytes where it ends, like a read into a
  // zeroed buffer.
  std::string record(bytes.substr(0, SavedSignIn::kSize));
  record.resize(SavedSignIn::kSize, '\0');
  saved.account = std::string(platform::GetField(At(record, 0), SavedSignIn::kFieldSize));
  saved.password = std::string(platform::GetField(At(record, SavedSignIn::kFieldSize), SavedSignIn::kFieldSize));
  // Only bytes past the 60-byte record count as the protected trailer; a file of exactly 60 bytes
  // keeps the slot's text.
  if (bytes.size() > SavedSignIn::kSize)
    session::ReadProtectedPassword(bytes.substr(SavedSignIn::kSize), saved.password);
  return saved;
}

std::string SavedSignInBytes(WStringView account, WStringView password, bool savePassword) {
  std::string bytes(SavedSignIn::kSize, '\0');
  platform::PutField(At(bytes, 0), SavedSignIn::kFieldSize,
                     session::AnsiFieldText(account, SavedSignIn::kFieldSize - 1), SavedSignIn::kFieldSize - 1);
  // The password slot is left all zeros. Without savePassword the file is exactly 60 bytes, and a
  // later parse finds no trailer.
  if (savePassword) bytes += session::ProtectedPasswordTrailer(platform::WideToMultiByte(platform::kCpAnsi, password));
  return bytes;
}

std::optional<int> ParseSitePort(WStringView text) {
  if (text.empty()) return 0;
  long long value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    // Checking after every digit stops a long run of digits before the value can grow large:
    // "65536" fails at its last digit, and "070" gives 70.
    if (!IsValidPort(value)) return std::nullopt;
  }
  return static_cast<int>(value);
}

int ParseSiteIndex(WStringView text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  long long value = 0;
  bool digits = false;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    digits = true;
    value = value * 10 + (text[at] - u'0');
    // Because of this check, "-2147483648" also gives -1, since its magnitude is above INT32_MAX;
    // " -12ab" stops at "a" and gives -12.
    if (value > INT32_MAX) return -1;
  }
  if (!digits) return -1;
  return static_cast<int>(negative ? -value : value);
}

bool CodesAreCurrent(int64_t fileUtc, int64_t nowUtc) {
  const platform::LocalTime file = platform::UtcToLocal(fileUtc);
  const platform::LocalTime now = platform::UtcToLocal(nowUtc);
  // Only the local calendar dates are compared, not a 24-hour span, so a file written just before
  // local midnight is stale a minute later.
  return file.year == now.year && file.month == now.month && file.day == now.day;
}

}  // namespace trading
