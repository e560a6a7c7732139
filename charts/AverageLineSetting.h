#pragma once
// Moving-average lines over the K-line chart's closing prices and their file
// "AverageSet.dat": 9-byte records one after the other, no header, no count.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "charts/KLineBar.h"
#include "platform/base/Strings.h"

namespace charts {

struct AverageLineSetting {
  static constexpr size_t kSize = 9;

  uint8_t enabled = 0;  // 0: kept in the list but not drawn
  int32_t period = 0;   // number of bars averaged
  uint32_t colour = 0;  // COLORREF of the line

  bool operator==(const AverageLineSetting&) const = default;
};

// Appends every whole record of the file to `list`, in file order; trailing
// bytes are ignored. A file that cannot be read adds nothing.
void LoadAverageSettingsFile(platform::WStringView path, std::vector<AverageLineSetting>& list);

// Writes every record of `list` in order, replacing the file's content. False
// when the file cannot be written; the old file then stays as it was.
bool SaveAverageSettingsFile(platform::WStringView path, const std::vector<AverageLineSetting>& list);

// Simple moving average of `close` with period p for each of `count` bars:
// 0 while fewer than p bars are available, then the 32-bit sum of the last p
// closes divided by p (truncated). A period below 1 has no average: every
// value is 0 and the function returns false so that callers skip the line.
bool CalcMovingAverage(const KLineBar* bars, size_t count, int32_t period, int32_t* out);

}  // namespace charts
