#include "session/ConnRecord.h"

#include <new>

#include "session/QuoteMessages.h"

namespace session {

ConnRecord::ConnRecord(ConnHandle handle, size_t inlineBodySize, bool framed, uintptr_t tagValue)
    : tag(tagValue),
      handle_(handle),
      framed_(framed),
      inlineSize_(inlineBodySize),
      inline_(std::make_unique<uint8_t[]>(inlineBodySize)),
      body_(inline_.get()) {}

void ConnRecord::BeginReceiving() {
  ResetPhase(framed_ ? kHeader : kUnframed);
}

void ConnRecord::ResetPhase(Phase p) {
  phase_ = p;
  received_ = 0;
  bodyLength_ = 0;
  expected_ = p == kHeader ? static_cast<uint32_t>(kHeaderSize) : 0;
  heap_.reset();
  body_ = inline_.get();
}

std::span<uint8_t> ConnRecord::NextReceive() {
  switch (phase_) {
    case kHeader:
      return {header_ + received_, expected_ - received_};
    case kBody:
      return {body_ + received_, expected_ - received_};
    case kUnframed:
      return {inline_.get(), inlineSize_};
  }
  return {};
}

ConnRecord::Progress ConnRecord::Received(size_t n) {
  switch (phase_) {
    case kHeader: {
      received_ += static_cast<uint32_t>(n);
      if (received_ < expected_) return Progress::kMore;
      // Only the length counts; flags and reserved bytes are not looked at.
      const uint32_t length =
          ParseFrameHeader(std::string_view(reinterpret_cast<const char*>(header_), kHeaderSize))->bodyLength;
      if (length > kMaxBodyLength) return Progress::kTooLong;
      if (length > inlineSize_) {
        heap_.reset(new (std::nothrow) uint8_t[length]);
        if (!heap_) return Progress::kTooLong;
        body_ = heap_.get();
      }
      phase_ = kBody;
      expected_ = length;
      received_ = 0;
      bodyLength_ = length;
      return length == 0 ? Progress::kBody : Progress::kMore;
    }
    case kBody:
      received_ += static_cast<uint32_t>(n);
      return received_ < expected_ ? Progress::kMore : Progress::kBody;
    case kUnframed:
      bodyLength_ = static_cast<uint32_t>(n);
      return Progress::kBody;
  }
  return Progress::kMore;
}

void ConnRecord::FinishBody() {
  ResetPhase(framed_ ? kHeader : kUnframed);
}

}  // namespace session
