#pragma once
#include "charts/TechIndex.h"

namespace charts {

// Volume bars. Keeps its own copy of the bars; the bar heights are scaled to
// the largest visible volume when drawn.
class CVolIndex : public CTechIndex {
 public:
  CVolIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 0; }

  const KLineBar* Bars() const { return bars_.data(); }
  uint32_t MaxVolume() const { return maxVolume_; }

 private:
  uint32_t maxVolume_ = 0;
  std::array<KLineBar, kMaxBars> bars_{};
};

}  // namespace charts
