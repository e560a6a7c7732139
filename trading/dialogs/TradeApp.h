#pragma once
// The trading client's application object and its program-wide values.
//
// The program has no window of its own: the sign-in dialog (and, once it
// exists, the order-entry dialog) runs modally from InitInstance, and the
// program ends when InitInstance returns. Everything here lives on the
// user-interface thread.
#include <memory>
#include <vector>

#include "platform/base/Strings.h"
#include "session/SingleInstance.h"
#include "trading/ContractFiles.h"
#include "trading/SignInFiles.h"
#include "trading/TradeApi.h"

namespace trading {

extern WString g_strAppDir;   // program folder, no trailing separator
extern WString g_strCmdLine;  // the command line (a trade command or empty)
extern CTradeApi* g_pTradeApi;
extern WString g_strTradeServerAddr;
extern int g_nTradeServerPort;
extern WString g_strTradeAccount;
extern WString g_strTradePassword;
extern WString g_strClosePosContract;
extern WString g_strClosePosQuantity;
extern WString g_strClosePosDirection;

// The site list: loaded by the sign-in dialog, edited by the site dialog.
// g_nSiteCount always equals g_pSites.size().
extern std::vector<ServerSiteRecord> g_pSites;
extern int g_nSiteCount;
extern int g_nSiteIndex;  // saved index; -1 once the site dialog left none
extern bool g_bSitesDirty;
extern bool g_bSiteNamesChanged;
// The product catalogue of "ExchangeCode.dat", loaded for the whole run.
extern std::vector<ExchangeCodeRecord> g_pExchangeCodes;
extern int g_nExchangeCodeCount;

// g_strAppDir + backslash + name.
WString DataPath(WStringView name);

// The site list's two setters keep the count with the list.
void SetSites(std::vector<ServerSiteRecord> sites);
void FreeSites();

class CTradeApp {
 public:
  CTradeApp() = default;
  CTradeApp(const CTradeApp&) = delete;
  CTradeApp& operator=(const CTradeApp&) = delete;

  // The single-instance rule the quote client follows too: false when a
  // running copy was brought to the front (this copy's command line is
  // dropped).
  bool CheckSingleInstance() { return instance_.Check(); }

  // Sockets, program folder, command line, the trading interface, then the
  // sign-in dialog. Returns false so that the program ends.
  bool InitInstance(int argc, const char* const* argv);

 private:
  session::CSingleInstance instance_;
};

}  // namespace trading
