// Velquor as a program, signed in to the quote test server and driven
// through the automation channel: the codes dialog with a code table that
// holds one market the server does not have, and the font dialog with
// "Font.dat".
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/CodeTable.h"
#include "session/TextHelpers.h"
#include "sim/catalogue/Catalogue.h"
#include "tests/screens/VelquorHarness.h"
#include "tests/screens/main/VelquorProgramTest.h"
#include "tests/screens/settings/CodeFixture.h"

namespace {

using namespace velquortest;
using settingstest::kFixtureMarket;
using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;

// Control ids of the codes dialog as they appear in the tree the program reports. FindId matches
// on the number alone, so an id that is not in the dialog finds nothing, and Node then returns an
// empty value.
constexpr int kResultList = 1024, kCodeList = 1023, kMarketCombo = 1035, kSearchText = 1034, kSearch = 1036,
              kAdd = 1037, kRemove = 1038, kUp = 1039, kDown = 1030, kReset = 1029, kSave = 1040, kCancel = 1041;
// Control ids of the font dialog. Its 确定 and 取消 buttons are clicked below by the plain ids 1 and
// 2.
constexpr int kFamilyCombo = 1080, kSizeCombo = 1079, kPreview = 1081;

// Depth-first, each node before its children, returning the first window with this id. A node of
// class "Dialog" is never returned itself, though its children are still searched, so the dialog's
// own id cannot hide one of its controls.
const testjson::Value* FindId(const testjson::Value& node, int id) {
  if (node["id"].Int() == id && node["class"].s != "Dialog") return &node;
  for (const auto& c : node["children"].a)
    if (const auto* f = FindId(c, id)) return f;
  return nullptr;
}

// Every window below `node`, the list's header included.
void ForEachBelow(const testjson::Value& node, const std::function<void(const testjson::Value&)>& fn) {
  // Visits in pre-order, each child before its own descendants and then the next sibling. `node`
  // itself is not passed to `fn`.
  for (const auto& c : node["children"].a) {
    fn(c);
    ForEachBelow(c, fn);
  }
}

// The handle as decimal text. This is the form the automation commands take ("tap", "shot",
// "click") and the form that WaitWindow and WindowGone compare.
std::string Handle(const testjson::Value& w) {
  return std::to_string(static_cast<long long>(w["handle"].n));
}

// The tests' shared state is main_, which SignIn sets. ListNames and every "command" sent to the
// main dialog rely on SignIn having run first.
class VelquorSettings : public VelquorProgramTest {
 protected:
  fs::path App(const std::string& name) const { return root_ / "app" / name; }
  platform::WString AppW(const std::string& name) const { return platform::Utf8ToWide(App(name).string()); }
  std::string ReadApp(const std::string& name) const {
    std::string s;
    platform::ReadWholeFile(AppW(name), s);
    return s;
  }
  // ASSERT_TRUE in a helper returning void ends only this helper on failure, not the calling test.
  // The test goes on and is reported as failed.
  void WriteApp(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(platform::WriteFileAtomic(AppW(name), bytes));
  }

  // Starts Velquor into `app`, signs in and returns the main dialog's handle
  // (empty when it never came).
  std::string SignIn(QuoteServer& server, std::unique_ptr<Velquor>& app, const std::string& screen = "240x320") {
    // Replaces any earlier program held in `app`. main_ is overwritten, so after a restart the
    // later commands go to the new main dialog.
    app = std::make_unique<Velquor>();
    main_ = VelquorProgramTest::SignIn(server, *app, screen);
    // The failure is non-fatal here. Each caller asserts that the handle is not empty.
    if (main_.empty()) ADD_FAILURE() << "no main dialog after the sign-in";
    return main_;
  }

  // A top-level window with this title (other than `except`), waited for.
  static std::string WaitWindow(Velquor& app, const std::string& title, const std::string& except = {}) {
    // Polls until kAnswerTimeoutMs passes. "idle" goes first each round so that pending messages
    // are handled before windows are listed. Only visible windows match. `except` lets a caller
    // wait for a second window with the same title. The result is an empty string on timeout.
    auto deadline = Clock::now() + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
    while (Clock::now() < deadline) {
      app.Ask("idle");
      const testjson::Value windows = app.Ask("windows");
      for (const auto& w : windows["windows"].a)
        if (w["title"].s == title && Handle(w) != except && w["visible"].b) return Handle(w);
    }
    return {};
  }
  // Succeeds once the handle is absent from the list. A window that is only hidden still counts as
  // present, and the result is false at the deadline.
  static bool WindowGone(Velquor& app, const std::string& handle) {
    auto deadline = Clock::now() + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
    while (Clock::now() < deadline) {
      app.Ask("idle");
      bool found = false;
      const testjson::Value windows = app.Ask("windows");
      for (const auto& w : windows["windows"].a) found = found || Handle(w) == handle;
      if (!found) return true;
    }
    return false;
  }

