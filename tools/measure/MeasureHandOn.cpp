// How soon the other program's window is the one the desktop shows once the
// program in front has ended. Both programs run in desktop windows on an
// Xvfb of the tool's own, first without and then with a window manager
// (openbox), against both test servers, as the link tests run them: Orlinth
// in front of Velquor's list (each Orlinth started by Velquor's trade
// button), then Velquor in front of Orlinth's order screen (minimised behind
// it by the caption's "ok"). In each round the program in front ends once in
// each way: its exit, SIGTERM, SIGKILL, a crash (SIGSEGV).
//
//   build/bin/vq-measure-hand-on [rounds]        (3 unless given)
//
// Prints a line per way of ending: for each round, the milliseconds from the
// program's end (its pidfd readable: every thread of it has ended) to the
// desktop showing the other program's window alone (negative: before the end
// was complete, as when an exit withdraws its windows first), then how long
// the program took to end after it was asked to or signalled. Every process
// it starts (both servers, Xvfb, openbox, both programs) is stopped by its
// own id when the tool ends or fails, and by the tests' watchdog when the
// tool is killed.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TradingServerProcess.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/ui/TitleBand.h"
#include "session/LoginRecord.h"
#include "tests/common/ChildProgram.h"
#include "tests/common/WindowPass.h"  // before Xlib, whose macros (Bool) its JSON reader would meet
#include "tests/common/XDesktop.h"
#include "tests/screens/VelquorHarness.h"
#include "tests/screens/link/LinkStage.h"
#include "tests/trading/dialogs/OrlinthHarness.h"

namespace {

namespace fs = std::filesystem;
using Clock = testsupport::Clock;
using orlinthtest::HandleOf;
using orlinthtest::Orlinth;
using velquortest::Velquor;

// Velquor's sign-in and main list; Orlinth's sign-in.
constexpr int kUserName = 1006, kPassword = 1005, kLogin = 1000;
constexpr int kAccountEdit = 1000, kPasswordEdit = 1003;

struct Way {
  const char* how;
  int signal;  // 0: the program's own exit
};
constexpr Way kWays[] = {{"its exit", 0}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}, {"a crash", SIGSEGV}};

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// One way of ending's figures over the rounds, in milliseconds.
struct Figures {
  std::vector<long> shownAfterEnd, endAfterAsk;
};

std::string List(std::vector<long> v) {
  std::string out;
  for (long x : v) {
    if (!out.empty()) out += ' ';
    out += std::to_string(x);
  }
  if (v.size() > 2) {
    std::sort(v.begin(), v.end());
    out += " (median ";
    out += std::to_string(v[v.size() / 2]);
    out += ')';
  }
  return out;
}

