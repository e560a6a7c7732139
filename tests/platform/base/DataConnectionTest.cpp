/*
 * Checks three things: the default-route test on route-table text, the DataConnection state under
 * a scripted reachability answer, and that reading line information without a reachable system bus
 * changes nothing.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/DataConnection.h"
#include "platform/base/LineInfo.h"

namespace platform {
namespace {

// The header row of the table text; each case row below fills these columns in this order,
// separated by tabs.
constexpr const char* kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(DataConnection, DefaultRouteReadFromTheRouteTable) {
  struct Case {
    const char* name;
    std::string rows;
    bool connected;
  } cases[] = {
      {"default route", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
      {"only a local network", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},
      {"default route down", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},
      {"loopback only", "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
      {"empty table", "", false},
      {"garbage rows", "eth0 zz\n\t\t\nwlan0\t00000000\t0\tXYZ\t0\t0\t0\t00000000\n", false},
      {"second row counts",
       "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
       "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
       true},
  };
  // kHeader plus a std::string gives the whole table; only the rows expected true hold a default
  // route, and the last case shows that a later row can supply it.
  for (const auto& c : cases) EXPECT_EQ(RouteTableHasDefaultRoute(kHeader + c.rows), c.connected) << c.name;
  EXPECT_FALSE(RouteTableHasDefaultRoute(""));
}

TEST(DataConnection, HeldOnlyWhileTheNetworkIsReachable) {
  // The script replaces the real reachability check; it captures scripted by reference, so each
  // later assignment changes what the next call sees.
  ConnectionStatus scripted = ConnectionStatus::NoPathToDestination;
  SetDataConnectionScriptForTests([&](NetworkDestination) { return scripted; });

  DataConnection conn;
  EXPECT_EQ(conn.Status(), ConnectionStatus::Disconnected);
  EXPECT_EQ(conn.Establish(NetworkDestination::Internet), ConnectionStatus::NoPathToDestination);
  EXPECT_FALSE(conn.Held());
  EXPECT_EQ(conn.Status(), ConnectionStatus::Disconnected);

  scripted = ConnectionStatus::Connected;
  EXPECT_EQ(conn.Establish(NetworkDestination::Wap), ConnectionStatus::Connected);
  EXPECT_TRUE(conn.Held());
  EXPECT_EQ(conn.Status(), ConnectionStatus::Connected);
  scripted = ConnectionStatus::NoPathToDestination;  // the route went away
  // Status asks the script again on each call, so a held connection reports Disconnected once the
  // route goes.
  EXPECT_EQ(conn.Status(), ConnectionStatus::Disconnected);
  scripted = ConnectionStatus::Connected;
  conn.Release();
  EXPECT_EQ(conn.Status(), ConnectionStatus::Disconnected);

  scripted = ConnectionStatus::ConnectionFailed;
  EXPECT_EQ(conn.Establish(NetworkDestination::Internet), ConnectionStatus::ConnectionFailed);
  EXPECT_FALSE(conn.Held());
  // Only EXPECTs come before this line, so the script is always removed before the next test runs.
  SetDataConnectionScriptForTests(nullptr);
}

TEST(LineInfo, NoBusMeansNoLineAndNothingWritten) {
  // Points the system bus at a socket path that does not exist, so the read cannot connect.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vq-line-info-bus", 1);
  std::string info = "untouched";
  EXPECT_EQ(ReadLineGeneralInfo(info), LineInfoStatus::NoLineDevice);
  EXPECT_EQ(info, "untouched");
}

}  // namespace
}  // namespace platform
