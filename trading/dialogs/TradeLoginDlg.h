#pragma once
// The trading client's sign-in dialog: the site list, account and password,
// the save box, the sign-in through g_pTradeApi and the daily download of
// "code.txt". It owns "WeP.dat", "ServerSite.dat" and "ExchangeCode.dat"
// and the two sign-in settings of "config.ini".
//
// Only a successful sign-in ends it with OK; "退出", the menu's "退出" and
// the Enter key all end it with Cancel, which ends the program.
#include "platform/base/Strings.h"
#include "platform/ui/Dialog.h"

namespace trading {

enum TradeLoginIds : int {
  IDD_TRADE_LOGIN = 135,
  IDR_TRADE_LOGIN_MENU = 156,
  IDI_TRADE_APP = 128,
  IDI_TRADE_LOGIN = 138,
  IDC_TRADE_ACCOUNT = 1000,
  IDC_TRADE_STATUS = 1002,
  IDC_TRADE_PASSWORD = 1003,
  IDC_TRADE_LOGIN = 1019,
  IDC_TRADE_SAVE_PWD = 1069,
  IDC_TRADE_SITES = 1102,
  ID_SITE_SETTINGS = 32817,
  ID_TRADE_LOGIN_EXIT = 32824,
};

inline constexpr char16_t kNoTradeServerText[] = u"交易服务器不存在,请添加交易服务器地址端口";
inline constexpr char16_t kSitesNotSavedText[] = u"站点保存失败,原站点文件未改动.";

class CTradeLoginDlg : public platform::ui::Dialog {
 public:
  explicit CTradeLoginDlg(platform::ui::Window* parent = nullptr);

  // Brings "code.txt" up to date once a day; the status box tells how it
  // went. The sign-in ends with OK whatever the outcome.
  void DownloadCodes();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void Draw(platform::DeviceContext& dc) override;
  void OnLButtonDown(platform::Point p) override;
  void OnLButtonDblClk(platform::Point) override {}

 private:
  void OnLogin();
  void OnSavePwdClicked();
  void OnSiteSettings();
  void OnExitCommand() { OnCancel(); }
  void OnEditSetFocus();
  void OnEditKillFocus();
  void FillSites();
  void SetStatus(const platform::WString& text);
  bool SavePasswordChecked() const;
};

}  // namespace trading
