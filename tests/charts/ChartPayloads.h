#pragma once
// Payloads of the quote server's messages as the chart dialogs receive them,
// built by the tests and benchmarks that hand them to OnData.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Bytes.h"
#include "session/QuoteMessages.h"
#include "session/QuoteRecord.h"

namespace chartstest {

// A push: `heads` heads naming the instrument at `time`, the first announcing
// `announced` updates (the others none), then `updates`.
inline std::string TickPayload(int heads, uint16_t market, std::string_view code, uint32_t time, int announced,
                               const std::vector<session::FieldUpdate>& updates) {
  std::string p(1, static_cast<char>(heads));
  for (int h = 0; h < heads; ++h) {
    std::string head(session::kTickHeadSize, '\0');
    platform::PutU16(head.data(), market);
    std::memcpy(head.data() + 2, code.data(), std::min<size_t>(code.size(), 8));
    platform::PutU32(head.data() + 10, time);
    head[14] = static_cast<char>(h == 0 ? announced : 0);
    p += head;
  }
  for (const session::FieldUpdate& u : updates) {
    std::string bytes(session::kFieldUpdateSize, '\0');
    bytes[0] = static_cast<char>(u.columnId);
    platform::PutI32(bytes.data() + 1, u.value);
    p += bytes;
  }
  return p;
}

// A one-record snapshot.
inline std::string SnapshotPayload(uint16_t market, std::string_view code, const session::QuoteBody& body) {
  session::QuoteRecord r;
  r.SetMarket(market);
  r.SetQuoteCode(code);
  r.SetBody(body);
  std::string p(2, '\0');
  platform::PutU16(p.data(), 1);
  p.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  return p;
}

}  // namespace chartstest