class Stage {
 public:
  Stage() {
    fs::create_directories(root_ / "app");
    fs::create_directories(root_ / "session");
    fs::permissions(root_ / "session", fs::perms::owner_all, fs::perm_options::replace);
    // The quote sign-in record keeps its password protected with the key there.
    ::setenv("DEVICE_KEY_DIR", (root_ / "keys").c_str(), 1);
    Require(quotes_.Start(), "the quote test server did not start");
    Require(trading_.Start(), "the trading test server did not start");
    linktest::CopyShippedProgramFolder(root_ / "app");
    // One trading site at the trading server; the quote sign-in record and
    // server list at the quote server.
    std::string site(56, '\0');
    site.replace(0, 2, "S1");
    site.replace(32, 9, "127.0.0.1");
    platform::PutI32(reinterpret_cast<uint8_t*>(site.data()) + 52, trading_.Port());
    Require(platform::WriteNativeFileAtomic((root_ / "app" / "ServerSite.dat").string(), site), "ServerSite.dat");
    session::LoginRecord r;
    r.userName = "demo";
    r.password = "demo";
    r.serverAddress = "127.0.0.1";
    r.port = quotes_.Port();
    Require(session::SaveLoginRecord(platform::Utf8ToWide((root_ / "app" / "HQInfo.dat").string()), r), "HQInfo.dat");
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerList><Item Name=\"local\"><Add>127.0.0.1</Add><Port>" +
        std::to_string(quotes_.Port()) + "</Port></Item></ServerList>\n";
    Require(platform::WriteFileAtomic(platform::Utf8ToWide((root_ / "app" / "ServerInfo.xml").string()), xml),
            "ServerInfo.xml");
    display_ = testsupport::TestDesktop::Instance().Display();
    Require(!display_.empty(), "Xvfb did not start");
  }
  ~Stage() {
    wm_.Kill();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void StartWindowManager() {
    Require(testsupport::WindowManagerInstalled(), "openbox is not installed");
    Require(testsupport::StartWindowManager(wm_, display_, root_.string()), "openbox did not start");
  }

  // Orlinth in front of Velquor's list, ended in each way once a round.
  void OrlinthEnds(int rounds, std::vector<Figures>& figures) {
    Velquor velquor;
    const std::string main = SignInVelquor(velquor);
    WaitShows("Velquor");
    std::set<pid_t> earlier;
    for (int round = 0; round < rounds; ++round) {
      for (size_t w = 0; w < std::size(kWays); ++w) {
        TradeFirstRow(main);
        const pid_t pid = WaitNewOrlinth(earlier);
        earlier.insert(pid);
        Orlinth orlinth;
        Require(orlinth.Attach(root_, pid), "the Orlinth that Velquor started did not answer");
        SignInOrlinth(orlinth);
        WaitShows("Orlinth");
        const Way& way = kWays[w];
        Measure(
            pid,
            [&] {
              if (way.signal == 0)
                Require(orlinth.CommandToEnd(orlinthtest::kMenuExitCommand), "Orlinth's exit was refused");
              else
                ::kill(pid, way.signal);
            },
            "Velquor", figures[w]);
      }
    }
    AskVelquorToExit(main);
    Require(velquor.WaitExit() == 0, "Velquor did not exit");
  }

  // Velquor in front of Orlinth's order screen, ended in each way once a
  // round; a new Velquor each time.
  void VelquorEnds(int rounds, std::vector<Figures>& figures) {
    Orlinth orlinth;
    Require(orlinth.Start(root_), "Orlinth did not start");
    SignInOrlinth(orlinth);
    WaitShows("Orlinth");
    std::list<Velquor> velquors;  // each ends only its own process
    for (int round = 0; round < rounds; ++round) {
      for (size_t w = 0; w < std::size(kWays); ++w) {
        Velquor& velquor = velquors.emplace_back();
        const std::string main = SignInVelquor(velquor);
        WaitShows("Velquor");
        TradeFirstRow(main);
        WaitShows("Orlinth");
        const platform::Rect ok = platform::ui::TitleBandOkRect(240);
        Require(orlinth.Ok("tapscreen " + std::to_string((ok.left + ok.right) / 2) + " " +
                           std::to_string((ok.top + ok.bottom) / 2)),
                "the caption's ok was refused");
        WaitShows("Velquor");
        const Way& way = kWays[w];
        Measure(
            velquor.Pid(),
            [&] {
              if (way.signal == 0)
                AskVelquorToExit(main);
              else
                ::kill(velquor.Pid(), way.signal);
            },
            "Orlinth", figures[w]);
        // The order screen back in front before the next Velquor starts.
        Require(testsupport::Eventually(testsupport::kAnswerTimeoutMs,
                                        [&](int) {
                                          for (const auto& win : orlinth.Windows())
                                            if (HandleOf(win) == orlinth.Dialog())
                                              return win["visible"].b && win["foreground"].b;
                                          return false;
                                        }),
                "Orlinth's order screen stayed minimised");
        velquor.WaitExit();
      }
    }
  }

 private:
  // Ends the program `pid` by `end` and waits until the desktop shows
  // `other` alone: how long after the program's end that came, and how long
  // the end took.
  void Measure(pid_t pid, const std::function<void()>& end, const std::string& other, Figures& figures) {
    const testsupport::ProcessEnd ended(pid);
    Require(ended.Valid(), "the program in front had gone already");
    const auto asked = Clock::now();
    const auto deadline = asked + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
    end();
    std::optional<Clock::time_point> endAt, shownAt;
    while (!endAt || !shownAt) {
      Require(Clock::now() < deadline,
              !endAt ? "the program in front did not end" : "the desktop did not show " + other + " alone");
      // The end is waited for on its event; the desktop is looked at every
      // 2 ms (no notice tells that it shows exactly one window).
      if (!endAt && ended.Wait(shownAt ? testsupport::MsLeft(deadline) : 2)) endAt = Clock::now();
      if (!shownAt && testsupport::DesktopShows(display_) == other) {
        shownAt = Clock::now();
      } else if (!shownAt && endAt) {
        ::poll(nullptr, 0, 2);
      }
    }
    const auto ms = [](Clock::duration d) {
      return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    figures.shownAfterEnd.push_back(ms(*shownAt - *endAt));
    figures.endAfterAsk.push_back(ms(*endAt - asked));
  }

  void WaitShows(const std::string& expected) {
    Require(testsupport::Eventually(testsupport::kAnswerTimeoutMs,
                                    [&](int) { return testsupport::DesktopShows(display_) == expected; }),
            "the desktop did not show " + expected + " alone");
  }

  // Signs Velquor in; its main dialog's handle.
  std::string SignInVelquor(Velquor& app) {
    Require(app.Start(root_) && app.Type(kUserName, "demo") && app.Type(kPassword, "demo") && app.Click(kLogin),
            "Velquor's sign-in did not take the input");
    const std::string main = app.WaitMainDialog();
    Require(!main.empty(), "Velquor did not reach its list");
    return main;
  }
  void SignInOrlinth(Orlinth& app) {
    Require(app.Type(kAccountEdit, "8001") && app.Type(kPasswordEdit, "111111") && app.SignInToMain(),
            "Orlinth did not reach its order screen");
  }

  // Selects the first row once the list has rows, and presses the trade button.
  void TradeFirstRow(const std::string& main) {
    Require(velquor_.TradeFirstRow(main), "Velquor's trade button was refused");
  }
  void AskVelquorToExit(const std::string& main) { Require(velquor_.AskToExit(main), "Velquor's exit was refused"); }
  // The Orlinth that Velquor started, not one of `known`.
  pid_t WaitNewOrlinth(const std::set<pid_t>& known) {
    const fs::path program = fs::weakly_canonical(root_ / "app" / "Orlinth");
    pid_t found = 0;
    testsupport::Eventually(testsupport::kStartTimeoutMs, [&](int) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (fs::read_symlink(e.path() / "exe", linkError) == program && !known.count(pid)) found = pid;
      }
      return found != 0;
    });
    Require(found != 0, "Velquor started no Orlinth");
    return found;
  }

