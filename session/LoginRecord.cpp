/*
 * Converts the sign-in record between its fixed 98-byte layout and a LoginRecord, and builds or
 * opens the protected password trailer that follows it. Saving joins LoginRecordBytes, whose
 * password field stays zero, with ProtectedPasswordTrailer. Loading reads the fixed fields, then
 * lets ReadProtectedPassword replace the password field's text when a trailer opens.
 */
#include "session/LoginRecord.h"

#include "platform/base/Bytes.h"
#include "platform/base/DataProtection.h"
#include "platform/base/Files.h"

namespace session {
namespace {

// Byte offsets and sizes of the record's fields. The two texts keep one byte free for a
// terminator; the address may fill all 30 bytes, and the port in bytes 94 to 97 ends the record.
constexpr size_t kSaveFlag = 0;
constexpr size_t kExtraText = 1, kExtraTextSize = 21;
constexpr size_t kUserName = 22, kUserNameSize = 21;
constexpr size_t kPassword = 43, kPasswordSize = 17;
constexpr size_t kSiteIndex = 60;
constexpr size_t kAddress = 64, kAddressSize = 30;
constexpr size_t kPort = 94;

constexpr std::string_view kPasswordTag = "PWD1";
// The tag and the 32-bit length come first, so the blob starts 8 bytes into the trailer.
constexpr size_t kTrailerHead = 8;

uint8_t* At(std::string& s, size_t offset) {
  return reinterpret_cast<uint8_t*>(s.data()) + offset;
}
const uint8_t* At(std::string_view s, size_t offset) {
  return reinterpret_cast<const uint8_t*>(s.data()) + offset;
}

}  // namespace

std::string ProtectedPasswordTrailer(std::string_view password) {
  std::string blob;
  // A password that cannot be protected is not saved at all rather than
  // saved in the clear.
  if (password.empty() || !platform::ProtectData(password, blob)) return {};
  std::string trailer(kPasswordTag);
  std::string length(4, '\0');
  platform::PutU32(At(length, 0), static_cast<uint32_t>(blob.size()));
  trailer += length;
  trailer += blob;
  return trailer;
}

bool ReadProtectedPassword(std::string_view trailer, std::string& password) {
  if (trailer.size() < kTrailerHead || trailer.substr(0, 4) != kPasswordTag) return false;
  const uint32_t n = platform::GetU32(At(trailer, 4));
  std::string plain;
  // The stored length must equal the bytes after the head exactly: a 110-byte trailer needs n =
  // 102. A cut or padded trailer is refused before any unprotecting.
  if (n != trailer.size() - kTrailerHead || !platform::UnprotectData(trailer.substr(kTrailerHead), plain)) return false;
  password = std::move(plain);
  return true;
}

std::string LoginRecordBytes(const LoginRecord& r) {
  // Starts as all zeros, so the password field (bytes 43 to 59) and unused text bytes stay zero.
  std::string b(LoginRecord::kSize, '\0');
  b[kSaveFlag] = static_cast<char>(r.saveFlag);
  platform::PutField(At(b, kExtraText), kExtraTextSize, r.extraText, kExtraTextSize - 1);
  platform::PutField(At(b, kUserName), kUserNameSize, r.userName, kUserNameSize - 1);
  platform::PutI32(At(b, kSiteIndex), r.siteIndex);
  platform::PutField(At(b, kAddress), kAddressSize, r.serverAddress, kAddressSize);
  platform::PutI32(At(b, kPort), r.port);
  return b;
}

LoginRecord ParseLoginFile(std::string_view file) {
  LoginRecord r;
  // A file shorter than 98 bytes yields the default record, all zeros.
  if (file.size() < LoginRecord::kSize) return r;
  r.saveFlag = static_cast<uint8_t>(file[kSaveFlag]);
  r.extraText = std::string(platform::GetField(At(file, kExtraText), kExtraTextSize));
  r.userName = std::string(platform::GetField(At(file, kUserName), kUserNameSize));
  r.password = std::string(platform::GetField(At(file, kPassword), kPasswordSize));
  r.siteIndex = platform::GetI32(At(file, kSiteIndex));
  r.serverAddress = std::string(platform::GetField(At(file, kAddress), kAddressSize));
  r.port = platform::GetI32(At(file, kPort));

  // The result is ignored: when no trailer opens, the password field's own text stays as the
  // password.
  ReadProtectedPassword(file.substr(LoginRecord::kSize), r.password);
  return r;
}

bool SaveLoginRecord(platform::WStringView path, const LoginRecord& record) {
  // The user name and the protected password are for the owner only.
  return platform::WritePrivateFileAtomic(path, LoginRecordBytes(record) + ProtectedPasswordTrailer(record.password));
}

void LoadLoginRecord(platform::WStringView path, LoginRecord& record) {
  // Reset first, so that an unreadable file leaves a zeroed record and none of the previous
  // values.
  record = LoginRecord{};
  std::string file;
  if (!platform::ReadWholeFile(path, file)) return;
  record = ParseLoginFile(file);
}

}  // namespace session
