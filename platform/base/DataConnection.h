#pragma once
// The device's data connection, answered honestly for a machine without a
// modem: a destination network counts as connected only while the machine has
// a default IPv4 route (read from /proc/net/route); nothing is dialled, so
// without a route the answer is "no path to the destination" at once, never
// after a wait and never a made-up success.
//
// Status numbers are those the programs show and compare (connected 0x10,
// disconnected 0x20, failed 0x21, cancelled 0x22, no path 0x24, waiting 0x40,
// waiting to disconnect 0x80, waiting for an abort 0x81).
#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

enum class ConnectionStatus : uint32_t {
  Connected = 0x10,
  Disconnected = 0x20,
  ConnectionFailed = 0x21,
  ConnectionCanceled = 0x22,
  NoPathToDestination = 0x24,
  WaitingConnection = 0x40,
  WaitingDisconnection = 0x80,
  WaitingConnectionAbort = 0x81,
};

enum class NetworkDestination { Internet, Wap };

class DataConnection {
 public:
  // Asks for a connection to `destination`: Connected when the network is
  // reachable now, otherwise the failure status (the connection is then not
  // held).
  ConnectionStatus Establish(NetworkDestination destination);
  // Connected while a held connection's network is still reachable;
  // Disconnected when none is held or the route went away.
  ConnectionStatus Status() const;
  void Release() { held_ = false; }
  bool Held() const { return held_; }

 private:
  bool held_ = false;
  NetworkDestination destination_ = NetworkDestination::Internet;
};

// True when the text of /proc/net/route holds a usable default route (destination
// and mask 0, route up).
bool RouteTableHasDefaultRoute(std::string_view procNetRoute);

// Tests: replaces the route check by a script that answers each request;
// an empty function returns to the machine's routes.
void SetDataConnectionScriptForTests(std::function<ConnectionStatus(NetworkDestination)> script);

}  // namespace platform
