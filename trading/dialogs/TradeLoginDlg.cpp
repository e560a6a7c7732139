/*
 * Runs the sign-in. On opening it reads settings from config.ini, the saved account from WeP.dat,
 * the site list from ServerSite.dat and the product catalogue into program-wide values, then fills
 * the site combo. A sign-in passes the chosen site and the account to g_pTradeApi and logs in,
 * blocking this thread. On success it saves the sign-in record and site index, refreshes code.txt
 * and ends with OK. Every other way out frees the site list and ends with Cancel. The site dialog
 * edits the shared list; this dialog saves it afterwards and refills its combo.
 */
#include "trading/dialogs/TradeLoginDlg.h"

#include <optional>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/Time.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "resources/OrlinthResources.h"
#include "session/InternetConnection.h"
#include "trading/IniFile.h"
#include "trading/SignInSteps.h"
#include "trading/dialogs/ServerSiteSet.h"
#include "trading/dialogs/TradeApp.h"

namespace trading {

namespace ui = platform::ui;

namespace {

// Section and keys in config.ini: whether the password is kept, and the index of the last site
// used.
constexpr char16_t kSection[] = u"server";
constexpr char16_t kIsSavePwd[] = u"IsSavePwd";
constexpr char16_t kSiteIndex[] = u"SiteIndex";

// Where the sign-in picture sits, upright and sideways.
constexpr platform::Rect kIconUpright{8, 8, 40, 40};
constexpr platform::Rect kIconSideways{6, 4, 38, 36};

WString Decimal(int n) {
  // The digits of std::to_string are ASCII, so copying them one by one into wide characters gives
  // the same text.
  const std::string s = std::to_string(n);
  return WString(s.begin(), s.end());
}

// "config.ini", created empty when missing, loaded; false when it could
// not be read (its settings then count as missing and nothing is written).
bool LoadConfig(CIniFile& ini) {
  const WString path = DataPath(u"config.ini");
  // The file is created first, so a first run loads an empty file instead of failing; a Load
  // result of 1 means success.
  platform::EnsureFileExists(path);
  return ini.Load(path) == 1;
}

}  // namespace

CTradeLoginDlg::CTradeLoginDlg(ui::Window* parent) : Dialog(IDD_TRADE_LOGIN, parent) {
  SetSidewaysTemplate(IDD_TRADE_LOGIN + resources::kOrlinthSidewaysOffset);
  OnControl(IDC_TRADE_LOGIN, ui::BN_CLICKED, &CTradeLoginDlg::OnLogin);
  OnControl(IDC_TRADE_SAVE_PWD, ui::BN_CLICKED, &CTradeLoginDlg::OnSavePwdClicked);
  for (int id : {IDC_TRADE_ACCOUNT, IDC_TRADE_PASSWORD}) {
    OnControl(id, ui::EN_SETFOCUS, &CTradeLoginDlg::OnEditSetFocus);
    OnControl(id, ui::EN_KILLFOCUS, &CTradeLoginDlg::OnEditKillFocus);
  }
  OnCommand(ID_SITE_SETTINGS, &CTradeLoginDlg::OnSiteSettings);
  OnCommand(ID_TRADE_LOGIN_EXIT, &CTradeLoginDlg::OnExitCommand);
}

bool CTradeLoginDlg::OnInitDialog() {
  // The platform's windows carry no icon; icon 138 is painted by Draw.
  ShowMaximized();
  ui::MenuBar::CreateFromMenu(*this, IDR_TRADE_LOGIN_MENU);

  CIniFile ini(g_strAppDir);
  if (LoadConfig(ini)) {
    WString savePwd, siteIndex;
    ini.GetValue(kSection, kIsSavePwd, savePwd);
    ini.GetValue(kSection, kSiteIndex, siteIndex);
    // An empty value keeps g_nSiteIndex as it is; the value is checked against the list only in
    // FillSites.
    if (!siteIndex.empty()) g_nSiteIndex = ParseSiteIndex(siteIndex);
    // The box must be set here, before the password line below reads it.
    if (savePwd == u"1") CheckDlgButton(IDC_TRADE_SAVE_PWD, ui::BST_CHECKED);
  }

  const WString wepPath = DataPath(u"WeP.dat");
  platform::EnsureFileExists(wepPath);
  std::string wep;
  platform::ReadWholeFile(wepPath, wep);
  const SavedSignIn saved = ParseSavedSignIn(wep);
  SetDlgItemText(IDC_TRADE_ACCOUNT, FieldText(saved.account));
  // The account is always filled in, the password only when it is kept.
  if (SavePasswordChecked()) SetDlgItemText(IDC_TRADE_PASSWORD, FieldText(saved.password));

  const WString sitesPath = DataPath(u"ServerSite.dat");
  platform::EnsureFileExists(sitesPath);
  std::string sites;
  platform::ReadWholeFile(sitesPath, sites);
  // An empty list leaves the combo empty, and OnLogin then refuses to sign in.
  SetSites(ParseServerSites(sites));
  if (g_nSiteCount > 0) FillSites();

  // The count is taken from the loaded catalogue, so both values stay matched.
  g_pExchangeCodes = LoadExchangeCodes(DataPath(u"ExchangeCode.dat"));
  g_nExchangeCodeCount = static_cast<int>(g_pExchangeCodes.size());
  return true;
}

void CTradeLoginDlg::FillSites() {
  auto* combo = Item<ui::ComboBox>(IDC_TRADE_SITES);
  if (!combo) return;
  combo->ResetContent();
  for (const ServerSiteRecord& site : g_pSites) combo->AddString(FieldText(site.name));
  // A saved index past the list (or negative, taken as unsigned) selects the
  // first site.
  if (static_cast<unsigned>(g_nSiteIndex) >= static_cast<unsigned>(g_nSiteCount)) g_nSiteIndex = 0;
  combo->SetCurSel(g_nSiteIndex);
}

void CTradeLoginDlg::OnOK() {
  // The Enter key leaves like "退出": only a sign-in ends with OK.
  OnCancel();
}

void CTradeLoginDlg::OnCancel() {
  // Only this path frees the list; the sign-in path keeps it for the rest of the run.
  FreeSites();
  EndDialog(ui::IDCANCEL);
}

void CTradeLoginDlg::Draw(platform::DeviceContext& dc) {
  resources::DrawOrlinthIcon(dc, IDI_TRADE_LOGIN, ui::IsSideways() ? kIconSideways : kIconUpright);
}

void CTradeLoginDlg::OnLButtonDown(platform::Point) {
  ui::ShowInputPanel(false);
}

void CTradeLoginDlg::OnEditSetFocus() {
  ui::ShowInputPanel(true);
}

void CTradeLoginDlg::OnEditKillFocus() {
  ui::ShowInputPanel(false);
}

bool CTradeLoginDlg::SavePasswordChecked() const {
  return IsDlgButtonChecked(IDC_TRADE_SAVE_PWD) == ui::BST_CHECKED;
}

void CTradeLoginDlg::SetStatus(const WString& text) {
  SetDlgItemText(IDC_TRADE_STATUS, text);
  // The exchanges block this thread: show each step at once.
  if (ui::Window* w = GetDlgItem(IDC_TRADE_STATUS)) w->Update();
}

void CTradeLoginDlg::OnSavePwdClicked() {
  CIniFile ini(g_strAppDir);
  // The box's new state is written on each click; if config.ini cannot be read, nothing is
  // written.
  if (LoadConfig(ini)) ini.WriteValue(kSection, kIsSavePwd, SavePasswordChecked() ? u"1" : u"0", 0);
}

void CTradeLoginDlg::OnSiteSettings() {
  {
    // Scoped so the site dialog is closed before the list is saved and the combo refilled.
    CServerSiteSet sites(this);
    sites.DoModal();
  }
  // The file is written only after an edit, and then in full from g_pSites.
  if (g_bSitesDirty && !platform::WriteFileAtomic(DataPath(u"ServerSite.dat"), ServerSitesBytes(g_pSites))) {
    ui::MessageBox(this, kSitesNotSavedText, u"提示", ui::MB_OK);
  }
  // If no name changed, the combo rows still match the list and keep their selection.
  if (!g_bSiteNamesChanged) return;
  if (auto* combo = Item<ui::ComboBox>(IDC_TRADE_SITES)) combo->ResetContent();
  if (g_nSiteCount == 0) {
    // -1 is stored for an empty list; FillSites later turns it back to 0.
    g_nSiteIndex = -1;
    return;
  }
  // The selection returns to the saved index, not to the one chosen before.
  FillSites();
}

void CTradeLoginDlg::OnLogin() {
  auto* combo = Item<ui::ComboBox>(IDC_TRADE_SITES);
  const int index = combo ? combo->GetCurSel() : -1;
  // The combo gives -1 when it holds no site, which is rejected here before g_pSites is indexed.
  if (index < 0 || index >= g_nSiteCount) {
    ui::MessageBox(this, kNoTradeServerText, u"提示", ui::MB_OK);
    return;
  }
  const ServerSiteRecord& site = g_pSites[static_cast<size_t>(index)];
  g_strTradeServerAddr = FieldText(site.ip);
  g_nTradeServerPort = site.port;
  g_strTradeAccount = GetDlgItemText(IDC_TRADE_ACCOUNT);
  g_strTradePassword = GetDlgItemText(IDC_TRADE_PASSWORD);
  // Account and server are set on the interface before Login, which reads them.
  g_pTradeApi->SetAccount(g_strTradeAccount, g_strTradePassword);
  g_pTradeApi->SetServer(g_strTradeServerAddr, g_nTradeServerPort);
  session::EnsureInternetConnection();

  WString out;
  int result = 0;
  {
    // The wait cursor covers only the blocking Login and is gone before the result is shown.
    ui::WaitCursor wait;
    result = g_pTradeApi->Login(out);
  }
  SetStatus(SignInStatusText(result, out));
  // A result below 1 leaves the dialog open with the reason in the status line, and nothing is
  // saved.
  if (result < 1) return;
  // The account and the protected password are for the owner only, as in
  // the quote client's sign-in record.
  platform::WritePrivateFileAtomic(DataPath(u"WeP.dat"),
                                   SavedSignInBytes(g_strTradeAccount, g_strTradePassword, SavePasswordChecked()));
  CIniFile ini(g_strAppDir);
  // The combo index is saved, and FillSites selects it on the next opening.
  if (ini.Load(DataPath(u"config.ini")) == 1) ini.WriteValue(kSection, kSiteIndex, Decimal(index), 0);
  DownloadCodes();
  EndDialog(ui::IDOK);
}

void CTradeLoginDlg::DownloadCodes() {
  // The cursor starts only if RefreshCodeFile calls the callback. It then lasts until this method
  // returns, after the final status is shown.
  std::optional<ui::WaitCursor> wait;
  const WString status = RefreshCodeFile(*g_pTradeApi, DataPath(u"code.txt"), platform::UtcNowSeconds(), [&] {
    SetStatus(kCodesDownloadingText);
    wait.emplace();
  });
  SetStatus(status);
}

}  // namespace trading
