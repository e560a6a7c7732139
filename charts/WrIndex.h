#pragma once
#include "charts/TechIndex.h"

namespace charts {

// Williams %R: where the close lies in the last n bars' range, 0 to -100.
class CWrIndex : public CTechIndex {
 public:
  CWrIndex();
  void Compute(const KLineBar* bars, int count) override;
  void Draw(platform::DeviceContext* dc) override;
  void DrawValues(platform::DeviceContext* dc, int cursor) override;
  std::u16string GetName() const override;
  int GetSeriesCount() const override { return 1; }

  const Series& Wr() const { return wr_; }

 private:
  Series wr_{};
};

}  // namespace charts
