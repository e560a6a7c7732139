// Orlinth's order screen under a stream of quote pushes: what it costs in
// processor time and memory, and pictures of the screen and its dialogs for
// people to look at.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/trading/dialogs/OrlinthOrderFixture.h"

namespace {

using namespace orlinthtest;

struct Usage {
  double coreShare = 0;
  long rssKb = 0;
};

// The program's own processor time over a fixed window, as a share of one
// core, and its resident size at the end.
Usage Measure(pid_t pid, std::chrono::seconds window) {
  double cpu0 = 0, cpu1 = 0;
  long rss0 = 0, rss1 = 0;
  Usage u;
  if (!testsupport::ProcessUsage(pid, cpu0, rss0)) return u;
  const auto start = std::chrono::steady_clock::now();
  // A measurement over a fixed window: nothing to wait for but the clock.
  std::this_thread::sleep_for(window);
  if (!testsupport::ProcessUsage(pid, cpu1, rss1)) return u;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  u.coreShare = (cpu1 - cpu0) / seconds;
  u.rssKb = rss1;
  return u;
}

// The order screen, signed in with live quotes, measured over a window; the
// figures are printed and recorded under `what`.
class OrderScreenUsage : public OrlinthOrderFixture {
 protected:
  Usage SignInAndMeasure(std::chrono::seconds window, const char* what) {
    Orlinth app;
    SignIn(app);
    if (!WaitForQuotes(app)) return {};
    const Usage u = Measure(app.Pid(), window);
    std::printf("Orlinth %s: %.4f of a core, %ld kB resident\n", what, u.coreShare, u.rssKb);
    RecordProperty("core_share_permille", static_cast<int>(u.coreShare * 1000));
    RecordProperty("rss_kb", static_cast<int>(u.rssKb));
    EXPECT_EQ(app.ExitFromMain(20000), 0);
    return u;
  }
};

class OrlinthUnderPushes : public OrderScreenUsage {
 protected:
  // 50 pushes a second on the subscribed contract.
  void SetUp() override { Prepare({"--tick-ms", "20"}); }
};

TEST_F(OrlinthUnderPushes, FiftyPushesASecondCostLittleAndMemoryStaysBounded) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the budget holds for the plain build only";
#endif
  const Usage u = SignInAndMeasure(std::chrono::seconds(30), "with 50 pushes a second");
  EXPECT_GT(u.rssKb, 0);
  EXPECT_LT(u.coreShare, 0.1);
  EXPECT_LT(u.rssKb, 40L * 1024);
}

TEST_F(OrderScreenUsage, WithoutPushesTheOrderScreenStaysNearIdle) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the budget holds for the plain build only";
#endif
  const Usage u = SignInAndMeasure(std::chrono::seconds(10), "without pushes");
  EXPECT_GT(u.rssKb, 0);
  EXPECT_LT(u.coreShare, 0.02);
}

// Pictures (not compared): the order screen with live quotes and an
// answered order, and every dialog it opens, upright and sideways, in the
// build's folder. Every control lies within its dialog.
TEST_F(OrlinthOrderFixture, Screenshots) {
  const fs::path shots = fs::path(VQ_BINARY_DIR) / "screenshots" / "orlinth";
  fs::create_directories(shots);
  const auto inside = [](Orlinth& app, const std::string& handle, const std::string& screen) {
    auto tree = app.Tree(handle);
    const int w = tree["rect"][2].Int() - tree["rect"][0].Int(), h = tree["rect"][3].Int() - tree["rect"][1].Int();
    for (const auto& c : tree["children"].a) {
      EXPECT_LE(c["rect"][2].Int(), w) << screen << " " << c["id"].Int();
      EXPECT_LE(c["rect"][3].Int(), h) << screen << " " << c["id"].Int();
    }
  };
  for (const std::string screen : {"240x320", "320x240"}) {
    Orlinth app;
    SignIn(app, screen);
    const std::string main = app.Dialog();
    ASSERT_TRUE(WaitForQuotes(app));
    ASSERT_TRUE(app.Click(kPlaceOrder));
    const std::string box = Box(app, "提示");
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(app.Ok("shot " + box + " " + (shots / ("order-question-" + screen + ".png")).string()));
    ASSERT_TRUE(app.Click(box, kYes));
    inside(app, main, screen);
    EXPECT_TRUE(app.Ok("shot " + main + " " + (shots / ("order-" + screen + ".png")).string()));
    struct Dialog {
      int command;
      const char* title;
      const char* name;
      int close;
    } dialogs[] = {
        {32786, "Dialog", "orders", 1019},    {32787, "Dialog", "funds", 2},  {32784, "Dialog", "deals", 2},
        {32782, "Dialog", "positions", 1020}, {32780, "关于...", "about", 1},
    };
    for (const auto& d : dialogs) {
      ASSERT_TRUE(app.Command(main, d.command));
      const std::string handle = app.WaitForWindow(d.title);
      ASSERT_FALSE(handle.empty()) << d.name;
      inside(app, handle, screen);
      EXPECT_TRUE(app.Ok("shot " + handle + " " + (shots / (std::string(d.name) + "-" + screen + ".png")).string()));
      // The about box over the order screen, as the screen shows both.
      if (d.command == 32780) {
        EXPECT_TRUE(app.Ok("shot " + main + " " + (shots / ("about-over-order-" + screen + ".png")).string()));
      }
      ASSERT_TRUE(app.Click(handle, d.close));
    }
    EXPECT_EQ(app.ExitFromMain(20000), 0);
  }
}

}  // namespace
