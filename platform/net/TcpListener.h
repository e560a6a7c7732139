#pragma once
// A listening IPv4 TCP socket for the test servers.
#include <cstdint>

#include "platform/net/TcpSocket.h"

namespace platform::net {

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds to the address (network byte order) and port and listens. Port 0
  // lets the system pick a free port; Port() tells which. The address may be
  // reused at once after an earlier server stopped.
  bool Listen(uint32_t address, uint16_t port, int backlog = 16);

  // Waits up to timeoutMs for a connection and hands it over as a connected
  // socket. False on time-out (kNetTimedOut) or error.
  bool Accept(TcpSocket& out, int timeoutMs);

  void Close();

  uint16_t Port() const;
  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int LastError() const { return lastError_; }

 private:
  int fd_ = -1;
  int lastError_ = 0;
};

}  // namespace platform::net
