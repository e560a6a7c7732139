#pragma once
// The self-selected codes dialog: the instruments of a market chosen in the
// combo box, or those whose pinyin initials contain a search text, on the
// left; the chosen instruments (at most 30, in the order the quote list will
// show them) on the right. The caller reads the codes after 保存.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/ui/Dialog.h"
#include "session/CodeRecord.h"

namespace platform::ui {
class ComboBox;
class ListBox;
}  // namespace platform::ui

namespace session {
class CCodeTable;
}

namespace screens {

class CSetCodeDialog : public platform::ui::Dialog {
 public:
  static constexpr int kResultList = 1024, kCodeList = 1023, kMarketCombo = 1035, kMarketLabel = 1033,
                       kSearchText = 1034;
  static constexpr int kSearch = 1036, kAdd = 1037, kRemove = 1038, kUp = 1039, kDown = 1030, kReset = 1029,
                       kSave = 1040, kCancel = 1041;
  static constexpr int kMaxCodes = 30;

  // `marketIds`: the markets of the sign-in reply, in its order.
  CSetCodeDialog(session::CCodeTable& table, std::vector<uint16_t> marketIds, platform::ui::Window* parent);

  // n of 1 to 30 records become the codes; any other n changes nothing.
  void SetCodes(const session::CodeRecord* codes, int n);
  // Copies min(max, count) codes to out and returns that number.
  int GetCodes(session::CodeRecord* out, int max) const;

  void OnMarketChange();
  void OnSearch();
  void OnAdd();
  void OnRemove();
  void OnUp();
  void OnDown();
  void OnReset();
  void OnSave();
  void OnCancelButton();

  const std::vector<session::CodeRecord>& Results() const { return results_; }
  int CodeCount() const { return count_; }

 protected:
  bool OnInitDialog() override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;

 private:
  platform::ui::ListBox* Left() const;
  platform::ui::ListBox* Right() const;
  void ShowResults();
  void Swap(int a, int b);

  session::CCodeTable& table_;
  std::vector<uint16_t> marketIds_;
  std::vector<session::CodeRecord> results_;
  std::array<session::CodeRecord, kMaxCodes> codes_{};
  int count_ = 0;
};

}  // namespace screens
