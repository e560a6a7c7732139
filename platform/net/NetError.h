#pragma once
// Socket error numbers as the programs show them.
//
// The programs print socket failures as numbers ("连接失败:%d.") and compare
// some of them (a connect that is merely under way reports kWouldBlock). They
// use the classic socket-layer numbers, so every failure in platform/net is
// reported in that numbering, whatever the host's errno was.
#include <string>

namespace platform::net {

enum NetError : int {
  kNetOk = 0,
  kNetInterrupted = 10004,
  kNetAccessDenied = 10013,
  kNetFault = 10014,
  kNetInvalid = 10022,
  kNetTooManyOpen = 10024,
  kNetWouldBlock = 10035,
  kNetInProgress = 10036,
  kNetAlready = 10037,
  kNetNotSocket = 10038,
  kNetMessageSize = 10040,
  kNetNoProtocolOption = 10042,
  kNetNotSupported = 10045,
  kNetAddressFamily = 10047,
  kNetAddressInUse = 10048,
  kNetAddressNotAvailable = 10049,
  kNetDown = 10050,
  kNetUnreachable = 10051,
  kNetConnectionAborted = 10053,
  kNetConnectionReset = 10054,
  kNetNoBuffers = 10055,
  kNetIsConnected = 10056,
  kNetNotConnected = 10057,
  kNetShutdown = 10058,
  kNetTimedOut = 10060,
  kNetRefused = 10061,
  kNetHostDown = 10064,
  kNetHostUnreachable = 10065,
};

// Maps a host errno value to the socket-layer number. A value without a
// counterpart there is returned unchanged, so it still names the cause.
int NetErrorFromErrno(int err);

// Short English description for logs of the test servers and tools.
std::string NetErrorText(int code);

}  // namespace platform::net