  // A fresh tree is fetched on each call, so the value shows the control as it is now. The result
  // is a default Value when no window has the id.
  static testjson::Value Node(Velquor& app, const std::string& dialog, int id) {
    const testjson::Value tree = app.Tree(dialog);
    const testjson::Value* n = FindId(tree, id);
    return n ? *n : testjson::Value{};
  }
  // Takes the first column of each item, the text the tests compare names against.
  static Names Items(Velquor& app, const std::string& dialog, int id) {
    Names out;
    const testjson::Value node = Node(app, dialog, id);
    for (const auto& item : node["items"].a) out.push_back(item[0].s);
    return out;
  }
  // Returns -1 when nothing is selected. Otherwise it returns the first selected index.
  static int Selection(Velquor& app, const std::string& dialog, int id) {
    const testjson::Value n = Node(app, dialog, id);
    return n["selection"].a.empty() ? -1 : n["selection"][0].Int();
  }
  // "idle" after the click lets the click's effects be handled before the next query. The result
  // is only the click's acknowledgement.
  static bool Click(Velquor& app, const std::string& dialog, int id) {
    bool ok = app.Ok("click " + dialog + " " + std::to_string(id));
    app.Ask("idle");
    return ok;
  }
  // Selects an item of a list box as a user would: a tap on its top entry,
  // then the arrow keys.
  static bool Select(Velquor& app, const std::string& dialog, int list, int index) {
    const std::string handle = Handle(Node(app, dialog, list));
    if (!app.Ok("tap " + handle + " 4 4")) return false;
    int sel = Selection(app, dialog, list);
    for (int guard = 0; sel != index && sel >= 0 && guard < 100; ++guard) {
      app.Ok(sel < index ? "key down" : "key up");
      sel = Selection(app, dialog, list);
    }
    return sel == index;
  }
  // Replaces an edit box's text by typing.
  static bool TypeInto(Velquor& app, const std::string& dialog, int id, const std::string& text) {
    // Clears the old text with one backspace per UTF-16 unit, not per UTF-8 byte. For example,
    // "中信" is six bytes but takes two backspaces. The result is true only if the box then reads
    // exactly `text`.
    if (!Click(app, dialog, id)) return false;
    const size_t old = platform::Utf8ToWide(Node(app, dialog, id)["text"].s).size();
    for (size_t i = 0; i < old; ++i) app.Ok("key backspace");
    return app.Ok("text " + text) && app.Ok("idle") && Node(app, dialog, id)["text"].s == text;
  }
  // Non-fatal checks, so a failed typing or click still returns the current results for the caller
  // to compare.
  static Names Search(Velquor& app, const std::string& dialog, const std::string& text) {
    EXPECT_TRUE(TypeInto(app, dialog, kSearchText, text));
    EXPECT_TRUE(Click(app, dialog, kSearch));
    return Items(app, dialog, kResultList);
  }
  // False when the selection fails. A refused addition still returns true, since only the click is
  // acknowledged.
  static bool Add(Velquor& app, const std::string& dialog, int index) {
    return Select(app, dialog, kResultList, index) && Click(app, dialog, kAdd);
  }

  // Names of the list's rows.
  Names ListNames(Velquor& app) const { return Items(app, main_, 1022); }

