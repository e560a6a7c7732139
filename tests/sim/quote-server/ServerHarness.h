#pragma once
// Runs a quote test server in-process on its own thread and talks to it as a
// client would: framed requests on the quote port, lines on the control port.
//
// Replies are read here as raw bytes; the tests check them against offsets
// written out by hand, never against the server's own layout code.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/TcpSocket.h"
#include "sim/catalogue/Catalogue.h"
#include "sim/quote-server/QuoteServer.h"

namespace simtest {

inline constexpr int kIoMs = 5000;  // bound for every expected reply

// Little-endian reads of reply bytes, independent of the server's helpers.
uint16_t U16(const std::string& b, size_t off);
uint32_t U32(const std::string& b, size_t off);
int32_t I32(const std::string& b, size_t off);
std::string LE16(uint16_t v);
std::string LE32(uint32_t v);
// The zero-terminated text of a fixed field.
std::string Text(const std::string& b, size_t off, size_t width);
std::string Gbk(const char* utf8);

// The catalogue's instrument of a trading code: the tests name contracts by
// trading code and take their market and quote code from the catalogue. An
// unknown code fails the test and gives the first instrument.
const sim::Instrument& Contract(std::string_view tradeCode);
// Its market and quote code, as a subscription names it.
std::pair<uint16_t, std::string> Key(std::string_view tradeCode);

// Request bodies as a client builds them, byte by byte.
std::string LoginBody(const std::string& user, const std::string& password, int32_t sessionId = 0);
std::string CodeListBody(uint16_t market);
std::string SubscribeBody(const std::vector<std::pair<uint16_t, std::string>>& items);
std::string HistoryBody(uint8_t period, uint16_t market, const std::string& code, const std::string& text);
std::string KeepAliveBody();
// Header (body length, flags twice, four zero bytes) + body.
std::string Framed(const std::string& body, uint8_t flags = 0);

struct Reply {
  bool ok = false;
  std::string header;  // 10 bytes
  std::string body;
};

class Harness {
 public:
  // Options default to: free ports, seed 1, no automatic pushes, market clock
  // fixed at Monday 2007-03-05 10:00, no log.
  static sim::ServerOptions DefaultOptions();

  explicit Harness(sim::ServerOptions options = DefaultOptions());
  ~Harness();

  uint16_t Port() const { return server_->Port(); }

  // A new client connection to the quote port.
  platform::net::TcpSocket Connect();
  bool Send(platform::net::TcpSocket& s, const std::string& bytes);
  Reply Read(platform::net::TcpSocket& s, int timeoutMs = kIoMs);
  // Connects and signs in; the reply must say 0.
  platform::net::TcpSocket SignedIn();

  // One control command; returns every line of the answer up to and
  // including the closing "OK ..."/"ERR ..."/"TIMEOUT ..." line.
  std::vector<std::string> Control(const std::string& command);
  std::string ControlLast(const std::string& command);

 private:
  std::unique_ptr<sim::QuoteServer> server_;
  std::thread thread_;
  platform::net::TcpSocket control_;
  std::string controlIn_;
};

// True when the peer ends the stream in order (reads 0) within timeoutMs,
// skipping any bytes that still arrive first.
bool ClosedCleanly(platform::net::TcpSocket& s, int timeoutMs = kIoMs);

}  // namespace simtest
