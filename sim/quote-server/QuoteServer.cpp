/*
 * A single-threaded quote server for tests, driven by a poll loop over a stop event, the quote
 * listener, the control listener, the client connections and the control connections. Client input
 * is cut into length-prefixed frames, recorded, and dispatched by kind to sign-in, code-list,
 * quote-subscription and history handlers. These build zero-filled bodies at fixed offsets and
 * pass them to Queue, which applies the fault settings, frames them, and appends them to the
 * output or holds them in a delay queue. Timed push rounds step the subscribed instruments of the
 * market simulation and send field updates to every signed-in subscriber. A line-based control
 * port sets faults, fixes the clock, sends or drops, lists recorded frames and waits on counters.
 */
#include "sim/quote-server/QuoteServer.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <sstream>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/net/Address.h"
#include "platform/net/NetError.h"
#include "platform/net/Poller.h"
#include "sim/catalogue/Catalogue.h"
#include "sim/quote-server/ServerTime.h"
#include "sim/quote-server/Wire.h"

namespace sim {

using platform::GetField;
using platform::GetI32;
using platform::GetU16;
using platform::GetU32;
using platform::PutI32;
using platform::PutU16;
using platform::PutU32;
namespace net = platform::net;

namespace {

// 1 << 20 is 1 MiB; PushRound skips a connection whose pending output is above it, so a slow
// reader misses rounds instead of growing its buffer, while replies are still queued.
constexpr size_t kMaxPushBacklog = 1 << 20;    // pushes wait while this much output is queued
// 16 << 20 is 16 MiB; when output passes it, Queue discards the buffer and marks the connection
// dead at once, with no orderly close.
constexpr size_t kMaxReplyBacklog = 16 << 20;  // a client that lets this much pile up is closed
// Queue starts closing the connection rather than hold a 1025th delayed reply.
constexpr size_t kMaxDelayed = 1024;           // delayed replies per connection
// HandleQuote stops adding items once 500 distinct instruments are subscribed; later items of the
// request are ignored.
constexpr size_t kMaxSubscription = 500;       // instruments one connection may subscribe
// Caps the bar count taken from the request range; the history-records setting overrides it.
constexpr uint32_t kMaxHistoryRecords = 2000;  // bars of one history reply
// FlushConn sets drainUntil to now plus 2000 ms after ending the send side; Run marks the
// connection dead once that passes, whether or not the client has closed.
constexpr int64_t kDrainMs = 2000;             // how long a closing connection's input is drained
// Buffered control input above 64 KiB gets an ERR and closes the control connection; the check
// runs after each read, before any line is taken out.
constexpr size_t kMaxControlLine = 64 * 1024;
// Field updates of one push at most: a quote list keeps 150 of one message
// and drops the rest, so more instruments than fit take turns instead.
constexpr size_t kMaxPushUpdates = 150;
// Applies to quote and control connections separately; a connection accepted beyond it is closed
// immediately.
constexpr size_t kMaxConnections = 256;
// sessions_ is a deque; HandleLogin drops the oldest id once it holds more than 4096, after which
// a history request carrying that id is refused.
constexpr size_t kMaxSessions =
    4096;  // issued session ids remembered for history requests  // further clients are closed at once

// History error codes of the server's own: unknown instrument, bad period.
constexpr uint8_t kHistoryUnknownSession = 1;
// These codes go into byte 1 of the history reply head; a fault setting can put any other value
// there.
constexpr uint8_t kHistoryUnknownInstrument = 2;
// Also used when the reqoffset value cannot be parsed.
constexpr uint8_t kHistoryBadPeriod = 3;

// The largest body the control port sends for a test.
constexpr size_t kMaxControlBody = 16 * 1024;  // within a control line

// The bytes of an even-length hex text; false for any other text.
bool BytesOfHex(const std::string& hex, std::string& out) {
  // Maps one hex digit of either case to 0 to 15, anything else to -1.
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Odd lengths fail before out is touched; a bad digit later leaves out partly filled. Example:
  // "0aFF" gives the two bytes 0x0a and 0xff.
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// The reverse of BytesOfHex in lowercase, high nibble first: the byte 0xAB becomes "ab", so the
// output is always twice the input's length.
std::string HexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A zero-filled body of `size` bytes with `kind` in its first two bytes; size counts those bytes,
// and handlers write the other fields at fixed offsets, relying on the zeros for unset ones.
std::string Body(uint16_t kind, size_t size) {
  std::string b(size, '\0');
  PutU16(b.data(), kind);
  return b;
}

// Reads "key=value," pairs of a history request text; missing keys stay empty.
std::string RequestValue(const std::string& text, const std::string& key) {
  // Example: text "a=1,reqoffset=10-30" with key "reqoffset" gives "10-30". The first matching
  // pair wins, pairs without '=' are skipped, and an empty text gives an empty value.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t comma = text.find(',', pos);
    std::string pair = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == key) return pair.substr(eq + 1);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return {};
}

// Decimal digits only, no sign or spaces; at most 10 digits so the 64-bit sum cannot overflow,
// then "4294967295" passes and "4294967296" fails the range check.
bool ParseU32(const std::string& text, uint32_t& out) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

// One client connection: `in` holds input not yet cut into frames, `out` bytes waiting to be sent,
// `delayed` framed replies held back by the delay setting in queue order.
struct QuoteServer::Conn {
  // kOpen reads and answers; kClosing still sends what is queued; kDraining has ended its send
  // side and drops input until drainUntil; kDead is erased at the end of the Run round.
  enum class State { kOpen, kClosing, kDraining, kDead };
  // A framed reply due at dueMs on the NowMs scale; `last` records whether Queue made it the
  // connection's final message.
  struct Delayed {
    int64_t dueMs;
    std::string frame;
    bool last;
  };

