#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "TestJson.h"
#include "platform/automation/DeviceShell.h"
#include "platform/automation/EndSignals.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "tests/common/ChildProgram.h"
#include "tests/common/SessionFolder.h"
#include "tests/platform/gfx/PngReader.h"

namespace {

namespace fs = std::filesystem;

// One device session for this test program and the children it starts.
const fs::path kSessionDir = fs::temp_directory_path() / ("vq-automation-" + std::to_string(getpid()));
const bool kSessionSet = [] {
  setenv("DEVICE_SESSION_DIR", kSessionDir.c_str(), 1);
  testsupport::RemoveAtExit(kSessionDir);
  return true;
}();

// PNG width and height from the IHDR chunk; false for anything else.
bool PngSize(const fs::path& p, int& w, int& h) {
  std::ifstream f(p, std::ios::binary);
  unsigned char b[24] = {};
  if (!f.read(reinterpret_cast<char*>(b), 24)) return false;
  static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(b, kSig, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
  w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  return true;
}

const testjson::Value* FindById(const testjson::Value& node, int id) {
  if (node["id"].Int() == id && node["class"].s != "Dialog") return &node;
  for (const auto& c : node["children"].a) {
    if (const auto* f = FindById(c, id)) return f;
  }
  return nullptr;
}

class DemoProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kSessionDir;
    ASSERT_TRUE(child_.Start(VQ_BINARY_DIR "/tests/platform/automation/automation_demo", {},
                             {"DEVICE_AUTOMATION=1", "DEVICE_DISPLAY=headless"}));
    std::string line;
    ASSERT_TRUE(child_.ReadLine(line, testsupport::kStartTimeoutMs));
    ASSERT_EQ(line.rfind("ready ", 0), 0u) << line;
    handle_ = line.substr(6);
    ASSERT_TRUE(client_.Connect((dir_ / "automation" / "demo.sock").string()));
  }

  testjson::Value Ask(const std::string& request) {
    std::string reply = client_.Request(request);
    testjson::Value v = testjson::Parse(reply);
    EXPECT_EQ(v.kind, testjson::Value::Object) << request << " -> " << reply;
    return v;
  }
  // Messages from another program arrive asynchronously: asks again (after
  // each idle answer) until the condition holds or the time-out passes.
  bool Eventually(const std::function<bool()>& condition) {
    bool held = false;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      if (!Ask("idle")["ok"].b) return true;  // the channel failed: give up
      held = condition();
      return held;
    });
    return held;
  }
  bool DemoVisibleInFront() {
    const auto reply = Ask("windows");
    for (const auto& w : reply["windows"].a) {
      if (std::to_string(w["handle"].Int()) == handle_) return w["visible"].b && w["foreground"].b;
    }
    return false;
  }
  testjson::Value Tree() {
    EXPECT_TRUE(Ask("idle")["ok"].b);
    return Ask("tree " + handle_)["window"];
  }

  // The window listed with that title, or null.
  static const testjson::Value* Listed(const testjson::Value& windows, const std::string& title) {
    for (const auto& w : windows["windows"].a) {
      if (w["title"].s == title) return &w;
    }
    return nullptr;
  }
  // Opens the buttonless settings dialog from the menu and waits until it is in front.
  std::string OpenSettings() {
    EXPECT_TRUE(Ask("command " + handle_ + " 600")["ok"].b);
    std::string handle;
    Eventually([&] {
      const auto windows = Ask("windows");
      const auto* w = Listed(windows, "Demo设置");
      if (w && (*w)["foreground"].b) handle = std::to_string((*w)["handle"].Int());
      return !handle.empty();
    });
    return handle;
  }
  // A screenshot through the channel ("screen" or a handle), read back.
  platform::Bitmap Shot(const std::string& what, const std::string& name) {
    platform::Bitmap picture;
    const fs::path path = dir_ / name;
    const auto reply = Ask("shot " + what + " " + path.string());
    EXPECT_TRUE(reply["ok"].b) << reply["error"].s;
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(platform::Utf8ToWide(path.string()), bytes));
    EXPECT_TRUE(platform::testing::ReadPng(bytes, picture)) << path;
    return picture;
  }
  static platform::COLORREF Pixel(platform::Bitmap& b, int x, int y) {
    platform::DeviceContext dc(&b);
    return dc.GetPixel(x, y);
  }
  bool TapAt(const std::string& window, int x, int y) {
    return Ask("tap " + window + " " + std::to_string(x) + " " + std::to_string(y))["ok"].b;
  }

  fs::path dir_;
  testsupport::Child child_;
  testsupport::AutomationClient client_;
  std::string handle_;
};

