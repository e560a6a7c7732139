#pragma once
// Edits the custom K-line periods of "SelfKLine.dat": a name, a base period
// and a multiplier each. Only "保存" writes the file; an open K-line dialog
// keeps the list it read at its start.
#include <vector>

#include "charts/SelfKLineRecord.h"
#include "platform/ui/Dialog.h"

namespace charts {

class CKLineSetDlg : public platform::ui::Dialog {
 public:
  static constexpr int kList = 1023, kName = 1049, kBase = 1048, kMultiplier = 1050, kSpin = 1053;
  static constexpr int kAdd = 1037, kDelete = 1052, kSave = 1040, kCancel = 1041;

  // `path`: the file the periods are read from and saved to.
  CKLineSetDlg(platform::WString path, platform::ui::Window* parent = nullptr);

  const std::vector<SelfKLineRecord>& Records() const { return records_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;

 private:
  void OnSelChangeList();
  void OnAdd();
  void OnDelete();
  void OnSave();
  void OnCancelButton() { EndDialog(platform::ui::IDCANCEL); }

  platform::WString path_;
  platform::WString name_;
  int multiplier_ = 1;
  std::vector<SelfKLineRecord> records_;
};

// The file's bytes for these records.
std::string SelfKLineBytes(const std::vector<SelfKLineRecord>& records);

}  // namespace charts
