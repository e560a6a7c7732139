/*
 * Keeps the device's data connection for the whole run and brings it up only when it is not
 * already connected.
 */
#include "session/InternetConnection.h"

namespace session {

platform::DataConnection g_hInternetConnection;

int EnsureInternetConnection() {
  if (g_hInternetConnection.Status() == platform::ConnectionStatus::Connected) return 0;
  // A failed attempt also gives 0, so 0 alone does not mean the connection is up.
  return g_hInternetConnection.Establish(platform::NetworkDestination::Internet) ==
                 platform::ConnectionStatus::Connected
             ? 1
             : 0;
}

}  // namespace session