TEST_F(DemoProgram, TapTypeReadTreeAndScreenshot) {
  auto windows = Ask("windows");
  ASSERT_TRUE(windows["ok"].b);
  bool found = false;
  for (const auto& w : windows["windows"].a) {
    if (std::to_string(w["handle"].Int()) == handle_) {
      found = true;
      EXPECT_EQ(w["class"].s, "Dialog");
      EXPECT_EQ(w["title"].s, "Demo窗口");
      EXPECT_TRUE(w["foreground"].b);
    }
  }
  EXPECT_TRUE(found);

  EXPECT_TRUE(Ask("click " + handle_ + " 100")["ok"].b);
  EXPECT_TRUE(Ask("text hello 世界")["ok"].b);
  EXPECT_TRUE(Ask("key backspace")["ok"].b);
  EXPECT_TRUE(Ask("click " + handle_ + " 101")["ok"].b);
  EXPECT_TRUE(Ask("click " + handle_ + " 103")["ok"].b);
  auto tree = Tree();
  ASSERT_NE(FindById(tree, 100), nullptr);
  EXPECT_EQ((*FindById(tree, 100))["text"].s, "hello 世");
  EXPECT_EQ((*FindById(tree, 102))["text"].s, "hello 世");
  EXPECT_TRUE((*FindById(tree, 103))["checked"].b);
  // Every window reports its font; controls take the dialog's.
  for (const testjson::Value* node : {static_cast<const testjson::Value*>(&tree), FindById(tree, 100)}) {
    EXPECT_EQ((*node)["font"]["face"].s, "MS Shell Dlg");
    EXPECT_EQ((*node)["font"]["height"].Int(), 12);
    EXPECT_EQ((*node)["font"]["weight"].Int(), 400);
  }

  // A double tap on the second row's third column reaches the dialog with
  // item and sub-item; the list reports rows with sub-items and the selection.
  const auto* list = FindById(tree, 106);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ((*list)["items"].a.size(), 2u);
  EXPECT_EQ((*list)["items"][1][2].s, "201");
  int lx = (*list)["rect"][0].Int(), ly = (*list)["rect"][1].Int();
  // Header 18 pixels, rows 16: the second row's middle; columns 80 + 60, then the third.
  EXPECT_TRUE(
      Ask("dbltap " + handle_ + " " + std::to_string(lx + 150) + " " + std::to_string(ly + 18 + 16 + 8))["ok"].b);
  tree = Tree();
  EXPECT_EQ((*FindById(tree, 107))["text"].s, "dbl 1 2");
  ASSERT_EQ((*FindById(tree, 106))["selection"].a.size(), 1u);
  EXPECT_EQ((*FindById(tree, 106))["selection"][0].Int(), 1);

  // A command as the menu bar sends it.
  EXPECT_TRUE(Ask("command " + handle_ + " 601")["ok"].b);
  tree = Tree();
  EXPECT_EQ((*FindById(tree, 102))["text"].s, "");

  fs::path shot = dir_ / "dialog.png";
  auto s = Ask("shot " + handle_ + " " + shot.string());
  ASSERT_TRUE(s["ok"].b) << s["error"].s;
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(shot, w, h));
  EXPECT_EQ(w, tree["rect"][2].Int() - tree["rect"][0].Int());
  EXPECT_EQ(h, tree["rect"][3].Int() - tree["rect"][1].Int());

  EXPECT_TRUE(Ask("key ok")["ok"].b);
  EXPECT_EQ(child_.WaitExit(), 1);  // IDOK
}

