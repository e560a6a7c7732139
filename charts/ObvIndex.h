#pragma once
#include "charts/TechIndex.h"

namespace charts {

// On-balance volume from the first bar. The pane's range only ever widens.
class CObvIndex : public CTechIndex {
 public:
  CObvIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 0; }

  const Series& Obv() const { return obv_; }

 private:
  Series obv_{};
};

}  // namespace charts
