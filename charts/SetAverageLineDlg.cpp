/*
 * Runs the moving-average dialog. The list shows lines_ one row per line, in order, and a click
 * copies the selected line into the period, hidden and colour controls. Add, Modify and Delete
 * read those controls through ReadLine, change lines_ and keep the rows in step with it, so a
 * row's index is its line's index. OnSize places the controls by fractions of the client area and
 * evens out the columns.
 */
#include "charts/SetAverageLineDlg.h"

#include <string>

#include "platform/base/CodePage.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UpDown.h"
#include "resources/ChartDialogResources.h"
#include "session/FractionLayout.h"

namespace charts {

using namespace platform::ui;
using platform::WString;

// Entry order is the combo's order, so a combo index is a table index; ColourIndex compares these
// colours exactly.
const std::array<ColorName, 6> ColorNameTable{{
    {u"红", 0x0000FF},
    {u"绿", 0x78F050},
    {u"黄", 0x00FFFF},
    {u"灰", 0xFFFFFF},
    {u"蓝", 0xFFFF00},
    {u"紫", 0xFF00FF},
}};

namespace {

// Sideways the check box takes the colour column's width.
constexpr session::FractionPlacement kPlacements[] = {
    {CSetAverageLineDlg::kList, {0, 0, 24, 20}, {0, 0, 19, 19}},
    {1074, {0, 21, 3, 23}, {19, 2, 22, 5}},
    {CSetAverageLineDlg::kPeriod, {3, 21, 6, 23}, {22, 2, 26, 5}},
    {CSetAverageLineDlg::kSpin, {6, 21, 7, 23}, {26, 2, 28, 5}},
    {1075, {8, 21, 11, 23}, {19, 8, 22, 11}},
    {CSetAverageLineDlg::kColour, {11, 21, 15, 29}, {22, 8, 28, 19}},
    {CSetAverageLineDlg::kHidden, {16, 21, 23, 23}, {19, 14, 28, 17}},
    {CSetAverageLineDlg::kAdd, {1, 26, 6, 29}, {4, 20, 9, 23}},
    {CSetAverageLineDlg::kDelete, {9, 26, 14, 29}, {13, 20, 18, 23}},
    {CSetAverageLineDlg::kModify, {17, 26, 22, 29}, {22, 20, 27, 23}},
};

// Returns the index of the first entry with exactly this colour, or -1 for a colour with no name.
int ColourIndex(uint32_t colour) {
  for (size_t i = 0; i < ColorNameTable.size(); ++i)
    if (ColorNameTable[i].colour == colour) return static_cast<int>(i);
  return -1;
}

}  // namespace

CSetAverageLineDlg::CSetAverageLineDlg(Window* parent)
    : Dialog((resources::RegisterChartDialogResources(), resources::kAverageLineDialogTemplate), parent) {
  OnNotify(kList, NM_CLICK, &CSetAverageLineDlg::OnListClick);
  OnControl(kAdd, BN_CLICKED, &CSetAverageLineDlg::OnAdd);
  OnControl(kModify, BN_CLICKED, &CSetAverageLineDlg::OnModify);
  OnControl(kDelete, BN_CLICKED, &CSetAverageLineDlg::OnDelete);
}

bool CSetAverageLineDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (auto* combo = Item<ComboBox>(kColour)) {
    // Added in table order, which ReadLine and OnListClick rely on when they map selections to
    // colours.
    for (const ColorName& c : ColorNameTable) combo->AddString(c.name);
    combo->SetCurSel(0);
  }
  if (auto* spin = Item<UpDown>(kSpin)) {
    spin->SetBuddy(GetDlgItem(kPeriod));
    // ReadLine enforces 2 to 30 whatever value the spin allows.
    spin->SetRange(1, 30);
  }
  // Writes the start values, period 1 and not hidden, into the controls.
  UpdateData(false);
  if (auto* list = Item<ListView>(kList)) {
    list->SetExtendedStyle(list->GetExtendedStyle() | 0x4028);
    // Each of the three columns takes a third of the list's width, rounded down.
    const int third = list->ClientRect().Width() / 3;
    list->InsertColumn(0, u"参数", LVCFMT_CENTER, third);
    list->InsertColumn(1, u"颜色", LVCFMT_CENTER, third);
    list->InsertColumn(2, u"是否显示", LVCFMT_CENTER, third);
  }
  RefreshLineList();
  return true;
}