TEST_F(DemoProgram, AnotherProgramFindsTheWindowPostsToItAndMinimisesIt) {
  std::string error;
  ASSERT_TRUE(platform::DeviceShell::JoinSession(&error)) << error;
  platform::ui::WindowHandle found = 0;
  for (const auto& w : platform::ui::EnumTopLevelWindows()) {
    if (w.className == u"Dialog" && w.title == u"Demo窗口") found = w.handle;
  }
  ASSERT_EQ(std::to_string(found), handle_);
  // No window of that title with another class, nor a title that only starts alike.
  for (const auto& w : platform::ui::EnumTopLevelWindows()) {
    EXPECT_FALSE(w.className == u"Dialog" && w.title == u"Demo") << "prefix matched";
  }
  std::uint32_t ping = platform::ui::RegisterWindowMessage(u"DemoPing");
  ASSERT_NE(ping, 0u);
  ASSERT_TRUE(platform::ui::PostMessage(found, ping, 42, -7));
  EXPECT_TRUE(Eventually([&] { return (*FindById(Ask("tree " + handle_)["window"], 102))["text"].s == "ping 42 -7"; }));

  ASSERT_TRUE(platform::ui::MinimizeWindow(found));
  EXPECT_TRUE(Eventually([&] { return !DemoVisibleInFront(); }));
  ASSERT_TRUE(platform::ui::SetForegroundWindow(found));
  EXPECT_TRUE(Eventually([&] { return DemoVisibleInFront(); }));
  EXPECT_TRUE(Ask("key escape")["ok"].b);
  EXPECT_EQ(child_.WaitExit(), 2);
  // Its window left the session's list with it.
  for (const auto& w : platform::ui::EnumTopLevelWindows()) EXPECT_NE(w.handle, found);
}

TEST_F(DemoProgram, ConnectionsBeyondTheLimitAreTurnedAwayWhileTheOthersAreServed) {
  // Fifteen more than the fixture's own, each answered: sixteen in all.
  std::vector<std::unique_ptr<testsupport::AutomationClient>> clients;
  for (int i = 0; i < 15; ++i) {
    clients.push_back(std::make_unique<testsupport::AutomationClient>());
    ASSERT_TRUE(clients.back()->Connect((dir_ / "automation" / "demo.sock").string()));
    ASSERT_TRUE(testjson::Parse(clients.back()->Request("idle"))["ok"].b) << i;
  }
  testsupport::AutomationClient refused;
  ASSERT_TRUE(refused.Connect((dir_ / "automation" / "demo.sock").string()));
  auto v = testjson::Parse(refused.ReadReply());
  EXPECT_FALSE(v["ok"].b);
  EXPECT_EQ(v["error"].s, "too many connections");
  EXPECT_TRUE(Ask("idle")["ok"].b);
  EXPECT_TRUE(testjson::Parse(clients.back()->Request("key escape"))["ok"].b);
  EXPECT_EQ(child_.WaitExit(), 2);
}

TEST_F(DemoProgram, BadRequestsAreRefusedWithReasons) {
  for (const char* bad : {"tree 0", "tree 12x", "tap ", "frobnicate", "key nosuchkey", "click 1 2 3", "command 5"}) {
    auto v = Ask(bad);
    EXPECT_FALSE(v["ok"].b) << bad;
    EXPECT_FALSE(v["error"].s.empty()) << bad;
  }
  auto v = Ask("click " + handle_ + " 4242");
  EXPECT_FALSE(v["ok"].b);
  // The channel still works afterwards, and Escape cancels the dialog.
  EXPECT_TRUE(Ask("key escape")["ok"].b);
  EXPECT_EQ(child_.WaitExit(), 2);  // IDCANCEL
}

