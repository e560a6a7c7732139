/*
 * Stores custom K-line periods as fixed-size records and runs the dialog that edits them.
 * OnInitDialog reads the file at path_, lists the names and fills the base combo. Selecting an
 * entry copies it into the edit fields. Add validates, then replaces or appends; Delete removes
 * the selection; Save writes every record at once and ends with IDOK. records_ and the list box
 * are kept index for index.
 */
#include "charts/KLineSetDlg.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UpDown.h"
#include "resources/ChartDialogResources.h"
#include "session/FractionLayout.h"

namespace charts {

using namespace platform::ui;
using platform::WString;

namespace {

// Combo positions 0, 1 and 2 map to base kinds 2, 3 and 4, the kinds the K-line dialog uses for
// one minute, five minutes and day.
constexpr const char16_t* kBaseNames[] = {u"分钟线", u"5分钟线", u"日线"};

// Each control's placement is given as fractions of the client size and applied by
// PlaceByFractions on every resize, which chooses between the two rectangles listed per control.
constexpr session::FractionPlacement kPlacements[] = {
    {CKLineSetDlg::kList, {1, 2, 10, 24}, {1, 1, 9, 23}},
    {1076, {11, 2, 16, 4}, {10, 2, 15, 5}},
    {CKLineSetDlg::kName, {16, 2, 23, 4}, {15, 2, 23, 5}},
    {1077, {11, 7, 16, 9}, {10, 6, 15, 9}},
    {CKLineSetDlg::kBase, {16, 7, 23, 24}, {15, 6, 23, 20}},
    {1078, {11, 11, 16, 15}, {10, 10, 15, 13}},
    {CKLineSetDlg::kMultiplier, {16, 12, 21, 14}, {15, 10, 21, 13}},
    {CKLineSetDlg::kSpin, {21, 12, 23, 14}, {21, 10, 23, 13}},
    {CKLineSetDlg::kAdd, {11, 18, 16, 21}, {11, 16, 15, 19}},
    {CKLineSetDlg::kDelete, {18, 18, 23, 21}, {17, 16, 21, 19}},
    {CKLineSetDlg::kSave, {3, 25, 9, 28}, {24, 5, 29, 9}},
    {CKLineSetDlg::kCancel, {15, 25, 21, 28}, {24, 15, 29, 19}},
};

}  // namespace

std::string SelfKLineBytes(const std::vector<SelfKLineRecord>& records) {
  // The string starts zeroed, so any byte a record leaves unwritten is 0, and zero records give an
  // empty string.
  std::string bytes(records.size() * SelfKLineRecord::kSize, '\0');
  for (size_t i = 0; i < records.size(); ++i) {
    // In each kSize record, the name's kNameSize bytes are copied as they are, the base kind goes
    // at offset 22 and the multiplier is written by PutU16 at offset 23.
    char* p = bytes.data() + i * SelfKLineRecord::kSize;
    std::memcpy(p, records[i].name.data(), SelfKLineRecord::kNameSize);
    p[22] = static_cast<char>(records[i].baseKind);
    platform::PutU16(p + 23, records[i].multiplier);
  }
  return bytes;
}

CKLineSetDlg::CKLineSetDlg(WString path, Window* parent)
    : Dialog((resources::RegisterChartDialogResources(), resources::kKLineSetDialogTemplate), parent),
      path_(std::move(path)) {
  SetSidewaysTemplate(resources::kKLineSetSidewaysTemplate);
  OnControl(kList, LBN_SELCHANGE, &CKLineSetDlg::OnSelChangeList);
  OnControl(kAdd, BN_CLICKED, &CKLineSetDlg::OnAdd);
  OnControl(kDelete, BN_CLICKED, &CKLineSetDlg::OnDelete);
  OnControl(kSave, BN_CLICKED, &CKLineSetDlg::OnSave);
  OnControl(kCancel, BN_CLICKED, &CKLineSetDlg::OnCancelButton);
}

bool CKLineSetDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // The records are read before the list is filled, so list row i is records_[i].
  records_ = LoadSelfKLineFile(path_);
  if (auto* list = Item<ListBox>(kList))
    for (const SelfKLineRecord& r : records_) list->AddString(platform::MultiByteToWide(platform::kCpAnsi, r.Name()));
  if (auto* base = Item<ComboBox>(kBase)) {
    for (const char16_t* name : kBaseNames) base->AddString(name);
    base->SetCurSel(0);
  }
  UpdateData(false);
  if (auto* spin = Item<UpDown>(kSpin)) {
    spin->SetBuddy(GetDlgItem(kMultiplier));
    // The range matches the 1 to 20 limit that OnAdd enforces.
    spin->SetRange(1, 20);
    spin->SetPos(multiplier_);
  }
  return true;
}

