// The sign-in files of the trading client as bytes: "ServerSite.dat",
// "WeP.dat", the GBK cut of fixed fields, the port and site-index texts and
// the daily check of "code.txt".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Time.h"
#include "session/TextHelpers.h"
#include "trading/ContractList.h"
#include "trading/SignInFiles.h"

namespace trading {
namespace {

using namespace std::string_literals;

// A site record written out by hand: name, address, port.
std::string SiteBytes(const std::string& name, const std::string& ip, int32_t port) {
  // A record is 56 bytes: the name at 0 to 31, the address at 32 to 51, and the port as 4 bytes at
  // 52. Texts are cut to their field but get no zero byte of their own, so a 32-byte name fills
  // its field completely.
  std::string r(56, '\0');
  r.replace(0, std::min<size_t>(name.size(), 32), name.substr(0, 32));
  r.replace(32, std::min<size_t>(ip.size(), 20), ip.substr(0, 20));
  platform::PutI32(reinterpret_cast<uint8_t*>(r.data()) + 52, port);
  return r;
}

const std::string kGbkShanghai = "\xc9\xcf\xba\xa3";  // 上海

// The text zero-padded to n bytes.
std::string Padded(std::string text, size_t n) {
  text.resize(n, '\0');
  return text;
}
// n times the GBK bytes of 上.
std::string Shang(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kGbkShanghai.substr(0, 2);
  return s;
}

// Only whole 56-byte records count: 55 bytes give none, and 3 trailing bytes are dropped. The port
// comes back as the signed value stored, so -1 and 70000 pass unchecked.
TEST(ServerSiteFile, ReadsRecordsByLengthAndKeepsTextsInTheirFields) {
  const std::string full(32, 'N');  // a name that fills its field, no zero byte
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<ServerSiteRecord> sites;
  } cases[] = {
      {"empty", "", {}},
      {"shorter than a record", std::string(55, 'a'), {}},
      {"one record", SiteBytes(kGbkShanghai, "127.0.0.1", 9000), {{kGbkShanghai, "127.0.0.1", 9000}}},
      {"fields without a zero byte stay within their fields",
       SiteBytes(full, std::string(20, '1'), -1),
       {{full, std::string(20, '1'), -1}}},
      {"a remainder is ignored",
       SiteBytes("a", "1.1.1.1", 1) + SiteBytes("b", "2.2.2.2", 70000) + "xyz",
       {{"a", "1.1.1.1", 1}, {"b", "2.2.2.2", 70000}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseServerSites(c.bytes), c.sites) << c.what;
}

// The writer keeps at most 31 name bytes and 19 address bytes, so each field ends in a zero. Here
// 40 letters become 31 and 25 digits become 19.
TEST(ServerSiteFile, WritesWholeRecordsWithAZeroByteInEveryText) {
  const std::vector<ServerSiteRecord> sites = {{kGbkShanghai, "127.0.0.1", 9000},
                                               {std::string(40, 'n'), std::string(25, '9'), 65535}};
  const std::string bytes = ServerSitesBytes(sites);
  EXPECT_EQ(bytes,
            SiteBytes(kGbkShanghai, "127.0.0.1", 9000) + SiteBytes(std::string(31, 'n'), std::string(19, '9'), 65535));
  // A name of 15 Chinese characters and one letter is 31 bytes; one more
  // character would cut the last one in half: it is left out whole.
  const std::string name31 = "a" + Shang(15);
  const std::string bytes2 = ServerSitesBytes({{name31 + Shang(1), "1", 1}});
  // The result is 31 bytes plus one zero. The sixteenth Chinese character would need bytes 32 and
  // 33, so it is left out.
  EXPECT_EQ(bytes2.substr(0, 32), Padded(name31, 32));
}

TEST(GbkFieldText, CutsOnlyAtCharacterBoundaries) {
  struct Case {
    std::u16string text;
    size_t max;
    std::string bytes;
  } cases[] = {
      {u"上海", 4, kGbkShanghai}, {u"上海", 3, "\xc9\xcf"}, {u"上海", 1, ""},
      {u"a上海", 4, "a\xc9\xcf"}, {u"abc", 2, "ab"},        {u"", 5, ""},
  };
  // AnsiFieldText keeps at most max bytes and never half a character. With max 3, 上海 keeps only
  // the 2 bytes of 上; with max 1 it keeps nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(session::AnsiFieldText(c.text, c.max), c.bytes) << c.max;
  }
  // The fields of the site dialog and of "WeP.dat".
  EXPECT_EQ(SiteNameField(std::u16string(16, u'上')).size(), 30u);
  EXPECT_EQ(SiteIpField(u"1234567890123456789012").size(), 19u);
}

class SavedSignInFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // setenv overwrites any value already set. TearDown unsets the variable and deletes the
    // folder, so the next test starts without either.
    keys_ = std::filesystem::temp_directory_path() / ("vq-wep-keys-" + std::to_string(getpid()));
    ::setenv("DEVICE_KEY_DIR", keys_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DEVICE_KEY_DIR");
    std::filesystem::remove_all(keys_);
  }
  std::filesystem::path keys_;
};

// The file is an account field of 30 bytes followed by a password slot of 30. A shorter file fills
// as much of the account and then the slot as its bytes reach, and a field without a zero byte is
// read whole.
TEST_F(SavedSignInFile, ReadsOldAndShortFiles) {
  std::string oldFile(60, '\0');
  oldFile.replace(0, 4, "8001");
  oldFile.replace(30, 6, "111111");
  std::string fullFields(60, 'x');  // neither field holds a zero byte
  struct Case {
    const char* what;
    std::string bytes;
    std::string account, password;
  } cases[] = {
      {"empty", "", "", ""},
      {"short: the account only", "8001", "8001", ""},
      {"short inside the slot", std::string(30, '\0') + "pw", "", "pw"},
      {"old plain password", oldFile, "8001", "111111"},
      {"fields without a zero byte", fullFields, std::string(30, 'x'), std::string(30, 'x')},
      {"a damaged protected form leaves the slot's text", oldFile + "PWD1\x04\x00\x00\x00junk"s, "8001", "111111"},
  };
  // When the bytes past 60 start with PWD1 but hold no valid protected form, the slot's plain text
  // is kept, as the last case shows.
  for (const auto& c : cases) {
    const SavedSignIn s = ParseSavedSignIn(c.bytes);
    EXPECT_EQ(s.account, c.account) << c.what;
    EXPECT_EQ(s.password, c.password) << c.what;
  }
}

// With the box checked, the first 60 bytes hold the account and a zeroed slot. The password
// follows at 60 only in protected form, behind the PWD1 marker, and ParseSavedSignIn gives it
// back.
TEST_F(SavedSignInFile, KeepsThePasswordOnlyInProtectedForm) {
  const std::string saved = SavedSignInBytes(u"8001", u"secret-111111", true);
  ASSERT_GT(saved.size(), 60u);
  EXPECT_EQ(saved.substr(0, 60), Padded("8001", 60));
  EXPECT_EQ(saved.find("secret-111111"), std::string::npos);
  EXPECT_EQ(saved.substr(60, 4), "PWD1");
  const SavedSignIn back = ParseSavedSignIn(saved);
  EXPECT_EQ(back.account, "8001");
  EXPECT_EQ(back.password, "secret-111111");

  // Unchecked: 60 bytes, the slot zero, nothing protected left behind.
  EXPECT_EQ(SavedSignInBytes(u"8001", u"secret", false), Padded("8001", 60));
  // An account of 30 bytes keeps 29; a double-byte character is not cut.
  EXPECT_EQ(SavedSignInBytes(std::u16string(30, u'9'), u"", false).substr(0, 30), Padded(std::string(29, '9'), 30));
  // The digit 1 and 15 double-byte characters make 31 bytes. The 29 bytes kept hold the 1 and 14
  // of the characters; the fifteenth is dropped whole.
  EXPECT_EQ(SavedSignInBytes(u"1" + std::u16string(15, u'上'), u"", false).substr(0, 30), Padded("1" + Shang(14), 30));
}

// ParseSitePort accepts only all-digit text up to 65535. Empty text reads as 0 and leading zeros
// are fine; a letter, a minus or anything larger gives no port. ParseSiteIndex reads a leading
// number after blanks and ignores what follows; no digits, or a value beyond the int32 limit, give
// -1.
TEST(SignInTexts, PortAndSiteIndexParseWithoutOverflow) {
  struct PortCase {
    std::u16string text;
    std::optional<int> port;
  } ports[] = {
      {u"", 0},       {u"0", 0},      {u"9000", 9000}, {u"65535", 65535},
      {u"65536", {}}, {u"70000", {}}, {u"-1", {}},     {u"99999999999999999999", {}},
      {u"12a", {}},   {u"007", 7},
  };
  for (const auto& c : ports) EXPECT_EQ(ParseSitePort(c.text), c.port) << platform::WideToUtf8(c.text);

  struct IndexCase {
    std::u16string text;
    int index;
  } indexes[] = {
      {u"0", 0},           {u"2", 2},
      {u"-3", -3},         {u"7x", 7},
      {u"x", -1},          {u"2147483647", 2147483647},
      {u"2147483648", -1}, {u"99999999999999999999999", -1},
      {u" 4", 4},
  };
  for (const auto& c : indexes) EXPECT_EQ(ParseSiteIndex(c.text), c.index) << platform::WideToUtf8(c.text);
}

class CodesDate : public ::testing::Test {
 protected:
  // Resetting the bias after every test, failed ones included, leaves later tests on the machine's
  // own zone.
  void TearDown() override { platform::SetTimeZoneBiasForTests(std::nullopt); }
};

// CodesAreCurrent is true only when the file time and now fall on the same local year, month and
// day. In the west case, bias 480 puts local time 8 hours behind UTC. So 23:00 and 01:00 UTC
// become 15:00 and 17:00 of one local day.
TEST_F(CodesDate, ComparesTheWholeLocalDate) {
  // 2026-12-16 12:00 UTC.
  const int64_t noonUtc = 1797422400;
  struct Case {
    const char* what;
    int biasMinutes;
    int64_t file, now;
    bool current;
  } cases[] = {
      {"same hour", 0, noonUtc - 3600, noonUtc, true},
      {"yesterday", 0, noonUtc - 86400, noonUtc, false},
      {"same month and day a year ago", 0, noonUtc - 365 * 86400, noonUtc, false},
      {"a year later than the clock", 0, noonUtc + 365 * 86400, noonUtc, false},
      // In Shanghai (bias -480) 15:00 and 17:00 UTC fall on two local days,
      // 16:30 UTC and 01:00 UTC of the next day on one.
      {"same UTC day, local midnight between", -480, noonUtc + 3 * 3600, noonUtc + 5 * 3600, false},
      {"UTC midnight between, one local day (east)", -480, noonUtc + 9 * 1800, noonUtc + 13 * 3600, true},
      {"UTC midnight between, one local day (west)", 480, noonUtc + 11 * 3600, noonUtc + 13 * 3600, true},
  };
  for (const auto& c : cases) {
    platform::SetTimeZoneBiasForTests(c.biasMinutes);
    EXPECT_EQ(CodesAreCurrent(c.file, c.now), c.current) << c.what;
  }
}

// CompleteLines keeps the reply up to and including its last bar, and gives empty text when there
// is none. A line cut off at the end is therefore dropped.
TEST(CodeDownload, OnlyCompleteLinesOfACutReplyRemain) {
  struct Case {
    std::u16string reply, kept;
  } cases[] = {
      {u"16|cu0805;铜;1;2|al0805;铝;3", u"16|cu0805;铜;1;2|"},
      {u"16|cu0805;铜;1;2|", u"16|cu0805;铜;1;2|"},
      {u"no bar at all", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(CContractList::CompleteLines(c.reply), c.kept);
}

}  // namespace
}  // namespace trading
