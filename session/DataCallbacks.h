#pragma once
// The five calls through which a quote client hands server events to the
// dialog that owns a connection.
//
// They run on the quote client's worker thread while the engine lock and the
// client's owner lock are held: an implementation copies what it needs under
// its own lock, returns quickly and posts anything that needs the
// user-interface thread. Pointers passed in are valid only during the call.
// Kept apart from any window class, so that a data dialog is a window class
// that also implements this interface.
#include <cstdint>

#include "platform/base/Strings.h"
#include "session/ConnRecord.h"

namespace session {

class DataCallbacks {
 public:
  virtual ~DataCallbacks() = default;

  // A sign-in reply. `result` is the server's LOGIN_RESULT (0: signed in).
  virtual void OnLoginReply(ConnHandle conn, uint8_t result, int32_t sessionId, uint16_t marketCount,
                            const uint16_t* marketIds) = 0;
  // Any other reply or push: its kind and the bytes after the 3-byte prefix.
  virtual void OnData(ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) = 0;
  // The end of a connect attempt started by ConnectFor.
  virtual void OnConnectResult(ConnHandle conn, bool ok) = 0;
  // The peer closed the connection or it broke.
  virtual void OnDisconnected(ConnHandle /*conn*/) {}
  // A text after which the server ends the session.
  virtual void OnFatalMessage(ConnHandle /*conn*/, const platform::WString& /*text*/) {}
};

}  // namespace session
