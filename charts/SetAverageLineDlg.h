#pragma once
// Edits a copy of the K-line chart's moving-average lines: period 2 to 30,
// one of six named colours, shown or not. The caller hands the edited list
// to the chart only when the dialog really ends with IDOK.
#include <array>
#include <vector>

#include "charts/AverageLineSetting.h"
#include "platform/ui/Dialog.h"

namespace charts {

// The colour names of the combo, in order, and their colours.
struct ColorName {
  const char16_t* name;
  platform::COLORREF colour;
};
extern const std::array<ColorName, 6> ColorNameTable;

class CSetAverageLineDlg : public platform::ui::Dialog {
 public:
  static constexpr int kList = 1057, kSpin = 1058, kPeriod = 1059, kColour = 1060, kHidden = 1044;
  static constexpr int kAdd = 1037, kDelete = 1052, kModify = 1061;

  explicit CSetAverageLineDlg(platform::ui::Window* parent = nullptr);

  // Before the run: the chart's list; after it: the edited one.
  void SetLines(std::vector<AverageLineSetting> lines) { lines_ = std::move(lines); }
  const std::vector<AverageLineSetting>& Lines() const { return lines_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;
  void OnOK() override;

 private:
  platform::ui::LResult OnListClick(const platform::ui::ItemActivate& n);
  void OnAdd();
  void OnModify();
  void OnDelete();
  void RefreshLineList();
  // Reads the controls into a line; false (after the box) when refused.
  bool ReadLine(AverageLineSetting& line);

  std::vector<AverageLineSetting> lines_;
  int period_ = 1;
  int hidden_ = 0;
};

}  // namespace charts
