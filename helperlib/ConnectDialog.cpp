/*
 * Runs a dialog that brings up a network connection and reports whether it connected. ConnectGPRS
 * admits one caller at a time, stores the destination and runs the dialog on a thread it joins. On
 * init the dialog registers the status message, records its handle in the shared ConnectionState
 * and posts itself WM_START_CONNECTION. WindowProc then starts the connection, and each status
 * message either ends the dialog on Connected or shows the status text, releasing the connection
 * on failure statuses. The state's mutex guards the destination and the connection object.
 */
#include "helperlib/ConnectDialog.h"

#include <cstdio>
#include <string>
#include <thread>

#include "helperlib/PashletResources.h"
#include "platform/automation/DeviceShell.h"
#include "platform/device/MessageIds.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"

namespace pashlet {

namespace {

using namespace platform::ui;

constexpr std::uint32_t WM_START_CONNECTION = WM_USER + 102;

// Lets tests replace the platform's message registration, and the mutex keeps that swap apart from
// a dialog registering.
std::mutex gRegistrationMutex;
std::function<std::uint32_t(platform::WStringView)> gRegistration;

std::uint32_t RegisterStatusMessage() {
  std::lock_guard<std::mutex> lock(gRegistrationMutex);
  return gRegistration ? gRegistration(u"CM Event") : platform::RegisterMessageName(u"CM Event");
}

struct StatusRow {
  std::uint32_t status;
  const char16_t* text;
  bool releases;
};
// Known statuses with their shown names and whether the connection is released on them. The
// failure statuses release, while the waiting and disconnected ones do not.
const StatusRow kStatusRows[] = {
    {0x20, u"CONNMGR_STATUS_DISCONNECTED", false},           {0x21, u"CONNMGR_STATUS_CONNECTIONFAILED", true},
    {0x22, u"CONNMGR_STATUS_CONNECTIONCANCELED", true},      {0x24, u"CONNMGR_STATUS_NOPATHTODESTINATION", true},
    {0x40, u"CONNMGR_STATUS_WAITINGCONNECTION", false},      {0x80, u"CONNMGR_STATUS_WAITINGDISCONNECTION", false},
    {0x81, u"CONNMGR_STATUS_WAITINGCONNECTIONABORT", false},
};

// Runs the dialog on the calling thread under the device shell; the shell is
// started here unless the process already runs one. The shell changes
// nothing of the host's process: a signal does to the host what the host's
// own handling says, and leaves the dialog as it is.
int RunConnectDialog(ConnectionState& state) {
  // The shell is started and stopped here only when none runs, so a shell the host already runs
  // stays up.
  bool ownShell = platform::DeviceShell::CurrentDisplay() == nullptr;
  if (ownShell) {
    std::string error;
    if (!platform::DeviceShell::Start("Pashlet", &error)) {
      std::fprintf(stderr, "Pashlet: %s\n", error.c_str());
      platform::DeviceShell::Stop();
      return -1;
    }
  }
  RegisterPashletResources();
  int result;
  {
    CConnectDialog dialog(state);
    result = dialog.DoModal();
    if (dialog.ShowedWaitCursor()) EndWaitCursor();
  }
  // Cleared after the dialog is destroyed, so the state keeps no handle of a closed window.
  state.dialog = 0;
  if (ownShell) platform::DeviceShell::Stop();
  return result;
}

}  // namespace

ConnectionState& TheConnectionState() {
  static ConnectionState state;
  return state;
}

void SetMessageRegistrationForTests(std::function<std::uint32_t(platform::WStringView)> registration) {
  std::lock_guard<std::mutex> lock(gRegistrationMutex);
  gRegistration = std::move(registration);
}

platform::WString StatusText(std::uint32_t status) {
  for (const StatusRow& row : kStatusRows)
    if (row.status == status) return row.text;
  // Unknown statuses are shown as disconnected.
  return u"CONNMGR_STATUS_DISCONNECTED";
}

bool StatusReleases(std::uint32_t status) {
  for (const StatusRow& row : kStatusRows)
    if (row.status == status) return row.releases;
  // Unknown statuses release when bit 0x20 is set. For example, 0x23 releases and 0x41 does not.
  return (status & 0x20) != 0;
}

int ConnectGPRS(int destination) {
  ConnectionState& state = TheConnectionState();
  bool idle = false;
  // Only the caller that flips running from false to true goes on. A concurrent second call
  // returns 0 at once without a dialog.
  if (!state.running.compare_exchange_strong(idle, true)) return 0;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.destination = destination;
  }
  int result = -1;
  // The dialog gets its own thread, but join makes the call blocking, and result is written only
  // by that thread before the join.
  std::thread ui([&] { result = RunConnectDialog(state); });
  ui.join();
  state.running = false;
  // Only a dialog result of 0, which OnStatus sets on Connected, gives 1. A -1 from a failed shell
  // or init gives 0.
  return result == 0 ? 1 : 0;
}

