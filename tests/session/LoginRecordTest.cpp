/*
 * Tests SaveLoginRecord and LoadLoginRecord on a fixed 98-byte record, optionally followed by a
 * trailer that holds the password in protected form; the password field inside the record itself
 * is written as zeros. The fixture gives each test its own folder and points DEVICE_KEY_DIR at a
 * sibling "-keys" folder for the protection key. TearDown unsets the variable and removes both
 * folders. The tests cover the record layout, reading older records and damaged trailers, full
 * rewrites on each save, cutting of long texts and the file's permissions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/LoginRecord.h"

namespace session {
namespace {

class LoginRecordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vq_hqinfo_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = platform::Utf8ToWide(dir_.string()) + u"\\HQInfo.dat";
    // The per-user protection key of this test, outside the program folder.
    ::setenv("DEVICE_KEY_DIR", (dir_.string() + "-keys").c_str(), 1);
  }
  // Unsetting the variable keeps a later test from picking up this test's key folder.
  void TearDown() override {
    ::unsetenv("DEVICE_KEY_DIR");
    std::filesystem::remove_all(dir_.string() + "-keys");
    std::filesystem::remove_all(dir_);
  }
  std::string FileBytes() const {
    std::string s;
    EXPECT_TRUE(platform::ReadWholeFile(path_, s));
    return s;
  }
  std::filesystem::path dir_;
  platform::WString path_;
};

// Every field gets a value that differs from the default, so a load that skips any field shows up
// in the equality checks.
LoginRecord Sample() {
  LoginRecord r;
  r.saveFlag = 1;
  r.extraText = "extra";
  r.userName = platform::WideToGbkBytes(u"张三");
  r.password = "s3cret-pass";
  r.siteIndex = 2;
  r.serverAddress = "123.123.123.123:padding-to-30!";  // exactly 30 bytes: no terminator
  r.port = 8000;
  return r;
}

// Record layout traced from `want`: saveFlag at 0, extraText from 1, userName from 22, a zero
// password field at 43..59, siteIndex as 32 bits at 60, address at 64..93, port as 32 bits at 94.
// The password sits only after byte 98, never in plain text. back.port starts at 1 to prove the
// load overwrites it.
TEST_F(LoginRecordFile, RecordLayoutWithTheProtectedPasswordBeside) {
  LoginRecord r = Sample();
  ASSERT_EQ(r.serverAddress.size(), 30u);
  ASSERT_TRUE(SaveLoginRecord(path_, r));
  std::string file = FileBytes();
  ASSERT_GT(file.size(), 98u);

  // The 98-byte record as the trading client reads it, field by field.
  std::string want(98, '\0');
  want[0] = 1;
  want.replace(1, 5, "extra");
  want.replace(22, 4, platform::WideToGbkBytes(u"张三"));
  // 43..59: the password field stays zero.
  platform::PutI32(&want[60], 2);
  want.replace(64, 30, r.serverAddress);
  platform::PutI32(&want[94], 8000);
  EXPECT_EQ(file.substr(0, 98), want);
  EXPECT_EQ(file.find("s3cret"), std::string::npos) << "password in the clear";

  LoginRecord back;
  back.port = 1;
  LoadLoginRecord(path_, back);
  EXPECT_EQ(back, r);
  EXPECT_EQ(back.serverAddress.size(), 30u);  // the port's bytes are not part of it
}

// Traces: an older record carries 16 plain password bytes at 43 and no trailer, and that password
// is read. With a valid trailer too, the trailer's password wins. Under 98 bytes, or empty, resets
// every field to its default. A trailer of the wrong length, with an extra byte, with its last
// byte flipped, or with other bytes at 98..101 gives an empty password, but the record's fields
// are still read.
TEST_F(LoginRecordFile, OlderRecordsAndDamagedFiles) {
  LoginRecord r = Sample();
  ASSERT_TRUE(SaveLoginRecord(path_, r));
  const std::string saved = FileBytes();
  std::string older = saved.substr(0, 98);
  older.replace(43, 16, "0123456789abcdef");  // an older record: 16 bytes of plain password, no terminator

  struct Case {
    const char* what;
    std::string file;
    std::string password;  // "" also for an all-zero record
    bool zeroRecord;
  } cases[] = {
      {"older record with plain password", older, "0123456789abcdef", false},
      {"older record with plain password and trailer", older + saved.substr(98), r.password, false},
      {"97 bytes", saved.substr(0, 97), "", true},
      {"empty", "", "", true},
      {"trailer with wrong length", saved.substr(0, 98) + saved.substr(98, saved.size() - 99), "", false},
      {"trailer with extra byte", saved + "x", "", false},
      {"damaged blob", saved.substr(0, saved.size() - 1) + static_cast<char>(saved.back() ^ 1), "", false},
      {"other tag", saved.substr(0, 98) + "XXXX" + saved.substr(102), "", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::WriteFileAtomic(path_, c.file));
    LoginRecord back;
    back.port = 77;
    back.password = "stale";
    LoadLoginRecord(path_, back);
    EXPECT_EQ(back.password, c.password) << c.what;
    if (c.zeroRecord) {
      EXPECT_EQ(back, LoginRecord{}) << c.what;
    } else {
      EXPECT_EQ(back.userName, r.userName) << c.what;
      EXPECT_EQ(back.port, 8000) << c.what;
    }
  }
  // A missing file also resets every field, here including siteIndex.
  LoginRecord missing;
  missing.siteIndex = 3;
  LoadLoginRecord(path_ + u".none", missing);
  EXPECT_EQ(missing, LoginRecord{});
}

// A save without a password writes exactly 98 bytes, so the earlier trailer does not linger. User
// name and extra text are cut to 20 bytes and the address to 30.
TEST_F(LoginRecordFile, EveryAttemptRewritesTheWholeFile) {
  LoginRecord r = Sample();
  ASSERT_TRUE(SaveLoginRecord(path_, r));
  r.password.clear();
  r.saveFlag = 0;
  r.userName = "bob";
  ASSERT_TRUE(SaveLoginRecord(path_, r));
  EXPECT_EQ(FileBytes().size(), 98u);  // no password, nothing beside the record
  LoginRecord back;
  LoadLoginRecord(path_, back);
  EXPECT_EQ(back, r);

  // Texts longer than their fields are cut; the address fills its 30 bytes.
  r.userName = std::string(25, 'u');
  r.extraText = std::string(25, 'e');
  r.serverAddress = std::string(40, '9');
  ASSERT_TRUE(SaveLoginRecord(path_, r));
  LoadLoginRecord(path_, back);
  EXPECT_EQ(back.userName, std::string(20, 'u'));
  EXPECT_EQ(back.extraText, std::string(20, 'e'));
  EXPECT_EQ(back.serverAddress, std::string(30, '9'));
}

// The file holds the user name and the protected password: only its owner
// may read it, also when an earlier version left it readable by others.
TEST_F(LoginRecordFile, FileIsReadableByItsOwnerOnly) {
  const std::string native = platform::NativePath(path_);
  // The second round first writes a file with mode 0644. The save must then leave the mode at
  // 0600, as it does for a new file.
  for (bool existedOpen : {false, true}) {
    SCOPED_TRACE(existedOpen ? "earlier file readable by all" : "new file");
    std::filesystem::remove(native);
    if (existedOpen) {
      ASSERT_TRUE(platform::WriteFileAtomic(path_, "old"));
      ASSERT_EQ(::chmod(native.c_str(), 0644), 0);
    }
    ASSERT_TRUE(SaveLoginRecord(path_, Sample()));
    struct stat st {};
    ASSERT_EQ(::stat(native.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

// A failed save leaves no file of any kind in the test folder. The key folder is a sibling, so it
// does not affect this check.
TEST_F(LoginRecordFile, UnwritableFolderLeavesNothingBehind) {
  EXPECT_FALSE(SaveLoginRecord(platform::Utf8ToWide(dir_.string()) + u"\\missing\\HQInfo.dat", Sample()));
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
}  // namespace session
