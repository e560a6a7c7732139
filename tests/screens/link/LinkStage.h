#pragma once
// What the link tests and the hand-on tool (tools/measure) share of a run of
// both programs: the program folder as it ships, and Velquor driven through
// its automation channel.
#include <filesystem>
#include <string>

#include "tests/common/ChildProgram.h"
#include "tests/platform/automation/TestJson.h"

namespace linktest {

// The shipped program folder at `app`, Orlinth among it, without what a run
// makes its own: Velquor (it runs from the build), its font file, the quote
// sign-in record and the trading sites.
inline void CopyShippedProgramFolder(const std::filesystem::path& app) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::recursive_directory_iterator(VQ_APPDIR)) {
    const auto rel = fs::relative(e.path(), VQ_APPDIR);
    if (e.is_directory())
      fs::create_directories(app / rel);
    else if (rel != "Velquor" && rel != "Font.dat" && rel != "HQInfo.dat" && rel != "ServerSite.dat")
      fs::copy_file(e.path(), app / rel, fs::copy_options::skip_existing);
  }
}

// Velquor's automation channel, a connection per request.
class VelquorChannel {
 public:
  static constexpr int kList = 1022, kTradeButton = 32893, kExitCommand = 1023, kYes = 6;

  explicit VelquorChannel(std::filesystem::path socket) : socket_(std::move(socket)) {}

  // One request on a connection of its own, so that a reply that came late
  // on another connection cannot stand in for this one's.
  testjson::Value Ask(const std::string& request) const {
    testsupport::AutomationClient channel;
    if (!channel.Connect(socket_.string())) return {};
    channel.Request("idle");
    return testjson::Parse(channel.Request(request));
  }
  // Selects the first row once the list has rows, and presses the trade button.
  bool TradeFirstRow(const std::string& main) const {
    const bool rows = testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      const testjson::Value tree = Ask("tree " + main);
      for (const auto& c : tree["window"]["children"].a)
        if (c["id"].Int() == kList && !c["items"].a.empty()) return true;
      return false;
    });
    return rows && Ask("tap " + main + " 30 28")["ok"].b &&
           Ask("command " + main + " " + std::to_string(kTradeButton))["ok"].b && Ask("idle")["ok"].b;
  }
  // The exit command, its question answered yes.
  bool AskToExit(const std::string& main) const {
    if (!Ask("command " + main + " " + std::to_string(kExitCommand))["ok"].b) return false;
    std::string box;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      const testjson::Value windows = Ask("windows");
      for (const auto& w : windows["windows"].a)
        if (w["title"].s == "提示") box = std::to_string(static_cast<long long>(w["handle"].n));
      return !box.empty();
    });
    return !box.empty() && Ask("click " + box + " " + std::to_string(kYes))["ok"].b;
  }

 private:
  std::filesystem::path socket_;
};

}  // namespace linktest