// A second copy started while the first runs keeps its hands off the first
// one's channel: it runs without one, and the socket answers for the first
// also after the second was killed.
TEST_F(DemoProgram, ASecondCopyLeavesTheRunningCopysChannel) {
  testsupport::Child second;
  ASSERT_TRUE(second.Start(VQ_BINARY_DIR "/tests/platform/automation/automation_demo", {},
                           {"DEVICE_AUTOMATION=1", "DEVICE_DISPLAY=headless"}));
  std::string line;
  ASSERT_TRUE(second.ReadLine(line, testsupport::kStartTimeoutMs));
  ASSERT_EQ(line.rfind("ready ", 0), 0u) << line;
  ASSERT_NE(line.substr(6), handle_);
  auto listsFirst = [&] {
    testsupport::AutomationClient fresh;
    if (!fresh.Connect((dir_ / "automation" / "demo.sock").string(), 2000)) return false;
    const auto windows = testjson::Parse(fresh.Request("windows"));
    for (const auto& w : windows["windows"].a)
      if (std::to_string(w["handle"].Int()) == handle_) return true;
    return false;
  };
  EXPECT_TRUE(listsFirst());
  second.Kill();
  EXPECT_TRUE(listsFirst());
  EXPECT_TRUE(Ask("key escape")["ok"].b);
  EXPECT_EQ(child_.WaitExit(), 2);
}

// A dialog with no button of its own shows "ok" at the right end of the
// title band; a tap there ends it with IDOK, and the window that was in front
// before it (it has no owner, as an about box) comes back to the front with
// its menu bar drawn.
TEST_F(DemoProgram, TitleBandOkLeavesAButtonlessDialogAndTheFrontGoesBack) {
  const int width = 240;
  const int okX = width - 18, okY = platform::ui::kTitleBandHeight / 2;
  platform::Bitmap screen = Shot("screen", "before.png");
  ASSERT_EQ(screen.Width(), width);
  const platform::COLORREF band = Pixel(screen, okX, 1);
  // Left of the "ok" the band takes no tap.
  EXPECT_FALSE(Ask("tapscreen " + std::to_string(okX - 40) + " " + std::to_string(okY))["ok"].b);
  EXPECT_TRUE(Ask("idle")["ok"].b);
  EXPECT_TRUE(DemoVisibleInFront());

  const std::string settings = OpenSettings();
  ASSERT_FALSE(settings.empty());
  screen = Shot("screen", "settings.png");
  EXPECT_EQ(Pixel(screen, okX, 3), 0xFFFFFFu) << "no ok frame in the band";
  EXPECT_EQ(Pixel(screen, okX, 3 - 1), band);
  EXPECT_NE(band, 0xFFFFFFu);

  EXPECT_TRUE(Ask("tapscreen " + std::to_string(okX) + " " + std::to_string(okY))["ok"].b);
  EXPECT_TRUE(Eventually([&] { return (*FindById(Tree(), 102))["text"].s == "settings 1"; }));
  EXPECT_TRUE(DemoVisibleInFront());
  const auto windows = Ask("windows");
  for (const auto& w : windows["windows"].a) {
    EXPECT_FALSE(w["class"].s == "MenuBar" && w["foreground"].b) << "the menu bar took the front";
  }
  // The menu bar is drawn at the bottom again, not the desktop's black.
  screen = Shot("screen", "after.png");
  EXPECT_EQ(Pixel(screen, width / 2, screen.Height() - 2), platform::ui::kFaceColor);
  // The demo has buttons, none of them OK or Cancel: the band's "ok" leaves it too.
  EXPECT_EQ(Pixel(screen, okX, 3), 0xFFFFFFu);
  EXPECT_TRUE(Ask("tapscreen " + std::to_string(okX) + " " + std::to_string(okY))["ok"].b);
  EXPECT_EQ(child_.WaitExit(), 1);  // IDOK
}

