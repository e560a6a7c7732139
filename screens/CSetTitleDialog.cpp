/*
 * Edits which quote columns show and in what order, using two list boxes whose row 0 is the name
 * column. OnInitDialog fills the left list with every caption and the right list with the current
 * columns. The handlers change only the right list. OnSave turns the right list's rows back into
 * ids and writes them into the columns' id array, where slot 0 holds the count and slots 1 onward
 * hold the ids.
 */
#include "screens/CSetTitleDialog.h"

#include <algorithm>

#include "platform/ui/ListBox.h"
#include "platform/ui/Screen.h"
#include "resources/MainDialogResources.h"
#include "session/FractionLayout.h"
#include "session/TextHelpers.h"

namespace screens {

using namespace platform::ui;
using platform::WString;

namespace {

constexpr char16_t kNameColumn[] = u"名称";

// Both grids hold only fixed fractions, so PlaceByFractions places every control with no per-row
// override.
constexpr session::FractionPlacement kPlacements[] = {
    {CSetTitleDialog::kAllList, {2, 2, 9, 25}, {1, 1, 9, 23}},
    {CSetTitleDialog::kChosenList, {15, 2, 22, 25}, {15, 1, 23, 23}},
    {CSetTitleDialog::kAdd, {10, 2, 14, 5}, {10, 1, 14, 4}},
    {CSetTitleDialog::kRemove, {10, 7, 14, 10}, {10, 5, 14, 8}},
    {CSetTitleDialog::kUp, {10, 12, 14, 15}, {10, 9, 14, 12}},
    {CSetTitleDialog::kDown, {10, 17, 14, 20}, {10, 13, 14, 16}},
    {CSetTitleDialog::kReset, {10, 22, 14, 25}, {10, 17, 14, 20}},
    {CSetTitleDialog::kSave, {3, 26, 9, 29}, {25, 5, 29, 8}},
    {CSetTitleDialog::kCancel, {15, 26, 21, 29}, {25, 16, 29, 19}},
};

}  // namespace

CSetTitleDialog::CSetTitleDialog(CQuoteColumns& columns, Window* parent)
    : Dialog(resources::kSetTitleDialogTemplate, parent), columns_(columns) {
  resources::RegisterMainDialogResources();
  OnControl(kAdd, BN_CLICKED, &CSetTitleDialog::OnAdd);
  OnControl(kRemove, BN_CLICKED, &CSetTitleDialog::OnRemove);
  OnControl(kUp, BN_CLICKED, &CSetTitleDialog::OnUp);
  OnControl(kDown, BN_CLICKED, &CSetTitleDialog::OnDown);
  OnControl(kReset, BN_CLICKED, &CSetTitleDialog::OnReset);
  OnControl(kSave, BN_CLICKED, &CSetTitleDialog::OnSave);
  OnControl(kCancel, BN_CLICKED, &CSetTitleDialog::OnCancelButton);
}

ListBox* CSetTitleDialog::All() const {
  return Item<ListBox>(kAllList);
}

ListBox* CSetTitleDialog::Chosen() const {
  return Item<ListBox>(kChosenList);
}

bool CSetTitleDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  ListBox* all = All();
  ListBox* chosen = Chosen();
  if (all == nullptr || chosen == nullptr) return true;
  all->AddString(kNameColumn);
  chosen->AddString(kNameColumn);
  for (int i = 0; i < columns_.TitleCount(); ++i) all->AddString(session::GbkToWide(columns_.Title(i).Caption()));
  // Column positions run from 1, matching the id array, where slot 0 is the count.
  for (int k = 1; k <= columns_.ColumnCount(); ++k) chosen->AddString(columns_.TitleTextOf(columns_.ColumnId(k)));
  return true;
}

void CSetTitleDialog::OnSize(WParam type, int cx, int cy) {
  Dialog::OnSize(type, cx, cy);
  session::PlaceByFractions(*this, kPlacements, cx, cy);
}

void CSetTitleDialog::OnAdd() {
  ListBox* all = All();
  ListBox* chosen = Chosen();
  if (all == nullptr || chosen == nullptr) return;
  const int sel = all->GetCurSel();
  if (sel <= 0) return;  // nothing, or the name column
  const WString text = all->GetText(sel);
  // FindString matches by prefix, so a caption that begins an entry already chosen counts as
  // chosen.
  if (chosen->FindString(-1, text) != LB_ERR) return;
  chosen->SetCurSel(chosen->AddString(text));
}

void CSetTitleDialog::OnRemove() {
  ListBox* chosen = Chosen();
  if (chosen == nullptr) return;
  const int sel = chosen->GetCurSel();
  // Requiring sel > 0 skips both "no selection" and the name row.
  if (sel > 0) chosen->DeleteString(sel);
}

void CSetTitleDialog::Swap(int a, int b) {
  ListBox* chosen = Chosen();
  const WString moving = chosen->GetText(a);
  chosen->DeleteString(a);
  chosen->InsertString(b, moving);
  chosen->SetCurSel(b);
}

void CSetTitleDialog::OnUp() {
  ListBox* chosen = Chosen();
  if (chosen == nullptr) return;
  const int sel = chosen->GetCurSel();
  // Starting at 2 stops row 1 from swapping with the name row.
  if (sel >= 2) Swap(sel, sel - 1);
}

void CSetTitleDialog::OnDown() {
  ListBox* chosen = Chosen();
  if (chosen == nullptr) return;
  const int sel = chosen->GetCurSel();
  if (sel >= 1 && sel < chosen->GetCount() - 1) Swap(sel, sel + 1);
}

// Deletes rows from the end until only the name row is left.
void CSetTitleDialog::OnReset() {
  ListBox* chosen = Chosen();
  if (chosen == nullptr) return;
  while (chosen->GetCount() > 1) chosen->DeleteString(chosen->GetCount() - 1);
}

void CSetTitleDialog::OnSave() {
  ListBox* chosen = Chosen();
  if (chosen == nullptr) return;
  auto& ids = columns_.ColumnIds();
  // Row 0 is not a column, so 7 rows give at most 6 columns. The count is further capped by the
  // number of titles and by kMaxColumns.
  const int count = std::min({chosen->GetCount() - 1, columns_.TitleCount(), CQuoteColumns::kMaxColumns});
  ids = {};
  // An empty list box would give -1, which is stored as 0.
  ids[0] = static_cast<uint16_t>(std::max(0, count));
  for (int k = 1; k <= count; ++k)
    ids[static_cast<size_t>(k)] = columns_.FindTitleIdByName(chosen->GetText(k).substr(0, 10));
  EndDialog(IDOK);
}

void CSetTitleDialog::OnCancelButton() {
  EndDialog(IDCANCEL);
}

}  // namespace screens
