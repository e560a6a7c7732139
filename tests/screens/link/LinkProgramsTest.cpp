// Both real programs in a device session and program folder of the test's
// own, against the quote and trading test servers: Velquor's commands reach
// Orlinth's order entry, and each program's ways of ending leave the other
// working. Every Orlinth ends by its own pid, also one that Velquor started
// (its pid from the session's window list), also when a test fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/base/CodePage.h"
#include "platform/device/MessageIds.h"
#include "platform/device/SharedMemory.h"
#include "platform/device/WindowRegistry.h"
#include "platform/ui/TitleBand.h"
#include "screens/CInstrumentList.h"
#include "screens/TradeLink.h"
#include "tests/common/WindowPass.h"
#include "tests/common/XDesktop.h"
#include "tests/screens/link/LinkSession.h"
#include "tests/screens/link/LinkStage.h"
#include "tests/screens/main/ServerCodes.h"
#include "tests/screens/main/VelquorProgramTest.h"
#include "tests/trading/dialogs/OrlinthOrderFixture.h"

namespace orlinthtest {
namespace {

using velquortest::Velquor;

constexpr int kTradeButton = 32893, kExitCommand = 1023, kIdOk = 1, kIdCancel = 2;

// What the order entry shows of a command.
struct OrderShown {
  std::string contract, direction, price;
};

class LinkPrograms : public OrlinthOrderFixture {
 protected:
  void SetUp() override {
    OrlinthOrderFixture::SetUp();
    // The rest of the shipped program folder, Orlinth among it.
    linktest::CopyShippedProgramFolder(root_ / "app");
    // The first row of the shipped self-selected list, as the quote server names it.
    session::CCodeTable codes;
    screenstest::FillWithServerCodes(codes);
    screens::CInstrumentList rows;
    ASSERT_GT(rows.LoadCodeFile(platform::Utf8ToWide((root_ / "app" / "SelfSelectCode.dat").string()), codes), 0);
    tradeCode_ = std::string(rows.Row(0).TradeCode());
    firstCommand_ = "Entrust|" + std::to_string(rows.Row(0).Market()) + "|" + tradeCode_ + "|B|0";
    // The test reads the session's window list and shared memory as one more participant.
    fs::create_directories(root_ / "session");
    fs::permissions(root_ / "session", fs::perms::owner_all, fs::perm_options::replace);
    setenv("DEVICE_SESSION_DIR", (root_ / "session").c_str(), 1);
    session_ = std::make_unique<platform::WindowRegistry>((root_ / "session").string());
    ASSERT_TRUE(session_->Ok()) << session_->Error();
  }
  void TearDown() override {
    // Whatever Orlinth is left (one that Velquor started and no harness took).
    for (pid_t pid : OrlinthPids()) ::kill(pid, SIGKILL);
    session_.reset();
    unsetenv("DEVICE_SESSION_DIR");
    OrlinthOrderFixture::TearDown();
  }

  std::string StartVelquor(Velquor& app) { return velquortest::SignInVelquor(root_, quotes_, app); }
  void SignInOrlinth(Orlinth& app) {
    ASSERT_TRUE(app.Type(kAccountEdit, "8001"));
    ASSERT_TRUE(app.Type(kPasswordEdit, "111111"));
    ASSERT_TRUE(app.SignInToMain());
  }