  // The instruments of the last subscription the server received; `frames`
  // gets the number of frames recorded.
  static std::vector<std::pair<uint16_t, std::string>> LastSubscription(QuoteServer& server, size_t* frames = nullptr) {
    std::vector<std::pair<uint16_t, std::string>> items;
    if (frames) *frames = 0;
    for (const auto& line : server.Control("FRAMES")) {
      if (line.rfind("FRAME ", 0) != 0) continue;
      if (frames) ++*frames;
      const std::string hex = line.substr(line.rfind(' ') + 1);
      std::string b;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      if (b.size() < 10 + 25 || platform::GetU16(b.data() + 10) != 132) continue;
      const std::string body = b.substr(10);
      items.clear();
      const size_t n = platform::GetU16(body.data() + 3);
      // An entry is read only if it lies inside the body. The second entry (i=1) spans body bytes
      // 35 to 44 and needs a body of at least 45 bytes, so a short frame gives fewer items than
      // its count.
      for (size_t i = 0; i < n && 25 + 10 * (i + 1) <= body.size(); ++i) {
        const char* p = body.data() + 25 + 10 * i;
        std::string code(p + 2, 8);
        // The code is the 8 bytes after the market, cut at the first NUL. A code that fills all 8
        // bytes is kept whole.
        code.resize(code.find('\0') == std::string::npos ? 8 : code.find('\0'));
        items.emplace_back(platform::GetU16(p), code);
      }
    }
    return items;
  }

  // The code table as the program left it, by instrument name.
  std::map<std::string, session::CodeRecord> CodesByName() const {
    session::CCodeTable table;
    table.Load(AppW("CodeTableV2.dat"));
    std::map<std::string, session::CodeRecord> out;
    for (const auto& c : table.Codes()) out[platform::WideToUtf8(session::GbkToWide(c.Name()))] = c;
    return out;
  }
  // "SelfSelectCode.dat" records of these instruments, in order.
  std::string CodeFile(const Names& names) const {
    const auto byName = CodesByName();
    std::string out;
    for (const auto& n : names) {
      auto it = byName.find(n);
      EXPECT_NE(it, byName.end()) << n;
      if (it == byName.end()) continue;
      char rec[11] = {};
      platform::PutU16(rec, it->second.Market());
      std::string code(it->second.QuoteCode());
      std::memcpy(rec + 2, code.data(), std::min<size_t>(code.size(), 9));
      out.append(rec, sizeof rec);
    }
    return out;
  }

