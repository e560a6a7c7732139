#include "screens/TradeLink.h"

#include <cstring>
#include <vector>

#include "platform/device/FileLock.h"
#include "platform/device/MessageIds.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Ui.h"
#include "screens/WindowFinder.h"

namespace screens {

using platform::WString;
using platform::WStringView;
using platform::ui::LParam;
using platform::ui::WindowHandle;
using platform::ui::WParam;

std::uint32_t RegisterCommMessage() {
  const std::uint32_t id = platform::RegisterMessageName(kCommMessageName);
  return id != 0 ? id : kCommMessageFallback;
}

std::size_t WriteCommandBlock(std::uint8_t* block, std::size_t size, WStringView text) {
  if (block == nullptr || size == 0) return 0;
  std::memset(block, 0, size);
  const std::size_t room = size >= 2 ? (size - 2) / 2 : 0;
  const std::size_t units = text.size() < room ? text.size() : room;
  for (std::size_t i = 0; i < units; ++i) {
    block[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    block[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
  return 2 * units;
}

WString ReadCommandBlock(const std::uint8_t* block, std::size_t size) {
  WString text;
  if (block == nullptr) return text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto c = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

void CTradeLink::Open() {
  messageId_ = RegisterCommMessage();
  // The link message is the one message the two programs post each other.
  platform::ui::MessageQueue::AcceptFromOtherPrograms(messageId_);
  // The link works without the block; nothing is shown.
  shm_.Open(kShareMemName, kShareMemSize);
}

void CTradeLink::Close() {
  shm_.Close();
}

WindowHandle CTradeLink::FindPeer() {
  peer_ = FindWindowByClassTitle(kMainWindowClass, peerTitle_, 0);
  return peer_;
}

bool CTradeLink::IsPeerWindow(WindowHandle window) const {
  if (window == 0) return false;
  for (const auto& info : platform::ui::EnumTopLevelWindows())
    if (info.handle == window) return info.className == kMainWindowClass && info.title == peerTitle_;
  return false;
}

bool CTradeLink::Attach(LParam window) {
  // Handles are 32-bit; a value that does not fit names no window.
  if (window <= 0 || static_cast<std::uint64_t>(window) > 0xFFFFFFFFu) return false;
  const auto handle = static_cast<WindowHandle>(window);
  if (!IsPeerWindow(handle)) return false;
  peer_ = handle;
  return true;
}

bool CTradeLink::PostToPeer(WParam code, LParam value) const {
  return peer_ != 0 && platform::ui::PostMessage(peer_, messageId_, code, value);
}

bool CTradeLink::WriteCommand(WStringView text, std::size_t& bytes) {
  bytes = 0;
  // Made up here and copied in whole: the block's file is the other
  // programs' as well, and one that cuts it costs this command, not the
  // program.
  std::vector<std::uint8_t> block(shm_.Size());
  const std::size_t written = WriteCommandBlock(block.data(), block.size(), text);
  platform::FileLock lock;
  if (!shm_.IsOpen() || !shm_.LockContent(lock) || !shm_.Write(block.data())) return false;
  bytes = written;
  return true;
}

WString CTradeLink::ReadCommand() const {
  std::vector<std::uint8_t> block(shm_.Size());
  platform::FileLock lock;
  if (!shm_.IsOpen() || !shm_.LockContent(lock) || !shm_.Read(block.data())) return {};
  return ReadCommandBlock(block.data(), block.size());
}

}  // namespace screens
