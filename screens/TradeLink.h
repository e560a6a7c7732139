#pragma once
// The link between the quote client and the trading client, the part both
// programs share: its names and numbers, the command block in the shared
// memory, and the state each side keeps (message id, block, the other
// program's main window).
//
// Each program posts the link message to the other's main window; a trade
// command travels as UTF-16LE text in a 512-byte block of named shared
// memory, written by the quote client and read by the trading client under
// the block's content lock of the device session, so that a reader never
// copies a half-written command.
//
// Everything here runs on the user-interface thread of its program.
#include <cstddef>
#include <cstdint>

#include "platform/base/Strings.h"
#include "platform/device/SharedMemory.h"
#include "platform/ui/UiTypes.h"

namespace screens {

inline constexpr char16_t kCommMessageName[] = u"CommMessage";
// Both programs use this id when the name cannot be registered.
inline constexpr std::uint32_t kCommMessageFallback = 0xF411;

// Link codes (wParam of the link message).
inline constexpr platform::ui::WParam COMM_ATTACH = 0;    // lParam: the sender's main window
inline constexpr platform::ui::WParam COMM_ACTIVATE = 2;  // lParam: the command's bytes, or 0
inline constexpr platform::ui::WParam COMM_DETACH = 99;   // the sender is closing

inline constexpr char16_t kShareMemName[] = u"ProcessShareMem";
inline constexpr std::size_t kShareMemSize = 512;

// The two main windows: class and caption.
inline constexpr char16_t kMainWindowClass[] = u"Dialog";
inline constexpr char16_t kQuoteMainTitle[] = u"Tarvo无线";
inline constexpr char16_t kTradeMainTitle[] = u"无线交易";

// The link message's id: "CommMessage" registered in the device session, or
// the fallback when that fails.
std::uint32_t RegisterCommMessage();

// Zeroes the whole block and writes `text` as UTF-16LE, at most size - 2
// bytes, so that a zero character always follows. Returns the bytes written.
std::size_t WriteCommandBlock(std::uint8_t* block, std::size_t size, platform::WStringView text);
// The text up to the first zero character, never past the block's end (an
// odd last byte is not read).
platform::WString ReadCommandBlock(const std::uint8_t* block, std::size_t size);

// One side's link: opened at its main window's start, closed at its end.
class CTradeLink {
 public:
  // `peerTitle`: the caption of the other program's main window.
  explicit CTradeLink(platform::WStringView peerTitle) : peerTitle_(peerTitle) {}

  // Registers the message and opens the block; without the block the link
  // carries messages only.
  void Open();
  // Unmaps and closes the block; later calls do nothing.
  void Close();

  std::uint32_t MessageId() const { return messageId_; }
  bool HasSharedMemory() const { return shm_.IsOpen(); }

  platform::ui::WindowHandle Peer() const { return peer_; }
  void ForgetPeer() { peer_ = 0; }
  // Looks for the other program's main window among the top-level windows
  // of the session; the result (or 0) becomes the peer.
  platform::ui::WindowHandle FindPeer();
  // Whether `window` is a main window of the other program that still runs:
  // it stands in the session's window list with the main class and the
  // peer's caption.
  bool IsPeerWindow(platform::ui::WindowHandle window) const;
  // Takes `window` as the peer when it is one (a COMM_ATTACH); anything else
  // is ignored. True when taken.
  bool Attach(platform::ui::LParam window);
  // Posts the link message to the peer; false without one or once it is gone.
  bool PostToPeer(platform::ui::WParam code, platform::ui::LParam value) const;

  // Writes a command into the block under its content lock (quote side);
  // false without a block or when it could not be written whole (another
  // program cut the block's file meanwhile). `bytes` receives the count written.
  bool WriteCommand(platform::WStringView text, std::size_t& bytes);
  // Copies the command out of the block under its content lock (trading
  // side); empty without a block or when it could not be read whole.
  platform::WString ReadCommand() const;

 private:
  platform::WString peerTitle_;
  std::uint32_t messageId_ = 0;
  platform::SharedMemory shm_;
  platform::ui::WindowHandle peer_ = 0;
};

}  // namespace screens