  std::set<pid_t> OrlinthPids() {
    std::set<pid_t> out;
    if (session_)
      for (const auto& w : session_->List())
        if (fs::path(w.modulePath).filename() == "Orlinth") out.insert(w.pid);
    return out;
  }
  // Waits for an Orlinth that is not one of `known`; its pid, or 0.
  pid_t WaitNewOrlinth(const std::set<pid_t>& known) {
    pid_t found = 0;
    testsupport::Eventually(testsupport::kStartTimeoutMs, [&](int) {
      for (pid_t pid : OrlinthPids())
        if (!known.count(pid)) found = pid;
      return found != 0;
    });
    return found;
  }
  // The arguments after the program's name; empty when it has gone.
  static std::vector<std::string> ArgumentsOf(pid_t pid) {
    std::string all;
    if (!testsupport::ReadProcFile(pid, "cmdline", all)) return {};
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

  linktest::VelquorChannel Channel() const {
    return linktest::VelquorChannel(root_ / "session" / "automation" / "Velquor.sock");
  }
  testjson::Value AskVelquor(const std::string& request) { return Channel().Ask(request); }
  void TradeFirstRow(const std::string& main) { ASSERT_TRUE(Channel().TradeFirstRow(main)); }
  // Velquor's exit command, answered yes, and its end.
  void ExitVelquor(Velquor& velquor, const std::string& main) {
    ASSERT_TRUE(Channel().AskToExit(main));
    EXPECT_EQ(velquor.WaitExit(), 0);
  }
  static OrderShown Shown(Orlinth& app) {
    OrderShown s;
    s.contract = app.Text(kContract);
    const testjson::Value direction = app.Control(kDirection);
    const auto& sel = direction["selection"].a;
    if (!sel.empty() && sel[0].Int() >= 0 && sel[0].Int() < static_cast<int>(direction["items"].a.size()))
      s.direction = direction["items"].a[static_cast<size_t>(sel[0].Int())].a[0].s;
    s.price = app.Text(kPrice);
    return s;
  }
  // Waits until the order entry shows the contract and side; the price is
  // the command's until the contract's first quote replaces it by the ask
  // (buy) or the bid (sell).
  bool WaitFilled(Orlinth& app, const std::string& contract, const std::string& direction, const std::string& price) {
    OrderShown s;
    const bool ok = testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      s = Shown(app);
      const std::string quoted = app.Text(direction == "买入" ? kAsk : kBid);
      return s.contract == contract && s.direction == direction && (s.price == price || s.price == quoted);
    });
    EXPECT_TRUE(ok) << s.contract << " " << s.direction << " " << s.price;
    return ok;
  }
  // The program's main window as its own channel reports it.
  static testjson::Value MainWindow(Orlinth& app) {
    for (const auto& w : app.Windows())
      if (HandleOf(w) == app.Dialog()) return w;
    return {};
  }
  testjson::Value WindowOf(const std::string& handle) {
    const testjson::Value windows = AskVelquor("windows");
    for (const auto& w : windows["windows"].a)
      if (HandleOf(w) == handle) return w;
    return {};
  }
  // Whether the session lists window a before window b (most recently raised first).
  bool ListedBefore(const std::string& a, const std::string& b) {
    for (const auto& w : session_->List()) {
      if (std::to_string(w.handle) == a) return true;
      if (std::to_string(w.handle) == b) return false;
    }
    return false;
  }

  std::string tradeCode_, firstCommand_;
  std::unique_ptr<platform::WindowRegistry> session_;
};

TEST_F(LinkPrograms, VelquorAloneStartsOrlinthWhichIsFilledAfterItsSignInThenTakesCommandsThroughTheBlock) {
  Velquor velquor;
  const std::string main = StartVelquor(velquor);
  ASSERT_FALSE(main.empty());
  TradeFirstRow(main);
  const pid_t pid = WaitNewOrlinth({});
  ASSERT_NE(pid, 0) << "no Orlinth started";
  EXPECT_EQ(ArgumentsOf(pid), std::vector<std::string>{firstCommand_});
  Orlinth orlinth;
  ASSERT_TRUE(orlinth.Attach(root_, pid));  // its sign-in comes first
  SignInOrlinth(orlinth);
  WaitFilled(orlinth, tradeCode_, "买入", "0");

  // The next command goes through the shared memory: no new process.
  ASSERT_TRUE(orlinth.Type(kPrice, "123"));
  ASSERT_TRUE(orlinth.Ok("command " + orlinth.Dialog() + " " + std::to_string(kIdOk)));  // hidden behind Velquor
  // Velquor's main dialog is its own foreground window all along: what
  // shows that it came forward is the session's order, once it has handled
  // the activation.
  EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    return !MainWindow(orlinth)["visible"].b && WindowOf(main)["foreground"].b && ListedBefore(main, orlinth.Dialog());
  }));
  EXPECT_TRUE(orlinth.Running());
  TradeFirstRow(main);
  ASSERT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    const testjson::Value w = MainWindow(orlinth);
    return w["visible"].b && w["foreground"].b;
  }));
  WaitFilled(orlinth, tradeCode_, "买入", "0");
  EXPECT_EQ(OrlinthPids(), std::set<pid_t>{pid});

  // Velquor's exit: Orlinth forgets it and comes forward; its OK then ends it.
  ASSERT_NO_FATAL_FAILURE(ExitVelquor(velquor, main));
  EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    const testjson::Value w = MainWindow(orlinth);
    return w["visible"].b && w["foreground"].b;
  }));
  ASSERT_TRUE(orlinth.Ok("command " + orlinth.Dialog() + " " + std::to_string(kIdOk)));
  EXPECT_EQ(orlinth.WaitExit(testsupport::kAnswerTimeoutMs), 0);
}

