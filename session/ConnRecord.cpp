#include "session/ConnRecord.h"

#include <cstring>
#include <new>

#include "session/QuoteMessages.h"

namespace session {

ConnRecord::ConnRecord(ConnHandle handle, size_t inlineBodySize, bool framed, uintptr_t tagValue)
    : tag(tagValue),
      handle_(handle),
      framed_(framed),
      inlineSize_(inlineBodySize),
      bufferSize_(framed ? kHeaderSize + inlineBodySize : inlineBodySize),
      buffer_(std::make_unique<uint8_t[]>(bufferSize_)),
      body_(buffer_.get()) {}

void ConnRecord::BeginReceiving() {
  phase_ = framed_ ? kHeader : kUnframed;
  start_ = filled_ = 0;
  received_ = bodyLength_ = 0;
  heap_.reset();
  body_ = buffer_.get();
}

std::span<uint8_t> ConnRecord::NextReceive() {
  switch (phase_) {
    case kHeader:
      return {buffer_.get() + filled_, bufferSize_ - filled_};
    case kBody:
      return {heap_.get() + received_, bodyLength_ - received_};
    case kUnframed:
      return {buffer_.get(), bufferSize_};
  }
  return {};
}

ConnRecord::Progress ConnRecord::Received(size_t n) {
  switch (phase_) {
    case kHeader:
      filled_ += n;
      return TakeBuffered();
    case kBody:
      received_ += static_cast<uint32_t>(n);
      return received_ < bodyLength_ ? Progress::kMore : Progress::kBody;
    case kUnframed:
      bodyLength_ = static_cast<uint32_t>(n);
      return Progress::kBody;
  }
  return Progress::kMore;
}

ConnRecord::Progress ConnRecord::FinishBody() {
  bodyLength_ = 0;
  if (phase_ != kBody) return phase_ == kHeader ? TakeBuffered() : Progress::kMore;
  // A body of its own took every byte received since its header, so the
  // receive buffer is empty.
  heap_.reset();
  body_ = buffer_.get();
  received_ = 0;
  phase_ = kHeader;
  return Progress::kMore;
}

ConnRecord::Progress ConnRecord::TakeBuffered() {
  const size_t available = filled_ - start_;
  if (available >= kHeaderSize) {
    // Only the length counts; flags and reserved bytes are not looked at.
    const uint8_t* header = buffer_.get() + start_;
    const uint32_t length =
        ParseFrameHeader(std::string_view(reinterpret_cast<const char*>(header), kHeaderSize))->bodyLength;
    if (length > kMaxBodyLength) return Progress::kTooLong;
    if (length <= inlineSize_) {
      if (available - kHeaderSize >= length) {
        body_ = buffer_.get() + start_ + kHeaderSize;
        bodyLength_ = length;
        start_ += kHeaderSize + length;
        if (start_ == filled_) start_ = filled_ = 0;  // nothing after it: the next receive has all the room
        return Progress::kBody;
      }
    } else {
      // Too long for the buffer, which therefore holds nothing beyond this
      // frame: what arrived of the body moves to a buffer of its own, and
      // the rest is received straight into that.
      heap_.reset(new (std::nothrow) uint8_t[length]);
      if (!heap_) return Progress::kTooLong;
      received_ = static_cast<uint32_t>(available - kHeaderSize);
      std::memcpy(heap_.get(), header + kHeaderSize, received_);
      body_ = heap_.get();
      bodyLength_ = length;
      start_ = filled_ = 0;
      phase_ = kBody;
      return Progress::kMore;
    }
  }
  // An incomplete frame moves to the front, so the room after it takes the
  // rest of it in one receive.
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, available);
    start_ = 0;
    filled_ = available;
  }
  return Progress::kMore;
}

}  // namespace session
