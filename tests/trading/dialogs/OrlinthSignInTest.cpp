// End-to-end tests of Orlinth's start-up, sign-in and site dialog: the real
// program, headless, driven through its automation channel against the
// trading test server.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "TradingServerProcess.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/base/Time.h"
#include "tests/trading/dialogs/OrlinthHarness.h"
#include "trading/SignInFiles.h"

namespace {

using namespace orlinthtest;
using testing_support::RawExchange;
using testing_support::TradingServerProcess;

// Control ids in the sign-in dialog. Clicking kExit ends the program, kLogin starts a sign-in, and
// kSites is the site combo whose "items" and "selection" the tests read.
constexpr int kAccount = 1000, kStatus = 1002, kPassword = 1003, kLogin = 1019, kExit = 2, kSaveBox = 1069,
              kSites = 1102;
// Menu command ids sent to the sign-in dialog: kSiteSettings opens the site dialog and kMenuExit
// ends the program.
constexpr int kSiteSettings = 32817, kMenuExit = 32824;
// Control ids inside the site dialog. Several repeat sign-in ids (kSiteName equals kAccount,
// kModify equals kLogin), so they mean these controls only when paired with the site dialog's
// handle.
constexpr int kSiteName = 1000, kSitePort = 1002, kSiteIp = 1003, kSiteList = 1015, kModify = 1019, kAdd = 1020,
              kDelete = 1073, kClose = 1074;

// A site record written out by hand: 32-byte name, 20-byte address, port.
std::string Site(const std::string& name, const std::string& ip, int32_t port) {
  // The record is zero-filled, so any name or address shorter than its field ends in zeros. A name
  // must fit in 32 bytes and an address in 20, or it runs into the next field.
  std::string r(56, '\0');
  r.replace(0, name.size(), name);
  r.replace(32, ip.size(), ip);
  // The port takes the last four bytes, offsets 52 to 55, written by platform::PutI32.
  platform::PutI32(reinterpret_cast<uint8_t*>(r.data()) + 52, port);
  return r;
}

// The program's files hold text in GBK, so UTF-8 literals pass through a wide string into GBK
// bytes before they are written or compared.
std::string Gbk(const std::string& utf8) {
  return platform::WideToGbkBytes(platform::Utf8ToWide(utf8));
}

// Each test gets its own folder. "app" is the program folder whose files are written and checked,
// and the fixture owns a running trading test server.
class OrlinthSignIn : public ::testing::Test {
 protected:
  // SetUp runs before every test, so each test starts with a fresh folder, an empty key directory
  // and the two-record catalogue.
  void SetUp() override {
    root_ = velquortest::UniqueTestFolder();
    fs::create_directories(root_ / "app");
    // The test reads the protected password with the program's key.
    setenv("DEVICE_KEY_DIR", (root_ / "keys").c_str(), 1);
    // Every test needs the server's port, even the ones that only point a site at it.
    ASSERT_TRUE(server_.Start());
    // A small catalogue of two 20-byte records (exchange, 16-byte text): the
    // program only reads it.
    catalogue_.clear();
    // Worked example: {0, "cu 铜"} becomes byte 0 = 0, the five GBK bytes of the text at offsets 4
    // to 8, and zeros up to 20. The two records make a 40-byte catalogue.
    for (const auto& [exchange, text] : {std::pair{0, "cu 铜"}, std::pair{2, "a 豆"}}) {
      std::string record(20, '\0');
      record[0] = static_cast<char>(exchange);
      const std::string gbk = Gbk(text);
      record.replace(4, gbk.size(), gbk);
      catalogue_ += record;
    }
    // The catalogue is kept in catalogue_ so a test can check the program left it byte for byte
    // unchanged.
    Write("ExchangeCode.dat", catalogue_);
  }
  // The key directory variable is cleared so a later fixture in the same process does not inherit
  // it.
  void TearDown() override {
    unsetenv("DEVICE_KEY_DIR");
    fs::remove_all(root_);
  }