void CSetAverageLineDlg::DoDataExchange(DataExchange& dx) {
  dx.Int(kPeriod, period_);
  dx.Check(kHidden, hidden_);
}

void CSetAverageLineDlg::OnSize(WParam type, int cx, int cy) {
  Dialog::OnSize(type, cx, cy);
  session::PlaceByFractions(*this, kPlacements, cx, cy);
  // The columns share the list's width, also after it changed with the
  // screen's orientation.
  if (auto* list = Item<ListView>(kList)) {
    const int third = list->ClientRect().Width() / 3;
    for (int i = 0; i < list->GetColumnCount(); ++i) list->SetColumnWidth(i, third);
  }
}

void CSetAverageLineDlg::RefreshLineList() {
  auto* list = Item<ListView>(kList);
  if (list == nullptr) return;
  list->DeleteAllItems();
  for (size_t i = 0; i < lines_.size(); ++i) {
    const AverageLineSetting& line = lines_[i];
    // Rows are rebuilt in lines_ order, so row i is lines_[i].
    const int at = list->InsertItem(static_cast<int>(i), platform::Utf8ToWide(std::to_string(line.period)));
    const int colour = ColourIndex(line.colour);
    // A colour missing from the table is shown with the first name.
    list->SetItemText(at, 1, ColorNameTable[static_cast<size_t>(colour < 0 ? 0 : colour)].name);
    list->SetItemText(at, 2, line.enabled ? u"显示" : u"不显示");
  }
}

LResult CSetAverageLineDlg::OnListClick(const ItemActivate&) {
  auto* list = Item<ListView>(kList);
  // The selection mark picks the line; with no list, or a mark beyond lines_, nothing changes.
  const int sel = list ? list->GetSelectionMark() : -1;
  if (sel < 0 || static_cast<size_t>(sel) >= lines_.size()) return 0;
  const AverageLineSetting& line = lines_[static_cast<size_t>(sel)];
  period_ = line.period;
  // The check box means hidden, the inverse of enabled.
  hidden_ = line.enabled ? 0 : 1;
  UpdateData(false);
  // A colour of no name leaves the combo as it is.
  if (auto* combo = Item<ComboBox>(kColour); combo && ColourIndex(line.colour) >= 0)
    combo->SetCurSel(ColourIndex(line.colour));
  return 0;
}

bool CSetAverageLineDlg::ReadLine(AverageLineSetting& line) {
  if (!UpdateData(true)) return false;
  // Periods outside 2 to 30 show a message and leave line untouched.
  if (period_ < 2 || period_ > 30) {
    MessageBox(this, u"参数在2至30之间", u"提示", MB_OK);
    return false;
  }
  const int sel = Item<ComboBox>(kColour) ? Item<ComboBox>(kColour)->GetCurSel() : -1;
  line.enabled = hidden_ ? 0 : 1;
  line.period = period_;
  // A combo with no valid selection gives the first colour.
  line.colour = sel >= 0 && sel < static_cast<int>(ColorNameTable.size())
                    ? ColorNameTable[static_cast<size_t>(sel)].colour
                    : ColorNameTable[0].colour;
  return true;
}

void CSetAverageLineDlg::OnAdd() {
  AverageLineSetting line;
  if (!ReadLine(line)) return;
  // There is no check for an equal line, so the same period can be added twice.
  lines_.push_back(line);
  RefreshLineList();
}

void CSetAverageLineDlg::OnModify() {
  AverageLineSetting line;
  if (!ReadLine(line)) return;
  auto* list = Item<ListView>(kList);
  const int sel = list ? list->GetSelectionMark() : -1;
  // Without a valid selection, the line that was read is dropped; a period out of range still
  // shows the message first.
  if (sel >= 0 && static_cast<size_t>(sel) < lines_.size()) lines_[static_cast<size_t>(sel)] = line;
  RefreshLineList();
}

void CSetAverageLineDlg::OnDelete() {
  auto* list = Item<ListView>(kList);
  const int sel = list ? list->GetSelectionMark() : -1;
  // The list is dereferenced only once sel is not negative, and a missing list gives -1.
  if (sel < 0 || sel >= list->GetItemCount() || static_cast<size_t>(sel) >= lines_.size()) return;
  // The row and the line at the same index go together, which keeps them aligned without a
  // rebuild.
  list->DeleteItem(sel);
  lines_.erase(lines_.begin() + sel);
}

void CSetAverageLineDlg::OnOK() {
  // A refused exchange keeps the dialog open, and the chart its list.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

}  // namespace charts
