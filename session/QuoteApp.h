#pragma once
// The quote client's application object and its process-wide session values.
//
// The program has no window of its own: the sign-in dialog and then the main
// quote dialog run modally from InitInstance, and the program ends when the
// main dialog closes. The main dialog and the about box live in layers above
// this one; the program's main hands them in as runners.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/Strings.h"
#include "session/InternetConnection.h"
#include "session/SingleInstance.h"

namespace session {

class CCodeTable;

// Session values: set by the sign-in dialog before any quote connection
// exists; afterwards only g_nSessionId changes (on a quote client's worker
// thread).
extern platform::WString g_strAppDir;  // program folder, no trailing separator
extern platform::WString g_strServerAddr;
extern int g_nServerPort;
extern platform::WString g_strUserName;
extern platform::WString g_strPassword;
extern platform::WString g_strExtraText;
extern std::atomic<int32_t> g_nSessionId;
extern uint16_t g_nMarketCount;
extern std::vector<uint16_t> g_pMarketIds;
extern int32_t g_nClientValue;  // carried by every login

// g_strAppDir + backslash + name.
platform::WString DataPath(platform::WStringView name);

struct QuoteAppRunners {
  // Runs the main quote dialog modally with the code table.
  std::function<void(CCodeTable&)> runMainDialog;
  // Runs the about box modally (menu command of the sign-in dialog).
  std::function<void()> runAbout;
};

class CQuoteApp {
 public:
  explicit CQuoteApp(QuoteAppRunners runners);
  CQuoteApp(const CQuoteApp&) = delete;
  CQuoteApp& operator=(const CQuoteApp&) = delete;

  // The single-instance check (CSingleInstance): true when this copy goes on.
  bool CheckSingleInstance() { return instance_.Check(); }

  // The start of the instance: program folder, code table, sign-in dialog,
  // then the main quote dialog. Returns false so that the program ends.
  bool InitInstance();

  static const QuoteAppRunners& Runners();

 private:
  QuoteAppRunners runners_;
  CSingleInstance instance_;
};

}  // namespace session