void CKLineSetDlg::DoDataExchange(DataExchange& dx) {
  dx.Text(kName, name_);
  dx.Int(kMultiplier, multiplier_);
}

void CKLineSetDlg::OnSize(WParam type, int cx, int cy) {
  Dialog::OnSize(type, cx, cy);
  session::PlaceByFractions(*this, kPlacements, cx, cy);
}

void CKLineSetDlg::OnSelChangeList() {
  auto* list = Item<ListBox>(kList);
  const int sel = list ? list->GetCurSel() : -1;
  if (sel < 0 || static_cast<size_t>(sel) >= records_.size()) return;
  const SelfKLineRecord& r = records_[static_cast<size_t>(sel)];
  name_ = platform::MultiByteToWide(platform::kCpAnsi, r.Name());
  multiplier_ = r.multiplier;
  UpdateData(false);
  // A base kind outside 2 to 4 leaves the combo's selection as it was.
  if (auto* base = Item<ComboBox>(kBase); base && r.baseKind >= 2 && r.baseKind <= 4) base->SetCurSel(r.baseKind - 2);
}

void CKLineSetDlg::OnAdd() {
  if (!UpdateData(true)) return;
  if (multiplier_ > 20 || multiplier_ <= 0) {
    MessageBox(this, u"最大倍数不超过20.", u"提示", MB_OK);
    return;
  }
  // The length is counted in UTF-16 units of the field, before conversion.
  if (name_.size() > 10) {
    MessageBox(this, u"名称不能超过10个字符!", u"提示", MB_OK);
    return;
  }
  SelfKLineRecord r;
  const std::string name = platform::WideToMultiByte(platform::kCpAnsi, name_);
  // At most kNameSize - 1 bytes of the ANSI name are copied, so a name that is longer in bytes is
  // cut.
  std::memcpy(r.name.data(), name.data(), std::min<size_t>(name.size(), SelfKLineRecord::kNameSize - 1));
  const int item = Item<ComboBox>(kBase) ? Item<ComboBox>(kBase)->GetCurSel() : -1;
  // Combo position 0 gives kind 2 and position 2 gives kind 4; any other value, including -1 for
  // no selection, gives 3.
  r.baseKind = item == 0 ? 2 : item == 2 ? 4 : 3;
  r.multiplier = static_cast<uint16_t>(multiplier_);
  auto* list = Item<ListBox>(kList);
  if (list == nullptr) return;
  // The same name in any letter case replaces its entry in place.
  const int found = list->FindStringExact(-1, name_);
  // The found row must also be within records_, since the list and the records are matched by
  // index.
  if (found >= 0 && static_cast<size_t>(found) < records_.size()) {
    records_[static_cast<size_t>(found)] = r;
  } else {
    list->AddString(name_);
    records_.push_back(r);
  }
}

void CKLineSetDlg::OnDelete() {
  auto* list = Item<ListBox>(kList);
  const int sel = list ? list->GetCurSel() : -1;
  if (sel < 0 || static_cast<size_t>(sel) >= records_.size()) return;
  // records_ and the list drop the same index, which keeps them aligned.
  records_.erase(records_.begin() + sel);
  list->DeleteString(sel);
}

void CKLineSetDlg::OnSave() {
  // Replaced whole or not at all; a failure keeps the dialog and its list.
  if (!platform::WriteFileAtomic(path_, SelfKLineBytes(records_))) {
    MessageBox(this, u"自定义k线保存失败!", u"提示", MB_OK);
    return;
  }
  EndDialog(IDOK);
}

}  // namespace charts
