/*
 * Edits a list of up to kMaxCodes chosen code records beside a list of candidates. codes_ and
 * count_ hold the choice, and the right list box mirrors them row for row, so row i names
 * codes_[i]. results_ plays the same part for the left list. A market choice or a search refills
 * results_ and the left list through ShowResults. The add, remove, move and reset handlers change
 * the array and the right list together. SetCodes is meant to come before OnInitDialog, which
 * lists only the codes present at that point.
 */
#include "screens/CSetCodeDialog.h"

#include <algorithm>

#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "resources/MainDialogResources.h"
#include "session/CodeTable.h"
#include "session/FractionLayout.h"
#include "session/TextHelpers.h"

namespace screens {

using namespace platform::ui;
using platform::WString;

namespace {

constexpr int kFirstRow = -1;  // the top of the first row, which has its own rule

// Gives each control's edges in the upright grid and in the sideways grid. A top edge of kFirstRow
// is replaced in OnSize by a pixel value.
constexpr session::FractionPlacement kPlacements[] = {
    {CSetCodeDialog::kMarketLabel, {1, kFirstRow, 10, 3}, {1, kFirstRow, 7, 10}},
    {CSetCodeDialog::kMarketCombo, {11, kFirstRow, 23, 12}, {7, kFirstRow, 15, 3}},
    {CSetCodeDialog::kSearchText, {1, 4, 12, 6}, {17, kFirstRow, 22, 3}},
    {CSetCodeDialog::kSearch, {15, 4, 22, 6}, {23, kFirstRow, 29, 3}},
    {CSetCodeDialog::kResultList, {1, 7, 9, 25}, {1, 4, 10, 23}},
    {CSetCodeDialog::kCodeList, {15, 7, 23, 25}, {15, 4, 24, 23}},
    {CSetCodeDialog::kAdd, {10, 7, 14, 9}, {11, 4, 14, 7}},
    {CSetCodeDialog::kRemove, {10, 10, 14, 12}, {11, 8, 14, 11}},
    {CSetCodeDialog::kUp, {10, 13, 14, 15}, {11, 12, 14, 15}},
    {CSetCodeDialog::kDown, {10, 16, 14, 18}, {11, 16, 14, 19}},
    {CSetCodeDialog::kReset, {10, 19, 14, 21}, {11, 20, 14, 23}},
    {CSetCodeDialog::kSave, {3, 26, 10, 29}, {25, 8, 29, 11}},
    {CSetCodeDialog::kCancel, {14, 26, 21, 29}, {25, 16, 29, 19}},
};

// Latin letters to upper case; every other character stays.
WString UpperCase(WString text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

}  // namespace

// OnInitDialog adds the combo's items in marketIds_ order, so a selection index is also an index
// into marketIds_.
CSetCodeDialog::CSetCodeDialog(session::CCodeTable& table, std::vector<uint16_t> marketIds, Window* parent)
    : Dialog(resources::kSetCodeDialogTemplate, parent), table_(table), marketIds_(std::move(marketIds)) {
  resources::RegisterMainDialogResources();
  OnControl(kMarketCombo, CBN_SELCHANGE, &CSetCodeDialog::OnMarketChange);
  OnControl(kSearch, BN_CLICKED, &CSetCodeDialog::OnSearch);
  OnControl(kAdd, BN_CLICKED, &CSetCodeDialog::OnAdd);
  OnControl(kRemove, BN_CLICKED, &CSetCodeDialog::OnRemove);
  OnControl(kUp, BN_CLICKED, &CSetCodeDialog::OnUp);
  OnControl(kDown, BN_CLICKED, &CSetCodeDialog::OnDown);
  OnControl(kReset, BN_CLICKED, &CSetCodeDialog::OnReset);
  OnControl(kSave, BN_CLICKED, &CSetCodeDialog::OnSave);
  OnControl(kCancel, BN_CLICKED, &CSetCodeDialog::OnCancelButton);
}

// Only the first n slots are overwritten. Slots past n keep their records, but count_ hides them.
void CSetCodeDialog::SetCodes(const session::CodeRecord* codes, int n) {
  if (codes == nullptr || n < 1 || n > kMaxCodes) return;
  std::copy(codes, codes + n, codes_.begin());
  count_ = n;
}

// With 12 codes and a max of 10, the first 10 are copied and 10 is returned.
int CSetCodeDialog::GetCodes(session::CodeRecord* out, int max) const {
  if (out == nullptr || max <= 0) return 0;
  const int n = std::min(max, count_);
  std::copy(codes_.begin(), codes_.begin() + n, out);
  return n;
}

ListBox* CSetCodeDialog::Left() const {
  return Item<ListBox>(kResultList);
}

ListBox* CSetCodeDialog::Right() const {
  return Item<ListBox>(kCodeList);
}

bool CSetCodeDialog::OnInitDialog() {
  WaitCursor wait;
  Dialog::OnInitDialog();
  // Names are added in codes_ order, which sets up the row-for-row match that the remove and move
  // handlers rely on.
  if (ListBox* right = Right())
    for (int i = 0; i < count_; ++i) right->AddString(session::GbkToWide(codes_[static_cast<size_t>(i)].Name()));
  if (ComboBox* combo = Item<ComboBox>(kMarketCombo)) {
    for (uint16_t market : marketIds_) combo->AddString(table_.GetMarketName(market));
    // With no markets the combo has no selection, so OnMarketChange returns early and the left
    // list stays empty.
    if (!marketIds_.empty()) combo->SetCurSel(0);
  }
  table_.BuildInitialsIndex();  // once per run: later calls return at once
  OnMarketChange();
  return true;
}

void CSetCodeDialog::ShowResults() {
  ListBox* left = Left();
  if (left == nullptr) return;
  left->ResetContent();
  for (const session::CodeRecord& r : results_) left->AddString(session::GbkToWide(r.Name()));
}

void CSetCodeDialog::OnMarketChange() {
  ComboBox* combo = Item<ComboBox>(kMarketCombo);
  if (combo == nullptr) return;
  const int sel = combo->GetCurSel();
  if (sel < 0 || sel >= static_cast<int>(marketIds_.size())) return;
  // The range's records are copied into results_, so a later search replaces them without touching
  // the table.
  auto range = table_.GetMarketRange(marketIds_[static_cast<size_t>(sel)]);
  results_.assign(range.first, range.second);
  ShowResults();
}

void CSetCodeDialog::OnSearch() {
  WaitCursor wait;
  const WString text = UpperCase(GetDlgItemText(kSearchText));
  // An empty text empties both lists: the left list never shows entries that
  // are not search results, which could not be added.
  results_.clear();
  if (!text.empty()) table_.SearchByInitials(text, results_);
  ShowResults();
}

void CSetCodeDialog::OnAdd() {
  ListBox* left = Left();
  ListBox* right = Right();
  if (left == nullptr || right == nullptr) return;
  const int sel = left->GetCurSel();
  if (sel < 0 || sel >= static_cast<int>(results_.size())) return;
  // The list box's own prefix search: a name that begins an entry already
  // chosen counts as chosen.
  const WString name = left->GetText(sel);
  if (right->FindString(-1, name) != LB_ERR) return;
  // The duplicate check comes first, so an entry that is already chosen never shows the limit
  // message.
  if (count_ >= kMaxCodes) {
    MessageBox(this, u"自选代码数不得大于30个,请删除部分代码再添加!", u"提示", MB_OK);
    return;
  }
  right->AddString(name);
  // Appending to both the list and the array at index count_ keeps the two in step.
  codes_[static_cast<size_t>(count_++)] = results_[static_cast<size_t>(sel)];
}

void CSetCodeDialog::OnRemove() {
  ListBox* right = Right();
  if (right == nullptr) return;
  const int sel = right->GetCurSel();
  if (sel < 0 || sel >= count_) return;
  right->DeleteString(sel);
  // Closes the gap. With 5 codes and row 1 removed, slots 2 to 4 move to 1 to 3. Slot 4 is then
  // emptied and count_ becomes 4.
  std::move(codes_.begin() + sel + 1, codes_.begin() + count_, codes_.begin() + sel);
  codes_[static_cast<size_t>(--count_)] = session::CodeRecord{};
}

// Callers pass adjacent, in-range indices and have already checked that the right list exists.
// Deleting row a and inserting it at b exchanges the two rows. For example, moving row 3 up
// removes it and reinserts it at 2, which pushes the old row 2 down to 3.
void CSetCodeDialog::Swap(int a, int b) {
  ListBox* right = Right();
  std::swap(codes_[static_cast<size_t>(a)], codes_[static_cast<size_t>(b)]);
  const WString moving = right->GetText(a);
  right->DeleteString(a);
  right->InsertString(b, moving);
  right->SetCurSel(b);
}

void CSetCodeDialog::OnUp() {
  ListBox* right = Right();
  if (right == nullptr) return;
  const int sel = right->GetCurSel();
  if (sel >= 1 && sel < count_) Swap(sel, sel - 1);
}

void CSetCodeDialog::OnDown() {
  ListBox* right = Right();
  if (right == nullptr) return;
  const int sel = right->GetCurSel();
  if (sel >= 0 && sel < count_ - 1) Swap(sel, sel + 1);
}

void CSetCodeDialog::OnReset() {
  codes_ = {};
  count_ = 0;
  if (ListBox* right = Right()) right->ResetContent();
}

void CSetCodeDialog::OnSave() {
  // codes_ already holds every edit, so nothing is copied here. The edits also remain after
  // Cancel, and the caller tells the two cases apart by the dialog's result.
  EndDialog(IDOK);
}

void CSetCodeDialog::OnCancelButton() {
  EndDialog(IDCANCEL);
}

void CSetCodeDialog::OnSize(WParam type, int cx, int cy) {
  Dialog::OnSize(type, cx, cy);
  const session::FractionLayout layout(*this, cx, cy);
  // The first row's top is a fixed share of the layout height: 1/60 when upright and 1/48 when
  // sideways. A height of 600 upright gives 10 pixels.
  const int firstRow = static_cast<int>(layout.Height() / (layout.Upright() ? 60.0 : 48.0));
  for (const session::FractionPlacement& p : kPlacements) {
    Window* control = GetDlgItem(p.id);
    if (control == nullptr) continue;
    platform::Rect r = layout.Rect(p);
    // Only the top edge is overridden; the other three edges still come from the grid.
    if (layout.Of(p)[1] == kFirstRow) r.top = firstRow;
    control->Move(r);
  }
}

}  // namespace screens
