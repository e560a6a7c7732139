#pragma once
#include "charts/TechIndex.h"

namespace charts {

// CR energy ratio with three shifted averages. The pane's range only ever widens.
class CCrIndex : public CTechIndex {
 public:
  CCrIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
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
