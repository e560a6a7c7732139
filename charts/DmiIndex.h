#pragma once
#include "charts/TechIndex.h"

namespace charts {

// Directional movement: +DI, -DI, ADX and ADXR. The pane's range only ever
// widens while the object lives.
class CDmiIndex : public CTechIndex {
 public:
  CDmiIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 4; }

  const Series& Pdi() const { return pdi_; }
  const Series& Mdi() const { return mdi_; }
  const Series& Adx() const { return adx_; }
  const Series& Adxr() const { return adxr_; }

 private:
  Series pdi_{};
  Series mdi_{};
  Series adx_{};
  Series adxr_{};
};

}  // namespace charts
