// Velquor itself and the trading client it starts: the program's trade
// button with no trading client known starts the program folder's Orlinth
// with the command as its one argument. The test reads the device session's
// window list as one more participant; every Orlinth that appears there ends
// by its own pid, also when the test fails.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <set>

#include "platform/base/CodePage.h"
#include "platform/device/WindowRegistry.h"
#include "tests/screens/main/VelquorProgramTest.h"

namespace velquortest {
namespace {

// The Orlinth processes of a session, ended when the test ends.
class TradersOfSession {
 public:
  explicit TradersOfSession(const fs::path& sessionDir) : session_(sessionDir.string()) {}
  ~TradersOfSession() {
    for (pid_t pid : Pids()) ::kill(pid, SIGKILL);
  }
  bool Ok() const { return session_.Ok(); }
  // The processes of the session's windows that run Orlinth.
  std::set<pid_t> Pids() {
    std::set<pid_t> out;
    for (const auto& w : session_.List())
      if (fs::path(w.modulePath).filename() == "Orlinth") out.insert(w.pid);
    return out;
  }
  // Waits for one Orlinth window; its entry.
  std::optional<platform::WindowEntry> WaitWindow() {
    std::optional<platform::WindowEntry> found;
    testsupport::Eventually(testsupport::kStartTimeoutMs, [&](int) {
      for (const auto& w : session_.List())
        if (fs::path(w.modulePath).filename() == "Orlinth") found = w;
      return found.has_value();
    });
    return found;
  }

 private:
  platform::WindowRegistry session_;
};

// A process's arguments after its program name.
std::vector<std::string> ArgumentsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find('\0', pos);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

class VelquorLink : public VelquorProgramTest {};

TEST_F(VelquorLink, TheTradeButtonStartsOrlinthWithTheCommandAsItsOneArgument) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  Velquor app;
  const std::string main = SignIn(server, app);
  ASSERT_FALSE(main.empty());
  TradersOfSession traders(root_ / "session");
  ASSERT_TRUE(traders.Ok());

  // Wait for the list's rows, select the first and press the trade button.
  ASSERT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    bool rows = false;
    const testjson::Value tree = app.Tree(main);
    for (const auto& c : tree["children"].a) rows = rows || (c["id"].Int() == 1022 && !c["items"].a.empty());
    return rows;
  }));
  ASSERT_TRUE(app.Ok("tap " + main + " 30 28"));
  ASSERT_TRUE(app.Idle());
  ASSERT_TRUE(app.Ok("command " + main + " 32893"));
  ASSERT_TRUE(app.Idle());

  const auto window = traders.WaitWindow();
  ASSERT_TRUE(window.has_value()) << "no Orlinth started";
  // It starts at its sign-in, not at the order entry.
  EXPECT_NE(platform::WideToUtf8(window->title), "无线交易");
  const std::vector<std::string> args = ArgumentsOf(window->pid);
  ASSERT_EQ(args.size(), 1u);
  const std::string& command = args[0];
  EXPECT_EQ(command.rfind("Entrust|", 0), 0u) << command;
  EXPECT_EQ(command.size() - command.rfind("|B|0"), 4u) << command;
  EXPECT_EQ(std::count(command.begin(), command.end(), '|'), 4) << command;
  EXPECT_EQ(traders.Pids().size(), 1u);
  EXPECT_TRUE(app.EndMainDialog());
  EXPECT_EQ(app.WaitExit(), 0);
}

}  // namespace
}  // namespace velquortest
