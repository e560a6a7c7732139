// End-to-end tests of Velquor's start-up and sign-in: the real program, run
// headless with the automation channel, against the quote test server or a
// scripted peer where a reply must be exact to the byte.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/CodeTable.h"
#include "session/LoginRecord.h"
#include "session/SignInExchange.h"
#include "sim/catalogue/Catalogue.h"
#include "tests/screens/VelquorHarness.h"
#include "tests/session/signin/ScriptedQuotePeer.h"

namespace {

using namespace velquortest;
using testpeer::CodeListBody;
using testpeer::Frame;
using testpeer::LoginReplyBody;

// Control ids in the sign-in dialog; Click, Type, Text and Control find them among the dialog's
// direct children.
constexpr int kLogin = 1000, kPassword = 1005, kUserName = 1006, kSaveBox = 1009, kStatus = 1012;
// The three site choices: the last test checks that exactly one of them is checked at start.
constexpr int kSite1 = 1073, kSite2 = 1074, kSite3 = 1075;

// Each test gets a fresh program folder with the start files copied in, but not ServerInfo.xml:
// every test writes its own server list with WriteServers before the program starts.
class VelquorSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = UniqueTestFolder();
    fs::remove_all(root_);
    fs::create_directories(root_ / "app");
    for (const char* f : {"About.txt", "login.jpg", "loginV.jpg", "help.htm"}) {
      fs::copy_file(fs::path(VQ_APPDIR) / f, root_ / "app" / f);
    }
    // The test process reads the protected password with the same key.
    setenv("DEVICE_KEY_DIR", (root_ / "keys").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Starts Velquor on the prepared program folder with the demo account typed in.
  bool StartAsDemo(Velquor& app) {
    // Short-circuits at the first failing step. Type clicks the field first, so the user name is
    // typed before the password and each lands in its own field.
    return app.Start(root_) && app.Type(kUserName, "demo") && app.Type(kPassword, "demo");
  }
  // One Item per port, named site0, site1 and so on in the given order, all on the loopback
  // address. A failed write is a fatal failure that returns from this helper only.
  void WriteServers(const std::vector<int>& ports) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerList>\n";
    for (size_t i = 0; i < ports.size(); ++i) {
      xml += "  <Item Name=\"site" + std::to_string(i) + "\"><Add>127.0.0.1</Add><Port>" + std::to_string(ports[i]) +
             "</Port></Item>\n";
    }
    xml += "</ServerList>\n";
    ASSERT_TRUE(platform::WriteFileAtomic(AppPath("ServerInfo.xml"), xml));
  }
  // The platform file functions take wide paths, so the UTF-8 path is converted here.
  platform::WString AppPath(const std::string& name) const {
    return platform::Utf8ToWide((root_ / "app" / name).string());
  }
  // The read's result is not checked: a missing file gives whatever ReadWholeFile leaves in s, and
  // the caller checks the size.
  std::string ReadApp(const std::string& name) const {
    std::string s;
    platform::ReadWholeFile(AppPath(name), s);
    return s;
  }

  fs::path root_;
};

// One running program is refused once per code; codes 7, 11 and 200 all show the same
// unknown-error text, so any code without its own text falls back to it.
TEST_F(VelquorSignIn, EveryResultCodeShowsItsTextAndOnlySuccessEndsTheDialog) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  WriteServers({server.Port()});
  Velquor app;
  ASSERT_TRUE(StartAsDemo(app));
  struct Case {
    int code;
    const char* text;
  } cases[] = {{1, "用户已经存在!"},
               {2, "用户不存在!"},
               {3, "口令错误！"},
               {4, "授权不足!"},
               {5, "用户被锁定,当前禁止登陆!"},
               {6, "系统正在维护,请稍后再试!"},
               {7, "未知错误!"},
               {8, "没有权限或者错误的登陆来源!"},
               {9, "有效期已过!"},
               {10, "费用不足!"},
               {11, "未知错误!"},
               {200, "未知错误!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // rfind at position 0 is a starts-with test: the command was taken only if the reply line
    // begins with OK.
    ASSERT_EQ(server.Last("SET refuse-login " + std::to_string(c.code)).rfind("OK", 0), 0u);
    ASSERT_TRUE(app.Click(kLogin));
    EXPECT_EQ(app.Text(kStatus), c.text);
    EXPECT_TRUE(app.Running());
  }
  // No refusal wrote the code table, so the file checked below can only come from the successful
  // sign-in.
  EXPECT_FALSE(fs::exists(root_ / "app" / "CodeTableV2.dat"));

  // Signed in: the dialog ends and the main dialog follows, with the code
  // table refreshed from the server.
  ASSERT_EQ(server.Last("RESET").rfind("OK", 0), 0u);
  ASSERT_TRUE(app.Click(kLogin));
  EXPECT_TRUE(app.EndMainDialog());
  EXPECT_EQ(app.WaitExit(), 0);
  // Read after the program exited, so the table is complete on disk: every catalogue instrument is
  // found and every market has at least one record.
  session::CCodeTable table;
  table.Load(AppPath("CodeTableV2.dat"));
  session::CodeRecord rec;
  for (const sim::Instrument& i : sim::Instruments())
    EXPECT_EQ(table.FindCode(i.market, i.quoteCode.c_str(), rec), 1) << i.quoteCode;
  for (const sim::MarketDef& m : sim::Markets()) {
    auto r = table.GetMarketRange(m.id);
    EXPECT_GT(r.second - r.first, 0) << m.id;
  }
}

