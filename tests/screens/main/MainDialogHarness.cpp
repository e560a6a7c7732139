/*
 * Runs the main quote dialog for each test. SetUp copies the shipped program folder into a fresh
 * test folder, starts the test quote server and builds a TestMain that signs in to it. Run gives
 * the steps to a Stepper, which OnInitDialog starts, and then blocks in DoModal until a step or
 * the abort path ends the dialog. PreTranslateMessage counts quote updates and trading-link
 * messages as they are dispatched, so steps have counters to wait on. The other helpers read the
 * list's rows and cell texts, find and answer the box in front, post commands and read what the
 * server recorded.
 */
#include "tests/screens/main/MainDialogHarness.h"

#include <filesystem>
#include <sstream>

#include "platform/base/CodePage.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "tests/screens/main/ServerCodes.h"

namespace screenstest {

using namespace platform::ui;
using platform::WString;

bool TestMain::PreTranslateMessage(Message& m) {
  // Only messages addressed to the dialog's own handle count. An lParam of 0 counts as a snapshot
  // and any other value as a field update.
  if (m.id == screens::WM_QUOTE_UPDATE && m.window == Handle()) ++(m.lParam == 0 ? snapshots : ticks);
  // The link's id is tested for non-zero first, so a message with id 0 is never counted while the
  // link has no message id.
  if (TradeLink().MessageId() != 0 && m.id == TradeLink().MessageId()) ++linkMessages;
  return CMain::PreTranslateMessage(m);
}

bool TestMain::OnInitDialog() {
  bool result = CMain::OnInitDialog();
  // onStart runs after the base class has set the dialog up, so the first step already finds the
  // list and buttons created.
  if (onStart) onStart();
  return result;
}

using testsupport::Stepper;

void MainDialogTest::SetUp() {
  // Each test starts upright at 240x320. TearDown sets this size again because some tests rotate
  // the screen.
  SetScreenSize(240, 320);
  server = std::make_unique<simtest::Harness>();
  dir = std::make_unique<TestFolder>();
  // The program folder as it ships.
  for (const auto& e : std::filesystem::recursive_directory_iterator(VQ_APPDIR)) {
    // Each entry is placed at the same relative path under the test folder, so the folder's tree
    // is kept. Existing files are overwritten.
    auto rel = std::filesystem::relative(e.path(), VQ_APPDIR);
    if (e.is_directory())
      std::filesystem::create_directories(dir->Path() / rel);
    else
      std::filesystem::copy_file(e.path(), dir->Path() / rel, std::filesystem::copy_options::overwrite_existing);
  }
  FillWithServerCodes(codes);
  mainSession.appDir = dir->W();
  mainSession.serverAddress = u"127.0.0.1";
  mainSession.serverPort = server->Port();
  mainSession.userName = u"trader";
  mainSession.password = u"secret";
  // codes is a fixture member, and TearDown destroys the dialog first, so the table the dialog
  // points to outlives it.
  main = std::make_unique<TestMain>(&codes, mainSession);
}

void MainDialogTest::UsePauses(session::ReconnectPauses pauses) {
  // Replaces the dialog built in SetUp, so this must be called before Run.
  main = std::make_unique<TestMain>(&codes, mainSession, nullptr, nullptr, pauses);
}

void MainDialogTest::TearDown() {
  // The dialog is destroyed before the server it is connected to.
  main.reset();
  server.reset();
  SetScreenSize(240, 320);
}

int MainDialogTest::Run(std::vector<Step> steps) {
  // A step that fails or times out is reported through gtest and sets failed. Tests then check
  // that flag after Run returns.
  Stepper stepper(std::move(steps), [this](const std::string& why) {
    ADD_FAILURE() << why;
    failed = true;
  });
  // After a failure: answer whatever box is up until the dialog has ended.
  stepper.abort = [this] {
    // After EndDialog, the loop makes up to five passes. Each pass answers any window in front
    // other than the dialog with both IDOK and IDNO, so plain boxes and yes/no questions both
    // close and their modal loops can unwind.
    main->EndDialog(IDCANCEL);
    for (int i = 0; i < 5; ++i)
      if (Window* w = Foreground(); w && w != main.get()) {
        Answer(*w, IDOK);
        Answer(*w, IDNO);
      }
  };
  // The stepper is a local captured by reference. This holds because DoModal does not return until
  // the dialog has ended.
  main->onStart = [&stepper] { stepper.Start(); };
  return main->DoModal();
}

std::vector<std::string> MainDialogTest::RowCodes() const {
  std::vector<std::string> codes;
  for (int r = 0; r < main->Rows().Count(); ++r) codes.emplace_back(main->Rows().Row(r).QuoteCode());
  return codes;
}

bool MainDialogTest::ListFilled() const {
  const auto& list = main->List();
  // The list is not filled while there are no rows, or while the list's item count still differs
  // from the row count, for example in the middle of a reload.
  if (main->Rows().Count() == 0 || list.GetItemCount() != main->Rows().Count()) return false;
  // A cell may show "-" for a value of 0 (a change of nothing); a row that
  // got its snapshot shows something else in at least one of its cells.
  for (int r = 0; r < list.GetItemCount(); ++r) {
    // With only the name column there is no value cell to check, so every row counts as filled.
    bool any = list.GetColumnCount() <= 1;
    for (int c = 1; c < list.GetColumnCount(); ++c) any = any || list.GetItemText(r, c) != u"-";
    if (!any) return false;
  }
  return true;
}

std::vector<std::vector<WString>> MainDialogTest::ListTexts() const {
  std::vector<std::vector<WString>> out;
  const auto& list = main->List();
  for (int r = 0; r < list.GetItemCount(); ++r) {
    out.emplace_back();
    // One vector per row, with one entry per column including the name column.
    for (int c = 0; c < list.GetColumnCount(); ++c) out.back().push_back(list.GetItemText(r, c));
  }
  return out;
}

Window* MainDialogTest::Foreground() const {
  return FromHandle(GetForegroundWindow());
}

Window* MainDialogTest::ForegroundWithCaption(const WString& caption) const {
  Window* w = Foreground();
  // Returns null rather than some other window, so a step can keep polling until the wanted box
  // comes to the front.
  return (w != nullptr && w->Text() == caption) ? w : nullptr;
}

WString MainDialogTest::BoxText(Window& box) {
  return testsupport::BoxText(box);
}

void MainDialogTest::Answer(Window& box, int id) {
  testsupport::Answer(box, id);
}

Step MainDialogTest::AnswerWhenShown(std::string name, WString caption, int id) {
  // The caption and id are captured by value because the step runs later from the stepper, after
  // this function has returned.
  return {std::move(name), [this, caption, id] {
            Window* box = ForegroundWithCaption(caption);
            // Returning false leaves the step pending, and it is polled again until its deadline.
            if (box == nullptr) return false;
            Answer(*box, id);
            return true;
          }};
}

void MainDialogTest::Command(int id) {
  // The command is posted, not sent, so it runs from the dialog's message loop after the step
  // returns. A box it opens therefore does not block the step that issued it.
  main->PostMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(id), BN_CLICKED), 0);
}

