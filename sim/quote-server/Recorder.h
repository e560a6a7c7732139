#pragma once
// What the quote test server received, for tests to read back: whole frames
// byte for byte and the arrival times of keep-alive messages. Both are kept
// in bounded rings (oldest dropped first), so a long run cannot grow memory.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace sim {

class Recorder {
 public:
  struct Frame {
    uint64_t seq;       // running number over the server's life
    uint32_t conn;      // connection id
    int64_t atMs;       // ms since the server started
    std::string bytes;  // header and body as received
  };
  struct KeepAlive {
    uint32_t conn;
    int64_t atMs;
  };

  Recorder(size_t maxFrames, size_t maxBytes, size_t maxKeepAlives = 4096);

  void AddFrame(uint32_t conn, int64_t atMs, std::string bytes);
  void AddKeepAlive(uint32_t conn, int64_t atMs);
  void Clear();

  const std::deque<Frame>& Frames() const { return frames_; }
  const std::deque<KeepAlive>& KeepAlives() const { return keepAlives_; }
  // Keep-alives received since the last Clear, including any the ring dropped.
  uint64_t KeepAliveTotal() const { return keepAliveTotal_; }
  uint64_t FramesDropped() const { return framesDropped_; }

 private:
  size_t maxFrames_;
  size_t maxBytes_;
  size_t maxKeepAlives_;
  size_t bytes_ = 0;
  uint64_t nextSeq_ = 1;
  uint64_t keepAliveTotal_ = 0;
  uint64_t framesDropped_ = 0;
  std::deque<Frame> frames_;
  std::deque<KeepAlive> keepAlives_;
};

}  // namespace sim
