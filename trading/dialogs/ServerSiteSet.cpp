/*
 * Lets the user view, change, add and delete entries of the program-wide site list g_pSites,
 * keeping list box row i matched to site i. Edits change g_pSites in place or replace it through
 * SetSites, so g_nSiteCount follows; each edit sets g_bSitesDirty, and name changes, additions and
 * deletions also set g_bSiteNamesChanged. ShowSelected reads the list box selection into selected_
 * and fills the three edits, and each completed edit ends with it. Nothing is written to disk
 * here.
 */
#include "trading/dialogs/ServerSiteSet.h"

#include <string>

#include "platform/ui/ListBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "resources/OrlinthResources.h"
#include "trading/dialogs/TradeApp.h"

namespace trading {

namespace ui = platform::ui;

CServerSiteSet::CServerSiteSet(ui::Window* parent) : Dialog(IDD_SERVER_SITES, parent) {
  SetSidewaysTemplate(IDD_SERVER_SITES + resources::kOrlinthSidewaysOffset);
  OnControl(IDC_SITE_LIST, ui::LBN_SELCHANGE, &CServerSiteSet::ShowSelected);
  OnControl(IDC_SITE_MODIFY, ui::BN_CLICKED, &CServerSiteSet::OnModify);
  OnControl(IDC_SITE_ADD, ui::BN_CLICKED, &CServerSiteSet::OnAdd);
  OnControl(IDC_SITE_DELETE, ui::BN_CLICKED, &CServerSiteSet::OnDelete);
  OnControl(IDC_SITE_CLOSE, ui::BN_CLICKED, &CServerSiteSet::OnClose);
  // The three edits raise the input panel while they hold the focus and drop it when they lose it.
  for (int id : {IDC_SITE_NAME, IDC_SITE_IP, IDC_SITE_PORT}) {
    OnControl(id, ui::EN_SETFOCUS, &CServerSiteSet::OnEditSetFocus);
    OnControl(id, ui::EN_KILLFOCUS, &CServerSiteSet::OnEditKillFocus);
  }
}

bool CServerSiteSet::OnInitDialog() {
  // Both flags are cleared at each opening, so the caller sees only the changes made in this run
  // of the dialog.
  g_bSitesDirty = false;
  g_bSiteNamesChanged = false;
  selected_ = -1;
  if (g_nSiteCount > 0) {
    auto* list = Item<ui::ListBox>(IDC_SITE_LIST);
    // Rows are added in list order, so a row index can be used directly as an index into g_pSites.
    for (const ServerSiteRecord& site : g_pSites) list->AddString(FieldText(site.name));
    list->SetCurSel(0);
  }
  ShowSelected();
  return true;
}

void CServerSiteSet::OnLButtonDown(platform::Point) {
  ui::ShowInputPanel(false);
}

void CServerSiteSet::OnEditSetFocus() {
  ui::ShowInputPanel(true);
}

void CServerSiteSet::OnEditKillFocus() {
  ui::ShowInputPanel(false);
}

bool CServerSiteSet::ValidSelection() const {
  return selected_ >= 0 && selected_ < g_nSiteCount;
}

void CServerSiteSet::ShowSelected() {
  auto* list = Item<ui::ListBox>(IDC_SITE_LIST);
  // The list box selection is what counts, and selected_ is refreshed from it on every call; with
  // no list box or no valid selection the edits are cleared and the port shows "0".
  selected_ = list ? list->GetCurSel() : -1;
  if (!ValidSelection()) {
    SetDlgItemText(IDC_SITE_NAME, u"");
    SetDlgItemText(IDC_SITE_IP, u"");
    SetDlgItemText(IDC_SITE_PORT, u"0");
    return;
  }
  const ServerSiteRecord& site = g_pSites[static_cast<size_t>(selected_)];
  SetDlgItemText(IDC_SITE_NAME, FieldText(site.name));
  SetDlgItemText(IDC_SITE_IP, FieldText(site.ip));
  SetDlgItemInt(IDC_SITE_PORT, site.port);
}

bool CServerSiteSet::ReadPort(int& port) {
  const std::optional<int> value = ParseSitePort(GetDlgItemText(IDC_SITE_PORT));
  // Without a usable port the action stops before anything in the list changes.
  if (!value) {
    // Stored, such a port would reach the server as another one.
    ui::MessageBox(this, kBadPortText, u"提示", ui::MB_OK);
    return false;
  }
  port = *value;
  return true;
}

void CServerSiteSet::OnModify() {
  if (!ValidSelection()) return;
  int port = 0;
  if (!ReadPort(port)) return;
  const std::string name = SiteNameField(GetDlgItemText(IDC_SITE_NAME));
  const std::string ip = SiteIpField(GetDlgItemText(IDC_SITE_IP));
  ServerSiteRecord& site = g_pSites[static_cast<size_t>(selected_)];
  // Each field is compared on its own, so pressing modify with nothing changed leaves both flags
  // clear.
  if (ip != site.ip) {
    site.ip = ip;
    g_bSitesDirty = true;
  }
  if (port != site.port) {
    site.port = port;
    g_bSitesDirty = true;
  }
  if (name != site.name) {
    site.name = name;
    g_bSitesDirty = true;
    g_bSiteNamesChanged = true;
    auto* list = Item<ui::ListBox>(IDC_SITE_LIST);
    const int at = selected_;
    // The row is replaced at the same index, so rows and sites stay aligned; the selection is set
    // again because the removed row held it.
    list->DeleteString(at);
    list->InsertString(at, FieldText(site.name));
    list->SetCurSel(at);
  }
  ShowSelected();
}

void CServerSiteSet::OnAdd() {
  int port = 0;
  if (!ReadPort(port)) return;
  g_bSitesDirty = true;
  g_bSiteNamesChanged = true;
  ServerSiteRecord site;
  site.name = SiteNameField(GetDlgItemText(IDC_SITE_NAME));
  site.ip = SiteIpField(GetDlgItemText(IDC_SITE_IP));
  site.port = port;
  // The list is copied and handed to SetSites so that g_nSiteCount is updated with the new size.
  std::vector<ServerSiteRecord> sites = g_pSites;
  sites.push_back(site);
  SetSites(std::move(sites));
  auto* list = Item<ui::ListBox>(IDC_SITE_LIST);
  // The new row is appended like the new site, and the index AddString returns is selected.
  list->SetCurSel(list->AddString(FieldText(site.name)));
  ShowSelected();
}

void CServerSiteSet::OnDelete() {
  if (!ValidSelection()) return;
  g_bSitesDirty = true;
  g_bSiteNamesChanged = true;
  std::vector<ServerSiteRecord> sites = g_pSites;
  sites.erase(sites.begin() + selected_);
  SetSites(std::move(sites));
  auto* list = Item<ui::ListBox>(IDC_SITE_LIST);
  list->DeleteString(selected_);
  // Example: with three sites, deleting index 2 leaves two, so selected_ 2 becomes 1; deleting the
  // only site gives -1, and nothing is selected.
  if (g_nSiteCount == 0) {
    selected_ = -1;
  } else if (selected_ >= g_nSiteCount) {
    selected_ = g_nSiteCount - 1;
  }
  list->SetCurSel(selected_);
  ShowSelected();
}

}  // namespace trading
