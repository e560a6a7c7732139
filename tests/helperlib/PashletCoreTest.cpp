// The helper library's static part in process: the connect dialog on the
// platform's scripted data connection, the guarded connection state, the
// unload routine, the initials and concurrent URL reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "LoopbackHttpServer.h"
#include "helperlib/ConnectDialog.h"
#include "helperlib/PashletResources.h"
#include "helperlib/PinyinInitials.h"
#include "helperlib/Unload.h"
#include "helperlib/UrlBuffer.h"
#include "platform/base/CodePage.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowRegistry.h"
#include "tests/common/SessionFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::ConnectionStatus;
using platform::NetworkDestination;
using namespace std::chrono_literals;

// One device session for this test program.
const fs::path kSessionDir = fs::temp_directory_path() / ("vq-pashlet-" + std::to_string(getpid()));
const bool kSessionSet = [] {
  setenv("DEVICE_SESSION_DIR", kSessionDir.c_str(), 1);
  setenv("DEVICE_DISPLAY", "headless", 1);
  unsetenv("DEVICE_AUTOMATION");
  testsupport::RemoveAtExit(kSessionDir);
  return true;
}();

// Polls a condition until it holds or a generous deadline passes.
bool Eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

class ConnectDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pashlet::CloseGPRS();
    platform::SetDataConnectionScriptForTests([this](NetworkDestination d) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(d);
      return answer_;
    });
  }
  void TearDown() override {
    if (pending_.valid()) Cancel();
    platform::SetDataConnectionScriptForTests(nullptr);
    pashlet::SetMessageRegistrationForTests(nullptr);
    pashlet::CloseGPRS();
  }

  void Answer(ConnectionStatus s) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = s;
  }
  std::vector<NetworkDestination> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  pashlet::ConnectionState& State() { return pashlet::TheConnectionState(); }
  bool Held() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().connection.Held();
  }
  // Holds a connection as the platform would after a successful request.
  void HoldConnection() {
    ConnectionStatus before;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      before = answer_;
      answer_ = ConnectionStatus::Connected;
    }
    {
      std::lock_guard<std::mutex> lock(State().mutex);
      State().connection.Establish(NetworkDestination::Internet);
    }
    Answer(before);
  }

  // Opens the dialog on its own thread and waits until it shows.
  void Open(int destination) {
    pending_ = std::async(std::launch::async, [destination] { return pashlet::ConnectGPRS(destination); });
    ASSERT_TRUE(Eventually([this] { return State().dialog.load() != 0; }));
    dialog_ = State().dialog;
  }
  bool StillOpen() { return pending_.wait_for(0s) == std::future_status::timeout; }
  // Runs fn on the thread of a window of ours.
  platform::ui::LResult On(platform::ui::WindowHandle h, std::function<platform::ui::LResult()> fn) {
    platform::ui::LResult r = 0;
    EXPECT_TRUE(
        platform::ui::RunOnQueueThread(platform::ui::WindowRegistry::Instance().QueueOf(h), std::move(fn), &r, 10s));
    return r;
  }
  platform::WString ItemText(platform::ui::WindowHandle h, int id) {
    platform::WString text;
    On(h, [&] {
      if (auto* d = dynamic_cast<platform::ui::Dialog*>(platform::ui::FromHandle(h))) text = d->GetDlgItemText(id);
      return 0;
    });
    return text;
  }
  platform::WString StatusLine() { return ItemText(dialog_, pashlet::IDC_CONNECT_STATUS); }
  void SendStatus(std::uint32_t status) {
    platform::ui::LResult r = 0;
    ASSERT_TRUE(platform::ui::SendMessageChecked(dialog_, State().statusMessage, status, 0, &r, 10s));
  }
  int Cancel() {
    platform::ui::PostMessage(dialog_, platform::ui::WM_COMMAND,
                              platform::ui::MakeWParam(pashlet::IDM_CONNECT_CANCEL, 0));
    EXPECT_EQ(pending_.wait_for(20s), std::future_status::ready);
    return pending_.get();
  }

  std::mutex mutex_;
  ConnectionStatus answer_ = ConnectionStatus::WaitingConnection;
  std::vector<NetworkDestination> requests_;
  std::future<int> pending_;
  platform::ui::WindowHandle dialog_ = 0;
};