// Both programs in desktop windows on the test's own Xvfb, with or without
// a window manager (openbox) on it.
class LinkProgramsInWindows : public LinkPrograms {
 protected:
  void SetUp() override {
    LinkPrograms::SetUp();
    if (!testsupport::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    setenv("VQ_TEST_DISPLAY", "window", 1);
    display_ = testsupport::TestDesktop::Instance().Display();
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }
  void TearDown() override {
    wm_.Kill();
    unsetenv("VQ_TEST_DISPLAY");
    LinkPrograms::TearDown();
  }
  void StartWindowManager() {
    if (!testsupport::WindowManagerInstalled()) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(testsupport::StartWindowManager(wm_, display_, root_.string())) << "openbox did not start";
  }
  // The automation request that taps the caption's "ok" of a program's window.
  static std::string TapOk() {
    const platform::Rect ok = platform::ui::TitleBandOkRect(240);
    return "tapscreen " + std::to_string((ok.left + ok.right) / 2) + " " + std::to_string((ok.top + ok.bottom) / 2);
  }
  // Waits until the desktop shows the windows named (bottom first) and no
  // other, for at most timeoutMs.
  void DesktopShows(const std::string& expected, int timeoutMs = testsupport::kAnswerTimeoutMs) {
    std::string shown;
    const bool ok = testsupport::Eventually(
        timeoutMs, [&](int) { return (shown = testsupport::DesktopShows(display_)) == expected; });
    EXPECT_TRUE(ok) << "the desktop shows [" << shown << "], not [" << expected << "]";
  }

  // A program that ends while in front, in each of these ways, hands its
  // place to the other program: soon after its end, the other's window is
  // the one the desktop shows. A signal that asks it to end ends it in
  // order, and its exit code tells which.
  void TheProgramInFrontEndsAndTheOtherComesForward() {
    struct End {
      const char* how;
      int signal;  // 0: the program's own exit
    };
    // Counted from the end of the program (its pidfd readable), not from the
    // signal: a crash report written under a sanitizer keeps a crashed
    // program alive for a while. The end reaches the other program through
    // its session receiver's watch on the ended one and a map of its window,
    // well under a second on an idle machine (vq-measure-hand-on prints the
    // figure); the bound leaves room for a loaded machine under a sanitizer.
    // Without that watch the other window does not come at all.
    constexpr int kHandOnMs = 5000;
    // Orlinth in front of Velquor's list; each Orlinth is started by Velquor's trade button.
    const End orlinthEnds[] = {
        {"its exit", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL}, {"a crash", SIGSEGV}};
    {
      Velquor velquor;
      const std::string main = StartVelquor(velquor);
      ASSERT_FALSE(main.empty());
      DesktopShows("Velquor");
      std::set<pid_t> earlier;
      for (const End& end : orlinthEnds) {
        SCOPED_TRACE(std::string("Orlinth ends by ") + end.how);
        TradeFirstRow(main);
        const pid_t pid = WaitNewOrlinth(earlier);
        ASSERT_NE(pid, 0) << "no Orlinth started";
        earlier.insert(pid);
        Orlinth orlinth;
        ASSERT_TRUE(orlinth.Attach(root_, pid));
        SignInOrlinth(orlinth);
        DesktopShows("Orlinth");
        if (end.signal == 0) {
          ASSERT_TRUE(orlinth.CommandToEnd(kMenuExitCommand));
        } else {
          ASSERT_EQ(::kill(pid, end.signal), 0);
        }
        EXPECT_EQ(orlinth.WaitExit(testsupport::kAnswerTimeoutMs), 0) << "still running";
        DesktopShows("Velquor", kHandOnMs);
      }
      ASSERT_NO_FATAL_FAILURE(ExitVelquor(velquor, main));
    }
    // Velquor in front, Orlinth's order screen minimised behind it by the
    // caption's "ok" after a trade command; a new Velquor each round. Orlinth
    // comes back with its order screen shown, ready for the next order.
    const End velquorEnds[] = {{"its exit", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    Orlinth orlinth;
    SignIn(orlinth);
    DesktopShows("Orlinth");
    std::list<Velquor> velquors;  // each ends only its own process
    for (const End& end : velquorEnds) {
      SCOPED_TRACE(std::string("Velquor ends by ") + end.how);
      Velquor& velquor = velquors.emplace_back();
      const std::string main = StartVelquor(velquor);
      ASSERT_FALSE(main.empty());
      DesktopShows("Velquor");
      TradeFirstRow(main);
      DesktopShows("Orlinth");
      ASSERT_TRUE(orlinth.Ok(TapOk()));
      DesktopShows("Velquor");
      ASSERT_FALSE(MainWindow(orlinth)["visible"].b);
      if (end.signal == 0) {
        ASSERT_NO_FATAL_FAILURE(ExitVelquor(velquor, main));
      } else {
        ASSERT_EQ(::kill(velquor.Pid(), end.signal), 0);
      }
      EXPECT_EQ(velquor.WaitExit(), end.signal == 0 ? 0 : 128 + end.signal);
      DesktopShows("Orlinth", kHandOnMs);
      EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
        const testjson::Value w = MainWindow(orlinth);
        return w["visible"].b && w["foreground"].b;
      })) << "the order screen stays minimised";
    }
    EXPECT_TRUE(orlinth.Running());
  }