  // A failed ASSERT here returns only from this helper. The calling test carries on unless it
  // wraps the call in ASSERT_NO_FATAL_FAILURE, as the Fault calls are.
  void Write(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(platform::WriteNativeFileAtomic((root_ / "app" / name).string(), bytes));
  }
  // The result of ReadWholeFile is ignored and s starts empty, so a file that is missing or
  // unreadable reads as "" unless the call fills s.
  std::string Read(const std::string& name) {
    std::string s;
    platform::ReadWholeFile(platform::Utf8ToWide((root_ / "app" / name).string()), s);
    return s;
  }
  bool Exists(const std::string& name) { return fs::exists(root_ / "app" / name); }
  // Both the access time and the modification time are set to `utc` whole seconds. This backdates
  // "code.txt" so the program's once-per-day check sees an older file.
  void SetWritten(const std::string& name, int64_t utc) {
    timeval times[2] = {{static_cast<time_t>(utc), 0}, {static_cast<time_t>(utc), 0}};
    ASSERT_EQ(utimes((root_ / "app" / name).c_str(), times), 0);
  }
  // One site at the test server.
  void OneSite() { Write("ServerSite.dat", Site(Gbk("本地"), "127.0.0.1", server_.Port())); }
  // "code.txt" as the server's download makes it.
  std::string ServerCodeFile() {
    // The codes request is sent straight to the server on its own connection, bypassing the
    // program, to get the reply bytes the program downloads.
    std::string reply = RawExchange(server_.Port(), "16|8001|111111|\r\n").bytes;
    // Each '|' in the reply becomes a newline, giving the exact "code.txt" the program is expected
    // to write.
    std::replace(reply.begin(), reply.end(), '|', '\n');
    return reply;
  }
  // The server without faults and records, then with this fault switch.
  void Fault(const std::string& command) {
    // "reset" clears earlier fault switches and "clear" empties the request log, so Requests()
    // afterwards shows only this case's traffic.
    ASSERT_EQ(server_.Command("reset"), "OK");
    ASSERT_EQ(server_.Command("clear"), "OK");
    if (!command.empty()) {
      ASSERT_EQ(server_.Command(command), "OK") << command;
    }
  }
  bool AskedForCodes() {
    // rfind with position 0 matches only at the start, so this finds any logged request whose code
    // is 16.
    for (const auto& r : server_.Requests())
      if (r.rfind("16|", 0) == 0) return true;
    return false;
  }
  // Signs in, leaves the order screen by "退出" and waits for the program's end.
  void SignIn(Orlinth& app, const std::string& account, const std::string& password) {
    // Typing replaces the field's text, so a password restored from WeP.dat does not mix with the
    // typed one.
    ASSERT_TRUE(app.Type(kAccount, account));
    ASSERT_TRUE(app.Type(kPassword, password));
    ASSERT_TRUE(app.SignInToMain()) << "a successful sign-in leads to the order screen";
    // ExitFromMain must return the program's exit status 0 within 30000 ms; the sign-in files are
    // checked only after this.
    EXPECT_EQ(app.ExitFromMain(30000), 0);
  }
  // The message box in front: its title and whether it says `text`.
  bool BoxSays(Orlinth& app, const std::string& title, const std::string& text) {
    // Only the first window with a matching title is checked. If it lacks `text` the result is
    // false, even when a later window with the same title holds it.
    for (const auto& w : app.Windows()) {
      if (w["title"].s != title) continue;
      auto texts = app.Texts(HandleOf(w));
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    return false;
  }

  fs::path root_;
  std::string catalogue_;
  TradingServerProcess server_;
};

TEST_F(OrlinthSignIn, SuccessSavesAccountAndSiteAndDownloadsTheCodesOncePerDay) {
  // The single site points at the test server, so the sign-in can succeed.
  OneSite();
  {
    // The inner scope ends the Orlinth object before the files are checked after the program has
    // exited.
    Orlinth app;
    ASSERT_TRUE(app.Start(root_));
    // Missing files were created empty.
    for (const char* f : {"config.ini", "WeP.dat"}) EXPECT_EQ(Read(f), "") << f;
    auto combo = app.Control(kSites);
    ASSERT_EQ(combo["items"].a.size(), 1u);
    EXPECT_EQ(combo["items"][0][0].s, "本地");
    // Ticking the save box rewrites config.ini at once, before any sign-in.
    ASSERT_TRUE(app.Click(kSaveBox));
    EXPECT_NE(Read("config.ini").find("IsSavePwd=1"), std::string::npos) << "written at once";
    SignIn(app, "8001", "111111");
  }
  const std::string wep = Read("WeP.dat");
  // The file is the 60-byte record followed by the protected password, so it must be longer than
  // 60.
  ASSERT_GT(wep.size(), 60u) << "the record and the protected password";
  std::string record(60, '\0');
  record.replace(0, 4, "8001");
  EXPECT_EQ(wep.substr(0, 60), record);
  EXPECT_EQ(wep.find("111111"), std::string::npos) << "no password in the clear";
  // ParseSavedSignIn recovers the password with the key in DEVICE_KEY_DIR, the same key the
  // program used.
  EXPECT_EQ(trading::ParseSavedSignIn(wep).password, "111111");
  EXPECT_NE(Read("config.ini").find("SiteIndex=0"), std::string::npos);
  EXPECT_EQ(Read("code.txt"), ServerCodeFile()) << "one line per contract";
  EXPECT_EQ(Read("ExchangeCode.dat"), catalogue_) << "only read";
  auto requests = server_.Requests();
  ASSERT_GE(requests.size(), 2u);
  // The sign-in request comes first and the codes download second, both carrying the account and
  // password.
  EXPECT_EQ(requests[0], "0|2|8001|111111|\r\n");
  EXPECT_EQ(requests[1], "16|8001|111111|\r\n");

  // The next start restores the password; unchecking is written at once and
  // the next sign-in drops the protected password. The codes are today's.
  server_.Command("clear");
  {
    // Second start: the fields and the save box are restored from WeP.dat and config.ini.
    Orlinth app;
    ASSERT_TRUE(app.Start(root_));
    EXPECT_EQ(app.Text(kAccount), "8001");
    EXPECT_EQ(app.Text(kPassword), "111111");
    EXPECT_TRUE(app.Control(kSaveBox)["checked"].b);
    ASSERT_TRUE(app.Click(kSaveBox));
    EXPECT_NE(Read("config.ini").find("IsSavePwd=0"), std::string::npos);
    // Unticking writes only config.ini; WeP.dat keeps its protected password until the next
    // sign-in.
    EXPECT_EQ(Read("WeP.dat"), wep) << "the save box alone leaves WeP.dat alone";
    ASSERT_TRUE(app.SignInToMain());
    EXPECT_EQ(app.ExitFromMain(30000), 0);
  }
  // code.txt was written earlier today, so this sign-in sends no request with code 16.
  EXPECT_FALSE(AskedForCodes()) << "a second sign-in the same day";
  EXPECT_EQ(Read("WeP.dat"), record) << "unchecked: 60 bytes, nothing protected left behind";
  {
    // Third start, after the untick took effect: the account comes back but the password field is
    // empty.
    Orlinth app;
    ASSERT_TRUE(app.Start(root_));
    EXPECT_EQ(app.Text(kAccount), "8001");
    EXPECT_EQ(app.Text(kPassword), "");
    EXPECT_FALSE(app.Control(kSaveBox)["checked"].b);
    ASSERT_TRUE(app.ClickToEnd(kExit));
    EXPECT_EQ(app.WaitExit(10000), 0);
  }
}

TEST_F(OrlinthSignIn, AFailedSignInChangesNoFile) {
  OneSite();
  // An older "WeP.dat" with its password as text, still read.
  std::string oldWep(60, '\0');
  oldWep.replace(0, 4, "8001");
  oldWep.replace(30, 6, "111111");
  const std::string config = "[server]\r\nIsSavePwd=1\r\nSiteIndex=0\r\n";
  const std::string codes = "old\n";
  // Each case names one way a sign-in fails. `sends` says whether a request may reach the server:
  // an input holding '|' is stopped in the program, and with nothing listening no connection is
  // made.
  struct Case {
    const char* what;
    std::string account, password;
    std::string fault;
    std::string status;  // prefix of the status text
    bool sends;
  } cases[] = {
      {"refused", "8001", "999999", "", "登录失败:账号或密码错误", true},
      {"account holding |", "80|01", "111111", "", "输入内容含有非法字符(|或换行),请求未发送.", false},
      {"no reply at all", "8001", "111111", "fault code 0 close", "交易服务器没有应答,请稍后再试.", true},
      {"nothing listening", "8001", "111111", "unlisten", "连接失败:", false},
  };
  // The files are rewritten and code.txt is backdated a day before each case. A download would
  // then be due, so an unchanged code.txt shows the failure stopped it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("WeP.dat", oldWep);
    Write("config.ini", config);
    Write("code.txt", codes);
    SetWritten("code.txt", platform::UtcNowSeconds() - 86400);
    // The fault is the test server's command string for this case; an empty string means a plain
    // server.
    ASSERT_NO_FATAL_FAILURE(Fault(c.fault));
    Orlinth app;
    ASSERT_TRUE(app.Start(root_));
    EXPECT_EQ(app.Text(kPassword), "111111") << "the old plain password is read";
    ASSERT_TRUE(app.Type(kAccount, c.account));
    ASSERT_TRUE(app.Type(kPassword, c.password));
    ASSERT_TRUE(app.Click(kLogin));
    // rfind(c.status, 0) == 0 checks only that the status begins with the expected text, because
    // the connection error's wording follows the prefix.
    EXPECT_EQ(app.Text(kStatus).rfind(c.status, 0), 0u) << app.Text(kStatus);
    EXPECT_TRUE(app.Running()) << "the dialog stays for another try";
    EXPECT_EQ(Read("WeP.dat"), oldWep);
    EXPECT_EQ(Read("config.ini"), config);
    EXPECT_EQ(Read("code.txt"), codes);
    // Cases that send are not checked for their request lines, only those that must send nothing.
    if (!c.sends) {
      EXPECT_TRUE(server_.Requests().empty());
    }
    // The menu command ends the program, so the next case starts with a new one.
    ASSERT_TRUE(app.CommandToEnd(kMenuExit));
    EXPECT_EQ(app.WaitExit(10000), 0);
  }
}

TEST_F(OrlinthSignIn, TheDownloadFollowsTheDateAndItsFailuresStillEndTheSignIn) {
  OneSite();
  // The same local date one year back. If today is 29 February, the day becomes 28 because the
  // year before has no 29 February.
  platform::LocalTime yearAgo = platform::LocalNow();
  yearAgo.year -= 1;
  if (yearAgo.month == 2 && yearAgo.day == 29) yearAgo.day = 28;
  // `written` is the modification time given to code.txt. `fetched` says whether the server's file
  // must replace "old\n" after the sign-in.
  struct Case {
    const char* what;
    int64_t written;
    std::string fault;
    bool fetched;  // a new file replaces the old one
  } cases[] = {
      {"written yesterday", platform::UtcNowSeconds() - 86400, "", true},
      {"written a year ago on this day", platform::LocalToUtc(yearAgo), "", true},
      {"download refused", platform::UtcNowSeconds() - 86400, "fault code 16 refuse", false},
      {"download closed without reply", platform::UtcNowSeconds() - 86400, "fault code 16 close", false},
  };
  // The expected download is taken once before the loop, so later fault switches do not alter it.
  const std::string fresh = ServerCodeFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("code.txt", "old\n");
    SetWritten("code.txt", c.written);
    // WeP.dat is emptied so its first four bytes afterwards show that this case's sign-in wrote
    // it.
    Write("WeP.dat", "");
    ASSERT_NO_FATAL_FAILURE(Fault(c.fault));
    Orlinth app;
    ASSERT_TRUE(app.Start(root_));
    SignIn(app, "8001", "111111");
    // Every case is an earlier date, so the program asks for codes even when the download then
    // fails.
    EXPECT_TRUE(AskedForCodes());
    // When the download fails (a refusal, or closed without reply), the old file is kept byte for
    // byte.
    EXPECT_EQ(Read("code.txt"), c.fetched ? fresh : std::string("old\n"));
    EXPECT_EQ(Read("WeP.dat").substr(0, 4), "8001") << "the sign-in itself went through";
  }
}