// Each case fills in only one field and leaves the other empty; the error box must close with
// Enter and leave the program running.
TEST_F(VelquorSignIn, EmptyUserNameOrPasswordIsRefusedBeforeAnythingIsSentOrSaved) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  WriteServers({server.Port()});
  struct Case {
    int field;  // the one filled in
  } cases[] = {{kUserName}, {kPassword}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Velquor app;
    ASSERT_TRUE(app.Start(root_));
    ASSERT_TRUE(app.Type(c.field, "x"));
    ASSERT_TRUE(app.Click(kLogin));
    auto others = app.OtherWindows();
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0]["title"].s, "错误");
    std::string box = std::to_string(static_cast<long long>(others[0]["handle"].n));
    bool shown = false;
    // Searches the whole tree, since the message text may sit in a nested child rather than the
    // box itself.
    std::function<void(const testjson::Value&)> find = [&](const testjson::Value& n) {
      if (n["text"].s == "用户名或密码都不能为空!") shown = true;
      for (const auto& ch : n["children"].a) find(ch);
    };
    find(app.Tree(box));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(app.Ok("key enter"));
    EXPECT_TRUE(app.OtherWindows().empty());
    EXPECT_TRUE(app.Running());
  }
  // Checked after both cases: neither refused attempt opened a connection to the server.
  EXPECT_EQ(server.Last("CONNECTIONS"), "OK 0");
  EXPECT_FALSE(fs::exists(root_ / "app" / "HQInfo.dat"));
}

// The connection fails, yet the save box was ticked, so the record is still written and must keep
// the password out of the file in readable form.
TEST_F(VelquorSignIn, ServerDownStillRewritesTheRecordWithoutThePasswordInClear) {
  testsupport::RefusingPort refusing;
  const int port = refusing.Port();
  ASSERT_NE(port, 0);
  WriteServers({port});
  Velquor app;
  ASSERT_TRUE(app.Start(root_));
  ASSERT_TRUE(app.Type(kUserName, "trader"));
  ASSERT_TRUE(app.Type(kPassword, "s3cretpw"));
  ASSERT_TRUE(app.Click(kSaveBox));
  ASSERT_TRUE(app.Click(kLogin));
  EXPECT_EQ(app.Text(kStatus), "连接服务器失败!");
  EXPECT_TRUE(app.Running());

  std::string file = ReadApp("HQInfo.dat");
  ASSERT_GE(file.size(), 98u);
  EXPECT_EQ(file.find("s3cretpw"), std::string::npos);
  // A fixed 17-byte span from offset 43 holds only zero bytes.
  EXPECT_EQ(file.substr(43, 17), std::string(17, '\0'));
  session::LoginRecord rec;
  // Loading recovers the password with the same key folder the test process set in SetUp.
  session::LoadLoginRecord(AppPath("HQInfo.dat"), rec);
  EXPECT_EQ(rec.saveFlag, 1);
  EXPECT_EQ(rec.userName, "trader");
  EXPECT_EQ(rec.password, "s3cretpw");
  EXPECT_EQ(rec.serverAddress, "127.0.0.1");
  EXPECT_EQ(rec.port, port);
  EXPECT_EQ(rec.siteIndex, 0);
}