void ReleaseConnection(ConnectionState& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  state.connection.Release();
}

CConnectDialog::CConnectDialog(ConnectionState& state) : Dialog(IDD_CONNECT), state_(state) {
  OnCommand(IDM_CONNECT_CANCEL, &CConnectDialog::OnCancelCommand);
}

bool CConnectDialog::OnInitDialog() {
  // A failed init ends the dialog with -1, which ConnectGPRS turns into 0.
  if (!InitConnectDialog()) EndDialog(-1);
  return true;
}

bool CConnectDialog::InitConnectDialog() {
  ShowMaximized();
  if (!MenuBar::CreateFor(*this, IDR_CONNECT_MENUBAR)) return false;
  const platform::WString caption = LoadPashletString(IDS_APP_TITLE);
  SetText(caption);
  if (Text() != caption) {
    // A debug line only; the dialog works without its caption.
    std::fprintf(stderr, "%s: DEBUGCHK failed in file %s at line %d \r\n", "Unknown", ".\\Pashlet", 475);
  }
  BeginWaitCursor();
  // Lets RunConnectDialog end the wait cursor once the dialog has closed.
  waitCursor_ = true;
  std::uint32_t id = RegisterStatusMessage();
  // A zero id means registration failed, and then no status could be recognised.
  if (id == 0) return false;
  state_.statusMessage = id;
  state_.dialog = Handle();
  // Posted rather than called, so the connection starts from the message loop once the dialog is
  // shown.
  PostMessage(WM_START_CONNECTION);
  return true;
}

LResult CConnectDialog::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_START_CONNECTION) {
    int destination;
    {
      std::lock_guard<std::mutex> lock(state_.mutex);
      destination = state_.destination;
    }
    if (destination == 0) StartConnection(platform::NetworkDestination::Internet);
    if (destination == 1) StartConnection(platform::NetworkDestination::Wap);
    return 0;
  }
  // The id stays zero until init stores it, so no message matches before then.
  std::uint32_t statusMessage = state_.statusMessage;
  if (statusMessage != 0 && msg == statusMessage) {
    OnStatus(static_cast<std::uint32_t>(w));
    return 0;
  }
  return Dialog::WindowProc(msg, w, l);
}

// The platform answers a connection request at once. A failed request is
// reported like a failed call to the connection service (the box, then the
// failure status); every other answer reaches the dialog as the status
// message, as a later report would.
void CConnectDialog::StartConnection(platform::NetworkDestination destination) {
  platform::ConnectionStatus status;
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    // Any earlier connection is released before a new one is established, both under the lock.
    state_.connection.Release();
    status = state_.connection.Establish(destination);
  }
  const auto code = static_cast<std::uint32_t>(status);
  if (status == platform::ConnectionStatus::ConnectionFailed) {
    MessageBox(nullptr, LoadPashletString(IDS_DIAL_FAILED), LoadPashletString(IDS_APP_TITLE));
    // Handed straight to the handler rather than posted, so the failure status is shown right
    // after the box.
    HandleMessage(state_.statusMessage, code, 0);
    return;
  }
  PostMessage(state_.statusMessage, code, 0);
}

void CConnectDialog::OnStatus(std::uint32_t status) {
  if (status == static_cast<std::uint32_t>(platform::ConnectionStatus::Connected)) {
    EndDialog(0);
    return;
  }
  SetDlgItemText(IDC_CONNECT_STATUS, StatusText(status));
  // ReleaseConnection takes the state's mutex, since StartConnection may use the connection under
  // it.
  if (StatusReleases(status)) ReleaseConnection(state_);
}

}  // namespace pashlet
