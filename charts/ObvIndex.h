#pragma once
#include "charts/TechIndex.h"

namespace charts {

class CObvIndex : public CTechIndex {
 public:
  CObvIndex();
  void Compute(const KLineBar* bars, int count) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 0; }

  const Series& Obv() const { return obv_; }

 private:
  Series obv_{};
};

}  // namespace charts
