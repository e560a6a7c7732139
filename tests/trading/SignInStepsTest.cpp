// The steps after the trading server's answer: the sign-in's status text and
// the daily refresh of "code.txt", against the trading test server.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TradingServerProcess.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/base/Time.h"
#include "trading/SignInSteps.h"
#include "trading/TradeApiC.h"

namespace trading {
namespace {

using testing_support::RawExchange;
using testing_support::TradingServerProcess;

// Fixture that starts the trading test server, points a CTradeApiC at it as account 8001, and
// gives each test process its own temporary folder for "code.txt".
class CodeFileRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    api.SetServer(u"127.0.0.1", server.Port());
    api.SetAccount(u"8001", u"111111");
    api.SetTimeouts(5000, 5000);
    // The process id in the folder name keeps concurrent runs of this binary apart; remove_all
    // first clears anything left by an earlier run with the same id.
    dir = std::filesystem::temp_directory_path() / ("vq_codes_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path = platform::Utf8ToWide((dir / "code.txt").string());
    // What the server answers to the download, straight from the wire.
    serverReply = RawExchange(server.Port(), "16|8001|111111|\r\n").bytes;
    // rfind with position 0 is a prefix test: the download reply must open with its request code.
    ASSERT_EQ(serverReply.rfind("16|", 0), 0u);
    serverFile = serverReply;
    // The expected file is the reply with every bar turned into a line feed, head included:
    // "16|a;b|" becomes "16\na;b\n".
    std::replace(serverFile.begin(), serverFile.end(), '|', '\n');
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Runs the refresh; `downloaded` tells whether it announced a download.
  WString Refresh(bool& downloaded) {
    downloaded = false;
    // Clearing the server's request log first lets AskedForCodes see only this refresh's requests.
    server.Command("clear");
    return RefreshCodeFile(api, path, platform::UtcNowSeconds(), [&] { downloaded = true; });
  }
  bool AskedForCodes() {
    for (const auto& r : server.Requests())
      if (r.rfind("16|", 0) == 0) return true;
    return false;
  }
  void WriteOld(int64_t utc) {
    ASSERT_TRUE(platform::WriteFileAtomic(path, kOld));
    // Access and modification times are both set to utc, so the refresh judges the file's age by
    // this moment rather than by when it was written.
    timeval times[2] = {{static_cast<time_t>(utc), 0}, {static_cast<time_t>(utc), 0}};
    ASSERT_EQ(::utimes((dir / "code.txt").c_str(), times), 0);
  }
  std::string File() {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return bytes;
  }
  static int64_t YearAgoToday() {
    platform::LocalTime t = platform::LocalNow();
    t.year -= 1;
    // The year before a 29 February is never a leap year, so that date is moved to the 28th.
    if (t.month == 2 && t.day == 29) t.day = 28;
    return platform::LocalToUtc(t);
  }

  static constexpr char kOld[] = "old\n";
  TradingServerProcess server;
  CTradeApiC api;
  std::filesystem::path dir;
  WString path;
  std::string serverReply, serverFile;
};

TEST_F(CodeFileRefresh, DownloadsOncePerLocalDate) {
  const int64_t now = platform::UtcNowSeconds();
  struct Case {
    const char* what;
    // A zero here means the case starts with no file at all.
    int64_t writtenAt;  // 0: no file
    bool downloads;
  } cases[] = {
      {"no file", 0, true},
      {"written a moment ago", now - 1, false},
      {"written yesterday", now - 86400, true},
      {"written a year ago on this day", YearAgoToday(), true},
  };
  for (const auto& c : cases) {
    // Each case starts from no file, so an earlier case's download cannot count as today's file.
    std::filesystem::remove(dir / "code.txt");
    if (c.writtenAt) WriteOld(c.writtenAt);
    bool announced = false;
    const WString status = Refresh(announced);
    EXPECT_EQ(status, c.downloads ? kCodesDownloadedText : kCodesCurrentText) << c.what;
    EXPECT_EQ(announced, c.downloads) << c.what;
    EXPECT_EQ(AskedForCodes(), c.downloads) << c.what;
    EXPECT_EQ(File(), c.downloads ? serverFile : std::string(kOld)) << c.what;
  }
}

TEST_F(CodeFileRefresh, AFailedDownloadKeepsTheOldFile) {
  struct Case {
    const char* fault;
    bool unwritable;
  } cases[] = {
      {"fault code 16 refuse", false},
      {"fault code 16 close", false},
      {"", true},
  };
  for (const auto& c : cases) {
    server.Command("reset");
    // An empty fault string leaves the server answering normally; that case fails on the write
    // instead.
    if (*c.fault) {
      ASSERT_EQ(server.Command(c.fault), "OK");
    }
    // remove_all, not remove, because the unwritable case leaves a non-empty folder in the file's
    // place.
    std::filesystem::remove_all(dir / "code.txt");
    std::filesystem::path blocker = dir / "code.txt";
    if (c.unwritable) {
      // A folder in the file's place: the file cannot be replaced.
      std::filesystem::create_directories(blocker / "x");
    } else {
      // A file dated a day ago makes a download due, so the failure comes from the server, not
      // from skipping.
      WriteOld(platform::UtcNowSeconds() - 86400);
    }
    bool announced = false;
    EXPECT_EQ(Refresh(announced), kCodesFailedText) << c.fault;
    // The download is announced before it is tried, so a failed one is announced too.
    EXPECT_TRUE(announced);
    if (c.unwritable) {
      EXPECT_TRUE(std::filesystem::is_directory(blocker));
    } else {
      EXPECT_EQ(File(), kOld) << c.fault;
    }
  }
}

TEST_F(CodeFileRefresh, ACutReplyKeepsOnlyItsCompleteLines) {
  // The server's own lines, repeated until the reply overflows the 10,240
  // bytes the client reads, so that the buffer ends inside a line.
  const std::string lines = serverReply.substr(3);
  std::string raw = "16|";
  while (raw.size() < 10240 + 100) raw += lines;
  const size_t cut = 10240;
  // If byte 10,239 ended a line, the cut would fall between lines; inserting '0' there pushes the
  // bar to byte 10,240, so the buffer ends inside a line.
  if (raw[cut - 1] == '|') raw.insert(raw.begin() + static_cast<long>(cut - 1), '0');  // cut inside a line
  ASSERT_EQ(server.Command("fault code 16 raw " + testing_support::ToHex(raw)), "OK");
  bool announced = false;
  EXPECT_EQ(Refresh(announced), kCodesDownloadedText);
  // Keeps everything through the last bar inside the buffer: if that bar sits at byte 10,200, the
  // first 10,201 bytes are expected.
  std::string expected = raw.substr(0, raw.rfind('|', cut - 1) + 1);
  std::replace(expected.begin(), expected.end(), '|', '\n');
  const std::string file = File();
  EXPECT_EQ(file, expected);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.back(), '\n');
  EXPECT_LT(file.size(), 10240u);
}

TEST_F(CodeFileRefresh, AReplyCutOffOrEndingInsideALineNeverReachesTheFile) {
  // Two lines, the second cut inside its limit-down price (17000 -> 17).
  const std::string whole =
      "16|al0805;\xc2\xc1"
      "0805;19000;17000;0|";
  const std::string cut = whole +
                          "al0806;\xc2\xc1"
                          "0806;19000;17";
  // A 500 ms reply time-out ends the 3,000 ms stall long before it runs out.
  api.SetTimeouts(5000, 500);
  struct Case {
    const char* what;
    std::vector<std::string> faults;
    const char16_t* status;
    std::string file;
  } cases[] = {
      {"reset after the cut line",
       {"fault code 16 raw " + testing_support::ToHex(cut) + " reset"},
       kCodesFailedText,
       kOld},
      {"silence after the cut line",
       {"fault raw " + testing_support::ToHex(cut), "fault stall " + std::to_string(cut.size()) + " 3000"},
       kCodesFailedText,
       kOld},
      {"orderly close after the cut line",
       {"fault code 16 raw " + testing_support::ToHex(cut)},
       kCodesFailedText,
       kOld},
  };
  for (const auto& c : cases) {
    // Reset clears the previous case's faults before this case's faults are set.
    ASSERT_EQ(server.Command("reset"), "OK");
    for (const auto& f : c.faults) ASSERT_EQ(server.Command(f), "OK") << f;
    WriteOld(platform::UtcNowSeconds() - 86400);
    bool announced = false;
    EXPECT_EQ(Refresh(announced), c.status) << c.what;
    // Unlike a buffer filled to capacity, a reply that ends inside a line fails the whole
    // download.
    EXPECT_EQ(File(), c.file) << c.what;
  }
}

TEST(SignInStatus, SuccessRedecodedFailureAsItStandsSilenceExplained) {
  struct Case {
    int result;
    std::u16string out, shown;
  } cases[] = {
      {1, u"登录成功,欢迎您!", u"登录成功,欢迎您!"},
      {0, u"登录失败:账号或密码错误", u"登录失败:账号或密码错误"},
      {-1, u"连接失败:111.", u"连接失败:111."},
      {-1, u"", kNoReplyText},
  };
  // Only result -1 with an empty out text is replaced by kNoReplyText; a non-empty connect-failure
  // text is shown unchanged.
  for (const auto& c : cases) EXPECT_EQ(SignInStatusText(c.result, c.out), c.shown) << c.result;
}

}  // namespace
}  // namespace trading
