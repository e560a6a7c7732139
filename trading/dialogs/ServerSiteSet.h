#pragma once
// The site dialog: edits the program-wide site list (g_pSites) in memory and
// sets the two change flags; the sign-in dialog writes "ServerSite.dat" and
// refills its list from them when this dialog ends, however it ends.
#include "platform/base/Strings.h"
#include "platform/ui/Dialog.h"

namespace trading {

enum ServerSiteIds : int {
  IDD_SERVER_SITES = 155,
  IDC_SITE_NAME = 1000,
  IDC_SITE_PORT = 1002,
  IDC_SITE_IP = 1003,
  IDC_SITE_LIST = 1015,
  IDC_SITE_MODIFY = 1019,
  IDC_SITE_ADD = 1020,
  IDC_SITE_DELETE = 1073,
  IDC_SITE_CLOSE = 1074,
};

inline constexpr char16_t kBadPortText[] = u"端口必须是0到65535之间的数字";

class CServerSiteSet : public platform::ui::Dialog {
 public:
  explicit CServerSiteSet(platform::ui::Window* parent = nullptr);

  void ShowSelected();
  void OnModify();
  void OnAdd();
  void OnDelete();

 protected:
  bool OnInitDialog() override;
  void OnLButtonDown(platform::Point p) override;
  void OnLButtonDblClk(platform::Point) override {}

 private:
  void OnClose() { EndDialog(platform::ui::IDOK); }
  void OnEditSetFocus();
  void OnEditKillFocus();
  bool ValidSelection() const;
  // The port edit's value; nothing (after telling the user) when it is no
  // port a connection can use.
  bool ReadPort(int& port);

  int selected_ = -1;
};

}  // namespace trading
