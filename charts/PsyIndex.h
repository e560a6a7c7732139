#pragma once
#include "charts/TechIndex.h"

namespace charts {

class CPsyIndex : public CTechIndex {
 public:
  CPsyIndex();
  void Compute(const KLineBar* bars, int count) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 1; }

  const Series& Psy() const { return psy_; }

 private:
  Series psy_{};
};

}  // namespace charts
