#pragma once
#include "charts/TechIndex.h"

namespace charts {

class CArbrIndex : public CTechIndex {
 public:
  CArbrIndex();
  void Compute(const KLineBar* bars, int count) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 2; }

  const Series& Ar() const { return ar_; }
  const Series& Br() const { return br_; }

 private:
  Series ar_{};
  Series br_{};
};

}  // namespace charts
