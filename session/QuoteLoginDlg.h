#pragma once
// The quote client's sign-in dialog: server sites from "ServerInfo.xml",
// user name and password, the save box, the sign-in exchange with the code
// list refresh, and the launchers of its menu.
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/ui/Dialog.h"

namespace session {

class CCodeTable;

struct ServerEntry {
  platform::WString name;  // kept, not shown
  platform::WString address;
  int port = 0;
};

// Control and command ids of the sign-in dialog (template 102, menu bar 129).
enum LoginDialogIds : int {
  IDD_QUOTE_LOGIN = 102,
  IDR_LOGIN_MENUBAR = 129,
  IDC_LOGIN = 1000,
  IDC_TRADE = 1001,
  IDC_EXTRA_TEXT = 1004,
  IDC_PASSWORD = 1005,
  IDC_USER_NAME = 1006,
  IDC_HIDDEN_COMBO = 1008,
  IDC_SAVE_BOX = 1009,
  IDC_STATUS = 1012,
  IDC_USER_LABEL = 1071,
  IDC_PASSWORD_LABEL = 1072,
  IDC_SITE_1 = 1073,
  IDC_SITE_2 = 1074,
  IDC_SITE_3 = 1075,
  ID_LOGIN_EXIT = 1023,
  ID_LOGIN_ABOUT = 1025,
  ID_ONLINE_UPGRADE = 32853,
  ID_HELP_TOPICS = 57670,
};

inline constexpr char16_t kEmptyFieldsText[] = u"用户名或密码都不能为空!";
inline constexpr char16_t kNoServerText[] = u"该站点没有服务器,请选择其他站点!";

// Reads the server list of "ServerInfo.xml"; a missing or broken file gives
// an empty list.
std::vector<ServerEntry> LoadServerList(platform::WStringView path);
// A port text as an integer literal with automatic base (decimal, 0x hex,
// leading 0 octal); text that is no number gives 0.
int ParsePortText(platform::WStringView text);
// The screen height less twice the window's menu bar (the whole screen height
// without a bar).
int GetUsableHeight(const platform::ui::Window& window);

class CQuoteLoginDlg : public platform::ui::Dialog {
 public:
  explicit CQuoteLoginDlg(CCodeTable& table, platform::ui::Window* parent = nullptr);

  const std::vector<ServerEntry>& Servers() const { return servers_; }

  // Shared with the main quote dialog.
  static void OnAbout();
  static void OnHelpTopics();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;
  void Draw(platform::DeviceContext& dc) override;
  bool OnCtlColor(platform::ui::Window& control, platform::ui::CtlColors& colors) override;

 private:
  void OnLogin();
  void OnTrade();
  void OnOnlineUpgrade();
  void OnExit();
  void OnAboutCommand() { OnAbout(); }
  void OnHelpCommand() { OnHelpTopics(); }
  void OnEditSetFocus();
  void OnEditKillFocus();
  void SetStatus(const platform::WString& text);
  int CheckedSite() const;
  void Layout(int width, int height);

  CCodeTable& table_;
  std::vector<ServerEntry> servers_;
};

}  // namespace session
