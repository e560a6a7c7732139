#pragma once
// The device's data connection, shared by every sign-in of both programs.
#include "platform/base/DataConnection.h"

namespace session {

// The connection brought up by EnsureInternetConnection; kept for the run.
extern platform::DataConnection g_hInternetConnection;

// Brings up the device's data connection when it is not up; 1 when it was
// brought up now, 0 when it was up already or could not be brought up.
int EnsureInternetConnection();

}  // namespace session
