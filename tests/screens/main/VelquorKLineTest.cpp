// Velquor's K-line dialog as a program shows it: opened from the list by the
// Enter key, and a fatal text from the server on either connection.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "tests/screens/VelquorHarness.h"

namespace {

using namespace velquortest;
using Clock = std::chrono::steady_clock;

constexpr int kLogin = 1000, kPassword = 1005, kUserName = 1006;

class VelquorKLine : public ::testing::Test {
 protected:
  void SetUp() override { MakeRoot(); }
  // A fresh program folder and device session: a program that ended at once
  // leaves its session behind.
  void MakeRoot() {
    if (!root_.empty()) fs::remove_all(root_);
    root_ = UniqueTestFolder();
    fs::remove_all(root_);
    fs::create_directories(root_ / "app");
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
    return WaitWindow(app, "Tarvo无线", app.Dialog());
  }
  // The handle of a top-level window with that title (not `other`).
  static std::string WaitWindow(Velquor& app, const std::string& title, const std::string& other = {}) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      app.Ask("idle");
      const testjson::Value windows = app.Ask("windows");
      for (const auto& w : windows["windows"].a) {
        std::string handle = std::to_string(static_cast<long long>(w["handle"].n));
        if (w["title"].s == title && handle != other) return handle;
      }
    }
    return {};
  }
  static int CountWindows(Velquor& app, const std::string& title) {
    int n = 0;
    const testjson::Value windows = app.Ask("windows");
    for (const auto& w : windows["windows"].a) n += w["title"].s == title;
    return n;
  }
  // The server's open connections, oldest first.
  static std::vector<std::string> Connections(QuoteServer& server) {
    std::istringstream in(server.Last("CONNECTIONS"));
    std::string word, id;
    std::vector<std::string> ids;
    in >> word >> word;
    while (in >> id) ids.push_back(id);
    return ids;
  }
  // Selects the first row and opens its K-line with Enter.
  static std::string OpenKLine(Velquor& app, const std::string& main) {
    // Wait until the list has its rows, then tap the first one.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      bool rows = false;
      app.Ask("idle");
      const testjson::Value tree = app.Tree(main);
      for (const auto& c : tree["children"].a)
        if (c["id"].Int() == 1022 && !c["items"].a.empty()) rows = true;
      if (rows) break;
    }
    app.Ok("tap " + main + " 30 28");
    app.Ok("idle");
    app.Ok("key enter");
    return WaitWindow(app, "k线");
  }

  fs::path root_;
};

TEST_F(VelquorKLine, EnterWithARowOpensTheChartAndEnterAgainClosesIt) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  Velquor app;
  const std::string main = SignIn(server, app);
  ASSERT_FALSE(main.empty());
  server.Last("CLEAR");
  const std::string chart = OpenKLine(app, main);
  ASSERT_FALSE(chart.empty());
  // One history request of the day bars went out on a second connection.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  std::string frames;
  while (Clock::now() < deadline && frames.find("reqoffset") == std::string::npos) {
    app.Ask("idle");
    frames.clear();
    for (const auto& line : server.Control("FRAMES")) frames += line + "\n";
    // The request text travels as hex.
    const std::string text = "reqkind=his,reqoffset=4294966295-4294966435,klinetimes=1,";
    std::string hex;
    for (unsigned char ch : text) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", ch);
      hex += b;
    }
    if (frames.find(hex) != std::string::npos) frames += "reqoffset";
  }
  EXPECT_NE(frames.find("reqoffset"), std::string::npos);
  ASSERT_TRUE(app.Ok("key enter"));
  deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && CountWindows(app, "k线") != 0) app.Ask("idle");
  EXPECT_EQ(CountWindows(app, "k线"), 0);
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

// A fatal text on the history connection, the real-time one or both at once:
// one box "警告", then the program ends with code 0 without asking.
TEST_F(VelquorKLine, FatalTextOnEitherConnectionShowsOneBoxThenTheProgramEnds) {
  for (const char* target : {"history", "realtime", "both"}) {
    SCOPED_TRACE(target);
    MakeRoot();
    QuoteServer server;
    ASSERT_TRUE(server.Start());
    Velquor app;
    const std::string main = SignIn(server, app);
    ASSERT_FALSE(main.empty());
    // The history reply is held back, so that its connection stays open.
    server.Last("SET delay 60000");
    ASSERT_FALSE(OpenKLine(app, main).empty());
    std::vector<std::string> conns;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && conns.size() < 2) {
      app.Ask("idle");
      conns = Connections(server);
    }
    ASSERT_EQ(conns.size(), 2u);
    const std::string id = std::string(target) == "both" ? "*" : std::string(target) == "history" ? conns[1] : conns[0];
    EXPECT_EQ(server.Last("FATAL " + id + " 服务器关闭"), std::string(target) == "both" ? "OK 2" : "OK 1");
    const std::string box = WaitWindow(app, "警告");
    ASSERT_FALSE(box.empty());
    app.Ok("idle");
    EXPECT_EQ(CountWindows(app, "警告"), 1);
    app.Ok("command " + box + " 1");
    EXPECT_EQ(app.WaitExit(10000), 0);
  }
}

}  // namespace
