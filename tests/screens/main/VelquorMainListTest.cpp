// Velquor as a program: signed in to the quote test server, driven and read
// through the automation channel.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "sim/catalogue/Catalogue.h"
#include "tests/platform/automation/ScrollTaps.h"
#include "tests/screens/main/ServerCodes.h"
#include "tests/screens/main/VelquorProgramTest.h"

namespace {

using namespace velquortest;
using Clock = std::chrono::steady_clock;

class VelquorMainList : public VelquorProgramTest {};

TEST_F(VelquorMainList, SignedInListShowsPushedValuesAndSwitchesLists) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
  Velquor app;
  const std::string main = SignIn(server, app);
  ASSERT_FALSE(main.empty());
  auto first = WaitRows(app, main);
  ASSERT_TRUE(Filled(first));
  EXPECT_EQ(first.size() * 11, fs::file_size(root_ / "app" / "SelfSelectCode.dat"));
  // The first row is the first instrument of the shipped list.
  std::ifstream self(root_ / "app" / "SelfSelectCode.dat", std::ios::binary);
  char record[11] = {};
  ASSERT_TRUE(self.read(record, sizeof record));
  int firstIndex = sim::FindInstrument(platform::GetU16(record), std::string(record + 2));
  ASSERT_GE(firstIndex, 0);
  EXPECT_EQ(first[0][0], sim::Instruments()[static_cast<size_t>(firstIndex)].name);
  ASSERT_EQ(server.Last("PUSH 3").rfind("OK", 0), 0u);
  auto pushed = WaitRows(app, main, &first);
  EXPECT_NE(pushed, first);
  EXPECT_TRUE(app.Ok("shot " + main + " " + VQ_BINARY_DIR + "/velquor-main-list.png"));

  // The 沪铝 button: the rows of its shipped list, subscribed and filled.
  const std::vector<std::string> aluminium = screenstest::ShippedListCodes("沪铝");
  ASSERT_FALSE(aluminium.empty());
  const auto& last = sim::Instruments()[static_cast<size_t>(
      sim::FindInstrument(screenstest::ShippedList("沪铝")->market, aluminium.back()))];
  ASSERT_TRUE(app.Ok("command " + main + " 1047"));
  std::vector<std::vector<std::string>> rows;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    rows = Rows(app, main);
    return Filled(rows) && rows.size() == aluminium.size();
  });
  ASSERT_EQ(rows.size(), aluminium.size());
  EXPECT_EQ(rows.back()[0], last.name);
  EXPECT_TRUE(Filled(rows));

  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(), 0);
}

// The about box and the font dialog (OK and 取消) give the front back to the
// main dialog, which shows its menu bar and takes pushed values again. The
// about box has no button: the title band's "ok" leaves it.
TEST_F(VelquorMainList, AfterTheAboutBoxAndTheFontDialogTheMainListIsInFrontAndLive) {
  for (const auto& [screen, width] : {std::pair{"240x320", 240}, std::pair{"320x240", 320}}) {
    SCOPED_TRACE(screen);
    QuoteServer server;
    ASSERT_TRUE(server.Start());
    Velquor app;
    const std::string main = SignIn(server, app, screen);
    ASSERT_FALSE(main.empty());
    auto rows = WaitRows(app, main);
    ASSERT_TRUE(Filled(rows));
    const std::string bandOk = "tapscreen " + std::to_string(width - 18) + " 13";
    struct Step {
      const char* command;
      const char* title;
      std::string leave;  // a request; "@" stands for the dialog's handle
    };
    const Step steps[] = {
        {"32773", "关于", bandOk},
        {"32867", "设置字体", "click @ 1"},  // 确定
        {"32867", "设置字体", "click @ 2"},  // 取消
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.leave);
      ASSERT_TRUE(app.Ok("command " + main + " " + step.command));
      const std::string dialog = WaitForWindow(app, step.title);
      ASSERT_FALSE(dialog.empty());
      std::string leave = step.leave;
      if (auto at = leave.find('@'); at != std::string::npos) {
        leave.replace(at, 1, dialog);
        // A dialog with 确定 and 取消 has no "ok" in the band.
        EXPECT_FALSE(app.Ok(bandOk));
        EXPECT_FALSE(WaitForWindow(app, step.title).empty());
      }
      ASSERT_TRUE(app.Ok(leave));
      ASSERT_TRUE(WaitForNoWindow(app, step.title));
      bool mainInFront = false, barInFront = false;
      const testjson::Value windows = app.Ask("windows");
      for (const auto& w : windows["windows"].a) {
        if (std::to_string(static_cast<long long>(w["handle"].n)) == main) mainInFront = w["foreground"].b;
        if (w["class"].s == "MenuBar" && w["foreground"].b) barInFront = true;
      }
      EXPECT_TRUE(mainInFront);
      EXPECT_FALSE(barInFront);
      ASSERT_EQ(server.Last("PUSH 3").rfind("OK", 0), 0u);
      const auto pushed = WaitRows(app, main, &rows);
      EXPECT_NE(pushed, rows) << "no pushed value reached the list";
      rows = pushed;
    }
    ASSERT_TRUE(app.Ok("command " + main + " 2"));
    EXPECT_EQ(app.WaitExit(), 0);
  }
}

