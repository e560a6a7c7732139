#pragma once
// The small files of the trading sign-in, as bytes: "ServerSite.dat" (the
// site list), "WeP.dat" (the account of the last sign-in and the saved
// password) and the texts of "config.ini" that the sign-in reads, and the
// daily check of "code.txt".
//
// Every text read from a file stays within its field, whether or not the
// field holds a zero byte; record counts come from the file's length.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Strings.h"

namespace trading {

using platform::WString;
using platform::WStringView;

// One site: 56 bytes in the file, a 32-byte name and a 20-byte dotted
// address (both in the device's code page, zero-padded, at most 31 and 19
// significant bytes) and a signed 32-bit port.
struct ServerSiteRecord {
  static constexpr size_t kSize = 56;
  static constexpr size_t kNameSize = 32;
  static constexpr size_t kIpSize = 20;
  std::string name;
  std::string ip;
  int32_t port = 0;

  bool operator==(const ServerSiteRecord&) const = default;
};

// The sites of the file's bytes; a remainder shorter than a record is ignored.
std::vector<ServerSiteRecord> ParseServerSites(std::string_view bytes);
// The file's bytes: the records one after the other, texts cut at a
// character boundary to fit their fields with a zero byte.
std::string ServerSitesBytes(const std::vector<ServerSiteRecord>& sites);
// A field's bytes (device code page) as text to show.
WString FieldText(std::string_view bytes);
// A typed name or address as its field keeps it.
std::string SiteNameField(WStringView name);
std::string SiteIpField(WStringView ip);

// "WeP.dat": the 60-byte record (a 30-byte account, a 30-byte password slot
// written as zeros), followed by the saved password in protected form when
// saving is on.
struct SavedSignIn {
  static constexpr size_t kSize = 60;
  static constexpr size_t kFieldSize = 30;
  std::string account;   // at most 29 bytes when written
  std::string password;  // the protected password, or an old file's plain slot
};
// An empty or short file yields empty texts; a protected password takes the
// place of the slot's text.
SavedSignIn ParseSavedSignIn(std::string_view bytes);
// The bytes after a successful sign-in: the account cut to 29 bytes at a
// character boundary; the password kept (protected) only when savePassword.
std::string SavedSignInBytes(WStringView account, WStringView password, bool savePassword);

// A port text of the site dialog: empty gives 0, otherwise decimal digits
// whose value lies within 0 to 65535. Anything else (a sign, letters, a value
// too large to hold) gives nothing.
std::optional<int> ParseSitePort(WStringView text);
// True for a port a TCP connection can use, 0 to 65535.
constexpr bool IsValidPort(long long port) {
  return port >= 0 && port <= 65535;
}

// The saved site index of "config.ini": a decimal number with an optional
// sign. A value that does not fit, or text that is no number, gives -1, so
// that the caller's range check falls back to the first site. Leading digits
// count, as a C library reader would take them.
int ParseSiteIndex(WStringView text);

// True when "code.txt" written at fileUtc is today's: the whole local date
// (year, month and day, in the device's time zone) of the file and of nowUtc
// are the same.
bool CodesAreCurrent(int64_t fileUtc, int64_t nowUtc);

}  // namespace trading
