#include "screens/CSetFontDialog.h"

#include <string>

#include "platform/ui/ComboBox.h"
#include "platform/ui/Painting.h"
#include "resources/MainDialogResources.h"

namespace screens {

using namespace platform::ui;
using platform::WString;

namespace {

constexpr char16_t kFirstFamily[] = u"MS Shell Dlg";

WString Decimal(int v) {
  WString out;
  for (char c : std::to_string(v)) out.push_back(static_cast<char16_t>(c));
  return out;
}

// Puts the text in the combo: the item that matches is selected, a text the
// list lacks (a family not installed here, a size the list does not offer)
// still shows.
void ShowChoice(ComboBox& combo, const WString& text) {
  const int i = combo.FindStringExact(-1, text);
  if (i >= 0 && combo.GetLBText(i) == text) {
    combo.SetCurSel(i);
  } else {
    combo.SetCurSel(-1);
    combo.SetText(text);
  }
}

}  // namespace

CSetFontDialog::CSetFontDialog(const LogFontRecord& description, Window* parent)
    : Dialog(resources::kSetFontDialogTemplate, parent), description_(description) {
  resources::RegisterMainDialogResources();
  MakePreviewFont();
  OnControl(kFamilyCombo, CBN_SELCHANGE, &CSetFontDialog::OnFamilyChange);
  OnControl(kSizeCombo, CBN_SELCHANGE, &CSetFontDialog::OnSizeChange);
}

int CSetFontDialog::LogPixelsY() const {
  ClientDC dc(const_cast<CSetFontDialog&>(*this));
  return dc.GetLogPixelsY();
}

void CSetFontDialog::MakePreviewFont() {
  preview_ = platform::Font::Create(description_.Spec());
  ++previewsMade_;
}

void CSetFontDialog::ShowPreview() {
  if (Window* text = GetDlgItem(kPreview)) text->SetFont(preview_.Spec(), true);
}

bool CSetFontDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  if (auto* families = Item<ComboBox>(kFamilyCombo)) {
    families->AddString(kFirstFamily);
    for (const WString& f : platform::EnumerateFontFamilies()) families->AddString(f);
    ShowChoice(*families, description_.FaceName());
  }
  if (auto* sizes = Item<ComboBox>(kSizeCombo)) {
    for (int s = kFirstSize; s <= kLastSize; ++s) sizes->AddString(Decimal(s));
    ShowChoice(*sizes, Decimal(PointSizeOf(description_.Height(), LogPixelsY())));
  }
  ShowPreview();
  return true;
}

// The platform's combo box shows the new choice before it notifies, so a
// choice is compared with the description being edited.
void CSetFontDialog::OnFamilyChange() {
  auto* families = Item<ComboBox>(kFamilyCombo);
  if (families == nullptr || families->GetCurSel() < 0) return;
  const WString chosen = families->GetLBText(families->GetCurSel());
  if (chosen == description_.FaceName()) return;
  description_.SetFaceName(chosen);  // a longer name is cut to the field
  MakePreviewFont();
  ShowPreview();
}

void CSetFontDialog::OnSizeChange() {
  auto* sizes = Item<ComboBox>(kSizeCombo);
  if (sizes == nullptr || sizes->GetCurSel() < 0) return;
  const WString chosen = sizes->GetLBText(sizes->GetCurSel());
  const int lpy = LogPixelsY();
  if (chosen == Decimal(PointSizeOf(description_.Height(), lpy))) return;
  int size = 0;
  for (char16_t c : chosen) {
    if (c < u'0' || c > u'9' || size > 1000) return;
    size = size * 10 + (c - u'0');
  }
  if (size <= 0) return;
  description_.SetHeight(HeightOfPointSize(size, lpy));
  MakePreviewFont();
  ShowPreview();
}

}  // namespace screens
