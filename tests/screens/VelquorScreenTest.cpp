// End-to-end tests of what Velquor's start shows: the sign-in dialog's
// layout in both orientations (with screenshots written to the build folder
// for people to look at), the about box, and the single instance.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/device/MessageIds.h"
#include "platform/device/WindowRegistry.h"
#include "tests/screens/VelquorHarness.h"

namespace {

using namespace velquortest;

class VelquorScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = UniqueTestFolder();
    fs::remove_all(root_);
    fs::create_directories(root_ / "app");
    for (const char* f : {"About.txt", "login.jpg", "loginV.jpg", "help.htm", "ServerInfo.xml"}) {
      fs::copy_file(fs::path(VQ_APPDIR) / f, root_ / "app" / f);
    }
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(VelquorScreen, SignInDialogLaysOutByFractionsUprightAndSideways) {
  struct Case {
    const char* screen;
    const char* shot;
    int width, usableHeight;
    // Login button 1000 and status line 1012: a, b, c, d.
    double login[4];
    double status[4];
  } cases[] = {
      {"240x320", "signin-upright.png", 240, 268, {0.70, 0.40, 0.90, 0.48}, {0.10, 0.86, 0.90, 0.94}},
      {"320x240", "signin-sideways.png", 320, 188, {0.77, 0.15, 0.92, 0.25}, {0.35, 0.80, 0.90, 0.90}},
  };
  fs::path shots = fs::path(VQ_BINARY_DIR) / "screenshots";
  fs::create_directories(shots);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Velquor app;
    ASSERT_TRUE(app.Start(root_, c.screen));
    auto expect = [&](int id, const double* f) {
      // In the dialog's client coordinates.
      auto rect = app.Control(id)["rect"];
      int left = rect[0].Int(), top = rect[1].Int(), right = rect[2].Int(), bottom = rect[3].Int();
      EXPECT_EQ(left, static_cast<int>(c.width * f[0])) << id;
      EXPECT_EQ(top, static_cast<int>(c.usableHeight * f[1])) << id;
      EXPECT_EQ(right, static_cast<int>(c.width * f[2])) << id;
      EXPECT_EQ(bottom, static_cast<int>(c.usableHeight * f[3])) << id;
    };
    expect(1000, c.login);
    expect(1012, c.status);
    auto shot = app.Ask("shot " + app.Dialog() + " " + (shots / c.shot).string());
    ASSERT_TRUE(shot["ok"].b) << shot["error"].s;
    EXPECT_EQ(shot["width"].Int(), c.width);
    EXPECT_TRUE(fs::file_size(shots / c.shot) > 0);
  }
}

TEST_F(VelquorScreen, AboutBoxShowsTheAboutText) {
  Velquor app;
  ASSERT_TRUE(app.Start(root_));
  ASSERT_TRUE(app.Ok("command " + app.Dialog() + " 1025"));
  auto others = app.OtherWindows();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0]["title"].s, "关于");
  auto tree = app.Tree(std::to_string(static_cast<long long>(others[0]["handle"].n)));
  ASSERT_EQ(tree["children"].a.size(), 1u);
  EXPECT_EQ(tree["children"][0]["id"].Int(), 1042);
  std::string source;
  ASSERT_TRUE(platform::ReadWholeFile(platform::Utf8ToWide(VQ_SOURCE_DIR "/resources/appdir/About.utf8.txt"), source));
  EXPECT_EQ(tree["children"][0]["text"].s, source);
  ASSERT_TRUE(app.Ok("key ok"));
  EXPECT_TRUE(app.OtherWindows().empty());
}

TEST_F(VelquorScreen, SecondStartBringsTheFirstToTheFrontAndEnds) {
  Velquor first;
  ASSERT_TRUE(first.Start(root_));
  auto dialogInFront = [&] {
    const testjson::Value windows = first.Ask("windows");
    for (const auto& w : windows["windows"].a) {
      if (std::to_string(static_cast<long long>(w["handle"].n)) == first.Dialog()) {
        return w["foreground"].b && w["visible"].b;
      }
    }
    return false;
  };
  // A message from another program arrives through the session's mailbox
  // with no event the test could wait on: ask until the state shows, within
  // a time limit.
  auto becomes = [&](bool inFront) {
    return testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      first.Idle();
      return dialogInFront() == inFront;
    });
  };
  // Send the first copy's dialog to the back, as another program would.
  const std::string session = (root_ / "session").string();
  setenv("DEVICE_SESSION_DIR", session.c_str(), 1);
  platform::WindowRegistry registry(session);
  ASSERT_TRUE(registry.Ok()) << registry.Error();
  uint32_t activate = platform::RegisterMessageName(u"DeviceShell.Activate");
  ASSERT_NE(activate, 0u);
  ASSERT_TRUE(registry.Post(static_cast<uint32_t>(std::stoul(first.Dialog())), activate, 1, 0));
  ASSERT_TRUE(becomes(false));

  testsupport::Child second;
  ASSERT_TRUE(second.Start(
      VQ_APPDIR "/Velquor", {},
      {"DEVICE_DISPLAY=headless", "DEVICE_SESSION_DIR=" + session, "DEVICE_PROGRAM_FOLDER=" + (root_ / "app").string(),
       "DEVICE_KEY_DIR=" + (root_ / "keys").string()}));
  // Ending with 0 shows it found the first copy's window: a second copy that
  // finds none goes on to its own sign-in dialog and does not end.
  EXPECT_EQ(second.WaitExit(testsupport::kStartTimeoutMs), 0);
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(becomes(true));
}

// The trading button and the menu's updater and help entries start their
// programs from the program folder; stand-ins note what they were given.
TEST_F(VelquorScreen, LaunchersStartTheirProgramsWithTheirCommandLines) {
  const fs::path app = root_ / "app";
  auto standIn = [&](const fs::path& file, const std::string& note) {
    std::ofstream(file) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << (root_ / note).string() << ".tmp'\nmv '"
                        << (root_ / note).string() << ".tmp' '" << (root_ / note).string() << "'\n";
    fs::permissions(file, fs::perms::owner_all);
  };
  standIn(app / "Orlinth", "orlinth.txt");
  standIn(app / "Brenvale", "brenvale.txt");
  standIn(root_ / "browser", "browser.txt");
  setenv("DEVICE_BROWSER", (root_ / "browser").c_str(), 1);  // inherited by Velquor

  Velquor velquor;
  ASSERT_TRUE(velquor.Start(root_));
  struct Case {
    const char* what;
    std::string request;
    const char* note;
    std::string args;  // as the stand-in saw them
  } cases[] = {
      {"trading button", "click " + velquor.Dialog() + " 1001", "orlinth.txt", ""},
      {"online upgrade", "command " + velquor.Dialog() + " 32853", "brenvale.txt", ""},
      {"help topics", "command " + velquor.Dialog() + " 57670", "browser.txt", (app / "help.htm").string() + "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(velquor.Ok(c.request));
    // The stand-in moves its note into place once written.
    ASSERT_TRUE(
        testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return fs::exists(root_ / c.note); }));
    std::ifstream in(root_ / c.note);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // printf with no arguments still prints the format's text once.
    EXPECT_EQ(args, c.args.empty() ? "|" : c.args);
  }
  EXPECT_TRUE(velquor.Running());
}

}  // namespace
