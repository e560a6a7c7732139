/*
 * Turns a history reply payload into bars: the session parser reads the head, and each whole
 * record becomes a KLineBar, oldest first.
 */
#include "charts/HistoryBars.h"

#include "session/QuoteMessages.h"

namespace charts {

std::optional<HistoryBars> ReadHistoryBars(std::string_view payload) {
  std::optional<session::HistoryReply> reply = session::ParseHistoryReply(payload);
  if (!reply) return std::nullopt;
  HistoryBars out;
  out.periodKind = reply->periodKind;
  out.errorCode = reply->errorCode;
  // Error replies and records that are not bar-sized still report period kind and error code, with
  // no bars.
  if (reply->errorCode != 0 || reply->recordSize != KLineBar::kSize) return out;
  const size_t n = reply->RecordCount();
  out.bars.reserve(n);
  const auto* p = reinterpret_cast<const uint8_t*>(reply->records.data());
  for (size_t i = 0; i < n; ++i) out.bars.push_back(KLineBar::FromBytes(p + i * KLineBar::kSize));
  return out;
}

}  // namespace charts
