#pragma once
// Runs the main quote dialog in this process against the quote test server,
// driven by a list of steps that a timer works through inside whatever
// modal loop is running (the dialog's own, a message box's, the column
// dialog's). Every step has a deadline; a step that times out fails the test
// and ends the dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "charts/KLineDlg.h"
#include "screens/CMain.h"
#include "session/CodeTable.h"
#include "tests/common/UiSteps.h"
#include "tests/screens/main/TestFolder.h"
#include "tests/sim/quote-server/RecordedFrames.h"
#include "tests/sim/quote-server/ServerHarness.h"

namespace screenstest {

// The dialog with its outward calls recorded instead of made.
class TestMain : public screens::CMain {
 public:
  using CMain::CMain;
  std::vector<platform::WString> traded;
  // Passes the commands on through the real link as well.
  bool realLink = false;
  std::vector<std::pair<bool, int>> charts;  // (K-line?, row)
  int snapshots = 0;                         // WM_QUOTE_UPDATE of a snapshot dispatched
  int ticks = 0;                             // ... of field updates
  int linkMessages = 0;                      // link messages from the trading client taken
  std::function<void()> onStart;
  // Runs the real K-line dialog instead of only recording the opening.
  bool realCharts = false;
  // Runs the real time-share dialog too.
  bool realTimeShare = false;
  std::function<void(charts::CKLineDlg&)> beforeHandBack;

  bool PreTranslateMessage(platform::ui::Message& m) override;

 protected:
  bool OnInitDialog() override;
  void SendToTrader(const platform::WString& command) override {
    traded.push_back(command);
    if (realLink) CMain::SendToTrader(command);
  }
  void RunChartDialog(bool kLine, int row, const session::MarketTimeRecord& times) override {
    charts.push_back({kLine, row});
    if ((kLine && realCharts) || (!kLine && realTimeShare)) CMain::RunChartDialog(kLine, row, times);
  }
  void BeforeChartHandBack(charts::CChartDialog& dialog) override {
    auto* kLine = dynamic_cast<charts::CKLineDlg*>(&dialog);
    if (kLine && beforeHandBack) beforeHandBack(*kLine);
  }
};

using simtest::RecordedFrame;
using Step = testsupport::Step;

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the dialog again with other reconnect pauses (before Run).
  void UsePauses(session::ReconnectPauses pauses);

  // Runs the dialog until a step ends it (or a step times out); returns its result.
  int Run(std::vector<Step> steps);

  // Conditions and actions for steps.
  bool ListFilled() const;                    // every row shows values
  std::vector<std::string> RowCodes() const;  // the quote codes of the rows, in order
  std::vector<std::vector<platform::WString>> ListTexts() const;
  platform::ui::Window* Foreground() const;
  // The foreground window when it is a box or dialog with this caption.
  platform::ui::Window* ForegroundWithCaption(const platform::WString& caption) const;
  static platform::WString BoxText(platform::ui::Window& box);
  static void Answer(platform::ui::Window& box, int id);
  // A step that waits for the box or dialog with this caption in front and answers it.
  Step AnswerWhenShown(std::string name, platform::WString caption, int id);
  void Command(int id);
  // Distinct connections that sent the server anything since the last CLEAR.
  std::set<std::string> ConnectionsSeen();
  // A step: the chart's box of a history error with that code, answered.
  Step HistoryErrorBox(int code);
  // Frames the server received since the last CLEAR: all, or of one kind.
  std::vector<RecordedFrame> RecordedFrames(int kind = -1);

  std::unique_ptr<simtest::Harness> server;
  std::unique_ptr<TestFolder> dir;
  session::CCodeTable codes;
  screens::MainSession mainSession;
  std::unique_ptr<TestMain> main;
  bool failed = false;
};

}  // namespace screenstest