  // A program goes from one of its screens to the next (a sign-in dialog to
  // the main list or the order screen) without its window leaving the
  // desktop for a moment, and the other program's window comes up only when
  // the front really moves to it: the trade button, the caption's "ok".
  // Each program's part of the desktop's map notices, in order.
  void NoWindowLeavesTheDesktopBetweenTwoScreens() {
    testsupport::DesktopMapNotices notices;
    ASSERT_TRUE(notices.Start(display_));
    Velquor velquor;
    const std::string main = StartVelquor(velquor);
    ASSERT_FALSE(main.empty());
    DesktopShows("Velquor");
    std::vector<std::string> seen;
    ASSERT_TRUE(notices.TakeAll(seen)) << "the desktop's notices stopped";
    const auto all = [&] {
      std::string out;
      for (const auto& n : seen) out += " " + n;
      return "notices:" + out;
    };
    EXPECT_EQ(testsupport::NoticesOf(seen, "Velquor"), "+") << "from its sign-in to its list; " << all();

    TradeFirstRow(main);
    const pid_t pid = WaitNewOrlinth({});
    ASSERT_NE(pid, 0) << "no Orlinth started";
    Orlinth orlinth;
    ASSERT_TRUE(orlinth.Attach(root_, pid));
    SignInOrlinth(orlinth);
    WaitFilled(orlinth, tradeCode_, "买入", "0");
    DesktopShows("Orlinth");
    ASSERT_TRUE(notices.TakeAll(seen)) << "the desktop's notices stopped";
    EXPECT_EQ(testsupport::NoticesOf(seen, "Velquor"), "-")
        << "from the trade button to Orlinth's order screen; " << all();
    EXPECT_EQ(testsupport::NoticesOf(seen, "Orlinth"), "+") << "from its sign-in to its order screen; " << all();

    ASSERT_TRUE(orlinth.Ok(TapOk()));
    DesktopShows("Velquor");
    TradeFirstRow(main);
    WaitFilled(orlinth, tradeCode_, "买入", "0");
    DesktopShows("Orlinth");
    ASSERT_TRUE(notices.TakeAll(seen)) << "the desktop's notices stopped";
    EXPECT_EQ(testsupport::NoticesOf(seen, "Velquor"), "+-") << "the caption's ok, then the trade button; " << all();
    EXPECT_EQ(testsupport::NoticesOf(seen, "Orlinth"), "-+") << "the caption's ok, then the trade button; " << all();
  }

