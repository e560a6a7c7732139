#pragma once
// What the quote dialogs need of the signed-in session: where the
// quote server is, the sign-in values sent on every new real-time
// connection, the program folder, the news page's web server and the
// handlers the application start lends it (help page, about box).
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/Strings.h"

namespace session {

struct MainSession {
  platform::WString appDir;  // program folder, no trailing separator
  platform::WString serverAddress;
  uint16_t serverPort = 0;
  platform::WString userName;
  platform::WString password;
  platform::WString extraText;
  int32_t clientValue = 0;
  // The markets the sign-in reply allowed, in its order (the codes dialog's
  // market choice).
  std::vector<uint16_t> marketIds;
  // Scheme and host (and port) of the web server of the news page; the page
  // is this followed by "/pdanew/index.php". Empty: the quote server's host
  // over http.
  platform::WString newsServer;
  // Called on the worker thread with the session id of each accepted
  // sign-in (the id the chart dialogs send); may be empty.
  std::function<void(int32_t)> storeSessionId;
  std::function<void()> showHelp;   // menu 帮助主题; may be empty
  std::function<void()> showAbout;  // menu 关于; may be empty
};

}  // namespace session
