#include "trading/dialogs/TradeApp.h"

#include "platform/base/Files.h"
#include "platform/base/Process.h"
#include "platform/net/TcpSocket.h"
#include "platform/ui/MessageBox.h"
#include "trading/TradeApiC.h"
#include "trading/dialogs/TradeLoginDlg.h"
#include "trading/dialogs/TradeMainDlg.h"

namespace trading {

WString g_strAppDir;
WString g_strCmdLine;
CTradeApi* g_pTradeApi = nullptr;
WString g_strTradeServerAddr;
int g_nTradeServerPort = 0;
WString g_strTradeAccount;
WString g_strTradePassword;
WString g_strClosePosContract;
WString g_strClosePosQuantity;
WString g_strClosePosDirection;
std::vector<ServerSiteRecord> g_pSites;
int g_nSiteCount = 0;
int g_nSiteIndex = 0;
bool g_bSitesDirty = false;
bool g_bSiteNamesChanged = false;
std::vector<ExchangeCodeRecord> g_pExchangeCodes;
int g_nExchangeCodeCount = 0;

WString DataPath(WStringView name) {
  WString p = g_strAppDir;
  p += u'\\';
  p += name;
  return p;
}

void SetSites(std::vector<ServerSiteRecord> sites) {
  g_pSites = std::move(sites);
  g_nSiteCount = static_cast<int>(g_pSites.size());
}

void FreeSites() {
  SetSites({});
}

bool CTradeApp::InitInstance(int argc, const char* const* argv) {
  // Sockets need no library start here; what can fail is getting a socket
  // at all (no descriptors left, no network stack).
  if (!platform::net::SocketsAvailable()) {
    platform::ui::MessageBox(nullptr, u"Windows CE sockets initialization failed.", u"Orlinth", platform::ui::MB_OK);
    return false;
  }
  g_strAppDir = platform::ProgramFolder();
  // Kept for the order-entry dialog, which applies a trade command after the
  // sign-in.
  g_strCmdLine = platform::CommandLineFromArguments(argc, argv);
  auto api = std::make_unique<CTradeApiC>();
  g_pTradeApi = api.get();
  int result = 0;
  {
    CTradeLoginDlg login;
    result = login.DoModal();
  }
  if (result == platform::ui::IDOK) {
    CTradeMainDlg main;
    main.DoModal();
  }
  g_pTradeApi = nullptr;
  return false;
}

}  // namespace trading