TEST_F(ConnectDialogTest, EachStatusShowsItsTextReleasesFailuresAndLeavesTheDialogOpen) {
  Open(0);
  // The platform's immediate answer arrives as the status message.
  ASSERT_TRUE(Eventually([this] { return StatusLine() == u"CONNMGR_STATUS_WAITINGCONNECTION"; }));
  EXPECT_EQ(Requests(), std::vector<NetworkDestination>{NetworkDestination::Internet});
  EXPECT_EQ(On(dialog_, [] { return platform::ui::IsWaitCursorShown() ? 1 : 0; }), 1);
  EXPECT_EQ(On(dialog_, [this] { return platform::ui::FromHandle(dialog_)->Text() == u"Tarvo无线行情" ? 1 : 0; }), 1);

  const struct {
    std::uint32_t status;
    const char16_t* text;
    bool releases;
  } kRows[] = {
      {0x20, u"CONNMGR_STATUS_DISCONNECTED", false},
      {0x21, u"CONNMGR_STATUS_CONNECTIONFAILED", true},
      {0x22, u"CONNMGR_STATUS_CONNECTIONCANCELED", true},
      {0x24, u"CONNMGR_STATUS_NOPATHTODESTINATION", true},
      {0x40, u"CONNMGR_STATUS_WAITINGCONNECTION", false},
      {0x80, u"CONNMGR_STATUS_WAITINGDISCONNECTION", false},
      {0x81, u"CONNMGR_STATUS_WAITINGCONNECTIONABORT", false},
      {0x23, u"CONNMGR_STATUS_DISCONNECTED", true},   // unknown, bit 0x20 set
      {0x41, u"CONNMGR_STATUS_DISCONNECTED", false},  // unknown, bit 0x20 clear
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.status);
    HoldConnection();
    SendStatus(row.status);
    EXPECT_EQ(StatusLine(), row.text);
    EXPECT_EQ(Held(), !row.releases);
    EXPECT_TRUE(StillOpen());
  }
  EXPECT_EQ(Cancel(), 0);
  EXPECT_FALSE(platform::ui::IsWaitCursorShown());
}

TEST_F(ConnectDialogTest, ConnectedGivesOneWithTheConnectionHeldUntilClosed) {
  Answer(ConnectionStatus::Connected);
  EXPECT_EQ(pashlet::ConnectGPRS(1), 1);
  EXPECT_EQ(Requests(), std::vector<NetworkDestination>{NetworkDestination::Wap});
  EXPECT_TRUE(Held());
  EXPECT_EQ(State().connection.Status(), ConnectionStatus::Connected);
  pashlet::CloseGPRS();
  EXPECT_FALSE(Held());
  EXPECT_EQ(State().connection.Status(), ConnectionStatus::Disconnected);
}

TEST_F(ConnectDialogTest, ASecondConnectReleasesTheHeldConnectionFirst) {
  Answer(ConnectionStatus::Connected);
  ASSERT_EQ(pashlet::ConnectGPRS(0), 1);
  ASSERT_TRUE(Held());
  Answer(ConnectionStatus::WaitingConnection);
  Open(0);
  ASSERT_TRUE(Eventually([this] { return StatusLine() == u"CONNMGR_STATUS_WAITINGCONNECTION"; }));
  EXPECT_FALSE(Held());
  EXPECT_EQ(Cancel(), 0);
}

TEST_F(ConnectDialogTest, AnImmediateFailureShowsTheBoxThenTheFailureStatus) {
  Answer(ConnectionStatus::ConnectionFailed);
  Open(0);
  // The box is a second top-level window of ours with the program's title.
  platform::ui::WindowHandle box = 0;
  ASSERT_TRUE(Eventually([&] {
    auto& reg = platform::ui::WindowRegistry::Instance();
    auto order = reg.TopLevelOrder();
    auto info = reg.TopLevelInfo(order);
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i] != dialog_ && info[i].first == u"Dialog" && info[i].second == u"Tarvo无线行情") box = order[i];
    return box != 0;
  }));
  EXPECT_EQ(ItemText(box, 0xFFFF), u"拨号连接失败,请确认无线服务是否可用");
  platform::ui::PostMessage(box, platform::ui::WM_COMMAND, platform::ui::MakeWParam(platform::ui::IDOK, 0));
  EXPECT_TRUE(Eventually([this] { return StatusLine() == u"CONNMGR_STATUS_CONNECTIONFAILED"; }));
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(Cancel(), 0);
}