TEST_F(OrlinthSignIn, TheSiteDialogEditsTheListAndTheSignInWritesIt) {
  const int port = server_.Port();
  // Two sites, the second unreachable. SiteIndex=1 in config.ini makes the combo start on the
  // second site.
  Write("ServerSite.dat", Site("A", "127.0.0.1", port) + Site("B", "127.0.0.2", 9002));
  Write("config.ini", "[server]\r\nSiteIndex=1\r\n");
  Orlinth app;
  ASSERT_TRUE(app.Start(root_));
  EXPECT_EQ(app.Control(kSites)["selection"][0].Int(), 1);
  // The user picks the other site before opening the site dialog.
  ASSERT_TRUE(app.Click(kSites));  // opens the list
  ASSERT_TRUE(app.Key("up"));
  ASSERT_TRUE(app.Click(kSites));  // closes it
  ASSERT_EQ(app.Control(kSites)["selection"][0].Int(), 0);
  // Exactly two windows means no site dialog or message box is open yet.
  ASSERT_EQ(app.Windows().size(), 2u) << "the dialog and its menu bar only";

  // The lambda opens the site dialog through the menu command and returns its handle, or an empty
  // string when no window with that title appears.
  auto openSites = [&] {
    EXPECT_TRUE(app.Command(app.Dialog(), kSiteSettings));
    return app.WaitForWindow(kSitesTitle);
  };
  // A port alone: the file is rewritten, the combo keeps its selection.
  std::string sites = openSites();
  ASSERT_FALSE(sites.empty());
  EXPECT_EQ(app.Control(sites, kSiteName)["text"].s, "A");
  EXPECT_EQ(app.Control(sites, kSitePort)["text"].s, std::to_string(port));
  // Only the port changes, from the server's port to 9001, so the name list in the combo stays the
  // same.
  ASSERT_TRUE(app.Replace(sites, kSitePort, "9001"));
  ASSERT_TRUE(app.Click(sites, kModify));
  ASSERT_TRUE(app.Click(sites, kClose));
  // The file holds both records again with only A's port changed, written before the combo is
  // checked.
  EXPECT_EQ(Read("ServerSite.dat"), Site("A", "127.0.0.1", 9001) + Site("B", "127.0.0.2", 9002));
  EXPECT_EQ(app.Control(kSites)["selection"][0].Int(), 0) << "not refilled";

  // A name: the combo is refilled and goes back to the saved index.
  sites = openSites();
  // The name change and the port change take effect together on Modify; the port is put back to
  // the server's so later sign-ins can reach it.
  ASSERT_TRUE(app.Replace(sites, kSiteName, "上海"));
  ASSERT_TRUE(app.Replace(sites, kSitePort, std::to_string(port)));
  ASSERT_TRUE(app.Click(sites, kModify));
  // A port that no connection can use is refused and nothing is stored.
  ASSERT_TRUE(app.Replace(sites, kSiteName, "C"));
  ASSERT_TRUE(app.Replace(sites, kSiteIp, "10.0.0.3"));
  // 70000 is above 65535, so Add is refused with a box and the list stays at two entries.
  ASSERT_TRUE(app.Replace(sites, kSitePort, "70000"));
  ASSERT_TRUE(app.Click(sites, kAdd));
  EXPECT_TRUE(BoxSays(app, "提示", "端口必须是0到65535之间的数字"));
  ASSERT_TRUE(app.Key("enter"));
  EXPECT_EQ(app.Control(sites, kSiteList)["items"].a.size(), 2u);
  // An empty port is accepted and stored as 0.
  ASSERT_TRUE(app.Replace(sites, kSitePort, ""));
  ASSERT_TRUE(app.Click(sites, kAdd));
  auto list = app.Control(sites, kSiteList);
  ASSERT_EQ(list["items"].a.size(), 3u);
  EXPECT_EQ(list["items"][2][0].s, "C");
  EXPECT_EQ(list["selection"][0].Int(), 2);
  EXPECT_EQ(app.Control(sites, kSitePort)["text"].s, "0") << "an empty port is 0";
  // Escape closes the site dialog, and the file below shows the three entries were still saved.
  ASSERT_TRUE(app.Key("escape"));  // Cancel keeps the changes too
  EXPECT_EQ(Read("ServerSite.dat"),
            Site(Gbk("上海"), "127.0.0.1", port) + Site("B", "127.0.0.2", 9002) + Site("C", "10.0.0.3", 0));
  auto combo = app.Control(kSites);
  ASSERT_EQ(combo["items"].a.size(), 3u);
  EXPECT_EQ(combo["items"][0][0].s, "上海");
  // After the refill the combo goes back to SiteIndex=1 from config.ini, not index 0 picked
  // before.
  EXPECT_EQ(combo["selection"][0].Int(), 1) << "the saved index, not the one picked before";

  // Deleting the last of three selects the new last; down to none.
  sites = openSites();
  // The list opens on its first entry; pick the last.
  EXPECT_EQ(app.Control(sites, kSiteList)["selection"][0].Int(), 0);
  // The dialog reopens on entry 0, so two "down" keys reach entry 2, the last.
  ASSERT_TRUE(app.Click(sites, kSiteList));
  ASSERT_TRUE(app.Key("down") && app.Key("down"));
  EXPECT_EQ(app.Control(sites, kSiteList)["selection"][0].Int(), 2);
  EXPECT_EQ(app.Control(sites, kSiteName)["text"].s, "C");
  ASSERT_TRUE(app.Click(sites, kDelete));
  // Deleting entry 2 of three leaves two, and the selection moves to the new last entry, index 1.
  EXPECT_EQ(app.Control(sites, kSiteList)["selection"][0].Int(), 1) << "the new last entry";
  // left = 2 leaves one entry and left = 1 leaves none; each delete acts on the current selection.
  for (int left = 2; left > 0; --left) {
    ASSERT_TRUE(app.Click(sites, kDelete));
    EXPECT_EQ(app.Control(sites, kSiteList)["items"].a.size(), static_cast<size_t>(left - 1));
  }
  // With the list empty, the fields show no name and port "0".
  EXPECT_EQ(app.Control(sites, kSiteName)["text"].s, "");
  EXPECT_EQ(app.Control(sites, kSitePort)["text"].s, "0");
  ASSERT_TRUE(app.Click(sites, kModify));  // nothing selected: nothing happens
  ASSERT_TRUE(app.Click(sites, kClose));
  // Closing with no entries writes an empty ServerSite.dat and empties the sign-in combo.
  EXPECT_EQ(Read("ServerSite.dat"), "");
  EXPECT_TRUE(app.Control(kSites)["items"].a.empty());
  server_.Command("clear");
  // With no site, the sign-in stops at a box before any connection, so the server logs no request.
  ASSERT_TRUE(app.Click(kLogin));
  EXPECT_TRUE(BoxSays(app, "提示", "交易服务器不存在,请添加交易服务器地址端口"));
  ASSERT_TRUE(app.Key("enter"));
  EXPECT_TRUE(server_.Requests().empty());
  // Enter in the dialog leaves like "退出".
  ASSERT_TRUE(app.Click(kAccount));
  // "key enter" is sent while the account field has focus, and the program must then end with
  // status 0.
  ASSERT_TRUE(app.Ok("key enter"));
  EXPECT_EQ(app.WaitExit(10000), 0);
  // No sign-in took place, so config.ini still holds its original SiteIndex=1.
  EXPECT_EQ(Read("config.ini"), "[server]\r\nSiteIndex=1\r\n") << "nothing signed in, nothing written";
}