  // Handle of the main dialog from the most recent SignIn.
  std::string main_;
};

// The server names these markets in its sign-in reply, the fixture market
// (which it does not have) first.
std::string WriteServerConfig(const fs::path& file, std::vector<uint16_t>& reply) {
  reply = {kFixtureMarket};
  for (auto it = sim::Markets().rbegin(); it != sim::Markets().rend(); ++it) reply.push_back(it->id);
  std::ofstream out(file);
  out << "markets";
  for (uint16_t m : reply) out << ' ' << m;
  out << '\n';
  return file.string();
}

TEST_F(VelquorSettings, CodesDialogFindsAddsOrdersAndSavesWhatTheListAndServerThenShow) {
  WriteApp("CodeTableV2.dat", settingstest::CodeTableImage(false));
  const auto byFixtureName = [] {
    std::map<std::string, std::string> m;
    for (const auto& c : settingstest::FixtureCodes()) m[c.name] = c.quoteCode;
    return m;
  }();
  // The same 11-byte layout as CodeFile, in the fixture market. at() throws if the name is not
  // among the fixture codes.
  auto selfRecord = [&](const char* name) {
    char rec[11] = {};
    platform::PutU16(rec, kFixtureMarket);
    std::memcpy(rec + 2, byFixtureName.at(name).data(), byFixtureName.at(name).size());
    return std::string(rec, 11);
  };
  // Two chosen codes are in place before the sign-in, so the list starts with them.
  WriteApp("SelfSelectCode.dat", selfRecord("中信证券") + selfRecord("招商银行"));
  std::vector<uint16_t> reply;
  QuoteServer server;
  ASSERT_TRUE(server.Start({"--config", WriteServerConfig(root_ / "server.conf", reply)}));
  std::unique_ptr<Velquor> started;
  ASSERT_FALSE(SignIn(server, started).empty());
  Velquor& app = *started;
  ASSERT_EQ(ListNames(app), (Names{"中信证券", "招商银行"}));

  // The command the tests use to open the codes dialog. Its window is then found by title.
  ASSERT_TRUE(app.Ok("command " + main_ + " 32775"));
  std::string dlg = WaitWindow(app, "设置自选代码");
  ASSERT_FALSE(dlg.empty());

  // The markets in reply order by the names of the code table; the fixture
  // market survived the sign-in's refresh and is listed first, by quote code.
  Names markets;
  // The expected combo entries: the reply's order, the fixture market under its fixture name, and
  // the others under their catalogue names.
  for (uint16_t m : reply)
    markets.push_back(m == kFixtureMarket ? settingstest::kFixtureMarketName : sim::FindMarket(m)->name);
  EXPECT_EQ(Items(app, dlg, kMarketCombo), markets);
  EXPECT_EQ(Selection(app, dlg, kMarketCombo), 0);
  Names fixture;
  for (const auto& c : settingstest::FixtureCodes()) fixture.push_back(c.name);
  EXPECT_EQ(Items(app, dlg, kResultList), fixture);
  EXPECT_EQ(Items(app, dlg, kCodeList), (Names{"中信证券", "招商银行"}));
  EXPECT_TRUE(app.Ok("shot " + dlg + " " + VQ_BINARY_DIR + "/velquor-codes-dialog.png"));

  // Searches by initials: letters in either case, digits as they are.
  EXPECT_EQ(Search(app, dlg, "YH"), Names{"招商银行"});
  EXPECT_EQ(Search(app, dlg, "yh"), Names{"招商银行"});
  EXPECT_EQ(Search(app, dlg, "CQ"), Names{"重庆啤酒"});
  // The expected results come from the saved table in its own order, so the "HT" and "0705" checks
  // also check that results keep the table's order.
  session::CCodeTable table;
  table.Load(AppW("CodeTableV2.dat"));
  Names copper, month;
  for (const auto& c : table.Codes()) {
    const std::string name = platform::WideToUtf8(session::GbkToWide(c.Name()));
    if (name.rfind("沪铜", 0) == 0) copper.push_back(name);
    if (name.find("0705") != std::string::npos) month.push_back(name);
  }
  // Without a copper name, the "HT" check would compare two empty lists and pass.
  ASSERT_FALSE(copper.empty());
  EXPECT_EQ(Search(app, dlg, "HT"), copper);
  EXPECT_EQ(Search(app, dlg, "0705"), month);

  // Reset, add (a name that begins a chosen one is not added), reorder, remove.
  ASSERT_TRUE(Click(app, dlg, kReset));
  EXPECT_TRUE(Items(app, dlg, kCodeList).empty());
  ASSERT_EQ(Search(app, dlg, "ZX"), (Names{"中信证券", "中信"}));
  ASSERT_TRUE(Add(app, dlg, 0));
  ASSERT_TRUE(Add(app, dlg, 1));
  EXPECT_EQ(Items(app, dlg, kCodeList), Names{"中信证券"});
  Search(app, dlg, "XZYY");
  ASSERT_TRUE(Add(app, dlg, 0));
  Search(app, dlg, "CQ");
  ASSERT_TRUE(Add(app, dlg, 0));
  ASSERT_EQ(Items(app, dlg, kCodeList), (Names{"中信证券", "西藏药业", "重庆啤酒"}));
  // With the third entry selected, 上移 swaps it with the one above, and the selection follows the
  // moved entry.
  ASSERT_TRUE(Select(app, dlg, kCodeList, 2));
  ASSERT_TRUE(Click(app, dlg, kUp));
  EXPECT_EQ(Items(app, dlg, kCodeList), (Names{"中信证券", "重庆啤酒", "西藏药业"}));
  EXPECT_EQ(Selection(app, dlg, kCodeList), 1);
  ASSERT_TRUE(Click(app, dlg, kUp));
  ASSERT_TRUE(Click(app, dlg, kUp));  // first: nothing
  EXPECT_EQ(Items(app, dlg, kCodeList), (Names{"重庆啤酒", "中信证券", "西藏药业"}));
  EXPECT_EQ(Selection(app, dlg, kCodeList), 0);
  ASSERT_TRUE(Select(app, dlg, kCodeList, 2));
  ASSERT_TRUE(Click(app, dlg, kDown));  // last: nothing
  EXPECT_EQ(Items(app, dlg, kCodeList), (Names{"重庆啤酒", "中信证券", "西藏药业"}));
  ASSERT_TRUE(Select(app, dlg, kCodeList, 0));
  ASSERT_TRUE(Click(app, dlg, kDown));
  EXPECT_EQ(Items(app, dlg, kCodeList), (Names{"中信证券", "重庆啤酒", "西藏药业"}));
  EXPECT_EQ(Selection(app, dlg, kCodeList), 1);
  ASSERT_TRUE(Select(app, dlg, kCodeList, 0));
  ASSERT_TRUE(Click(app, dlg, kRemove));
  EXPECT_EQ(Items(app, dlg, kCodeList), (Names{"重庆啤酒", "西藏药业"}));

  // 取消: file, rows and list stay.
  const std::string before = ReadApp("SelfSelectCode.dat");
  ASSERT_TRUE(Click(app, dlg, kCancel));
  ASSERT_TRUE(WindowGone(app, dlg));
  EXPECT_EQ(ReadApp("SelfSelectCode.dat"), before);
  // The main list keeps the two codes from before, even though the dialog's list had changed.
  EXPECT_EQ(ListNames(app), (Names{"中信证券", "招商银行"}));

  // The 31st code is refused with a box; after one removal it goes in.
  ASSERT_TRUE(app.Ok("command " + main_ + " 32775"));
  dlg = WaitWindow(app, "设置自选代码");
  ASSERT_FALSE(dlg.empty());
  ASSERT_TRUE(Click(app, dlg, kReset));
  // Each search result containing a 0 is added by its index. Thirty additions fill the limit, and
  // the 31st is the refused one.
  const Names found = Search(app, dlg, "0");
  ASSERT_GE(found.size(), 31u) << "the server's catalogue must offer 31 names with a 0";
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Add(app, dlg, i)) << i;
  ASSERT_EQ(Items(app, dlg, kCodeList), Names(found.begin(), found.begin() + 30));
  // Add still succeeds here, because the click is acknowledged. The refusal shows only as the 提示
  // box.
  ASSERT_TRUE(Add(app, dlg, 30));
  const std::string box = WaitWindow(app, "提示");
  ASSERT_FALSE(box.empty());
  bool text = false;
  ForEachBelow(app.Tree(box), [&](const testjson::Value& n) {
    text = text || n["text"].s == "自选代码数不得大于30个,请删除部分代码再添加!";
  });
  EXPECT_TRUE(text);
  // Enter closes the box. The chosen list must still hold exactly 30 codes.
  ASSERT_TRUE(app.Ok("key enter"));
  ASSERT_TRUE(WindowGone(app, box));
  EXPECT_EQ(Items(app, dlg, kCodeList).size(), 30u);
  // Removing the first code frees one place. The 31st result then goes to the end, so the list is
  // results 1 to 30.
  ASSERT_TRUE(Select(app, dlg, kCodeList, 0));
  ASSERT_TRUE(Click(app, dlg, kRemove));
  ASSERT_TRUE(Add(app, dlg, 30));
  Names chosen(found.begin() + 1, found.begin() + 31);
  ASSERT_EQ(Items(app, dlg, kCodeList), chosen);

