#pragma once
#include "charts/TechIndex.h"

namespace charts {

// Volume ratio of rising to other bars. The pane's range only ever widens.
class CVrIndex : public CTechIndex {
 public:
  CVrIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 1; }

  const Series& Vr() const { return vr_; }

 private:
  Series vr_{};
};

}  // namespace charts
