/*
 * Keeps received frames and keep-alives in rings that drop their oldest entries first.
 */
#include "sim/quote-server/Recorder.h"

namespace sim {

// Zero count limits become 1; a zero byte limit is kept as it is.
Recorder::Recorder(size_t maxFrames, size_t maxBytes, size_t maxKeepAlives)
    : maxFrames_(maxFrames ? maxFrames : 1), maxBytes_(maxBytes), maxKeepAlives_(maxKeepAlives ? maxKeepAlives : 1) {}

void Recorder::AddFrame(uint32_t conn, int64_t atMs, std::string bytes) {
  bytes_ += bytes.size();
  frames_.push_back(Frame{nextSeq_++, conn, atMs, std::move(bytes)});
  // The newest frame always stays, even when it alone passes maxBytes_, so a zero byte limit keeps
  // exactly one frame.
  while (frames_.size() > maxFrames_ || (bytes_ > maxBytes_ && frames_.size() > 1)) {
    bytes_ -= frames_.front().bytes.size();
    frames_.pop_front();
    ++framesDropped_;
  }
}

void Recorder::AddKeepAlive(uint32_t conn, int64_t atMs) {
  ++keepAliveTotal_;
  keepAlives_.push_back(KeepAlive{conn, atMs});
  while (keepAlives_.size() > maxKeepAlives_) keepAlives_.pop_front();
}

// nextSeq_ is not reset, so sequence numbers keep running across a Clear.
void Recorder::Clear() {
  frames_.clear();
  keepAlives_.clear();
  bytes_ = 0;
  keepAliveTotal_ = 0;
  framesDropped_ = 0;
}

}  // namespace sim