TEST_F(OrlinthSignIn, TheSavedSiteIndexSelectsWithinTheList) {
  // Three sites with index 0 to 2; the ports are never used because no case signs in.
  Write("ServerSite.dat", Site("A", "127.0.0.1", 1) + Site("B", "127.0.0.1", 2) + Site("C", "127.0.0.1", 3));
  fs::remove(root_ / "app" / "ExchangeCode.dat");
  struct Case {
    std::string index;
    int selected;
  } cases[] = {{"2", 2}, {"7", 0}, {"-1", 0}, {"99999999999999999999", 0}, {"", 0}};
  for (const auto& c : cases) {
    Write("config.ini", "[server]\r\nSiteIndex=" + c.index + "\r\n");
    Orlinth app;
    ASSERT_TRUE(app.Start(root_));
    EXPECT_EQ(app.Control(kSites)["selection"][0].Int(), c.selected) << c.index;
    // The catalogue was removed before the loop; the first start creates it empty, and later
    // starts find that empty file.
    EXPECT_TRUE(Exists("ExchangeCode.dat")) << "a missing catalogue is created empty";
    EXPECT_EQ(Read("ExchangeCode.dat"), "");
    ASSERT_TRUE(app.CommandToEnd(kMenuExit));
    EXPECT_EQ(app.WaitExit(10000), 0);
  }
}

