#pragma once
#include "charts/TechIndex.h"

namespace charts {

// KDJ stochastic: K and D smoothed from the raw stochastic value, J = 3K - 2D.
class CKdjIndex : public CTechIndex {
 public:
  CKdjIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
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
