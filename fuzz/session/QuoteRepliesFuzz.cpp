// Every reply and push of the quote server, read from the same bytes: as a
// frame header, as a whole body and as the payload behind the body prefix.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/QuoteMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  session::ParseFrameHeader(bytes);
  session::ParseLoginReply(bytes);
  session::ParseCodeListReply(bytes);
  if (auto body = session::SplitBody(bytes)) {
    for (const auto& r : session::ParseQuoteSnapshot(body->payload))
      session::GetQuoteField(session::kColChangeRatio, r.Body());
    for (const auto& head : session::ParseTick(body->payload)) {
      session::QuoteBody quote;
      for (const auto& u : head.updates) session::SetQuoteField(quote, u.columnId, u.value);
    }
    if (auto h = session::ParseHistoryReply(body->payload)) {
      volatile size_t n = h->RecordCount();
      (void)n;
    }
    session::ParseFatalText(body->payload);
  }
  return 0;
}
