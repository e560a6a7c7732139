/*
 * Reads and writes the moving-average settings as fixed 9-byte records, and computes a simple
 * moving average of closing prices with a rolling 32-bit sum.
 */
#include "charts/AverageLineSetting.h"

#include <string>

#include "charts/IntMath.h"
#include "platform/base/Bytes.h"
#include "platform/base/Files.h"

namespace charts {

void LoadAverageSettingsFile(platform::WStringView path, std::vector<AverageLineSetting>& list) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // Integer division drops a partial record, so a 20-byte file gives 2 records and 2 ignored
  // bytes.
  size_t n = bytes.size() / AverageLineSetting::kSize;
  for (size_t i = 0; i < n; ++i, p += AverageLineSetting::kSize) {
    AverageLineSetting s;
    // Byte 0 is the flag, bytes 1 to 4 the period and bytes 5 to 8 the colour; Save writes the
    // same offsets.
    s.enabled = p[0];
    s.period = platform::GetI32(p + 1);
    s.colour = platform::GetU32(p + 5);
    list.push_back(s);
  }
}

bool SaveAverageSettingsFile(platform::WStringView path, const std::vector<AverageLineSetting>& list) {
  // The buffer is sized up front, so an empty list writes an empty file.
  std::string bytes(list.size() * AverageLineSetting::kSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(bytes.data());
  for (const AverageLineSetting& s : list) {
    p[0] = s.enabled;
    platform::PutI32(p + 1, s.period);
    platform::PutU32(p + 5, s.colour);
    p += AverageLineSetting::kSize;
  }
  return platform::WriteFileAtomic(path, bytes);
}

bool CalcMovingAverage(const KLineBar* bars, size_t count, int32_t period, int32_t* out) {
  if (period < 1) {
    for (size_t i = 0; i < count; ++i) out[i] = 0;
    return false;
  }
  // The running sum wraps like a 32-bit register, which gives the same result
  // as summing each window afresh.
  int32_t sum = 0;
  const size_t p = static_cast<size_t>(period);
  for (size_t i = 0; i < count; ++i) {
    sum = Add32(sum, bars[i].close);
    if (i >= p) sum = Sub32(sum, bars[i - p].close);
    // With period 3 and closes 10, 20, 30 and 40, the sums are 10, 30, 60 and 90, and the outputs
    // are 0, 0, 20 and 30.
    out[i] = (i + 1 < p) ? 0 : Div32(sum, period);
  }
  return true;
}

}  // namespace charts
