#pragma once
// The sign-in record "HQInfo.dat": written by the quote client at every
// sign-in attempt, read by its sign-in dialog and by the trading client.
//
// File layout: the 98-byte record (texts in the device's ANSI code page,
// zero-padded, the password field written as zeros), optionally followed by
// the saved password in protected form:
//   98  4  tag "PWD1"
//  102  4  unsigned length n of the protected blob
//  106  n  the blob (platform data protection of the password's bytes)
// Readers of the record alone still read the first 98 bytes as before; an
// older record whose password field holds the text is still accepted.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Strings.h"

namespace session {

struct LoginRecord {
  static constexpr size_t kSize = 98;

  uint8_t saveFlag = 0;
  std::string extraText;  // at most 20 bytes
  std::string userName;   // at most 20 bytes
  std::string password;   // kept protected, never in the record's field
  int32_t siteIndex = 0;
  std::string serverAddress;  // at most 30 bytes, no terminator when it fills the field
  int32_t port = 0;

  bool operator==(const LoginRecord&) const = default;
};

// The protected form of a saved password as it follows a fixed record
// ("HQInfo.dat" and the trading client's "WeP.dat"): the tag "PWD1", the
// blob's 32-bit length and the blob. Empty when the password is empty or
// cannot be protected: a password is never saved in the clear instead.
std::string ProtectedPasswordTrailer(std::string_view password);
// Opens the trailer that follows a record; false (password untouched) when
// there is none or it is damaged or foreign.
bool ReadProtectedPassword(std::string_view trailer, std::string& password);

// The 98 bytes of the record with the password field zeroed.
std::string LoginRecordBytes(const LoginRecord& record);

// The record held in a whole "HQInfo.dat" image: all zeros when shorter than
// 98 bytes; the protected password when one is kept and can be opened,
// otherwise the text of the password field.
LoginRecord ParseLoginFile(std::string_view file);

// Writes the record and the protected password in one atomic replacement of
// the file. False, with the file left as it was, when it cannot be written.
bool SaveLoginRecord(platform::WStringView path, const LoginRecord& record);

// Zeroes the record, then fills it from the file when it holds a record.
void LoadLoginRecord(platform::WStringView path, LoginRecord& record);

}  // namespace session
