#pragma once
#include "charts/TechIndex.h"

namespace charts {

// MACD: difference of the fast and slow averages, its signal line and bars of
// twice their difference around a zero line in the pane's middle.
class CMacdIndex : public CTechIndex {
 public:
  CMacdIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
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