// The quote list's ten columns are wider than the screen either way up:
// its scroll bar brings the hidden ones into view, header and rows alike.
TEST_F(VelquorMainList, TheQuoteListScrollsSidewaysToItsLastColumn) {
  for (const char* screen : {"240x320", "320x240"}) {
    SCOPED_TRACE(screen);
    QuoteServer server;
    ASSERT_TRUE(server.Start());
    Velquor app;
    const std::string main = SignIn(server, app, screen);
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(Filled(WaitRows(app, main)));
    std::string list;
    const testjson::Value tree = app.Tree(main);
    for (const auto& c : tree["children"].a)
      if (c["id"].Int() == 1022) list = scrolltaps::HandleOf(c);
    ASSERT_FALSE(list.empty());
    scrolltaps::ExpectScrollsSideways(app, list, std::string(VQ_BINARY_DIR) + "/velquor-list-scroll-" + screen);
    ASSERT_TRUE(app.Ok("command " + main + " 2"));
    EXPECT_EQ(app.WaitExit(), 0);
  }
}

// On the sign-in dialog, whose static controls stand on a light-blue brush,
// the check box and the round 站点 radio buttons stand on it too.
TEST_F(VelquorMainList, SignInCheckBoxAndRoundRadioButtonsTakeTheStaticBrush) {
  constexpr platform::COLORREF kStaticBrush = 0xFFDFC6;  // RGB(198, 223, 255)
  for (const char* screen : {"240x320", "320x240"}) {
    SCOPED_TRACE(screen);
    Velquor app;
    ASSERT_TRUE(app.Start(root_, screen));
    const std::string dialog = WaitForWindow(app, "Tarvo无线");
    ASSERT_FALSE(dialog.empty());
    platform::Bitmap picture;
    ASSERT_TRUE(Picture(app, dialog, std::string("velquor-signin-") + screen + ".png", picture));
    const testjson::Value tree = app.Tree(dialog);
    auto rectOf = [&](int id) {
      for (const auto& c : tree["children"].a)
        if (c["id"].Int() == id)
          return platform::Rect{c["rect"][0].Int(), c["rect"][1].Int(), c["rect"][2].Int(), c["rect"][3].Int()};
      return platform::Rect{};
    };
    for (int id : {1009, 1073}) {  // 保存用户名密码, the first 站点
      const platform::Rect r = rectOf(id);
      ASSERT_FALSE(r.IsEmpty()) << id;
      const int left = r.left + 1, top = r.top + (r.Height() - 11) / 2;
      EXPECT_EQ(picture.GetPixel(r.right - 2, r.top + 1), kStaticBrush) << id;
      // The box's corner: the square's frame, or outside the round ring.
      EXPECT_EQ(picture.GetPixel(left, top), id == 1009 ? 0x000000u : kStaticBrush) << id;
    }
    // The first site is chosen: the middle of its round mark is black.
    const platform::Rect site = rectOf(1073);
    EXPECT_EQ(picture.GetPixel(site.left + 1 + 5, site.top + (site.Height() - 11) / 2 + 5), 0x000000u);
  }
}

// The quote server stops and comes back on the same port a moment later:
// Velquor's first try fails, and the list is live again by itself, without
// the refresh command.
TEST_F(VelquorMainList, ListIsLiveAgainAfterTheServerCameBack) {
  auto server = std::make_unique<QuoteServer>();
  ASSERT_TRUE(server->Start());
  const int port = server->Port();
  Velquor app;
  const std::string main = SignIn(*server, app);
  ASSERT_FALSE(main.empty());
  const auto before = WaitRows(app, main);
  ASSERT_TRUE(Filled(before));
  server.reset();
  // The outage itself: long enough for the reconnect at once to fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  server = std::make_unique<QuoteServer>();
  // Pushing on its own, so that fresh values show once Velquor is back.
  ASSERT_TRUE(server->Start({"--port", std::to_string(port), "--tick-ms", "100"}));
  std::vector<std::vector<std::string>> rows;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    rows = Rows(app, main);
    return Filled(rows) && rows != before;
  });
  EXPECT_NE(rows, before);
  EXPECT_EQ(server->Last("CONNECTIONS").rfind("OK 1", 0), 0u);
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

