#pragma once
#include "charts/TechIndex.h"

namespace charts {

class CWrIndex : public CTechIndex {
 public:
  CWrIndex();
  void Compute(const KLineBar* bars, int count) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 1; }

  const Series& Wr() const { return wr_; }

 private:
  Series wr_{};
};

}  // namespace charts