  std::string display_;
  testsupport::Child wm_;
};

// In desktop windows (an Xvfb of the test's own, no window manager), the
// program in front of the session is the one whose window the desktop
// shows; the other one's window leaves the desktop (hidden: without a window
// manager an icon would stay on top). Velquor's trade button and its double
// tap on an ask cell bring Orlinth forward, Orlinth's caption "ok" brings
// Velquor back; each window bears its program's name.
TEST_F(LinkProgramsInWindows, InWindowsTheProgramInFrontShowsItsWindowAndTheOtherLeavesTheDesktop) {
  Velquor velquor;
  const std::string main = StartVelquor(velquor);
  ASSERT_FALSE(main.empty());
  DesktopShows("Velquor");
  TradeFirstRow(main);
  const pid_t pid = WaitNewOrlinth({});
  ASSERT_NE(pid, 0) << "no Orlinth started";
  Orlinth orlinth;
  ASSERT_TRUE(orlinth.Attach(root_, pid));
  DesktopShows("Orlinth");
  SignInOrlinth(orlinth);
  WaitFilled(orlinth, tradeCode_, "买入", "0");
  DesktopShows("Orlinth");

  // Back and forth, twice: the caption's "ok", then the trade button (a
  // double tap on a price takes the same way to Orlinth).
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(orlinth.Ok(TapOk()));
    DesktopShows("Velquor");
    TradeFirstRow(main);
    DesktopShows("Orlinth");
  }
  ASSERT_TRUE(orlinth.Ok(TapOk()));
  DesktopShows("Velquor");

  // Velquor ends: Orlinth comes forward by itself.
  ASSERT_NO_FATAL_FAILURE(ExitVelquor(velquor, main));
  DesktopShows("Orlinth");
}

TEST_F(LinkProgramsInWindows, TheProgramInFrontThatEndsInAnyWayHandsTheDesktopToTheOther) {
  TheProgramInFrontEndsAndTheOtherComesForward();
}

TEST_F(LinkProgramsInWindows, UnderAWindowManagerTheProgramInFrontThatEndsHandsTheDesktopToTheOther) {
  ASSERT_NO_FATAL_FAILURE(StartWindowManager());
  TheProgramInFrontEndsAndTheOtherComesForward();
}

TEST_F(LinkProgramsInWindows, NoWindowLeavesTheDesktopBetweenTwoScreensOfOneProgram) {
  NoWindowLeavesTheDesktopBetweenTwoScreens();
}

TEST_F(LinkProgramsInWindows, UnderAWindowManagerNoWindowIsIconifiedBetweenTwoScreensOfOneProgram) {
  ASSERT_NO_FATAL_FAILURE(StartWindowManager());
  NoWindowLeavesTheDesktopBetweenTwoScreens();
}

TEST_F(LinkPrograms, OrlinthFirstIsFoundByVelquorAndAfterItsExitACommandStartsANewOne) {
  Orlinth orlinth;
  SignIn(orlinth);
  Velquor velquor;
  const std::string main = StartVelquor(velquor);
  ASSERT_FALSE(main.empty());
  TradeFirstRow(main);
  WaitFilled(orlinth, tradeCode_, "买入", "0");
  EXPECT_EQ(OrlinthPids(), std::set<pid_t>{orlinth.Pid()});

  // 退出 tells Velquor: the next command starts a new Orlinth with it.
  EXPECT_EQ(orlinth.ExitFromMain(testsupport::kAnswerTimeoutMs), 0);
  TradeFirstRow(main);
  const pid_t second = WaitNewOrlinth({orlinth.Pid()});
  ASSERT_NE(second, 0);
  Orlinth started;
  ASSERT_TRUE(started.Attach(root_, second));
  EXPECT_EQ(ArgumentsOf(second), std::vector<std::string>{firstCommand_});
}

