#pragma once
// The chart's bar store: at most 128 bars, oldest first, with the period that
// steers folding and the price range over every stored bar.
#include <array>
#include <cstddef>
#include <cstdint>

#include "charts/KLineBar.h"

namespace charts {

enum PeriodKind : int32_t {
  kPeriodTimeShare = 1,
  kPeriodMinute = 2,
  kPeriodFiveMinutes = 3,
  kPeriodDay = 4,
  kPeriodWeek = 5,
  kPeriodMonth = 6,
  kPeriodYear = 7,
};

class KLineBarStore {
 public:
  static constexpr uint16_t kCapacity = 128;
  static constexpr int32_t kNoHigh = -1;
  static constexpr int32_t kNoLow = 99999999;

  void SetPeriod(int32_t kind, int32_t multiplier) {
    periodKind_ = kind;
    multiplier_ = multiplier;
  }
  int32_t PeriodKind() const { return periodKind_; }
  int32_t Multiplier() const { return multiplier_; }

  // Folds `count` bars of the server's base period, in place, into bars of
  // this store's period (multiplier x one minute, five minutes or one day) and
  // returns how many bars there are now. Only neighbouring bars of the same
  // group join.
  uint16_t MergeBars(KLineBar* bars, uint16_t count) const;

  // Appends bars behind the stored ones, keeping the newest 128, then
  // recomputes the price range.
  void AppendBars(const KLineBar* bars, size_t count);

  // Drops every bar; the price range keeps its values until the next append.
  void ResetBars() { barCount_ = 0; }

  // Highest high and lowest low over every stored bar; -1 and 99,999,999
  // when there are none. Prices above 99,999,999 never lower the low.
  void CalcPriceRange();

  const KLineBar* Bars() const { return bars_.data(); }
  uint16_t BarCount() const { return barCount_; }
  int32_t HighestHigh() const { return highestHigh_; }
  int32_t LowestLow() const { return lowestLow_; }

 private:
  std::array<KLineBar, kCapacity> bars_{};
  uint16_t barCount_ = 0;
  int32_t periodKind_ = kPeriodDay;
  int32_t multiplier_ = 1;
  int32_t highestHigh_ = kNoHigh;
  int32_t lowestLow_ = kNoLow;
};

}  // namespace charts
