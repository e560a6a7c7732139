/*
 * Checks that ProtectData and UnprotectData round-trip text, refuse altered or foreign blobs, keep
 * their key private, never replace a damaged key, and share one key between programs starting
 * together. Each test gets a fresh temporary folder, and DEVICE_KEY_DIR names its keys subfolder,
 * where the key is created on first use.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/DataProtection.h"
#include "tests/common/ChildProgram.h"

namespace platform {
namespace {

class DataProtectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vqkey-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The keys folder does not exist yet; the first ProtectData creates it, and the mode checks
    // below rely on that.
    UseKeyDir(root_ + "/keys");
  }
  void TearDown() override {
    ::unsetenv("DEVICE_KEY_DIR");
    std::filesystem::remove_all(root_);
  }
  void UseKeyDir(const std::string& dir) { ::setenv("DEVICE_KEY_DIR", dir.c_str(), 1); }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string root_;
};

TEST_F(DataProtectionTest, RoundTripsAndKeepsTheKeyPrivate) {
  // Covers empty text, non-ASCII bytes, an embedded zero and exactly 64 KiB, the largest size
  // accepted, as the one-byte-larger case below shows.
  const std::string texts[] = {"", "secret",
                               "\xBF\xDA\xC1\xEE"
                               "123",
                               std::string("a\0b", 3), std::string(64 * 1024, 'x')};
  for (const auto& text : texts) {
    std::string blob, back = "unchanged";
    ASSERT_TRUE(ProtectData(text, blob)) << text.size();
    EXPECT_EQ(blob.find("secret"), std::string::npos);
    ASSERT_TRUE(UnprotectData(blob, back)) << text.size();
    EXPECT_EQ(back, text);
  }
  // Same text twice gives different blobs (fresh nonce each time).
  std::string a, b;
  ASSERT_TRUE(ProtectData("secret", a));
  ASSERT_TRUE(ProtectData("secret", b));
  EXPECT_NE(a, b);

  struct stat st {};
  ASSERT_EQ(::stat((root_ + "/keys").c_str(), &st), 0);
  // The key folder is owner-only (0700); the key file is owner read/write (0600) and 32 bytes
  // long.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((root_ + "/keys/protect.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);

  std::string tooBig;
  EXPECT_FALSE(ProtectData(std::string(64 * 1024 + 1, 'x'), tooBig));
  // A refused text leaves the output empty.
  EXPECT_TRUE(tooBig.empty());
}

TEST_F(DataProtectionTest, TamperedTruncatedOrForeignBlobsAreRefused) {
  std::string blob;
  ASSERT_TRUE(ProtectData("password1", blob));
  std::string plain = "unchanged";
  for (size_t i = 0; i < blob.size(); ++i) {
    std::string bad = blob;
    // Flipping the lowest bit of any single byte must make the blob fail.
    bad[i] = static_cast<char>(bad[i] ^ 0x01);
    EXPECT_FALSE(UnprotectData(bad, plain)) << "flipped byte " << i;
  }
  for (size_t len : {size_t{0}, size_t{3}, size_t{44}, blob.size() - 1}) {
    EXPECT_FALSE(UnprotectData(blob.substr(0, len), plain)) << len;
  }
  EXPECT_FALSE(UnprotectData(blob + "x", plain));
  EXPECT_FALSE(UnprotectData("password1", plain));  // an old plain-text value is no blob
  // None of the failed calls wrote to the output.
  EXPECT_EQ(plain, "unchanged");

  // Another user's key (another key folder) cannot open it.
  UseKeyDir(root_ + "/other");
  // The other folder does not hold this blob's key, so opening fails until the first folder is
  // named again.
  EXPECT_FALSE(UnprotectData(blob, plain));
  UseKeyDir(root_ + "/keys");
  ASSERT_TRUE(UnprotectData(blob, plain));
  EXPECT_EQ(plain, "password1");
}

TEST_F(DataProtectionTest, DamagedKeyIsNeverReplaced) {
  std::string blob;
  ASSERT_TRUE(ProtectData("pw", blob));
  // Cutting the key to 31 bytes damages it; afterwards both calls fail and the file keeps its 31
  // bytes, so no new key is written over it.
  std::filesystem::resize_file(root_ + "/keys/protect.key", 31);
  std::string out;
  EXPECT_FALSE(ProtectData("pw", out));
  EXPECT_FALSE(UnprotectData(blob, out));
  EXPECT_EQ(std::filesystem::file_size(root_ + "/keys/protect.key"), 31u);
}

TEST_F(DataProtectionTest, ProgramsStartingTogetherShareOneKey) {
  // Two programs protect at the same moment on the user's very first use; what
  // each saved must open in the other program and in this one.
  const char* texts[] = {"velquor-pw", "orlinth-pw"};
  std::vector<std::string> blobs;
  {
    // Both helpers start before either is waited for, so their first use of the key can overlap.
    testsupport::Child helpers[2];
    for (int i = 0; i < 2; ++i) {
      // Arguments are the output file, the mode and the text; the protect helper's output file
      // holds the blob in hex, as decoded below.
      ASSERT_TRUE(helpers[i].Start(PROTECT_HELPER, {root_ + "/blob" + std::to_string(i), "protect", texts[i]}));
    }
    for (auto& helper : helpers) ASSERT_EQ(helper.WaitExit(), 0);
  }
  for (int i = 0; i < 2; ++i) {
    std::string hex = ReadText(root_ + "/blob" + std::to_string(i));
    ASSERT_FALSE(hex.empty()) << i;
    std::string blob, plain;
    // Turns each pair of hex digits into one byte, e.g. "4f" into 0x4F.
    for (size_t k = 0; k + 1 < hex.size(); k += 2) blob += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
    ASSERT_TRUE(UnprotectData(blob, plain)) << i;
    EXPECT_EQ(plain, texts[i]);
    // The other program opens it too.
    testsupport::Child helper;
    ASSERT_TRUE(helper.Start(PROTECT_HELPER, {root_ + "/text" + std::to_string(i), "unprotect", hex}));
    ASSERT_EQ(helper.WaitExit(), 0);
    EXPECT_EQ(ReadText(root_ + "/text" + std::to_string(i)), texts[i]);
  }
}

}  // namespace
}  // namespace platform
