#pragma once
// A test of Velquor as a program: a fresh copy of the shipped program folder
// for each run, and the sign-in that leads to the main dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "tests/platform/gfx/PngReader.h"
#include "tests/screens/VelquorHarness.h"
#include "tests/sim/quote-server/RecordedFrames.h"

namespace velquortest {

using ServerFrame = simtest::RecordedFrame;

// Points the program folder root/app at `server`, starts Velquor, signs in
// and returns the main dialog's handle (empty when it never came).
inline std::string SignInVelquor(const fs::path& root, QuoteServer& server, Velquor& app,
                                 const std::string& screen = "240x320") {
  constexpr int kLogin = 1000, kPassword = 1005, kUserName = 1006;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerList><Item Name=\"local\"><Add>127.0.0.1</Add>"
      "<Port>" +
      std::to_string(server.Port()) + "</Port></Item></ServerList>\n";
  EXPECT_TRUE(platform::WriteFileAtomic(platform::Utf8ToWide((root / "app" / "ServerInfo.xml").string()), xml));
  if (!app.Start(root, screen) || !app.Type(kUserName, "demo") || !app.Type(kPassword, "demo") || !app.Click(kLogin))
    return {};
  return app.WaitMainDialog();
}

class VelquorProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeRoot(); }
  void TearDown() override { fs::remove_all(root_); }

  // A fresh program folder as it ships (without the program itself, and
  // without the font and sign-in record an earlier demo run may have left
  // there) and a fresh device session: a program that ended at once leaves
  // its session behind.
  void MakeRoot() {
    if (!root_.empty()) fs::remove_all(root_);
    root_ = UniqueTestFolder();
    fs::create_directories(root_ / "app");
    for (const auto& e : fs::recursive_directory_iterator(VQ_APPDIR)) {
      auto rel = fs::relative(e.path(), VQ_APPDIR);
      if (e.is_directory())
        fs::create_directories(root_ / "app" / rel);
      else if (rel != "Velquor" && rel != "Font.dat" && rel != "HQInfo.dat")
        fs::copy_file(e.path(), root_ / "app" / rel, fs::copy_options::overwrite_existing);
    }
    setenv("DEVICE_KEY_DIR", (root_ / "keys").c_str(), 1);
  }

  // Points the program at `server`, signs in and returns the main dialog's
  // handle (empty when it never came).
  std::string SignIn(QuoteServer& server, Velquor& app, const std::string& screen = "240x320") {
    return SignInVelquor(root_, server, app, screen);
  }

  // The frames the server received since the last CLEAR: all, or of one kind.
  static std::vector<ServerFrame> ServerFrames(QuoteServer& server, int kind = -1) {
    return simtest::ParseFrames(server.Control("FRAMES"), kind);
  }
  // The server's open connections, oldest first.
  static std::vector<std::string> OpenConnections(QuoteServer& server) {
    std::istringstream in(server.Last("CONNECTIONS"));
    std::string word, id;
    std::vector<std::string> ids;
    in >> word >> word;
    while (in >> id) ids.push_back(id);
    return ids;
  }
  // The handle of a top-level window with that title (not `other`), or empty
  // after the answer time-out.
  static std::string WaitForWindow(Velquor& app, const std::string& title, const std::string& other = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      app.Ask("idle");
      const testjson::Value windows = app.Ask("windows");
      for (const auto& w : windows["windows"].a) {
        std::string handle = std::to_string(static_cast<long long>(w["handle"].n));
        if (w["title"].s == title && handle != other) return handle;
      }
    }
    return {};
  }
  static int WindowsTitled(Velquor& app, const std::string& title) {
    int n = 0;
    const testjson::Value windows = app.Ask("windows");
    for (const auto& w : windows["windows"].a) n += w["title"].s == title;
    return n;
  }
  // Waits until no window has that title; false after the answer time-out.
  static bool WaitForNoWindow(Velquor& app, const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline && WindowsTitled(app, title) != 0) app.Ask("idle");
    return WindowsTitled(app, title) == 0;
  }
  // The window as it shows now, through a PNG file of that name in the build
  // folder (the test links the PNG reader).
  static bool Picture(Velquor& app, const std::string& window, const std::string& name, platform::Bitmap& out) {
    const std::string path = std::string(VQ_BINARY_DIR) + "/" + name;
    if (!app.Ok("shot " + window + " " + path)) return false;
    std::ifstream in(path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::testing::ReadPng(png, out);
  }
  // The main dialog's rows as the automation channel reports them.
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
  // Every row shows a value: the main dialog has signed in and subscribed.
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

}  // namespace velquortest