std::set<std::string> MainDialogTest::ConnectionsSeen() {
  std::set<std::string> conns;
  // Each line is read as "FRAME <seq> <conn> ...". Lines that start with another word or are too
  // short are skipped. The set drops duplicates, so its size is the number of distinct
  // connections.
  for (const auto& line : server->Control("FRAMES")) {
    std::istringstream in(line);
    std::string word, seq, conn;
    if (in >> word >> seq >> conn && word == "FRAME") conns.insert(conn);
  }
  return conns;
}

Step MainDialogTest::HistoryErrorBox(int code) {
  return {"history error box " + std::to_string(code), [this, code] {
            // The box bears the application's title, as the main dialog may.
            Window* box = ForegroundWithCaption(u"Tarvo无线");
            // The main dialog may carry the same caption, so it is excluded and only a separate
            // box matches.
            if (box == nullptr || box == main.get()) return false;
            EXPECT_EQ(BoxText(*box), u"请求历史数据出现错误,错误码:" + platform::Utf8ToWide(std::to_string(code)));
            Answer(*box, IDOK);
            return true;
          }};
}

std::vector<RecordedFrame> MainDialogTest::RecordedFrames(int kind) {
  return simtest::ParseFrames(server->Control("FRAMES"), kind);
}

}  // namespace screenstest