// Lists wider or taller than their windows show scroll bars: arrows move by a
// line, the trough by a page, the header follows the columns; a drop-list is
// one line tall with its list opening below it, scrolled by its own bar.
TEST_F(DemoProgram, ListsScrollWithTheirBarsAndADropListIsOneLineTall) {
  const std::string settings = OpenSettings();
  ASSERT_FALSE(settings.empty());
  auto tree = Ask("tree " + settings)["window"];
  const testjson::Value* list = FindById(tree, 201);
  ASSERT_NE(list, nullptr);
  // 220 wide, 4 columns of 80; 100 tall: header 18, bar 11, rows of 16.
  EXPECT_EQ((*list)["hscroll"]["pos"].Int(), 0);
  EXPECT_EQ((*list)["hscroll"]["page"].Int(), 220 - 11);
  EXPECT_EQ((*list)["hscroll"]["max"].Int(), 320);
  EXPECT_EQ((*list)["vscroll"]["page"].Int(), (100 - 18 - 11) / 16);
  EXPECT_EQ((*list)["vscroll"]["max"].Int(), 10);
  const auto* box = FindById(tree, 202);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ((*box)["vscroll"]["page"].Int(), (60 - 2) / 16);
  EXPECT_EQ((*box)["vscroll"]["max"].Int(), 10);
  // Read now: the steps below read the tree afresh, which frees this one.
  const int bx = (*box)["rect"][0].Int(), by = (*box)["rect"][1].Int();
  // The radio buttons and the check box do not scroll and report nothing of it.
  EXPECT_EQ((*FindById(tree, 206))["vscroll"].kind, testjson::Value::Null);

  const int lx = (*list)["rect"][0].Int(), ly = (*list)["rect"][1].Int();
  const int lr = (*list)["rect"][2].Int(), lb = (*list)["rect"][3].Int();
  struct Step {
    const char* what;
    int x, y;  // in the list
    int hpos, vpos;
  };
  const Step steps[] = {
      {"right arrow", lr - lx - 11 - 3, lb - ly - 3, 10, 0},
      // A page (the view less 20 pixels) would pass the end: it stops there.
      {"trough right of the thumb", lr - lx - 11 - 20, lb - ly - 3, 320 - 209, 0},
      {"left arrow", 3, lb - ly - 3, 320 - 209 - 10, 0},
      {"down arrow", lr - lx - 3, lb - ly - 11 - 3, 101, 1},
      {"trough below the thumb", lr - lx - 3, lb - ly - 11 - 14, 101, 5},
      {"up arrow", lr - lx - 3, 18 + 3, 101, 4},
  };
  for (const Step& step : steps) {
    EXPECT_TRUE(TapAt(settings, lx + step.x, ly + step.y)) << step.what;
    EXPECT_TRUE(Ask("idle")["ok"].b);
    tree = Ask("tree " + settings)["window"];
    list = FindById(tree, 201);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ((*list)["hscroll"]["pos"].Int(), step.hpos) << step.what;
    EXPECT_EQ((*list)["vscroll"]["pos"].Int(), step.vpos) << step.what;
  }
  EXPECT_TRUE(TapAt(settings, bx + 100 - 1 - 3, by + 60 - 1 - 3));  // the box's down arrow
  EXPECT_TRUE(Ask("idle")["ok"].b);
  EXPECT_EQ((*FindById(Ask("tree " + settings)["window"], 202))["vscroll"]["pos"].Int(), 1);

  // The drop-list's template reaches 80 pixels down; the box is one line.
  const auto* combo = FindById(tree, 203);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ((*combo)["rect"][3].Int() - (*combo)["rect"][1].Int(), 22);
  EXPECT_TRUE(Ask("click " + settings + " 203")["ok"].b);
  std::string listHandle;
  ASSERT_TRUE(Eventually([&] {
    const auto windows = Ask("windows");
    const testjson::Value* w = nullptr;
    for (const auto& x : windows["windows"].a) {
      if (x["class"].s == "ComboLBox" && x["visible"].b) w = &x;
    }
    if (!w) return false;
    listHandle = std::to_string((*w)["handle"].Int());
    // Directly below the box, on the screen, as far as the template reaches.
    const auto sr = (*w)["rect"];
    const int comboTop = (*combo)["rect"][1].Int() + 26;  // the dialog sits below the title band
    EXPECT_EQ(sr[1].Int(), comboTop + 22);
    EXPECT_EQ(sr[3].Int() - sr[1].Int(), 3 * 16 + 2);
    return true;
  }));
  auto drop = Ask("tree " + listHandle)["window"];
  EXPECT_EQ(drop["vscroll"]["max"].Int(), 8);
  EXPECT_EQ(drop["vscroll"]["page"].Int(), 3);
  // Its bar's down arrow scrolls the open list without choosing.
  const int dw = drop["rect"][2].Int() - drop["rect"][0].Int(), dh = drop["rect"][3].Int() - drop["rect"][1].Int();
  EXPECT_TRUE(TapAt(listHandle, dw - 4, dh - 4));
  EXPECT_TRUE(Ask("idle")["ok"].b);
  EXPECT_EQ(Ask("tree " + listHandle)["window"]["vscroll"]["pos"].Int(), 1);
  // Escape leaves the dialog, and its open list with it.
  EXPECT_TRUE(Ask("key escape")["ok"].b);
  EXPECT_TRUE(Eventually([&] { return DemoVisibleInFront(); }));
  EXPECT_TRUE(Ask("key escape")["ok"].b);
  EXPECT_EQ(child_.WaitExit(), 2);
}