TEST_F(OrlinthSignIn, ASiteListThatCannotBeWrittenKeepsTheOldFileAndSaysSo) {
  // A folder in the file's place: the list reads as empty and cannot be
  // replaced.
  fs::create_directories(root_ / "app" / "ServerSite.dat" / "keep");
  Orlinth app;
  ASSERT_TRUE(app.Start(root_));
  ASSERT_TRUE(app.Command(app.Dialog(), kSiteSettings));
  const std::string sites = app.WaitForWindow(kSitesTitle);
  ASSERT_FALSE(sites.empty());
  ASSERT_TRUE(app.Replace(sites, kSiteName, "A"));
  // Adding site A to an empty list gives one entry in memory; the save on Close then fails.
  ASSERT_TRUE(app.Click(sites, kAdd));
  ASSERT_TRUE(app.Click(sites, kClose));
  EXPECT_TRUE(BoxSays(app, "提示", "站点保存失败,原站点文件未改动."));
  ASSERT_TRUE(app.Key("enter"));
  // The blocking directory and its child are left in place.
  EXPECT_TRUE(fs::is_directory(root_ / "app" / "ServerSite.dat" / "keep"));
  // The list in memory still offers the new site.
  EXPECT_EQ(app.Control(kSites)["items"].a.size(), 1u);
  ASSERT_TRUE(app.CommandToEnd(kMenuExit));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

TEST_F(OrlinthSignIn, APortOutOfRangeInTheFileFailsLikeAClosedPort) {
  // 65536 + port equals the server's port modulo 65536, so only a port cut to 16 bits would reach
  // the server.
  Write("ServerSite.dat", Site("X", "127.0.0.1", 65536 + server_.Port()));
  Orlinth app;
  ASSERT_TRUE(app.Start(root_));
  ASSERT_TRUE(app.Type(kAccount, "8001"));
  ASSERT_TRUE(app.Type(kPassword, "111111"));
  ASSERT_TRUE(app.Click(kLogin));
  // The stored value is out of range, so the sign-in fails to connect, and the status begins with
  // the same prefix as a closed port.
  EXPECT_EQ(app.Text(kStatus).rfind("连接失败:", 0), 0u) << app.Text(kStatus);
  EXPECT_TRUE(server_.Requests().empty()) << "never wrapped to the server's port";
  ASSERT_TRUE(app.ClickToEnd(kExit));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

TEST_F(OrlinthSignIn, ASecondStartBringsTheFirstForwardAndEnds) {
  OneSite();
  Orlinth first;
  ASSERT_TRUE(first.Start(root_));
  testsupport::Child second;
  // The second copy starts without automation and with an order argument, using the same session,
  // program and key folders as the first.
  ASSERT_TRUE(second.Start(
      VQ_APPDIR "/Orlinth", {"Entrust|0|cu0805|B|60000"},
      {"DEVICE_AUTOMATION=0", "DEVICE_DISPLAY=headless", "DEVICE_SESSION_DIR=" + (root_ / "session").string(),
       "DEVICE_PROGRAM_FOLDER=" + (root_ / "app").string(), "DEVICE_KEY_DIR=" + (root_ / "keys").string()}));
  // The second copy must end by itself with status 0 within 20000 ms.
  EXPECT_EQ(second.WaitExit(20000), 0);
  bool inFront = false;
  // Each window titled kLoginTitle overwrites inFront, so the last one found decides.
  for (const auto& w : first.Windows())
    if (w["title"].s == kLoginTitle) inFront = w["foreground"].b;
  EXPECT_TRUE(inFront);
  EXPECT_TRUE(first.Running());
  ASSERT_TRUE(first.ClickToEnd(kExit));
  EXPECT_EQ(first.WaitExit(10000), 0);
}

TEST_F(OrlinthSignIn, WaitingAtTheSignInCostsAlmostNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Sanitizer builds run slower and use more memory, so the limits below would not hold for them.
  GTEST_SKIP() << "the budget holds for the plain build only";
#endif
  OneSite();
  Orlinth app;
  ASSERT_TRUE(app.Start(root_));
  double cpu0 = 0, cpu1 = 0;
  long rss0 = 0, rss1 = 0;
  // ProcessUsage gives the process's CPU time and resident size in kB; the first reading is the
  // baseline.
  ASSERT_TRUE(testsupport::ProcessUsage(app.Pid(), cpu0, rss0));
  const auto start = std::chrono::steady_clock::now();
  // A measurement over a fixed window: nothing to wait for but the clock.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  ASSERT_TRUE(testsupport::ProcessUsage(app.Pid(), cpu1, rss1));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // CPU seconds over wall seconds gives a share of one core: 0.1 s of CPU in 10 s is 0.01 core,
  // under the 0.02 limit.
  const double share = (cpu1 - cpu0) / seconds;
  std::printf("Orlinth at its sign-in: %.4f of a core, %ld kB resident\n", share, rss1);
  // The share is recorded in thousandths, so 0.0123 of a core is stored as 12.
  RecordProperty("core_share_permille", static_cast<int>(share * 1000));
  RecordProperty("rss_kb", static_cast<int>(rss1));
  EXPECT_LT(share, 0.02) << "nothing polls while the dialog waits";
  // 40 × 1024 kB is a resident size limit of 40 MB.
  EXPECT_LT(rss1, 40L * 1024);
  ASSERT_TRUE(app.CommandToEnd(kMenuExit));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

// Screenshots for people to look at (not compared): both dialogs upright
// and sideways, in the build's folder.
TEST_F(OrlinthSignIn, Screenshots) {
  // The longer GBK name and a second site fill both the combo and the site list for the pictures.
  Write("ServerSite.dat", Site(Gbk("本地交易服务器"), "127.0.0.1", server_.Port()) + Site("B", "127.0.0.2", 9002));
  const fs::path shots = fs::path(VQ_BINARY_DIR) / "screenshots" / "orlinth";
  fs::create_directories(shots);
  // The two sizes are the same screen upright and sideways, and each gets its own program run.
  for (const std::string screen : {"240x320", "320x240"}) {
    Orlinth app;
    ASSERT_TRUE(app.Start(root_, screen));
    ASSERT_TRUE(app.Type(kAccount, "8001"));
    // "shot" asks the program to write a PNG of the given window; Ok reports whether the program
    // accepted the command.
    EXPECT_TRUE(app.Ok("shot " + app.Dialog() + " " + (shots / ("signin-" + screen + ".png")).string()));
    ASSERT_TRUE(app.Command(app.Dialog(), kSiteSettings));
    const std::string sites = app.WaitForWindow(kSitesTitle);
    ASSERT_FALSE(sites.empty());
    // Every control lies within the dialog.
    for (const std::string& handle : {app.Dialog(), sites}) {
      auto tree = app.Tree(handle);
      // The dialog's width and height come from its own rect. Each child's right and bottom edges
      // are compared against them, so child rects count from the dialog's origin.
      const int w = tree["rect"][2].Int() - tree["rect"][0].Int(), h = tree["rect"][3].Int() - tree["rect"][1].Int();
      for (const auto& c : tree["children"].a) {
        EXPECT_LE(c["rect"][2].Int(), w) << screen << " " << c["id"].Int();
        EXPECT_LE(c["rect"][3].Int(), h) << screen << " " << c["id"].Int();
      }
    }
    EXPECT_TRUE(app.Ok("shot " + sites + " " + (shots / ("sites-" + screen + ".png")).string()));
    // The site dialog is closed before the menu command, so the program ends from the sign-in
    // dialog.
    ASSERT_TRUE(app.Click(sites, kClose));
    ASSERT_TRUE(app.CommandToEnd(kMenuExit));
    EXPECT_EQ(app.WaitExit(10000), 0);
  }
}

}  // namespace
