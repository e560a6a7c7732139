/*
 * Answers connection requests by checking for a usable default route, or by asking a test script
 * when one is installed. Establish records whether the connection is held and for which
 * destination. Status probes again only while a connection is held.
 */
#include "platform/base/DataConnection.h"

#include <mutex>
#include <sstream>
#include <string>

#include "platform/base/Files.h"

namespace platform {
namespace {

std::mutex scriptMutex;
std::function<ConnectionStatus(NetworkDestination)> script;

ConnectionStatus Probe(NetworkDestination destination) {
  {
    std::lock_guard<std::mutex> guard(scriptMutex);
    // The script runs with the mutex held, so replacing it waits until the current answer is
    // given.
    if (script) return script(destination);
  }
  std::string table;
  // An unreadable route table counts as no path.
  if (!ReadWholeFile(u"/proc/net/route", table)) return ConnectionStatus::NoPathToDestination;
  return RouteTableHasDefaultRoute(table) ? ConnectionStatus::Connected : ConnectionStatus::NoPathToDestination;
}

}  // namespace

bool RouteTableHasDefaultRoute(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  std::getline(in, line);  // column titles
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
    // Lines with fewer than eight fields are skipped.
    if (!(fields >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) continue;
    unsigned long flagBits = 0;
    try {
      flagBits = std::stoul(flags, nullptr, 16);
    } catch (...) {
      continue;
    }
    constexpr unsigned long kRouteUp = 0x0001;
    // Destination and mask are compared as text, so only the eight-digit zero form matches.
    // Loopback routes never count.
    if (destination == "00000000" && mask == "00000000" && (flagBits & kRouteUp) && iface != "lo") return true;
  }
  return false;
}

ConnectionStatus DataConnection::Establish(NetworkDestination destination) {
  ConnectionStatus status = Probe(destination);
  held_ = status == ConnectionStatus::Connected;
  // The destination is recorded even when the attempt failed.
  destination_ = destination;
  return status;
}

ConnectionStatus DataConnection::Status() const {
  if (!held_) return ConnectionStatus::Disconnected;
  // Any other result of the fresh probe, including no path, is reported as Disconnected; held_
  // itself stays set.
  return Probe(destination_) == ConnectionStatus::Connected ? ConnectionStatus::Connected
                                                            : ConnectionStatus::Disconnected;
}

void SetDataConnectionScriptForTests(std::function<ConnectionStatus(NetworkDestination)> s) {
  std::lock_guard<std::mutex> guard(scriptMutex);
  script = std::move(s);
}

}  // namespace platform