TEST_F(LinkPrograms, ProgramsThatEndedWithoutAWordAreNotWaitedFor) {
  Velquor velquor;
  const std::string main = StartVelquor(velquor);
  ASSERT_FALSE(main.empty());
  // Orlinth ended without a word: through Cancel, which tells nobody, or
  // killed. The next command starts a new one with it.
  struct End {
    const char* how;
    std::function<void(Orlinth&)> end;
    bool cleanExit;
  };
  const End ends[] = {
      {"Cancel", [](Orlinth& o) { EXPECT_TRUE(o.CommandToEnd(kIdCancel)); }, true},
      {"killed", [](Orlinth& o) { ::kill(o.Pid(), SIGKILL); }, false},
  };
  std::set<pid_t> earlier;  // every Orlinth of the rounds before, however far it has gone
  for (const End& e : ends) {
    SCOPED_TRACE(e.how);
    Orlinth orlinth;
    SignIn(orlinth);
    earlier.insert(orlinth.Pid());
    e.end(orlinth);
    const int code = orlinth.WaitExit(testsupport::kAnswerTimeoutMs);
    if (e.cleanExit) {
      EXPECT_EQ(code, 0);
    }
    TradeFirstRow(main);
    const pid_t pid = WaitNewOrlinth(earlier);
    ASSERT_NE(pid, 0);
    earlier.insert(pid);
    EXPECT_EQ(ArgumentsOf(pid), std::vector<std::string>{firstCommand_})
        << "the new Orlinth " << (testsupport::ProcessRuns(pid) ? "runs" : "has ended");
    Orlinth started;
    ASSERT_TRUE(started.Attach(root_, pid));
  }
  // Velquor ended through Cancel, which tells nobody: Orlinth's OK ends Orlinth.
  Orlinth orlinth;
  SignIn(orlinth);
  ASSERT_TRUE(AskVelquor("command " + main + " " + std::to_string(kIdCancel))["ok"].b);
  EXPECT_EQ(velquor.WaitExit(), 0);
  ASSERT_TRUE(orlinth.CommandToEnd(kIdOk));
  EXPECT_EQ(orlinth.WaitExit(testsupport::kAnswerTimeoutMs), 0);
}

