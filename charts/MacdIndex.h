#pragma once
#include "charts/TechIndex.h"

namespace charts {

class CMacdIndex : public CTechIndex {
 public:
  CMacdIndex();
  void Compute(const KLineBar* bars, int count) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 3; }

  const Series& Diff() const { return diff_; }
  const Series& Dea() const { return dea_; }
  const Series& Macd() const { return macd_; }

 private:
  Series diff_{};
  Series dea_{};
  Series macd_{};
};

}  // namespace charts