// Radio buttons are round with a round mark; check boxes and radio buttons
// take the colours their dialog gives static controls.
TEST_F(DemoProgram, RadioButtonsAreRoundAndButtonsTakeTheStaticColours) {
  const std::string settings = OpenSettings();
  ASSERT_FALSE(settings.empty());
  platform::Bitmap shot = Shot(settings, "settings-dialog.png");
  const auto tree = Ask("tree " + settings)["window"];
  const platform::COLORREF blue = 0xFFDFC6;
  for (int id : {204, 206}) {
    const auto& r = (*FindById(tree, id))["rect"];
    const int top = r[1].Int() + (r[3].Int() - r[1].Int() - 11) / 2, left = r[0].Int() + 1;
    // Beside the box the button stands on the static controls' brush.
    EXPECT_EQ(Pixel(shot, r[2].Int() - 2, r[1].Int() + 1), blue) << id;
    // The box's corner: black for a check box, outside the ring for a radio button.
    const platform::COLORREF corner = Pixel(shot, left, top);
    if (id == 206) {
      EXPECT_EQ(corner, 0x000000u);
    } else {
      EXPECT_EQ(corner, blue);
      // The round mark of the chosen button: its centre black, the mark's corner not.
      EXPECT_EQ(Pixel(shot, left + 5, top + 5), 0x000000u);
      EXPECT_NE(Pixel(shot, left + 3, top + 3), 0x000000u);
    }
  }
  EXPECT_TRUE(Ask("key escape")["ok"].b);
  EXPECT_TRUE(Eventually([&] { return DemoVisibleInFront(); }));
  EXPECT_TRUE(Ask("key escape")["ok"].b);
  EXPECT_EQ(child_.WaitExit(), 2);
}

// A program told to end whose way out blocks after its user interface has
// ended (its device shell and end signals stopped) is still ended three
// seconds after the signal, with 128 plus the signal's number as an end in
// order; told again meanwhile, at once with the same code.
TEST(DemoEnd, AWayOutThatBlocksEndsThreeSecondsAfterTheSignalOrAtOnceWhenToldAgain) {
  using Clock = std::chrono::steady_clock;
  for (const bool toldAgain : {false, true}) {
    SCOPED_TRACE(toldAgain ? "told again" : "told once");
    [&] {
      testsupport::Child child;
      ASSERT_TRUE(child.Start(VQ_BINARY_DIR "/tests/platform/automation/automation_demo", {"hang-on-the-way-out"},
                              {"DEVICE_DISPLAY=headless"}));
      std::string line;
      ASSERT_TRUE(child.ReadLine(line, testsupport::kStartTimeoutMs));
      ASSERT_EQ(line.rfind("ready ", 0), 0u) << line;
      const auto told = Clock::now();
      ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
      ASSERT_TRUE(child.ReadLine(line)) << "its dialog did not end";
      EXPECT_EQ(line, "ended 2");
      ASSERT_TRUE(child.ReadLine(line)) << "it did not stop its user interface";
      EXPECT_EQ(line, "stopped");
      if (toldAgain) {
        ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
      }
      int status = 0;
      ASSERT_TRUE(child.Wait(status)) << "still running";
      const auto took = Clock::now() - told;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM)
          << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                : "ended by signal " + std::to_string(WTERMSIG(status)));
      if (toldAgain) {
        EXPECT_LT(took, platform::EndSignals::kGrace);
      } else {
        EXPECT_GE(took, platform::EndSignals::kGrace);
      }
    }();
  }
}

}  // namespace