  uint32_t id;
  net::TcpSocket sock;
  State state = State::kOpen;
  std::string in;
  std::string out;
  std::deque<Delayed> delayed;
  bool signedIn = false;
  bool closeWhenFlushed = false;
  // Bodies passed through Queue so far, compared with the close-after setting.
  uint32_t sent = 0;
  std::vector<size_t> subs;  // instrument indexes, in subscription order
  // Position in subs where the next push round starts choosing instruments.
  size_t rotate = 0;
  int64_t drainUntil = 0;
};

// One control connection, line-based; `closing` ends it once its output is sent, `dead` removes it
// at the end of the round.
struct QuoteServer::ControlConn {
  uint32_t id;
  net::TcpSocket sock;
  std::string in;
  std::string out;
  bool closing = false;
  bool dead = false;
  bool waiting = false;  // a WAIT is pending; later lines wait for it
};

// A pending WAIT of control connection `control` for counter `what` to reach `target`, answered
// with TIMEOUT at deadlineMs if not.
struct QuoteServer::Waiter {
  uint32_t control;
  std::string what;
  uint64_t target;
  int64_t deadlineMs;
};

// The market starts at clockStart under a fixed clock, otherwise at ServerTimeNow(8); startMs_ is
// zero here so the first NowMs call returns the raw steady reading.
QuoteServer::QuoteServer(ServerOptions options)
    : options_(std::move(options)),
      market_(options_.seed, options_.fixedClock ? options_.clockStart : ServerTimeNow(8)),
      recorder_(options_.recordFrames, options_.recordBytes),
      stop_(platform::Event::ResetMode::Auto),
      nextSessionId_(options_.firstSessionId),
      startMs_(0) {
  // Stores the raw reading, so every later NowMs counts milliseconds since construction.
  startMs_ = NowMs();
}

QuoteServer::~QuoteServer() = default;

// Milliseconds since construction on the steady clock, unaffected by wall-clock changes; it times
// delays, drains, waits, push rounds and recorded frames.
int64_t QuoteServer::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() - startMs_;
}

uint32_t QuoteServer::ServerNow() const {
  // Under a fixed clock only whole seconds of fixedElapsedMs_ count, which PushRound advances:
  // with tickMs 250, four rounds move the time one second on.
  if (options_.fixedClock) return options_.clockStart + static_cast<uint32_t>(fixedElapsedMs_ / 1000);
  return ServerTimeNow(8);
}

void QuoteServer::Log(const std::string& line) const {
  if (!options_.quiet) std::fprintf(stderr, "quote-server: %s\n", line.c_str());
}

// Must succeed before Run; both listeners bind to loopback, and the first push round is scheduled
// tickMs from now.
bool QuoteServer::Start(std::string& error) {
  if (!stop_.Valid()) {
    error = "cannot create the stop event";
    return false;
  }
  if (!listener_.Listen(net::LoopbackAddress(), options_.port)) {
    error = "cannot listen on port " + std::to_string(options_.port) + ": " + net::NetErrorText(listener_.LastError());
    return false;
  }
  if (!control_.Listen(net::LoopbackAddress(), options_.controlPort)) {
    error = "cannot listen on control port " + std::to_string(options_.controlPort) + ": " +
            net::NetErrorText(control_.LastError());
    return false;
  }
  nextPushMs_ = NowMs() + options_.tickMs;
  return true;
}

// Each round rebuilds the poll set: entries 0, 1 and 2 are the stop event and the two listeners,
// then client and control sockets in vector order, which the index arithmetic below relies on. The
// loop ends when the stop event fires or polling fails.
void QuoteServer::Run() {
  net::Poller poller;
  for (;;) {
    poller.Clear();
    poller.Add(stop_);
    poller.Add(listener_);
    poller.Add(control_);
    for (auto& c : conns_) {
      short ev = POLLIN;
      // Output interest only while bytes are pending, so an idle writable socket does not wake the
      // loop.
      if (!c->out.empty()) ev |= POLLOUT;
      poller.Add(c->sock.Fd(), ev);
    }
    for (auto& k : controls_) poller.Add(k->sock.Fd(), static_cast<short>(POLLIN | (k->out.empty() ? 0 : POLLOUT)));
    // Connections accepted during this round are appended behind these and
    // get their entries in the next round.
    const size_t connEntries = conns_.size();
    const size_t controlEntries = controls_.size();

    // The timeout is the nearest of the next push, each connection's first delayed reply, drain
    // deadlines and WAIT deadlines, clamped to 0 to 60000 ms; with none of these it is -1 and the
    // wait blocks until an event.
    int64_t now = NowMs();
    int64_t next = -1;
    auto consider = [&](int64_t due) { next = next < 0 ? due : std::min(next, due); };
    if (options_.tickMs > 0) consider(nextPushMs_);
    for (auto& c : conns_) {
      if (!c->delayed.empty()) consider(c->delayed.front().dueMs);
      if (c->state == Conn::State::kDraining) consider(c->drainUntil);
    }
    for (auto& w : waiters_) consider(w.deadlineMs);
    int timeout = next < 0 ? -1 : static_cast<int>(std::clamp<int64_t>(next - now, 0, 60000));

    if (poller.Wait(timeout) < 0) {
      Log("poll failed: " + net::NetErrorText(poller.LastError()));
      break;
    }
    // A signalled stop ends the loop before anything else of this round is handled.
    if (poller.IsReady(0)) break;
    if (poller.IsReady(1)) AcceptAll();
    if (poller.IsReady(2)) {
      net::TcpSocket s;
      // Non-blocking accepts until none is left, as AcceptAll does for clients.
      while (control_.Accept(s, 0)) {
        if (controls_.size() >= kMaxConnections) {
          s.Close();
          continue;
        }
        auto k = std::make_unique<ControlConn>();
        k->id = nextControlId_++;
        k->sock = std::move(s);
        controls_.push_back(std::move(k));
      }
    }
    // Client entries start after the three fixed ones.
    size_t index = 3;
    for (size_t i = 0; i < connEntries; ++i, ++index) {
      Conn& c = *conns_[i];
      short re = poller.Revents(index);
      if (re & (POLLIN | POLLERR | POLLHUP)) ReadConn(c);
      // Sends right after reading, so replies produced by this read go out without waiting for
      // another wakeup.
      if (c.state != Conn::State::kDead && !c.out.empty()) FlushConn(c);
    }
    for (size_t i = 0; i < controlEntries; ++i, ++index) {
      ControlConn& k = *controls_[i];
      short re = poller.Revents(index);
      if (re & (POLLIN | POLLERR | POLLHUP)) ReadControl(k);
    }

    // The time is read again after I/O so releases, pushes and drain deadlines use the current
    // value.
    now = NowMs();
    ReleaseDelayed(now);
    if (options_.tickMs > 0 && now >= nextPushMs_) {
      PushRound();
      // The next round counts from now rather than from the schedule, so a late round is not
      // followed by a burst of catch-up rounds.
      nextPushMs_ = now + options_.tickMs;
    }
    for (auto& c : conns_) {
      // A drain that ran out ends the connection whether or not the client has closed.
      if (c->state == Conn::State::kDraining && now >= c->drainUntil) c->state = Conn::State::kDead;
      if (c->state != Conn::State::kDead && !c->out.empty()) FlushConn(*c);
    }
    CheckWaiters(now, false);
    for (auto& k : controls_) {
      // Sends until the buffer empties or would block; any other error kills the control
      // connection.
      while (!k->dead && !k->out.empty()) {
        long n = k->sock.Send(k->out.data(), k->out.size());
        if (n > 0) {
          k->out.erase(0, static_cast<size_t>(n));
        } else {
          if (k->sock.LastError() != net::kNetWouldBlock) k->dead = true;
          break;
        }
      }
      // QUIT and overlong lines close only after their answer is out.
      if (k->closing && k->out.empty()) k->dead = true;
    }
    std::erase_if(conns_, [&](const std::unique_ptr<Conn>& c) {
      if (c->state != Conn::State::kDead) return false;
      Log("connection " + std::to_string(c->id) + " closed");
      return true;
    });
    // Waits whose control connection is gone or dead are dropped, so no answer is written for a
    // missing connection.
    std::erase_if(waiters_, [&](const Waiter& w) {
      return std::none_of(controls_.begin(), controls_.end(),
                          [&](const std::unique_ptr<ControlConn>& k) { return k->id == w.control && !k->dead; });
    });
    std::erase_if(controls_, [](const std::unique_ptr<ControlConn>& k) { return k->dead; });
  }
  // On stop the client sockets are shut down before the connections are destroyed.
  for (auto& c : conns_) c->sock.Shutdown();
  conns_.clear();
  controls_.clear();
  waiters_.clear();
}

// Takes every pending connection without blocking; new connections start open and not signed in.
void QuoteServer::AcceptAll() {
  net::TcpSocket s;
  while (listener_.Accept(s, 0)) {
    if (conns_.size() >= kMaxConnections) {
      Log("too many connections, refusing one");
      s.Close();
      continue;
    }
    auto c = std::make_unique<Conn>();
    c->id = nextConnId_++;
    c->sock = std::move(s);
    Log("connection " + std::to_string(c->id) + " accepted");
    conns_.push_back(std::move(c));
  }
}

void QuoteServer::ReadConn(Conn& c) {
  char buf[65536];
  // A bounded number of reads per round keeps one busy client from starving
  // the others; level-triggered polling brings the rest next round.
  for (int round = 0; round < 8 && c.state != Conn::State::kDead; ++round) {
    long n = c.sock.Receive(buf, sizeof buf, 0);
    // Would-block ends this connection's reads for the round; zero bytes (peer closed) or any
    // other error makes it dead.
    if (n < 0 && c.sock.LastError() == net::kNetWouldBlock) return;
    if (n <= 0) {
      c.state = Conn::State::kDead;
      return;
    }
    // Closing and draining connections keep reading so the peer's close is seen, but their data is
    // dropped.
    if (c.state != Conn::State::kOpen) continue;  // closing: input is dropped
    c.in.append(buf, static_cast<size_t>(n));
    while (c.state == Conn::State::kOpen && c.in.size() >= wire::kHeaderSize) {
      // The header's first four bytes give the body length; a frame is the header plus that many
      // bytes.
      uint32_t length = GetU32(c.in.data());
      // Only the header of an oversized frame is recorded; the buffered input is discarded and the
      // connection closed.
      if (length > wire::kMaxRequestBody) {
        Log("connection " + std::to_string(c.id) + ": frame of " + std::to_string(length) + " bytes refused");
        recorder_.AddFrame(c.id, NowMs(), c.in.substr(0, wire::kHeaderSize));
        ++framesTotal_;
        c.in.clear();
        BeginClose(c);
        break;
      }
      // An incomplete frame stays buffered until more bytes arrive.
      if (c.in.size() < wire::kHeaderSize + length) break;
      std::string frame = c.in.substr(0, wire::kHeaderSize + length);
      c.in.erase(0, frame.size());
      recorder_.AddFrame(c.id, NowMs(), frame);
      ++framesTotal_;
      // The frame is recorded before it is handled, so malformed requests also appear in the
      // FRAMES listing.
      if (!HandleFrame(c, frame)) {
        Log("connection " + std::to_string(c.id) + ": malformed request, closing");
        c.in.clear();
        BeginClose(c);
      }
    }
  }
}

// Returns false for a malformed request, which makes ReadConn close the connection; unknown kinds
// and bodies shorter than their kind's fixed part count as malformed.
bool QuoteServer::HandleFrame(Conn& c, const std::string& frame) {
  std::string body = frame.substr(wire::kHeaderSize);
  if (body.size() < 3) return false;
  uint16_t kind = GetU16(body.data());
  // Every request must have its kind's fixed part, signed in or not; the
  // data requests are answered only after a successful sign-in.
  size_t minimum;
  switch (kind) {
    case wire::kLogin:
      minimum = wire::kLoginRequestSize;
      break;
    case wire::kKeepAlive:
      minimum = 3;
      break;
    case wire::kCodeList:
      minimum = wire::kCodeListRequestSize;
      break;
    case wire::kQuote:
      minimum = wire::kQuoteRequestHeadSize;
      break;
    case wire::kHistory:
      minimum = wire::kHistoryRequestHeadSize;
      break;
    default:
      return false;
  }
  if (body.size() < minimum) return false;
  if (kind == wire::kLogin) return HandleLogin(c, body);
  if (kind == wire::kKeepAlive) {
    recorder_.AddKeepAlive(c.id, NowMs());
    return true;
  }
  // History connections are not signed in: their requests carry the session
  // id of a signed-in connection instead, which HandleHistory checks.
  if (kind == wire::kHistory) return HandleHistory(c, body);
  // Code-list and quote requests before sign-in are ignored but keep the connection open.
  if (!c.signedIn) return true;
  if (kind == wire::kCodeList) return HandleCodeList(c, body);
  return HandleQuote(c, body);
}

// The user name is read from offset 24 (at most 20 bytes) and the password from 45 (at most 16).
// The refuse-login setting overrides everything; with no accounts configured every sign-in gets
// result 0.
bool QuoteServer::HandleLogin(Conn& c, const std::string& body) {
  if (body.size() < wire::kLoginRequestSize) return false;
  std::string user(GetField(body.data() + 24, 21).substr(0, 20));
  std::string password(GetField(body.data() + 45, 18).substr(0, 16));
  int result = 0;
  if (faults_.refuseLogin >= 0) {
    result = faults_.refuseLogin;
  } else if (!options_.accounts.empty()) {
    auto it = std::find_if(options_.accounts.begin(), options_.accounts.end(),
                           [&](const Account& a) { return a.user == user; });
    if (it == options_.accounts.end()) {
      result = 2;  // no such user
    } else if (it->password != password) {
      result = 3;  // wrong password
    } else {
      result = it->result;
    }
  }
  // Market ids are sent only on success: with three ids the body is kLoginReplyMinSize plus 6
  // bytes, the count at 79 and the ids at 81, 83 and 85.
  size_t count = result == 0 ? options_.marketIds.size() : 0;
  std::string reply = Body(wire::kLogin, wire::kLoginReplyMinSize + 2 * count);
  // Ids rise from firstSessionId; a failed sign-in gets 0 and uses no id.
  int32_t session = result == 0 ? nextSessionId_++ : 0;
  if (result == 0) {
    sessions_.push_back(session);
    if (sessions_.size() > kMaxSessions) sessions_.pop_front();
  }
  PutI32(reply.data() + 63, session);
  reply[77] = static_cast<char>(result);
  PutU16(reply.data() + 79, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) PutU16(reply.data() + 81 + 2 * i, options_.marketIds[i]);
  // A failed sign-in also clears an earlier successful one on this connection.
  c.signedIn = result == 0;
  Log("connection " + std::to_string(c.id) + ": sign-in, result " + std::to_string(result));
  Queue(c, std::move(reply), true);
  return true;
}

bool QuoteServer::HandleCodeList(Conn& c, const std::string& body) {
  if (body.size() < wire::kCodeListRequestSize) return false;
  // The requested market is read at offset 45; its instruments are listed in catalogue order, and
  // an unknown market gives an empty list with stamp 0.
  uint16_t market = GetU16(body.data() + 45);
  const MarketDef* def = FindMarket(market);
  std::vector<const Instrument*> list;
  for (const Instrument& ins : Instruments())
    if (ins.market == market) list.push_back(&ins);
  std::string reply = Body(wire::kCodeListData, 3 + wire::kCodeListBlockSize + wire::kCodeRecordSize * list.size());
  PutU32(reply.data() + 9, static_cast<uint32_t>(list.size()));
  PutI32(reply.data() + 42, def ? def->listStamp : 0);
  char* rec = reply.data() + 3 + wire::kCodeListBlockSize;
  for (const Instrument* ins : list) {
    PutU16(rec, ins->market);
    // The name goes UTF-8 to wide to GBK into a 17-byte field of at most 16 bytes; the codes take
    // at most 8 bytes of their 9.
    platform::PutField(rec + 4, 17, platform::WideToGbkBytes(platform::Utf8ToWide(ins->name)), 16);
    platform::PutField(rec + 21, 9, ins->tradeCode, 8);
    platform::PutField(rec + 30, 9, ins->quoteCode, 8);
    rec[39] = static_cast<char>(ins->priceDecimals);
    rec += wire::kCodeRecordSize;
  }
  Queue(c, std::move(reply), true);
  return true;
}

// Each request replaces the whole subscription and restarts the push rotation; unknown and
// repeated items are skipped and the request order kept.
bool QuoteServer::HandleQuote(Conn& c, const std::string& body) {
  if (body.size() < wire::kQuoteRequestHeadSize) return false;
  size_t count = GetU16(body.data() + 3);
  // A count beyond what the body holds is cut to the items present.
  count = std::min(count, (body.size() - wire::kQuoteRequestHeadSize) / wire::kQuoteItemSize);
  c.subs.clear();
  c.rotate = 0;
  for (size_t i = 0; i < count && c.subs.size() < kMaxSubscription; ++i) {
    const char* item = body.data() + wire::kQuoteRequestHeadSize + i * wire::kQuoteItemSize;
    int found = FindInstrument(GetU16(item), std::string(GetField(item + 2, 8)));
    if (found >= 0 && std::find(c.subs.begin(), c.subs.end(), static_cast<size_t>(found)) == c.subs.end())
      c.subs.push_back(static_cast<size_t>(found));
  }
  // An empty result also ends pushes to this connection.
  if (c.subs.empty()) return true;  // an empty subscription gets no snapshot
  std::string reply = Body(wire::kQuote, 3 + 2 + wire::kQuoteRecordSize * c.subs.size());
  PutU16(reply.data() + 3, static_cast<uint16_t>(c.subs.size()));
  char* rec = reply.data() + 5;
  for (size_t idx : c.subs) {
    const Instrument& ins = Instruments()[idx];
    PutU16(rec, ins.market);
    // At most 8 bytes of the code; the rest stays zero from Body.
    std::memcpy(rec + 2, ins.quoteCode.data(), std::min<size_t>(ins.quoteCode.size(), 8));
    std::string qb = market_.QuoteBody(idx);
    // The 161-byte quote body goes to offset 10 of each record.
    std::memcpy(rec + 10, qb.data(), qb.size());
    rec += wire::kQuoteRecordSize;
  }
  Queue(c, std::move(reply), true);
  return true;
}

// Answered on any connection: the session id at offset 20 must be one issued by sign-in unless
// this connection is signed in. Errors are checked in order: fault setting, session, instrument,
// period.
bool QuoteServer::HandleHistory(Conn& c, const std::string& body) {
  if (body.size() < wire::kHistoryRequestHeadSize) return false;
  uint8_t period = static_cast<uint8_t>(body[3]);
  uint16_t market = GetU16(body.data() + 6);
  std::string code(GetField(body.data() + 8, 8));
  std::string text = body.substr(wire::kHistoryRequestHeadSize);
  int found = FindInstrument(market, code);

  int32_t session = GetI32(body.data() + 20);
  bool knownSession = c.signedIn || std::find(sessions_.begin(), sessions_.end(), session) != sessions_.end();

  uint8_t error = 0;
  if (faults_.historyError != 0) {
    error = static_cast<uint8_t>(faults_.historyError);
  } else if (!knownSession) {
    error = kHistoryUnknownSession;
  } else if (found < 0) {
    error = kHistoryUnknownInstrument;
  } else if (period < 1 || period > 7) {
    error = kHistoryBadPeriod;
  }
  std::string records;
  if (error == 0) {
    // reqoffset is "from-to": "0-300" asks for min(300, 2000) = 300 bars, "500-100" for 0; for
    // period 1 only `to` is used, as the day.
    std::string range = RequestValue(text, "reqoffset");
    size_t dash = range.find('-');
    uint32_t from = 0, to = 0;
    bool ok =
        dash != std::string::npos && ParseU32(range.substr(0, dash), from) && ParseU32(range.substr(dash + 1), to);
    if (!ok) {
      error = kHistoryBadPeriod;
    } else if (period == 1) {
      // The day's minutes: the range's upper end names the day.
      records = market_.Minutes(static_cast<size_t>(found), to, ServerNow(), faults_.historyRecords);
    } else {
      // The range's width is the number of bars asked for.
      uint32_t count = to >= from ? std::min(to - from, kMaxHistoryRecords) : 0;
      if (faults_.historyRecords >= 0) count = static_cast<uint32_t>(faults_.historyRecords);
      records = market_.Bars(static_cast<size_t>(found), period, count, ServerNow());
    }
  }
  // Filler is added only to successful replies.
  uint16_t extra = error == 0 ? faults_.historyExtra : 0;
  std::string reply = Body(wire::kHistory, 3 + wire::kHistoryHeadSize);
  char* head = reply.data() + 3;
  head[0] = static_cast<char>(period);
  head[1] = static_cast<char>(error);
  // The previous settlement is written whenever the instrument is known, even in an error reply.
  if (found >= 0) PutI32(head + 8, market_.State(static_cast<size_t>(found)).prevSettle);
  PutU16(head + 22, extra);
  // history-extra bytes of 0xEE sit between the head and the records, their count at head offset
  // 22.
  reply.append(extra, '\xEE');
  reply.append(records);
  Queue(c, std::move(reply), true);
  return true;
}

// Nothing is queued once the connection is not open or its final message is set. Fault settings
// apply in order: kind overwrite, truncation, zero padding, then an announced length in the frame.
void QuoteServer::Queue(Conn& c, std::string body, bool reply) {
  if (c.state != Conn::State::kOpen || c.closeWhenFlushed) return;
  if (faults_.wrongKind >= 0 && body.size() >= 2) PutU16(body.data(), static_cast<uint16_t>(faults_.wrongKind));
  if (faults_.shortBody >= 0 && body.size() > static_cast<size_t>(faults_.shortBody))
    body.resize(static_cast<size_t>(faults_.shortBody));
  if (faults_.oversize > 0) body.append(faults_.oversize, '\0');
  uint32_t announced = static_cast<uint32_t>(faults_.announce);
  std::string frame = wire::Frame(body, 0, faults_.announce >= 0 ? &announced : nullptr);
  bool last = false;
  if (faults_.closeMidFrame) {
    faults_.closeMidFrame = false;  // one message only
    // Half the frame, header included, so the client sees a cut-off message before the close.
    frame.resize(frame.size() / 2);
    last = true;
  }
  ++c.sent;
  if (faults_.closeAfter > 0 && c.sent >= faults_.closeAfter) last = true;
  if (last) c.closeWhenFlushed = true;
  // Once anything waits in the delay queue, later replies queue behind it to keep their order,
  // even after the delay is set to 0; pushes (reply false) bypass the queue.
  if (reply && (faults_.delayMs > 0 || !c.delayed.empty())) {
    if (c.delayed.size() >= kMaxDelayed) {
      BeginClose(c);
      return;
    }
    c.delayed.push_back(Conn::Delayed{NowMs() + faults_.delayMs, std::move(frame), last});
    return;
  }
  c.out.append(frame);
  // The connection is dropped without the orderly close FlushConn would give.
  if (c.out.size() > kMaxReplyBacklog) {
    Log("connection " + std::to_string(c.id) + " does not read its replies, closing");
    c.out.clear();
    c.state = Conn::State::kDead;
  }
}

// Moves due frames to the output in queue order and stops at the first one not yet due, so it
// holds back the frames behind it.
void QuoteServer::ReleaseDelayed(int64_t now) {
  for (auto& c : conns_) {
    while (!c->delayed.empty() && c->delayed.front().dueMs <= now && c->state == Conn::State::kOpen) {
      c->out.append(c->delayed.front().frame);
      c->delayed.pop_front();
    }
  }
}

// Sends until the output is empty or would block. When everything went out, a connection with its
// final message sent and nothing delayed starts closing, and a closing one ends its send side and
// starts draining.
void QuoteServer::FlushConn(Conn& c) {
  while (!c.out.empty()) {
    long n = c.sock.Send(c.out.data(), c.out.size());
    if (n > 0) {
      c.out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (c.sock.LastError() != net::kNetWouldBlock) c.state = Conn::State::kDead;
    return;
  }
  if (c.closeWhenFlushed && c.delayed.empty() && c.state == Conn::State::kOpen) BeginClose(c);
  if (c.state == Conn::State::kClosing) {
    // Everything went out: end the stream, then read what the client still
    // sends until it closes too, so that the close is orderly on both sides.
    c.sock.ShutdownSend();
    c.state = Conn::State::kDraining;
    c.drainUntil = NowMs() + kDrainMs;
  }
}

// Only open connections start closing; delayed replies and the subscription are dropped, while
// bytes already in `out` are still sent.
void QuoteServer::BeginClose(Conn& c) {
  if (c.state != Conn::State::kOpen) return;
  c.delayed.clear();
  c.subs.clear();
  c.state = Conn::State::kClosing;
  FlushConn(c);
}

// Under a fixed clock each round adds tickMs, or 1000 ms when timed pushes are off and rounds come
// from PUSH.
void QuoteServer::PushRound() {
  if (options_.fixedClock) fixedElapsedMs_ += options_.tickMs > 0 ? options_.tickMs : 1000;
  uint32_t now = ServerNow();
  // Each subscribed instrument is stepped once per round, whatever its number of subscribers, so
  // all of them receive the same updates.
  std::set<size_t> wanted;
  for (auto& c : conns_)
    if (c->state == Conn::State::kOpen && c->signedIn) wanted.insert(c->subs.begin(), c->subs.end());
  std::vector<std::vector<FieldUpdate>> updates(market_.Count());
  for (size_t idx : wanted) updates[idx] = market_.Step(idx, now, static_cast<size_t>(options_.tickUpdates));
  for (auto& c : conns_) {
    if (c->state != Conn::State::kOpen || !c->signedIn || c->subs.empty()) continue;
    // Its instruments have still been stepped, so this client misses those updates.
    if (c->out.size() > kMaxPushBacklog) continue;  // the client is behind: skip a round
    // Heads are limited by subscriptions, tickHeads and 150 updates per body: with tickUpdates 10,
    // 40 subscriptions and tickHeads 20 that is 15 heads, and rotate goes 0, 15, 30, then (45 %
    // 40) = 5.
    const size_t perHead = static_cast<size_t>(std::max(options_.tickUpdates, 1));
    size_t heads = std::min(
        {c->subs.size(), static_cast<size_t>(options_.tickHeads), std::max<size_t>(kMaxPushUpdates / perHead, 1)});
    std::vector<size_t> chosen;
    for (size_t k = 0; k < heads; ++k) chosen.push_back(c->subs[(c->rotate + k) % c->subs.size()]);
    c->rotate = (c->rotate + heads) % c->subs.size();
    // Layout: kind, a head count at offset 3, the heads, then every head's updates in head order.
    std::string body = Body(wire::kTick, 3 + 1 + wire::kTickHeadSize * heads);
    body[3] = static_cast<char>(heads);
    for (size_t k = 0; k < heads; ++k) {
      const Instrument& ins = Instruments()[chosen[k]];
      char* h = body.data() + 4 + k * wire::kTickHeadSize;
      PutU16(h, ins.market);
      std::memcpy(h + 2, ins.quoteCode.data(), std::min<size_t>(ins.quoteCode.size(), 8));
      PutU32(h + 10, now);
      // Each chosen instrument was stepped this round, since it is in some open signed-in
      // subscription.
      h[14] = static_cast<char>(updates[chosen[k]].size());
    }
    for (size_t k = 0; k < heads; ++k) {
      for (const FieldUpdate& u : updates[chosen[k]]) {
        char item[wire::kFieldUpdateSize];
        item[0] = static_cast<char>(u.first);
        PutI32(item + 1, u.second);
        body.append(item, sizeof item);
      }
    }
    Queue(*c, std::move(body), false);
  }
}

void QuoteServer::SendFatal(Conn& c, const std::string& gbkText) {
  // The text is expected as GBK already and is sent with a terminating zero.
  std::string body = Body(wire::kFatal, 3);
  body.append(gbkText);
  body.push_back('\0');
  Queue(c, std::move(body), false);
}

// ---- control port ----

void QuoteServer::ReadControl(ControlConn& k) {
  // Up to eight reads per round, then every complete line is handled unless a WAIT or a close
  // holds them.
  char buf[8192];
  for (int round = 0; round < 8; ++round) {
    long n = k.sock.Receive(buf, sizeof buf, 0);
    if (n < 0 && k.sock.LastError() == net::kNetWouldBlock) break;
    if (n <= 0) {
      k.dead = true;
      return;
    }
    k.in.append(buf, static_cast<size_t>(n));
    if (k.in.size() > kMaxControlLine) {
      k.out += "ERR line too long\n";
      k.in.clear();
      k.closing = true;
      return;
    }
  }
  // A pending WAIT holds the lines after it back, so answers keep their order.
  while (!k.waiting && !k.closing) {
    size_t nl = k.in.find('\n');
    if (nl == std::string::npos) break;
    std::string line = k.in.substr(0, nl);
    k.in.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) HandleControl(k, line);
  }
}

// frames counts since the last CLEAR, keepalives comes from the recorder, connections counts open
// ones; any other name gives 0.
uint64_t QuoteServer::CountOf(const std::string& what) const {
  if (what == "frames") return framesTotal_;
  if (what == "keepalives") return recorder_.KeepAliveTotal();
  if (what == "connections") {
    return static_cast<uint64_t>(std::count_if(
        conns_.begin(), conns_.end(), [](const std::unique_ptr<Conn>& c) { return c->state == Conn::State::kOpen; }));
  }
  return 0;
}

// connections must match exactly, since it can fall, the others need only reach the target. A
// finished wait answers OK or TIMEOUT with the current value; expireAll forces every answer.
void QuoteServer::CheckWaiters(int64_t now, bool expireAll) {
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    uint64_t value = CountOf(it->what);
    bool reached = it->what == "connections" ? value == it->target : value >= it->target;
    if (reached || expireAll || now >= it->deadlineMs) {
      for (auto& k : controls_) {
        if (k->id != it->control) continue;
        k->out += (reached ? "OK " : "TIMEOUT ") + std::to_string(value) + "\n";
        k->waiting = false;
      }
      it = waiters_.erase(it);
    } else {
      ++it;
    }
  }
  // Lines that waited behind a finished WAIT are handled now.
  for (auto& k : controls_) {
    if (k->waiting || k->closing || k->dead) continue;
    while (!k->waiting && !k->closing) {
      size_t nl = k->in.find('\n');
      if (nl == std::string::npos) break;
      std::string line = k->in.substr(0, nl);
      k->in.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) HandleControl(*k, line);
    }
  }
}