TEST_F(VelquorSignIn, SilentServerFailsTheReceiveAfterTheReplyTimeOut) {
  testpeer::ScriptedQuotePeer peer;
  // The script returns an empty string for every frame, so the peer never replies.
  ASSERT_TRUE(peer.Start([](const std::string&, int, bool&) { return std::string(); }));
  WriteServers({peer.Port()});
  Velquor app;
  ASSERT_TRUE(StartAsDemo(app));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(app.Click(kLogin));
  EXPECT_EQ(app.Text(kStatus), "接收失败，请重新登录");
  // The reply time-out ended the wait: not sooner, and not a second one.
  const auto took = std::chrono::steady_clock::now() - start;
  // Between one and two reply time-outs: at least one full wait, but no retry with a second wait.
  EXPECT_GE(took, std::chrono::milliseconds(session::kSignInReplyTimeoutMs));
  EXPECT_LT(took, std::chrono::milliseconds(2 * session::kSignInReplyTimeoutMs));
  EXPECT_TRUE(app.Running());
  // Exactly one frame, the login, reached the peer.
  EXPECT_EQ(peer.Received().size(), 1u);
}

// The server answers with kind 107; the status stays at the sent-and-verifying text and the
// program keeps running.
TEST_F(VelquorSignIn, ReplyOfAnotherKindLeavesTheDialogWaitingForAnotherTry) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  WriteServers({server.Port()});
  ASSERT_EQ(server.Last("SET wrong-kind 107").rfind("OK", 0), 0u);
  Velquor app;
  ASSERT_TRUE(StartAsDemo(app));
  ASSERT_TRUE(app.Click(kLogin));
  EXPECT_EQ(app.Text(kStatus), "发送成功，正在验证...");
  EXPECT_TRUE(app.Running());
}

// WriteServers lists a single server, so the second site has none; no connection and no saved
// record follow.
TEST_F(VelquorSignIn, SiteWithoutServerSendsNothing) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  WriteServers({server.Port()});
  Velquor app;
  ASSERT_TRUE(StartAsDemo(app));
  ASSERT_TRUE(app.Click(kSite2));
  ASSERT_TRUE(app.Click(kLogin));
  EXPECT_EQ(app.Text(kStatus), "该站点没有服务器,请选择其他站点!");
  EXPECT_EQ(server.Last("CONNECTIONS"), "OK 0");
  EXPECT_FALSE(fs::exists(root_ / "app" / "HQInfo.dat"));
  EXPECT_TRUE(app.Running());
}

TEST_F(VelquorSignIn, LongUserNameIsCutTo20BytesInTheFrameAndTheRecord) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  WriteServers({server.Port()});
  Velquor app;
  ASSERT_TRUE(app.Start(root_));
  // Twelve two-byte characters and one ASCII letter: 12 × 2 + 1 = 25 bytes. Cut at 20 bytes, the
  // first ten characters remain whole.
  const std::string name = "一二三四五六七八九十甲乙a";  // 25 bytes in GBK
  ASSERT_EQ(platform::WideToGbkBytes(platform::Utf8ToWide(name)).size(), 25u);
  ASSERT_TRUE(app.Type(kUserName, name));
  ASSERT_TRUE(app.Type(kPassword, "demo"));
  ASSERT_TRUE(app.Click(kLogin));
  EXPECT_TRUE(app.EndMainDialog());
  EXPECT_EQ(app.WaitExit(), 0);

  const std::string cut = platform::WideToGbkBytes(u"一二三四五六七八九十");
  auto frames = server.Control("FRAMES");
  ASSERT_GE(frames.size(), 2u);
  // "FRAME <seq> <conn> <ms> <hex>": the first frame is the login.
  std::string hex = frames[0].substr(frames[0].rfind(' ') + 1);
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  // The login frame is 87 bytes; the kind 205 sits at offset 10, and the user name field 24 bytes
  // after it holds the 20 cut bytes and a NUL.
  ASSERT_EQ(bytes.size(), 87u);
  EXPECT_EQ(platform::GetU16(bytes.data() + 10), 205);
  EXPECT_EQ(bytes.substr(10 + 24, 21), cut + '\0');

  session::LoginRecord rec;
  session::LoadLoginRecord(AppPath("HQInfo.dat"), rec);
  EXPECT_EQ(rec.userName, cut);
}

