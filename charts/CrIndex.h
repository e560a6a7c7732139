#pragma once
#include "charts/TechIndex.h"

namespace charts {

class CCrIndex : public CTechIndex {
 public:
  CCrIndex();
  void Compute(const KLineBar* bars, int count) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 4; }

  const Series& Cr() const { return cr_; }
  const Series& Ma1() const { return ma1_; }
  const Series& Ma2() const { return ma2_; }
  const Series& Ma3() const { return ma3_; }

 private:
  Series cr_{};
  Series ma1_{};
  Series ma2_{};
  Series ma3_{};
};

}  // namespace charts
