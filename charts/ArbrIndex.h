#pragma once
#include "charts/TechIndex.h"

namespace charts {

// AR and BR sentiment ratios. The pane's range only ever widens.
class CArbrIndex : public CTechIndex {
 public:
  CArbrIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 2; }

  const Series& Ar() const { return ar_; }
  const Series& Br() const { return br_; }

 private:
  Series ar_{};
  Series br_{};
};

}  // namespace charts