TEST_F(VelquorSignIn, CodeListRepliesOfEveryLengthReachTheCodeTable) {
  testpeer::ScriptedQuotePeer peer;
  // Answers the login with a reply, and each code-list request (kind 141, market at offset 45, so
  // at least 47 bytes) with a list per market; any other market gets a frame of another kind.
  ASSERT_TRUE(peer.Start([](const std::string& body, int, bool&) -> std::string {
    uint16_t kind = platform::GetU16(body.data());
    if (kind == 205) return Frame(LoginReplyBody(0, 4, {0, 1, 2, 3}));
    // The main dialog's requests after sign-in (subscriptions, keep-alives) get no answer.
    if (kind != 141 || body.size() < 47) return std::string();
    uint16_t market = platform::GetU16(body.data() + 45);
    switch (market) {
      case 0:
        return Frame(CodeListBody(0, 3, 100, 126));
      case 1:
        return Frame(CodeListBody(1, 3, 101, 130));
      case 2:
        return Frame(CodeListBody(2, 3, 102, 84));
      default:
        return Frame(std::string("\x84\x00\x00", 3) + std::string(20, '\0'));
    }
  }));
  WriteServers({peer.Port()});
  Velquor app;
  ASSERT_TRUE(StartAsDemo(app));
  ASSERT_TRUE(app.Click(kLogin));
  EXPECT_TRUE(app.EndMainDialog());
  EXPECT_EQ(app.WaitExit(), 0);
  // The sign-in's login and markets 0 to 3; then the main dialog's own
  // connection signs in again.
  const auto received = peer.Received();
  // Order matters: the login first, then one code-list request for each of markets 0 to 3.
  ASSERT_GE(received.size(), 5u);
  EXPECT_EQ(platform::GetU16(received[0].data()), 205);
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(platform::GetU16(received[i].data()), 141) << i;
  // No later frame asks for a code list again, so the lists are fetched only during sign-in.
  for (size_t i = 5; i < received.size(); ++i) EXPECT_NE(platform::GetU16(received[i].data()), 141) << i;

  session::CCodeTable table;
  table.Load(AppPath("CodeTableV2.dat"));
  auto count = [&](uint16_t m) {
    auto r = table.GetMarketRange(m);
    return r.second - r.first;
  };
  // Market 0: its 3 records; market 2's list announced a third record it
  // did not carry, which adds no blank record anywhere. Market 1: 3 records
  // and a fourth made of 4 received bytes. Market 3 answered with another
  // kind and stays empty.
  EXPECT_EQ(count(0), 3);
  EXPECT_EQ(count(1), 4);
  EXPECT_EQ(count(2), 2);
  EXPECT_EQ(count(3), 0);
  session::CodeRecord rec;
  // Q12 is market 1's fourth record, built from the 4 bytes received; Q22 was announced for market
  // 2 but not carried, so it is absent.
  EXPECT_EQ(table.FindCode(1, "Q12", rec), 1);
  EXPECT_EQ(table.FindCode(2, "Q21", rec), 1);
  EXPECT_EQ(table.FindCode(2, "Q22", rec), 0);
  // The counts add up: 3 + 4 + 2 + 0 = 9 records in total.
  EXPECT_EQ(table.Codes().size(), 9u);
}

// Fields are restored only when the file exists and its save flag is set. The site is restored
// even when the flag is clear, and an index past the three sites (7) falls back to the first site.
TEST_F(VelquorSignIn, SavedRecordRestoresFieldsAndSite) {
  struct Case {
    const char* what;
    bool file;
    uint8_t save;
    int32_t site;
    int checkedSite;
  } cases[] = {{"no file", false, 0, 0, kSite1},
               {"saved, third site", true, 1, 2, kSite3},
               {"not saved, second site", true, 0, 1, kSite2},
               {"saved, site out of range", true, 1, 7, kSite1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the record a previous case wrote, so the no-file case really starts with none.
    fs::remove(root_ / "app" / "HQInfo.dat");
    if (c.file) {
      session::LoginRecord rec;
      rec.saveFlag = c.save;
      rec.userName = platform::WideToGbkBytes(u"张三");
      rec.password = "pw1";
      rec.siteIndex = c.site;
      ASSERT_TRUE(session::SaveLoginRecord(AppPath("HQInfo.dat"), rec));
    }
    // Only the start-up screen is read; the refusing port ensures no sign-in can succeed.
    testsupport::RefusingPort refusing;
    WriteServers({refusing.Port()});
    Velquor app;
    ASSERT_TRUE(app.Start(root_));
    bool restored = c.file && c.save;
    EXPECT_EQ(app.Text(kUserName), restored ? "张三" : "");
    EXPECT_EQ(app.Text(kPassword), restored ? "pw1" : "");
    EXPECT_EQ(app.Control(kSaveBox)["checked"].b, restored);
    for (int id : {kSite1, kSite2, kSite3}) EXPECT_EQ(app.Control(id)["checked"].b, id == c.checkedSite) << id;
    ASSERT_TRUE(app.Ok("command " + app.Dialog() + " 1023"));  // 退出
    // Exiting through the menu ends the program with exit code 0.
    EXPECT_EQ(app.WaitExit(), 0);
  }
}

}  // namespace
