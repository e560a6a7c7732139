#pragma once
#include "charts/TechIndex.h"

namespace charts {

// Share of rising bars among the last n bars.
class CPsyIndex : public CTechIndex {
 public:
  CPsyIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 1; }

  const Series& Psy() const { return psy_; }

 private:
  Series psy_{};
};

}  // namespace charts