// Thirty rows in the self-selected list, so that every push carries 30
// heads and 150 updates.
void WriteThirtyRows(const fs::path& app) {
  std::string thirty;
  for (size_t i = 0; i < 30; ++i) {
    const auto& in = sim::Instruments()[i];
    thirty += std::string{static_cast<char>(in.market & 0xFF), static_cast<char>(in.market >> 8)};
    std::string code = in.quoteCode;
    code.resize(9, '\0');
    thirty += code;
  }
  ASSERT_TRUE(platform::WriteFileAtomic(platform::Utf8ToWide((app / "SelfSelectCode.dat").string()), thirty));
}

TEST_F(VelquorMainList, FiftyFullPushesASecondCostUnderATenthOfACoreAndFortyMegabytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the budget holds for the plain build only";
#endif
  WriteThirtyRows(root_ / "app");
  QuoteServer server;
  ASSERT_TRUE(server.Start({"--tick-ms", "20", "--tick-heads", "30", "--tick-updates", "5"}));
  Velquor app;
  const std::string main = SignIn(server, app);
  ASSERT_FALSE(main.empty());
  ASSERT_EQ(WaitRows(app, main).size(), 30u);
  double cpu0 = 0, cpu1 = 0;
  long rss0 = 0, rss1 = 0;
  ASSERT_TRUE(testsupport::ProcessUsage(app.Pid(), cpu0, rss0));
  const auto start = Clock::now();
  // A measurement over a fixed window: nothing to wait for but the clock.
  std::this_thread::sleep_for(std::chrono::seconds(30));
  ASSERT_TRUE(testsupport::ProcessUsage(app.Pid(), cpu1, rss1));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double share = (cpu1 - cpu0) / seconds;
  std::printf("Velquor at 50 pushes/s: %.3f of a core, %ld kB resident\n", share, rss1);
  RecordProperty("core_share_permille", static_cast<int>(share * 1000));
  RecordProperty("rss_kb", static_cast<int>(rss1));
  EXPECT_LT(share, 0.10);
  EXPECT_LT(rss1, 40L * 1024);
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(), 0);
}

// Pins every thread of a process to one processor (threads it starts later
// inherit it): a device with one slow core, where the user-interface thread
// cannot keep up with the network.
constexpr int kFloodSeconds = 15;

bool PinToOneCore(pid_t pid) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return false;
  int cpu = -1;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &mine)) cpu = i;
  if (cpu < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  bool any = false;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    if (sched_setaffinity(static_cast<pid_t>(std::stol(task.path().filename().string())), sizeof one, &one) != 0)
      return false;
    any = true;
  }
  return any;
}

// The most resident memory the process has had since it started, in kB.
long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Pushes as fast as the server can send them, to a program on one core: the
// queue of the user-interface thread must not grow with them, and the
// program answers at once when the flood ends.
TEST_F(VelquorMainList, PushFloodOnOneCoreKeepsMemoryBoundedAndTheProgramAnswering) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the memory budget holds for the plain build only";
#endif
  WriteThirtyRows(root_ / "app");
  QuoteServer server;
  ASSERT_TRUE(server.Start({"--tick-heads", "30", "--tick-updates", "5"}));
  Velquor app;
  const std::string main = SignIn(server, app);
  ASSERT_FALSE(main.empty());
  ASSERT_EQ(WaitRows(app, main).size(), 30u);
  ASSERT_TRUE(PinToOneCore(app.Pid()));

  const auto end = Clock::now() + std::chrono::seconds(kFloodSeconds);
  while (Clock::now() < end) {
    // Each command queues up to the server's output cap for the connection.
    ASSERT_EQ(server.Last("PUSH 1000").rfind("OK", 0), 0u);
  }
  const auto asked = Clock::now();
  EXPECT_TRUE(app.Ask("idle", 60000)["ok"].b);
  const auto answeredIn = Clock::now() - asked;
  const long peakKb = PeakResidentKb(app.Pid());
  ASSERT_GT(peakKb, 0);
  std::printf("push flood on one core: %ld kB resident at most, idle answered in %lld ms\n", peakKb,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answeredIn).count()));
  EXPECT_LT(peakKb, 40L * 1024);
  EXPECT_LT(answeredIn, std::chrono::seconds(5));
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

}  // namespace
