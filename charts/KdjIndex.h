#pragma once
#include "charts/TechIndex.h"

namespace charts {

class CKdjIndex : public CTechIndex {
 public:
  CKdjIndex();
  void Compute(const KLineBar* bars, int count) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 3; }

  const Series& K() const { return k_; }
  const Series& D() const { return d_; }
  const Series& J() const { return j_; }

 private:
  Series k_{};
  Series d_{};
  Series j_{};
};

}  // namespace charts