// The command word is case-insensitive, arguments are not; each command except WAIT ends its
// answer with one OK or ERR line.
void QuoteServer::HandleControl(ControlConn& k, const std::string& line) {
  std::istringstream words(line);
  std::string cmd;
  words >> cmd;
  std::transform(cmd.begin(), cmd.end(), cmd.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  auto ok = [&](const std::string& rest = "") { k.out += rest.empty() ? "OK\n" : "OK " + rest + "\n"; };
  auto err = [&](const std::string& why) { k.out += "ERR " + why + "\n"; };
  long long n;

  if (cmd == "PING") {
    ok();
  } else if (cmd == "SET") {
    std::string name, value;
    words >> name >> value;
    struct Setting {
      const char* name;
      long long lo, hi;
      void (*apply)(Faults&, long long);
    };
    // Each entry names a setting, its inclusive range and how it is stored; a lower bound of -1
    // allows the value that turns the setting off.
    static const Setting settings[] = {
        {"delay", 0, 600000, [](Faults& f, long long v) { f.delayMs = static_cast<int>(v); }},
        {"close-after", 0, 1000000000, [](Faults& f, long long v) { f.closeAfter = static_cast<uint32_t>(v); }},
        {"close-mid-frame", 0, 1, [](Faults& f, long long v) { f.closeMidFrame = v != 0; }},
        {"short", -1, 1 << 24, [](Faults& f, long long v) { f.shortBody = v; }},
        {"oversize", 0, 1 << 24, [](Faults& f, long long v) { f.oversize = static_cast<uint32_t>(v); }},
        {"announce", -1, 4294967295LL, [](Faults& f, long long v) { f.announce = v; }},
        {"wrong-kind", -1, 65535, [](Faults& f, long long v) { f.wrongKind = static_cast<int32_t>(v); }},
        {"refuse-login", -1, 255, [](Faults& f, long long v) { f.refuseLogin = static_cast<int>(v); }},
        {"history-error", 0, 255, [](Faults& f, long long v) { f.historyError = static_cast<int>(v); }},
        {"history-extra", 0, 65535, [](Faults& f, long long v) { f.historyExtra = static_cast<uint16_t>(v); }},
        {"history-records", -1, 100000, [](Faults& f, long long v) { f.historyRecords = v; }},
    };
    const Setting* s = nullptr;
    for (const auto& candidate : settings)
      if (name == candidate.name) s = &candidate;
    if (!s) return err("unknown fault " + name);
    if (!ParseNumber(value, s->lo, s->hi, n)) return err("bad value for " + name);
    s->apply(faults_, n);
    Log("fault " + name + " = " + value);
    ok();
  } else if (cmd == "RESET") {
    // Only the fault settings go back to defaults; the clock, the recorder and the counters stay.
    faults_ = Faults{};
    ok();
  } else if (cmd == "PUSH") {
    std::string count;
    n = 1;
    // An optional count of 1 to 10000 runs that many rounds at once, then sends what they queued.
    if (words >> count && !ParseNumber(count, 1, 10000, n)) return err("bad count");
    for (long long i = 0; i < n; ++i) PushRound();
    for (auto& c : conns_)
      if (c->state != Conn::State::kDead && !c->out.empty()) FlushConn(*c);
    ok();
  } else if (cmd == "FATAL") {
    std::string target;
    words >> target;
    std::string text;
    std::getline(words, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    long long id = 0;
    // "*" targets every open connection.
    if (target != "*" && !ParseNumber(target, 1, 4294967295LL, id)) return err("bad connection");
    std::string gbk = platform::WideToGbkBytes(platform::Utf8ToWide(text));
    int sent = 0;
    for (auto& c : conns_) {
      if (c->state != Conn::State::kOpen || (target != "*" && c->id != id)) continue;
      SendFatal(*c, gbk);
      FlushConn(*c);
      ++sent;
    }
    ok(std::to_string(sent));
  } else if (cmd == "SEND") {
    // A body given byte for byte, framed as the server frames its own, so
    // that tests can hand a client exact snapshots, pushes and replies.
    std::string target, hex, body;
    words >> target >> hex;
    long long id = 0;
    if (target != "*" && !ParseNumber(target, 1, 4294967295LL, id)) return err("bad connection");
    // At most 32768 hex digits, a body of up to 16 KiB.
    if (hex.empty() || hex.size() > 2 * kMaxControlBody || !BytesOfHex(hex, body)) return err("bad body");
    int sent = 0;
    for (auto& c : conns_) {
      if (c->state != Conn::State::kOpen || (target != "*" && c->id != id)) continue;
      // The current fault settings apply to these bodies too.
      Queue(*c, body, false);
      FlushConn(*c);
      ++sent;
    }
    ok(std::to_string(sent));
  } else if (cmd == "CLOCK") {
    // The clock is fixed from now on and reads the given time; pushes move
    // it on from there.
    std::string text;
    uint32_t t = 0;
    if (!(words >> text) || !ParseServerTime(text.c_str(), t)) return err("bad time");
    // The clock stays fixed from here on, also for later CLOCK commands.
    options_.fixedClock = true;
    options_.clockStart = t;
    fixedElapsedMs_ = 0;
    Log("clock " + text);
    ok();
  } else if (cmd == "DROP") {
    std::string target;
    words >> target;
    // An orderly close of one open connection.
    if (!ParseNumber(target, 1, 4294967295LL, n)) return err("bad connection");
    for (auto& c : conns_) {
      if (c->id != n || c->state != Conn::State::kOpen) continue;
      BeginClose(*c);
      return ok();
    }
    err("no open connection " + target);
  } else if (cmd == "CONNECTIONS") {
    std::string ids;
    size_t count = 0;
    for (auto& c : conns_) {
      if (c->state != Conn::State::kOpen) continue;
      ids += " " + std::to_string(c->id);
      ++count;
    }
    ok(std::to_string(count) + ids);
  } else if (cmd == "FRAMES" || cmd == "KEEPALIVES") {
    std::string filter;
    long long id = 0;
    // Without an id every entry is listed.
    if (words >> filter && !ParseNumber(filter, 1, 4294967295LL, id)) return err("bad connection");
    size_t listed = 0;
    if (cmd == "FRAMES") {
      for (const auto& f : recorder_.Frames()) {
        if (id != 0 && f.conn != id) continue;
        k.out += "FRAME " + std::to_string(f.seq) + " " + std::to_string(f.conn) + " " + std::to_string(f.atMs) + " " +
                 HexOf(f.bytes) + "\n";
        ++listed;
      }
      ok(std::to_string(listed));
    } else {
      for (const auto& a : recorder_.KeepAlives()) {
        if (id != 0 && a.conn != id) continue;
        k.out += "KEEPALIVE " + std::to_string(a.conn) + " " + std::to_string(a.atMs) + "\n";
        ++listed;
      }
      // KEEPALIVES reports both the listed count and the recorder's total.
      ok(std::to_string(listed) + " " + std::to_string(recorder_.KeepAliveTotal()));
    }
  } else if (cmd == "WAIT") {
    std::string what, target, ms;
    long long t, timeout;
    words >> what >> target >> ms;
    if (what != "frames" && what != "keepalives" && what != "connections") return err("unknown count " + what);
    // The target may be up to 2^40 and the timeout up to ten minutes.
    if (!ParseNumber(target, 0, 1LL << 40, t) || !ParseNumber(ms, 0, 600000, timeout)) return err("bad wait");
    waiters_.push_back(Waiter{k.id, what, static_cast<uint64_t>(t), NowMs() + timeout});
    k.waiting = true;
    // A wait that is already met is answered here, and the lines behind it are handled inside
    // CheckWaiters.
    CheckWaiters(NowMs(), false);
  } else if (cmd == "CLEAR") {
    // The frame counter restarts from zero, as the frames count of WAIT sees it.
    recorder_.Clear();
    framesTotal_ = 0;
    ok();
  } else if (cmd == "QUIT") {
    ok();
    k.closing = true;
  } else {
    err("unknown command " + cmd);
  }
}

}  // namespace sim
