// The quote client's main dialog in this process, with the trading client
// played by other programs of the test's device session (windows of the
// trading client's class and caption) and the program folder's "Orlinth" an
// argument recorder, so that every start of the trading client and its
// command line are seen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/base/CodePage.h"
#include "platform/device/SharedMemory.h"
#include "platform/ui/Ui.h"
#include "screens/TradeLink.h"
#include "tests/common/ArgRecord.h"
#include "tests/common/ChildProgram.h"
#include "tests/screens/link/LinkSession.h"
#include "tests/screens/main/MainDialogHarness.h"

namespace screenstest {
namespace {

using namespace platform::ui;
using platform::WString;
using screens::COMM_ACTIVATE;
using screens::COMM_ATTACH;
using screens::COMM_DETACH;

class MainLinkTest : public MainDialogTest {
 protected:
  void SetUp() override {
    linktest::JoinTestSession();
    MainDialogTest::SetUp();
    main->realLink = true;
    fifo_ = (dir->Path() / "record").string();
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    ::setenv("ARG_RECORD_FIFO", fifo_.c_str(), 1);
    std::filesystem::copy_file(ARG_RECORDER, dir->Path() / "Orlinth",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    // A recorder the test did not read waits on its fifo for good: it ends
    // here, not with the folder.
    testsupport::KillProgramsRunningFrom((dir->Path() / "Orlinth").string());
    MainDialogTest::TearDown();
    ::unsetenv("ARG_RECORD_FIFO");
  }

  std::string Id() const { return std::to_string(main->TradeLink().MessageId()); }
  std::string MainHandle() const { return std::to_string(main->Handle()); }
  // What the block holds now.
  static WString Block() {
    platform::SharedMemory shm;
    EXPECT_TRUE(shm.Open(screens::kShareMemName, screens::kShareMemSize));
    std::vector<std::uint8_t> block(shm.Size());
    EXPECT_TRUE(shm.Read(block.data()));
    return screens::ReadCommandBlock(block.data(), block.size());
  }
  // The one start of the trading client that the recorder saw: its arguments.
  std::vector<std::string> Started() {
    std::vector<std::string> args;
    std::string program;
    if (!testsupport::ReadArgRecord(fifo_, args, program, testsupport::kAnswerTimeoutMs)) return {"no start"};
    EXPECT_EQ(std::filesystem::path(program).filename(), "Orlinth");
    return args;
  }
  void SelectRow(int row) {
    main->List().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    main->List().SetSelectionMark(row);
  }
  // A step that selects a row and presses the trade button.
  Step TradeRowStep(int row) {
    return {"trade row " + std::to_string(row), [this, row] {
              SelectRow(row);
              Command(32893);
              return true;
            }};
  }
  // Posts a link message to the main dialog from another program.
  void PostFrom(linktest::PeerWindow& peer, uint64_t code, int64_t value) {
    linkSeen_ = main->linkMessages;
    EXPECT_TRUE(peer.Post(main->Handle(), main->TradeLink().MessageId(), code, value));
  }
  bool Taken() const { return main->linkMessages > linkSeen_; }
  // Once the index-th command has been passed on: true, and the recorder saw
  // it start the trading client with that command as its one argument.
  bool StartedWithCommand(size_t index) {
    if (main->traded.size() != index + 1) return false;
    EXPECT_EQ(Started(), std::vector<std::string>{Utf8(main->traded[index])});
    return true;
  }
  // Another program opens a main window with this caption and announces it.
  void Announce(linktest::PeerWindow& peer, const std::string& title) {
    peer.Start("Dialog", title);
    PostFrom(peer, COMM_ATTACH, peer.Handle());
  }
  static std::string Utf8(const WString& w) { return platform::WideToUtf8(w); }

  std::string fifo_;
  int linkSeen_ = 0;
};

TEST_F(MainLinkTest, ARunningTraderIsFoundAndGetsCommandsThroughTheBlock) {
  linktest::PeerWindow trader;
  trader.Start("Dialog", "无线交易");
  int result = Run({
      {"found and told",
       [&] {
         EXPECT_EQ(main->TradeLink().Peer(), trader.Handle());
         EXPECT_EQ(trader.NextMessage(), Id() + " 0 " + MainHandle());  // COMM_ATTACH
         return true;
       }},
      {"filled", [&] { return ListFilled(); }},
      TradeRowStep(0),
      {"the command waits in the block",
       [&] {
         if (main->traded.size() != 1) return false;
         EXPECT_EQ(trader.NextMessage(), Id() + " 2 " + std::to_string(2 * main->traded[0].size()));
         EXPECT_EQ(Block(), main->traded[0]);
         // Two commands in quick succession.
         SelectRow(1);
         Command(32893);
         SelectRow(0);
         Command(32893);
         return true;
       }},
      {"the later of two quick commands stays",
       [&] {
         if (main->traded.size() != 3) return false;
         EXPECT_EQ(trader.NextMessage(), Id() + " 2 " + std::to_string(2 * main->traded[1].size()));
         EXPECT_EQ(trader.NextMessage(), Id() + " 2 " + std::to_string(2 * main->traded[2].size()));
         EXPECT_EQ(Block(), main->traded[2]);
         main->List().SetSelectionMark(-1);
         Command(32893);  // no row: the trader only comes forward
         return true;
       }},
      {"an empty command",
       [&] {
         if (main->traded.size() != 4) return false;
         EXPECT_EQ(trader.NextMessage(), Id() + " 2 0");
         EXPECT_EQ(Block(), u"");
         SetForegroundWindow(0);
         PostFrom(trader, COMM_ACTIVATE, 0);  // the trader's OK
         return true;
       }},
      {"in front on the trader's OK",
       [&] {
         if (!Taken()) return false;
         EXPECT_EQ(Foreground(), main.get());
         EXPECT_EQ(main->TradeLink().Peer(), trader.Handle());
         Command(1023);
         return true;
       }},
      AnswerWhenShown("exit", u"提示", IDYES),
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(trader.NextMessage(), Id() + " 99 0");  // COMM_DETACH
}

// A cleaner of old files in the session folder removes the running
// trader's liveness file: the trader is still the one found, and the next
// command reaches it; no second trader starts.
TEST_F(MainLinkTest, ARunningTraderWhoseLivenessFileWasRemovedStillGetsTheCommand) {
  linktest::PeerWindow trader;
  trader.Start("Dialog", "无线交易");
  const std::string prefix = "proc-" + std::to_string(trader.Pid()) + "-";
  int result = Run({
      {"found and told",
       [&] {
         EXPECT_EQ(main->TradeLink().Peer(), trader.Handle());
         EXPECT_EQ(trader.NextMessage(), Id() + " 0 " + MainHandle());  // COMM_ATTACH
         int removed = 0;
         for (const auto& f : std::filesystem::directory_iterator(std::getenv("DEVICE_SESSION_DIR"))) {
           const std::string name = f.path().filename().string();
           if (name.rfind(prefix, 0) == 0 && f.path().extension() == ".lock")
             removed += std::filesystem::remove(f.path()) ? 1 : 0;
         }
         EXPECT_EQ(removed, 1);
         return true;
       }},
      {"filled", [&] { return ListFilled(); }},
      TradeRowStep(0),
      {"the running trader has the command",
       [&] {
         if (main->traded.size() != 1) return false;
         EXPECT_EQ(trader.NextMessage(), Id() + " 2 " + std::to_string(2 * main->traded[0].size()));
         EXPECT_EQ(Block(), main->traded[0]);
         EXPECT_EQ(main->TradeLink().Peer(), trader.Handle());
         main->EndDialog(IDCANCEL);
         return true;
       }},
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(MainLinkTest, CommandsForATraderThatIsGoneStartANewOne) {
  linktest::PeerWindow first, second, forger;
  int result = Run({
      {"filled", [&] { return ListFilled(); }},
      {"alone, no row",
       [&] {
         EXPECT_EQ(main->TradeLink().Peer(), 0u);
         Command(32893);
         return true;
       }},
      {"started without a command",
       [&] {
         if (main->traded.size() != 1) return false;
         EXPECT_EQ(Started(), std::vector<std::string>{});
         SelectRow(0);
         Command(32893);
         return true;
       }},
      {"started with the command as its one argument",
       [&] {
         if (!StartedWithCommand(1)) return false;
         Announce(first, "无线交易");
         return true;
       }},
      {"attached; it ends without a word",
       [&] {
         if (!Taken()) return false;
         EXPECT_EQ(main->TradeLink().Peer(), first.Handle());
         first.End();  // its Cancel posts nothing
         Command(32893);
         return true;
       }},
      {"the command goes to a new one",
       [&] {
         if (!StartedWithCommand(2)) return false;
         EXPECT_EQ(main->TradeLink().Peer(), 0u);
         Announce(second, "无线交易");
         return true;
       }},
      {"attached; it crashes",
       [&] {
         if (!Taken()) return false;
         EXPECT_EQ(main->TradeLink().Peer(), second.Handle());
         second.Kill();
         Command(32893);
         return true;
       }},
      {"again a new one",
       [&] {
         if (!StartedWithCommand(3)) return false;
         Announce(forger, "Tarvo无线");  // a window of another caption is no trading client
         return true;
       }},
      {"a forged attach is ignored",
       [&] {
         if (!Taken()) return false;
         EXPECT_EQ(main->TradeLink().Peer(), 0u);
         Announce(second, "无线交易");
         return true;
       }},
      {"its exit",
       [&] {
         if (!Taken()) return false;
         EXPECT_EQ(main->TradeLink().Peer(), second.Handle());
         PostFrom(second, COMM_DETACH, 0);
         return true;
       }},
      {"forgotten: the next command starts a new one",
       [&] {
         if (!Taken()) return false;
         EXPECT_EQ(main->TradeLink().Peer(), 0u);
         Command(32893);
         return true;
       }},
      {"started",
       [&] {
         if (!StartedWithCommand(4)) return false;
         main->EndDialog(IDCANCEL);
         return true;
       }},
  });
  EXPECT_EQ(result, IDCANCEL);
}

// Without the block a command cannot travel, and announcing one would make
// the trading client read whatever an earlier command left there: it is
// brought forward instead, and no second one starts.
TEST_F(MainLinkTest, WithoutTheBlockAKnownTraderIsOnlyBroughtForward) {
  const auto blocked = std::filesystem::path(std::getenv("DEVICE_SESSION_DIR")) / "shm-ProcessShareMem";
  std::filesystem::remove(blocked);  // left by an earlier test of this process, nobody holds it now
  ASSERT_TRUE(std::filesystem::create_directory(blocked));  // the block's file cannot be made
  linktest::PeerWindow trader;
  trader.Start("Dialog", "无线交易");
  int result = Run({
      {"found without a block",
       [&] {
         EXPECT_FALSE(main->TradeLink().HasSharedMemory());
         EXPECT_EQ(trader.NextMessage(), Id() + " 0 " + MainHandle());
         return true;
       }},
      {"filled", [&] { return ListFilled(); }},
      TradeRowStep(0),
      {"brought forward only",
       [&] {
         if (main->traded.size() != 1) return false;
         EXPECT_EQ(trader.NextLine(), "activate " + std::to_string(trader.Handle()) + " front");
         EXPECT_EQ(main->TradeLink().Peer(), trader.Handle());
         main->EndDialog(IDCANCEL);
         return true;
       }},
  });
  std::filesystem::remove(blocked);
  EXPECT_EQ(result, IDCANCEL);
}

// The trading client's OK asks the quote client forward while its exit
// question is open: the question stays in front of it and answers.
TEST_F(MainLinkTest, AskedForwardDuringTheExitQuestionTheQuestionStaysOnTop) {
  linktest::PeerWindow trader;
  trader.Start("Dialog", "无线交易");
  Window* box = nullptr;
  int result = Run({
      {"filled", [&] { return ListFilled(); }},
      {"exit question",
       [&] {
         EXPECT_EQ(trader.NextMessage(), Id() + " 0 " + MainHandle());
         Command(1023);
         return true;
       }},
      {"asked forward",
       [&] {
         box = ForegroundWithCaption(u"提示");
         if (box == nullptr) return false;
         PostFrom(trader, COMM_ACTIVATE, 0);
         return true;
       }},
      {"the question stays in front",
       [&] {
         if (!Taken()) return false;
         EXPECT_EQ(Foreground(), box);
         const auto windows = EnumTopLevelWindows();
         auto at = [&](WindowHandle h) {
           return std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.handle == h; }) -
                  windows.begin();
         };
         EXPECT_LT(at(box->Handle()), at(main->Handle()));  // most recently raised first
         Answer(*box, IDNO);
         return true;
       }},
      {"answered",
       [&] {
         if (Foreground() != main.get()) return false;
         EXPECT_TRUE(main->IsEnabled());
         main->EndDialog(IDCANCEL);
         return true;
       }},
  });
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
}  // namespace screenstest
