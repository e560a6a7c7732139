#pragma once
#include "charts/TechIndex.h"

namespace charts {

// Distance of the close from its moving average, in percent, over three periods.
class CBiasIndex : public CTechIndex {
 public:
  CBiasIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 3; }

  const Series& Bias1() const { return bias1_; }
  const Series& Bias2() const { return bias2_; }
  const Series& Bias3() const { return bias3_; }

 private:
  Series bias1_{};
  Series bias2_{};
  Series bias3_{};
};

}  // namespace charts
