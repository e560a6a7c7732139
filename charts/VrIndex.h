#pragma once
#include "charts/TechIndex.h"

namespace charts {

class CVrIndex : public CTechIndex {
 public:
  CVrIndex();
  void Compute(const KLineBar* bars, int count) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 1; }

  const Series& Vr() const { return vr_; }

 private:
  Series vr_{};
};

}  // namespace charts