// Another program of the session posts Velquor's main dialog what only its
// own controls and threads send: a list notification with a bogus header
// pointer, the trade button, the exit command. Each is dropped: Velquor goes
// on answering, shows no question and starts no Orlinth.
TEST_F(LinkPrograms, VelquorDropsMessagesForgedByAnotherProgram) {
  Velquor velquor;
  const std::string main = StartVelquor(velquor);
  ASSERT_FALSE(main.empty());
  const auto titles = [&] {
    std::vector<std::string> out;
    const testjson::Value windows = AskVelquor("windows");
    for (const auto& w : windows["windows"].a) out.push_back(w["title"].s);
    return out;
  };
  const std::vector<std::string> before = titles();
  const ForgedMessage cases[] = {
      {"a list notification with a bogus header pointer", 0x4E, 1022, 0x1234},
      {"the trade button", 0x111, kTradeButton, 0},
      {"the exit command", 0x111, kExitCommand, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(session_->Post(static_cast<platform::WindowHandle>(std::stoul(main)), c.id, c.wParam, c.lParam))
        << c.what;
    EXPECT_TRUE(AskVelquor("idle")["ok"].b) << c.what;
    ASSERT_TRUE(velquor.Running()) << c.what;
    EXPECT_EQ(titles(), before) << c.what;
  }
  EXPECT_TRUE(OrlinthPids().empty());
  ASSERT_TRUE(AskVelquor("command " + main + " " + std::to_string(kIdCancel))["ok"].b);
  EXPECT_EQ(velquor.WaitExit(), 0);
}

// The test plays the quote client: its own window in the session, its own
// block and link messages.
TEST_F(LinkPrograms, OrlinthTakesOnlyWholeTradeCommandsAndRealQuoteClients) {
  linktest::PeerWindow quote;
  quote.Start("Dialog", "Tarvo无线");
  Orlinth orlinth;
  SignIn(orlinth);
  const uint32_t id = platform::RegisterMessageName(u"CommMessage");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(quote.NextMessage(), std::to_string(id) + " 0 " + orlinth.Dialog());  // COMM_ATTACH
  const uint32_t target = static_cast<uint32_t>(std::stoul(orlinth.Dialog()));
  platform::SharedMemory block;
  ASSERT_TRUE(block.Open(screens::kShareMemName, screens::kShareMemSize));
  auto send = [&](const platform::WString& text) {
    std::vector<uint8_t> bytesOut(block.Size());
    const size_t bytes = screens::WriteCommandBlock(bytesOut.data(), bytesOut.size(), text);
    EXPECT_TRUE(block.Write(bytesOut.data()));
    EXPECT_TRUE(quote.Post(target, id, screens::COMM_ACTIVATE, static_cast<int64_t>(bytes)));
  };
  send(u"Entrust|1|" + platform::Utf8ToWide(tradeCode_) + u"|B|4321");
  WaitFilled(orlinth, tradeCode_, "买入", "4321");

  struct Case {
    platform::WString command;
    std::string contract, direction, price;  // what shows afterwards
  };
  const Case cases[] = {
      {u"Entrust|1|al0805|B", tradeCode_, "买入", "4321"},   // four fields
      {u"Order|1|al0805|B|17", tradeCode_, "买入", "4321"},  // no "Entrust"
      {u"Entrust|1|" + platform::Utf8ToWide(tradeCode_) + u"|S|1234", tradeCode_, "卖出",
       "1234"},  // any side but B sells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.command));
    ASSERT_TRUE(orlinth.Type(kPrice, "4321"));
    send(c.command);
    ASSERT_TRUE(orlinth.Ok("idle"));
    WaitFilled(orlinth, c.contract, c.direction, c.price);
  }
  // A block without a zero character: read to its end, no further.
  {
    const platform::WString head = u"Entrust|1|" + platform::Utf8ToWide(tradeCode_) + u"|B|";
    const platform::WString text = head + platform::WString(256 - head.size(), u'7');
    std::vector<uint8_t> full(block.Size());
    for (size_t i = 0; i < 256; ++i) {
      full[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
      full[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    ASSERT_TRUE(block.Write(full.data()));
    ASSERT_TRUE(quote.Post(target, id, screens::COMM_ACTIVATE, 512));
    WaitFilled(orlinth, tradeCode_, "买入", std::string(256 - head.size(), '7'));
  }
  // Two commands in quick succession: the later one shows.
  send(u"Entrust|1|al0805|C|11");
  send(u"Entrust|1|" + platform::Utf8ToWide(tradeCode_) + u"|B|22");
  WaitFilled(orlinth, tradeCode_, "买入", "22");

  // A forged attach naming a window of another title is ignored; a second
  // real one replaces the first. Orlinth's OK shows which it knows.
  linktest::PeerWindow other, second;
  other.Start("Dialog", "无线交易");
  second.Start("Dialog", "Tarvo无线");
  ASSERT_TRUE(quote.Post(target, id, screens::COMM_ATTACH, other.Handle()));
  ASSERT_TRUE(orlinth.Ok("idle"));
  ASSERT_TRUE(orlinth.Ok("command " + orlinth.Dialog() + " " + std::to_string(kIdOk)));
  EXPECT_EQ(quote.NextMessage(), std::to_string(id) + " 2 0");  // COMM_ACTIVATE to the first
  ASSERT_TRUE(second.Post(target, id, screens::COMM_ATTACH, second.Handle()));
  send(u"");  // brings Orlinth back
  ASSERT_TRUE(
      testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return MainWindow(orlinth)["visible"].b; }));
  ASSERT_TRUE(orlinth.Ok("command " + orlinth.Dialog() + " " + std::to_string(kIdOk)));
  EXPECT_EQ(second.NextMessage(), std::to_string(id) + " 2 0");
  EXPECT_TRUE(orlinth.Running());
}

// The inner half of the next test, run in a process of its own: Velquor
// and both servers started as every test starts them, an Orlinth that
// Velquor started, then the end that the outer half asks for. What it
// started writes to the descriptors that the test runner reads (its output
// and error output are both the outer half's pipe), and it holds one more
// descriptor on that pipe without close-on-exec, as the runner's log file is.
TEST_F(LinkPrograms, DISABLED_EndsWhileItsProgramsRun) {
  const char* how = std::getenv("VQ_TEST_END");
  if (!how) GTEST_SKIP() << "only as the inner half of AnEndedTestLeavesNoProgramBehind";
  ASSERT_EQ(::dup2(1, 2), 2);
  const int extra = ::dup(1);
  ASSERT_GE(extra, 0);
  std::error_code ec;
  const fs::path pipe = fs::read_symlink("/proc/self/fd/" + std::to_string(extra), ec);
  Velquor velquor;
  const std::string main = StartVelquor(velquor);
  ASSERT_FALSE(main.empty());
  TradeFirstRow(main);
  const pid_t orlinth = WaitNewOrlinth({});
  ASSERT_NE(orlinth, 0);
  for (pid_t pid : {velquor.Pid(), orlinth}) {
    std::printf("program %d\n", static_cast<int>(pid));
    // Only its own descriptors 0 to 2 may lead to the runner's pipe.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      const std::string n = fd.path().filename().string();
      if (n != "0" && n != "1" && n != "2" && fs::read_symlink(fd.path(), ec) == pipe)
        std::printf("holds %d %s\n", static_cast<int>(pid), n.c_str());
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  if (std::string(how) == "abort") std::abort();
  if (std::string(how) == "throw") throw std::runtime_error("an exception no test catches");
  // Otherwise the outer half kills this process.
  ::pause();
}

// However a test's process ends, what it started ends with it, also what
// those programs started in turn, and nothing keeps the runner waiting for
// the output: the runner reports the end at once.
TEST(TestProcessEnd, AnEndedTestLeavesNoProgramBehind) {
  for (const char* how : {"abort", "throw", "kill"}) {
    SCOPED_TRACE(how);
    testsupport::Child test;
    ASSERT_TRUE(test.Start("/proc/self/exe",
                           {"--gtest_filter=LinkPrograms.DISABLED_EndsWhileItsProgramsRun",
                            "--gtest_also_run_disabled_tests", "--gtest_catch_exceptions=0"},
                           {std::string("VQ_TEST_END=") + how}));
    std::vector<pid_t> programs;
    std::vector<std::string> held;
    for (std::string line; test.ReadLine(line, testsupport::kStartTimeoutMs * 2) && line != "ready";) {
      if (line.rfind("program ", 0) == 0) programs.push_back(static_cast<pid_t>(std::stol(line.substr(8))));
      if (line.rfind("holds ", 0) == 0) held.push_back(line);
    }
    ASSERT_EQ(programs.size(), 2u) << "the inner test did not get Velquor and its Orlinth running";
    EXPECT_TRUE(held.empty()) << held.front();
    if (std::string(how) == "kill") test.Signal(SIGKILL);
    const int end = test.WaitExit();
    EXPECT_TRUE(end == 128 + SIGABRT || end == 128 + SIGKILL) << end;
    EXPECT_TRUE(test.WaitOutputEnd()) << "the test's output is still held open";
    for (pid_t pid : programs)
      EXPECT_TRUE(
          testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return !testsupport::ProcessRuns(pid); }))
          << "program " << pid << " outlived its test";
  }
}

}  // namespace
}  // namespace orlinthtest
