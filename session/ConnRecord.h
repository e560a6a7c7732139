#pragma once
// One connection of the socket engine: its identity, its state and the
// reassembly of framed messages from whatever pieces the stream delivers.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/net/TcpSocket.h"
#include "session/QuoteMessages.h"

namespace session {

// The connection handle that callers hold. It is a serial number, never an
// address: a handle kept after its connection was destroyed can never match a
// later connection, even one whose record happens to reuse the same memory.
struct ConnHandle {
  uint64_t id = 0;

  explicit operator bool() const { return id != 0; }
  friend auto operator<=>(const ConnHandle&, const ConnHandle&) = default;
};

class ConnRecord {
 public:
  enum State : int { kClosed = 0, kConnecting = 1, kConnected = 2 };
  enum Phase : int { kHeader = 0, kBody = 1, kUnframed = 3 };

  // What the bytes received so far complete.
  enum class Progress {
    kMore,     // no whole message yet: receive more
    kBody,     // Body() holds one complete message body (or one unframed chunk)
    kTooLong,  // a header announced a body the engine will not hold
  };

  static constexpr size_t kHeaderSize = kFrameHeaderSize;
  // Largest body accepted. The longest replies (a day of minute data, long
  // K-line histories) stay far below this; a larger length is a broken or
  // hostile peer, and the connection is dropped before anything is allocated.
  static constexpr uint32_t kMaxBodyLength = 8u * 1024 * 1024;

  // Framed, the record receives into a buffer that holds a header and an
  // inline body, so that one receive takes in a whole frame, or several,
  // together with their headers; bodies up to `inlineBodySize` are handed
  // out from that buffer without a copy. A longer body gets a buffer of its
  // own, and the rest of it is received straight into that.
  ConnRecord(ConnHandle handle, size_t inlineBodySize, bool framed, uintptr_t tag);
  ConnRecord(const ConnRecord&) = delete;
  ConnRecord& operator=(const ConnRecord&) = delete;

  ConnHandle Handle() const { return handle_; }
  bool Framed() const { return framed_; }

  // Connection state, also read by threads that do not hold the engine lock.
  State GetState() const { return state_.load(std::memory_order_acquire); }
  void SetState(State s) { state_.store(s, std::memory_order_release); }

  // Puts the record into the first receive phase of a fresh connection.
  void BeginReceiving();

  // Where the next receive goes and at most how many bytes it may take: the
  // free room of the receive buffer, or the bytes still missing from a body
  // that has a buffer of its own. Never empty while no message is complete.
  std::span<uint8_t> NextReceive();

  // Accounts for `n` bytes (1 <= n <= NextReceive().size()) just received into
  // NextReceive(), and reports whether a message is complete. A header
  // announcing an empty body completes that body at once.
  Progress Received(size_t n);

  // The completed body; valid until FinishBody().
  std::span<const uint8_t> Body() const { return {body_, bodyLength_}; }

  // Releases the completed body and reports on the bytes already received
  // after it: kBody when they hold the next whole message (now in Body()),
  // kTooLong when they hold a refused header, kMore otherwise.
  Progress FinishBody();

  Phase GetPhase() const { return phase_; }
  bool BodyOnHeap() const { return heap_ && body_ == heap_.get(); }

  platform::net::TcpSocket socket;
  uintptr_t tag = 0;
  // Set and read by the owner of the engine (the quote client's keep-alive
  // pass), only under the engine lock.
  bool keepAlive = false;

 private:
  // Looks at the buffered bytes from `start_` on for the next message.
  Progress TakeBuffered();

  const ConnHandle handle_;
  const bool framed_;
  std::atomic<State> state_{kConnecting};
  Phase phase_ = kHeader;
  // Framed: buffer_[start_, filled_) holds received bytes not yet handed out.
  size_t start_ = 0;
  size_t filled_ = 0;
  // A body on the heap: how many of its bytes have arrived.
  uint32_t received_ = 0;
  uint32_t bodyLength_ = 0;
  const size_t inlineSize_;
  const size_t bufferSize_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::unique_ptr<uint8_t[]> heap_;
  uint8_t* body_;
};

}  // namespace session

template <>
struct std::hash<session::ConnHandle> {
  size_t operator()(const session::ConnHandle& h) const noexcept { return std::hash<uint64_t>()(h.id); }
};
