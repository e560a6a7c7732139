// Velquor as a program: signed in to the quote test server, driven and read
// through the automation channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "sim/quote-server/Instruments.h"
#include "tests/screens/VelquorHarness.h"

namespace {

using namespace velquortest;
using Clock = std::chrono::steady_clock;

constexpr int kLogin = 1000, kPassword = 1005, kUserName = 1006;

class VelquorMainList : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = UniqueTestFolder();
    fs::remove_all(root_);
    fs::create_directories(root_ / "app");
    // The program folder as it ships, without the program itself.
    for (const auto& e : fs::recursive_directory_iterator(VQ_APPDIR)) {
      auto rel = fs::relative(e.path(), VQ_APPDIR);
      if (e.is_directory())
        fs::create_directories(root_ / "app" / rel);
      else if (rel != "Velquor")
        fs::copy_file(e.path(), root_ / "app" / rel, fs::copy_options::overwrite_existing);
    }
    setenv("DEVICE_KEY_DIR", (root_ / "keys").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Signs in and returns the main dialog's handle (empty when it never came).
  std::string SignIn(QuoteServer& server, Velquor& app) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerList><Item Name=\"local\"><Add>127.0.0.1</Add>"
        "<Port>" +
        std::to_string(server.Port()) + "</Port></Item></ServerList>\n";
    EXPECT_TRUE(platform::WriteFileAtomic(platform::Utf8ToWide((root_ / "app" / "ServerInfo.xml").string()), xml));
    if (!app.Start(root_) || !app.Type(kUserName, "demo") || !app.Type(kPassword, "demo") || !app.Click(kLogin))
      return {};
    return app.WaitMainDialog();
  }

  // The list's rows as the automation channel reports them.
  static std::vector<std::vector<std::string>> Rows(Velquor& app, const std::string& main) {
    std::vector<std::vector<std::string>> rows;
    const testjson::Value tree = app.Tree(main);
    for (const auto& c : tree["children"].a) {
      if (c["id"].Int() != 1022) continue;
      for (const auto& item : c["items"].a) {
        rows.emplace_back();
        for (const auto& cell : item.a) rows.back().push_back(cell.s);
      }
    }
    return rows;
  }
  static bool Filled(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return false;
    for (const auto& r : rows)
      if (r.size() < 2 || r[1] == "-") return false;
    return true;
  }
  // Waits until the rows are filled (and differ from `other` when given).
  static std::vector<std::vector<std::string>> WaitRows(Velquor& app, const std::string& main,
                                                        const std::vector<std::vector<std::string>>* other = nullptr) {
    std::vector<std::vector<std::string>> rows;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      rows = Rows(app, main);
      return Filled(rows) && (other == nullptr || rows != *other);
    });
    return rows;
  }

  fs::path root_;
};

TEST_F(VelquorMainList, SignedInListShowsPushedValuesAndSwitchesLists) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  Velquor app;
  const std::string main = SignIn(server, app);
  ASSERT_FALSE(main.empty());
  auto first = WaitRows(app, main);
  ASSERT_TRUE(Filled(first));
  EXPECT_EQ(first.size() * 11, fs::file_size(root_ / "app" / "SelfSelectCode.dat"));
  EXPECT_EQ(first[0][0], "沪铝0703");
  ASSERT_EQ(server.Last("PUSH 3").rfind("OK", 0), 0u);
  auto pushed = WaitRows(app, main, &first);
  EXPECT_NE(pushed, first);
  EXPECT_TRUE(app.Ok("shot " + main + " " + VQ_BINARY_DIR + "/velquor-main-list.png"));

  // The 沪铝 button: three rows, subscribed and filled.
  ASSERT_TRUE(app.Ok("command " + main + " 1047"));
  std::vector<std::vector<std::string>> rows;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    rows = Rows(app, main);
    return Filled(rows) && rows.size() == 3;
  });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][0], "沪铝0705");
  EXPECT_TRUE(Filled(rows));

  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(), 0);
}

// Process CPU time (user + system) in seconds and resident memory in kB.
bool ProcessUsage(pid_t pid, double& cpuSeconds, long& rssKb) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  if (f.size() < 13) return false;
  // Fields 14 and 15 of the line: utime and stime, counted from the state (field 3).
  cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  rssKb = -1;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) rssKb = std::stol(line.substr(6));
  return rssKb >= 0;
}

TEST_F(VelquorMainList, FiftyFullPushesASecondCostUnderATenthOfACoreAndFortyMegabytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the budget holds for the plain build only";
#endif
  // Thirty rows, so that every push carries 30 heads and 150 updates.
  std::string thirty;
  for (size_t i = 0; i < 30; ++i) {
    const auto& in = sim::Instruments()[i];
    thirty += std::string{static_cast<char>(in.market & 0xFF), static_cast<char>(in.market >> 8)};
    std::string code = in.quoteCode;
    code.resize(9, '\0');
    thirty += code;
  }
  ASSERT_TRUE(platform::WriteFileAtomic(platform::Utf8ToWide((root_ / "app" / "SelfSelectCode.dat").string()), thirty));
  QuoteServer server;
  ASSERT_TRUE(server.Start({"--tick-ms", "20", "--tick-heads", "30", "--tick-updates", "5"}));
  Velquor app;
  const std::string main = SignIn(server, app);
  ASSERT_FALSE(main.empty());
  ASSERT_EQ(WaitRows(app, main).size(), 30u);
  double cpu0 = 0, cpu1 = 0;
  long rss0 = 0, rss1 = 0;
  ASSERT_TRUE(ProcessUsage(app.Pid(), cpu0, rss0));
  const auto start = Clock::now();
  // A measurement over a fixed window: nothing to wait for but the clock.
  std::this_thread::sleep_for(std::chrono::seconds(30));
  ASSERT_TRUE(ProcessUsage(app.Pid(), cpu1, rss1));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double share = (cpu1 - cpu0) / seconds;
  std::printf("Velquor at 50 pushes/s: %.3f of a core, %ld kB resident\n", share, rss1);
  RecordProperty("core_share_permille", static_cast<int>(share * 1000));
  RecordProperty("rss_kb", static_cast<int>(rss1));
  EXPECT_LT(share, 0.10);
  EXPECT_LT(rss1, 40L * 1024);
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(), 0);
}

}  // namespace
