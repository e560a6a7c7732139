/*
 * Declares the RSI index with three series, one per period parameter (6, 12 and 24 as the
 * constructor sets them), exposed read-only for callers.
 */
#pragma once
#include "charts/TechIndex.h"

namespace charts {

// Relative strength over three periods.
class CRsiIndex : public CTechIndex {
 public:
  CRsiIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 3; }

  const Series& Rsi1() const { return rsi1_; }
  const Series& Rsi2() const { return rsi2_; }
  const Series& Rsi3() const { return rsi3_; }

 private:
  Series rsi1_{};
  Series rsi2_{};
  Series rsi3_{};
};

}  // namespace charts