TEST_F(ConnectDialogTest, AnotherDestinationAsksForNothingAndOnlyCancelEndsIt) {
  Open(2);
  // The back key and a close request leave it open; a second caller is
  // turned away while it shows.
  platform::ui::PostMessage(dialog_, platform::ui::WM_KEYDOWN, platform::ui::VK_ESCAPE);
  platform::ui::PostMessage(dialog_, platform::ui::WM_CLOSE);
  EXPECT_EQ(pashlet::ConnectGPRS(0), 0);
  EXPECT_EQ(On(dialog_, [] { return 0; }), 0);  // both handled by now
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(StatusLine(), u"");
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(Cancel(), 0);
}

TEST_F(ConnectDialogTest, AFailedMessageRegistrationGivesZero) {
  pashlet::SetMessageRegistrationForTests([](platform::WStringView) { return 0u; });
  Answer(ConnectionStatus::Connected);
  EXPECT_EQ(pashlet::ConnectGPRS(0), 0);
  EXPECT_TRUE(Requests().empty());
  EXPECT_FALSE(Held());
}

TEST_F(ConnectDialogTest, UnloadingReleasesTheHeldConnection) {
  Answer(ConnectionStatus::Connected);
  ASSERT_EQ(pashlet::ConnectGPRS(0), 1);
  ASSERT_TRUE(Held());
  pashlet::Unload();
  EXPECT_FALSE(Held());
}

TEST_F(ConnectDialogTest, ConnectAndCloseOnTwoThreadsLeaveOneConsistentState) {
  Answer(ConnectionStatus::Connected);
  std::atomic<bool> done{false};
  std::thread closer([&] {
    while (!done) pashlet::CloseGPRS();
  });
  int connected = 0;
  for (int i = 0; i < 3; ++i) connected += pashlet::ConnectGPRS(0);
  done = true;
  closer.join();
  EXPECT_EQ(connected, 3);
  pashlet::CloseGPRS();
  EXPECT_FALSE(Held());
}

// Bytes of the device's code page and the initials they give.
TEST(PinyinInitials, EachByteRuleAndTheLimitOfTen) {
  const struct {
    std::string bytes;
    std::string initials;
  } kCases[] = {
      {"\xBB\xC6\xBD\xF0", "HJ"},           // 黄金
      {"\xC5\xB6", "N"},                    // 哦, the last of the N row
      {"\xC5\xB7", "O"},                    // the first of the O row
      {"\xD8\xA1", ""},                     // level 2: nothing
      {"a1 Z@", "A1Z@"},                    // lower case raised, a space skipped
      {"\xB0", "\x90"},                     // a lone byte above 'Z' loses 32
      {"\x81\x40", "\x61\x40"},             // a pair below 0xA0 is two single bytes
      {"abcdefghijklmnop", "ABCDEFGHIJ"},   // at most ten
      {std::string(1000, ' ') + "x", "X"},  // spaces count for nothing
  };
  for (const auto& c : kCases) EXPECT_EQ(pashlet::CollectInitials(c.bytes), c.initials) << c.bytes;
  // Any length of text: only the first ten initials count.
  platform::WString text(100000, u'a');
  EXPECT_EQ(pashlet::IsInclude(text.c_str(), u"AAAAAAAAAA"), 1);
  EXPECT_EQ(pashlet::IsInclude(text.c_str(), u"AAAAAAAAAAA"), 0);
}

// A threaded host: reads on several threads at once share libcurl's one
// start and each gets its own body.
TEST(UrlBuffer, ReadsOnSeveralThreadsAtOnce) {
  pashlettest::LoopbackHttpServer server;
  ASSERT_TRUE(server.Start());
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::string path = "/bytes/" + std::to_string(1000 + t);
      platform::WString url = platform::Utf8ToWide("http://127.0.0.1:" + std::to_string(server.Port()) + path);
      std::vector<char> buffer(4096);
      std::uint32_t n = pashlet::GetUrlBuffer(url.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
      bool same = n == static_cast<std::uint32_t>(1000 + t);
      for (std::uint32_t i = 0; same && i < n; ++i) same = buffer[i] == pashlettest::PatternByte(i);
      if (same) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 4);
  server.Stop();
}

}  // namespace
