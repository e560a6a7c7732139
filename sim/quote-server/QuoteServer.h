#pragma once
// The quote test server: listens on a loopback port, answers the quote
// protocol (sign-in, code lists, snapshots, history, keep-alive), pushes field
// updates of subscribed instruments at a steady rate, and offers a control
// port on which tests switch faults and read back what the server received.
// A push moves the last price, bid, ask and the volumes of each instrument
// together (bid below last below ask); one push carries at most 150 field
// updates, and the instruments of a larger subscription take turns.
//
// One thread runs everything (Run); RequestStop may be called from any thread
// or from a signal handler. Memory stays bounded: request bodies are limited,
// recordings are rings, and output to a client that does not read is capped
// (pushes are skipped, and a client that lets replies pile up is closed).
//
// History requests are answered on connections that did not sign in when
// they carry the session id of a successful sign-in (error code 1 otherwise);
// every other data request needs a signed-in connection.
//
// Control port: one command per line, answers end with a line "OK ...",
// "TIMEOUT ..." or "ERR ...".
//   PING                          OK
//   SET <fault> <value>           switch a fault (see Faults): delay, close-after,
//                                 close-mid-frame, short, oversize, announce,
//                                 wrong-kind, refuse-login, history-error, history-extra,
//                                 history-records (-1: as many as asked; for
//                                 the day's minutes, n from the first opening)
//   CLOCK <YYYY-MM-DDTHH:MM[:SS]> fix the market clock at that time (pushes
//                                 and history follow it)
//   SEND <conn|*> <hex>           send that body (hex, at most 16 KiB), framed;
//                                 OK <connections it went to>
//   DROP <conn>                   close that connection now, as a peer would
//   RESET                         all faults off
//   PUSH [n]                      n push rounds now (default 1)
//   FATAL <conn|*> <text>         send a fatal message (text UTF-8, sent as GBK)
//   CONNECTIONS                   OK <count> <id> ...
//   FRAMES [conn]                 FRAME <seq> <conn> <ms> <hex> lines, then OK <n>
//   KEEPALIVES [conn]             KEEPALIVE <conn> <ms> lines, then OK <n> <total>
//   WAIT frames|keepalives|connections <n> <ms>
//                                 answers OK <value> once the count reaches n,
//                                 or TIMEOUT <value> after ms
//   CLEAR                         forget recorded frames and keep-alives
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Event.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "sim/quote-server/MarketSim.h"
#include "sim/quote-server/Recorder.h"
#include "sim/quote-server/ServerOptions.h"

namespace sim {

class QuoteServer {
 public:
  explicit QuoteServer(ServerOptions options);
  ~QuoteServer();
  QuoteServer(const QuoteServer&) = delete;
  QuoteServer& operator=(const QuoteServer&) = delete;

  // Binds the quote port and the control port on 127.0.0.1.
  bool Start(std::string& error);
  uint16_t Port() const { return listener_.Port(); }
  uint16_t ControlPort() const { return control_.Port(); }

  // Serves until RequestStop; closes every connection before it returns.
  void Run();
  // Safe from a signal handler (an event Set only).
  void RequestStop() { stop_.Set(); }

 private:
  struct Conn;
  struct ControlConn;
  struct Waiter;

  int64_t NowMs() const;
  uint32_t ServerNow() const;
  void Log(const std::string& line) const;

  void AcceptAll();
  void ReadConn(Conn& c);
  bool HandleFrame(Conn& c, const std::string& frame);
  bool HandleLogin(Conn& c, const std::string& body);
  bool HandleCodeList(Conn& c, const std::string& body);
  bool HandleQuote(Conn& c, const std::string& body);
  bool HandleHistory(Conn& c, const std::string& body);
  void Queue(Conn& c, std::string body, bool reply);
  void FlushConn(Conn& c);
  void BeginClose(Conn& c);
  void ReleaseDelayed(int64_t now);
  void PushRound();
  void SendFatal(Conn& c, const std::string& gbkText);

  void ReadControl(ControlConn& k);
  void HandleControl(ControlConn& k, const std::string& line);
  void CheckWaiters(int64_t now, bool expireAll);
  uint64_t CountOf(const std::string& what) const;

  ServerOptions options_;
  Faults faults_;
  MarketSim market_;
  Recorder recorder_;
  platform::net::TcpListener listener_;
  platform::net::TcpListener control_;
  platform::Event stop_;
  std::vector<std::unique_ptr<Conn>> conns_;
  std::vector<std::unique_ptr<ControlConn>> controls_;
  std::vector<Waiter> waiters_;
  uint32_t nextConnId_ = 1;
  uint32_t nextControlId_ = 1;
  int32_t nextSessionId_;
  std::deque<int32_t> sessions_;  // session ids of successful sign-ins, newest last
  int64_t startMs_;
  int64_t nextPushMs_ = 0;
  int64_t fixedElapsedMs_ = 0;
  uint64_t framesTotal_ = 0;
};

}  // namespace sim