  fs::path root_ = velquortest::UniqueTestFolder();
  velquortest::QuoteServer quotes_;
  testing_support::TradingServerProcess trading_;
  std::string display_;
  testsupport::Child wm_;
  linktest::VelquorChannel velquor_{root_ / "session" / "automation" / "Velquor.sock"};
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: vq-measure-hand-on [rounds]\n");
    return 2;
  }
  // The harnesses start the programs in desktop windows on the tool's Xvfb.
  ::setenv("VQ_TEST_DISPLAY", "window", 1);
  try {
    Stage stage;
    for (bool wm : {false, true}) {
      if (wm) stage.StartWindowManager();
      const char* desktop = wm ? "openbox" : "no window manager";
      struct Front {
        const char* program;
        const char* other;
        void (Stage::*run)(int, std::vector<Figures>&);
      };
      for (const Front& front :
           {Front{"Orlinth", "Velquor", &Stage::OrlinthEnds}, Front{"Velquor", "Orlinth", &Stage::VelquorEnds}}) {
        std::vector<Figures> figures(std::size(kWays));
        (stage.*front.run)(rounds, figures);
        for (size_t w = 0; w < std::size(kWays); ++w) {
          std::printf("%s, %s ends by %s: %s shows %s ms after the end; the end took %s ms\n", desktop, front.program,
                      kWays[w].how, front.other, List(figures[w].shownAfterEnd).c_str(),
                      List(figures[w].endAfterAsk).c_str());
        }
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vq-measure-hand-on: %s\n", e.what());
    return 1;
  }
  return 0;
}
