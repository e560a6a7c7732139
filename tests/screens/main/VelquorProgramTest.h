#pragma once
// A test of Velquor as a program: a fresh copy of the shipped program folder
// for each run, and the sign-in that leads to the main dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "tests/screens/VelquorHarness.h"

namespace velquortest {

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
