#pragma once
// The data connection behind the connect dialog, and the dialog itself.
//
// Threads: ConnectGPRS runs the dialog on a user-interface thread of its own
// (started for the dialog's life, with the device shell: a host has no device
// layer, and a thread of ours must not outlive the call) while the caller
// waits. CloseGPRS and the unload routine may run on any thread. The held
// connection is guarded by ConnectionState::mutex, so that a release and a
// new connection never overlap; one caller at a time stays the rule, and a
// second ConnectGPRS while a dialog is open returns 0 at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/base/DataConnection.h"
#include "platform/base/Strings.h"
#include "platform/ui/Dialog.h"

namespace pashlet {

struct ConnectionState {
  std::mutex mutex;  // guards connection and destination
  platform::DataConnection connection;
  int destination = 0;
  // The registered "CM Event" id by which statuses reach the dialog.
  std::atomic<std::uint32_t> statusMessage{0};
  // The open dialog's window (0 when none).
  std::atomic<platform::ui::WindowHandle> dialog{0};
  std::atomic<bool> running{false};
};

ConnectionState& TheConnectionState();

// Shows the dialog until the connection is up (1, the connection held) or
// the user cancels or the dialog cannot be shown (0).
int ConnectGPRS(int destination);
// Releases a held connection (CloseGPRS, and the library's unload routine).
void ReleaseConnection(ConnectionState& state);
inline void CloseGPRS() {
  ReleaseConnection(TheConnectionState());
}

// Tests: replaces the message registration (an empty function restores it).
void SetMessageRegistrationForTests(std::function<std::uint32_t(platform::WStringView)> registration);

// The status texts of the dialog's line, and whether the status releases the
// connection.
platform::WString StatusText(std::uint32_t status);
bool StatusReleases(std::uint32_t status);

class CConnectDialog : public platform::ui::Dialog {
 public:
  explicit CConnectDialog(ConnectionState& state);
  bool ShowedWaitCursor() const { return waitCursor_; }

 protected:
  bool OnInitDialog() override;
  // The back key (and a close request) leaves the dialog open: only 取消 ends it.
  void OnCancel() override {}
  platform::ui::LResult WindowProc(std::uint32_t msg, platform::ui::WParam w, platform::ui::LParam l) override;

 private:
  bool InitConnectDialog();
  void StartConnection(platform::NetworkDestination destination);
  void OnStatus(std::uint32_t status);
  void OnCancelCommand() { EndDialog(-2); }

  ConnectionState& state_;
  bool waitCursor_ = false;
};

}  // namespace pashlet
