#pragma once
// The K-line bars of a history reply payload.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "charts/KLineBar.h"

namespace charts {

struct HistoryBars {
  uint8_t periodKind = 0;
  uint8_t errorCode = 0;       // not 0: the server's error code, and no bars
  std::vector<KLineBar> bars;  // oldest first
};

// Reads the head and the whole bar records of a payload; bytes after the last
// whole record are ignored. No value when the payload cannot hold a head. A
// reply with an error code, or of a period kind that carries no bars, gives
// no bars.
std::optional<HistoryBars> ReadHistoryBars(std::string_view payload);

}  // namespace charts