  // 保存: the records in the dialog's order; the list and the server's
  // subscription hold exactly them.
  server.Control("CLEAR");
  ASSERT_TRUE(Click(app, dlg, kSave));
  ASSERT_TRUE(WindowGone(app, dlg));
  EXPECT_EQ(ReadApp("SelfSelectCode.dat"), CodeFile(chosen));
  EXPECT_EQ(ListNames(app), chosen);
  const auto byName = CodesByName();
  std::vector<std::pair<uint16_t, std::string>> wanted;
  for (const auto& n : chosen) wanted.emplace_back(byName.at(n).Market(), std::string(byName.at(n).QuoteCode()));
  // The subscription follows the dialog's end through a posted message.
  auto deadline = Clock::now() + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
  size_t frames = 0;
  while (LastSubscription(server, &frames) != wanted && Clock::now() < deadline)
    server.Control("WAIT frames " + std::to_string(frames + 1) + " 2000");
  // Reports the mismatch, if any, once the deadline has passed.
  EXPECT_EQ(LastSubscription(server), wanted);

  // A restart shows them.
  ASSERT_TRUE(app.Ok("command " + main_ + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
  std::unique_ptr<Velquor> startedAgain;
  // The same server and program folder. SignIn replaces main_ with the new main dialog.
  ASSERT_FALSE(SignIn(server, startedAgain).empty());
  Velquor& again = *startedAgain;
  EXPECT_EQ(ListNames(again), chosen);
  ASSERT_TRUE(again.Ok("command " + main_ + " 2"));
  EXPECT_EQ(again.WaitExit(10000), 0);
}

TEST_F(VelquorSettings, SavingNoCodesWritesAnEmptyFileAndEmptiesTheList) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  std::unique_ptr<Velquor> started;
  ASSERT_FALSE(SignIn(server, started).empty());
  Velquor& app = *started;
  // The list must start non-empty so that emptying it is observable.
  ASSERT_FALSE(ListNames(app).empty());
  ASSERT_TRUE(app.Ok("command " + main_ + " 32775"));
  const std::string dlg = WaitWindow(app, "设置自选代码");
  ASSERT_FALSE(dlg.empty());
  // A fresh program folder names the server's markets.
  Names markets;
  // With no code table beforehand, the combo follows the catalogue's order.
  for (const auto& m : sim::Markets()) markets.push_back(m.name);
  EXPECT_EQ(Items(app, dlg, kMarketCombo), markets);
  ASSERT_TRUE(Click(app, dlg, kReset));
  ASSERT_TRUE(Click(app, dlg, kSave));
  ASSERT_TRUE(WindowGone(app, dlg));
  // Checked separately, because ReadApp ignores whether the read succeeded. An empty string alone
  // would not tell an empty file from a missing one.
  EXPECT_TRUE(fs::exists(App("SelfSelectCode.dat")));
  EXPECT_EQ(ReadApp("SelfSelectCode.dat"), "");
  EXPECT_TRUE(ListNames(app).empty());
  ASSERT_TRUE(app.Ok("command " + main_ + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

// "Font.dat" as the font dialog writes it: height, then zeros but the
// weight 400 and character set 238 of the default, then the face.
std::string FontFileBytes(int32_t height, const std::u16string& face) {
  std::string b(92, '\0');
  platform::PutI32(b.data(), height);
  platform::PutI32(b.data() + 16, 400);
  b[23] = static_cast<char>(238);
  for (size_t i = 0; i < face.size() && i < 31; ++i) platform::PutU16(b.data() + 28 + 2 * i, face[i]);
  return b;
}

TEST_F(VelquorSettings, FontDialogSetsTheFontOnEveryControlAndFontDatKeepsIt) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  std::unique_ptr<Velquor> started;
  ASSERT_FALSE(SignIn(server, started).empty());
  Velquor& app = *started;
  // The face, class and height of every window below the main dialog.
  auto fonts = [&](Velquor& a) {
    std::vector<std::pair<std::string, int>> out;
    ForEachBelow(a.Tree(main_), [&](const testjson::Value& n) {
      out.emplace_back(n["font"]["face"].s + " / " + n["class"].s, n["font"]["height"].Int());
    });
    return out;
  };
  // Fails if fewer than 9 windows are found. The face is compared as the text before " / ".
  auto allUse = [&](Velquor& a, const std::string& face, int height) {
    const auto f = fonts(a);
    EXPECT_GE(f.size(), 9u) << "list, header and seven buttons";
    for (const auto& [what, h] : f) {
      EXPECT_EQ(what.substr(0, what.find(" / ")), face) << what;
      EXPECT_EQ(h, height) << what;
    }
  };

  // First start: an empty file and the default font everywhere.
  ASSERT_TRUE(fs::exists(App("Font.dat")));
  EXPECT_EQ(fs::file_size(App("Font.dat")), 0u);
  allUse(app, "MS Shell Dlg", -12);

  ASSERT_TRUE(app.Ok("command " + main_ + " 32867"));
  std::string dlg = WaitWindow(app, "设置字体");
  ASSERT_FALSE(dlg.empty());
  EXPECT_EQ(Node(app, dlg, kSizeCombo)["text"].s, "9");
  EXPECT_EQ(Node(app, dlg, kFamilyCombo)["text"].s, "MS Shell Dlg");
  const Names families = Items(app, dlg, kFamilyCombo);
  ASSERT_GE(families.size(), 2u);
  EXPECT_EQ(families[0], "MS Shell Dlg");

  // Size 12 with the arrow keys in the open list, then the next family.
  ASSERT_TRUE(Click(app, dlg, kSizeCombo));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Ok("key down"));
  ASSERT_TRUE(Click(app, dlg, kSizeCombo));
  EXPECT_EQ(Node(app, dlg, kSizeCombo)["text"].s, "12");
  // One step down moves to the second family.
  ASSERT_TRUE(Click(app, dlg, kFamilyCombo));
  ASSERT_TRUE(app.Ok("key down"));
  ASSERT_TRUE(Click(app, dlg, kFamilyCombo));
  const std::string family = families[1];
  EXPECT_EQ(Node(app, dlg, kFamilyCombo)["text"].s, family);
  const testjson::Value preview = Node(app, dlg, kPreview);
  EXPECT_EQ(preview["text"].s, "Tarvo软件 Tarvo");
  EXPECT_EQ(preview["font"]["face"].s, family);
  // The preview shows size 12 at height 16. The same height is expected later in Font.dat and on
  // every control.
  EXPECT_EQ(preview["font"]["height"].Int(), 16);
  EXPECT_TRUE(app.Ok("shot " + dlg + " " + VQ_BINARY_DIR + "/velquor-font-dialog.png"));

  ASSERT_TRUE(Click(app, dlg, 1));  // 确定
  ASSERT_TRUE(WindowGone(app, dlg));
  // The expected bytes for the chosen face at height 16.
  const std::string saved = FontFileBytes(16, platform::Utf8ToWide(family));
  EXPECT_EQ(ReadApp("Font.dat"), saved);
  allUse(app, family, 16);
  EXPECT_TRUE(app.Ok("shot " + main_ + " " + VQ_BINARY_DIR + "/velquor-list-new-font.png"));

  // 取消 changes nothing.
  ASSERT_TRUE(app.Ok("command " + main_ + " 32867"));
  dlg = WaitWindow(app, "设置字体");
  ASSERT_FALSE(dlg.empty());
  // The dialog reopens at the saved size.
  EXPECT_EQ(Node(app, dlg, kSizeCombo)["text"].s, "12");
  // The size is changed by one step before 取消, so an unchanged file shows the change was dropped.
  ASSERT_TRUE(Click(app, dlg, kSizeCombo));
  ASSERT_TRUE(app.Ok("key up"));
  ASSERT_TRUE(Click(app, dlg, kSizeCombo));
  ASSERT_TRUE(Click(app, dlg, 2));  // 取消
  ASSERT_TRUE(WindowGone(app, dlg));
  EXPECT_EQ(ReadApp("Font.dat"), saved);
  allUse(app, family, 16);

  // The next start uses it.
  ASSERT_TRUE(app.Ok("command " + main_ + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
  std::unique_ptr<Velquor> startedAgain;
  ASSERT_FALSE(SignIn(server, startedAgain).empty());
  Velquor& again = *startedAgain;
  allUse(again, family, 16);
  EXPECT_EQ(ReadApp("Font.dat"), saved);
  ASSERT_TRUE(again.Ok("command " + main_ + " 2"));
  EXPECT_EQ(again.WaitExit(10000), 0);
}

// Pictures of both dialogs on a sideways screen, for people to look at.
TEST_F(VelquorSettings, SidewaysScreenshotsOfBothDialogs) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  std::unique_ptr<Velquor> started;
  // "320x240" swaps the default "240x320" screen.
  ASSERT_FALSE(SignIn(server, started, "320x240").empty());
  Velquor& app = *started;
  ASSERT_TRUE(app.Ok("command " + main_ + " 32775"));
  std::string dlg = WaitWindow(app, "设置自选代码");
  ASSERT_FALSE(dlg.empty());
  EXPECT_TRUE(app.Ok("shot " + dlg + " " + VQ_BINARY_DIR + "/velquor-codes-dialog-sideways.png"));
  ASSERT_TRUE(Click(app, dlg, kCancel));
  ASSERT_TRUE(WindowGone(app, dlg));
  ASSERT_TRUE(app.Ok("command " + main_ + " 32867"));
  dlg = WaitWindow(app, "设置字体");
  ASSERT_FALSE(dlg.empty());
  EXPECT_TRUE(app.Ok("shot " + dlg + " " + VQ_BINARY_DIR + "/velquor-font-dialog-sideways.png"));
  // 取消, by its id.
  ASSERT_TRUE(Click(app, dlg, 2));
  ASSERT_TRUE(WindowGone(app, dlg));
  ASSERT_TRUE(app.Ok("command " + main_ + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

}  // namespace
