#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "TestJson.h"
#include "platform/automation/DeviceShell.h"
#include "platform/ui/Ui.h"
#include "tests/common/ChildProgram.h"

namespace {

namespace fs = std::filesystem;

// One device session for this test program and the children it starts.
const fs::path kSessionDir = fs::temp_directory_path() / ("vq-automation-" + std::to_string(getpid()));
const bool kSessionSet = [] {
  setenv("DEVICE_SESSION_DIR", kSessionDir.c_str(), 1);
  return true;
}();

class SessionCleanup : public ::testing::Environment {
 public:
  void TearDown() override { fs::remove_all(kSessionDir); }
};
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new SessionCleanup);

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

}  // namespace
