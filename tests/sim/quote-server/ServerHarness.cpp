/*
 * Implements the test harness: little-endian readers and writers for wire fields, and builders for
 * the request bodies a client sends. Harness runs a QuoteServer on its own thread and talks to it
 * over client and control sockets. Tests build a body, wrap it with Framed and Send it, then Read
 * a 10-byte header whose first four bytes give the body length. Control commands go one per line,
 * and answer lines are collected until one begins with OK, ERR or TIMEOUT. Bytes read past that
 * line stay in controlIn_ for the next command.
 */
#include "ServerHarness.h"

#include <gtest/gtest.h>

#include "platform/base/CodePage.h"
#include "platform/net/Address.h"
#include "sim/quote-server/ServerTime.h"

namespace simtest {

using platform::net::LoopbackAddress;
using platform::net::TcpSocket;

// The byte at off is the low byte. at() throws on a short buffer instead of reading past it.
uint16_t U16(const std::string& b, size_t off) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b.at(off)) | static_cast<unsigned char>(b.at(off + 1)) << 8);
}
uint32_t U32(const std::string& b, size_t off) {
  return static_cast<uint32_t>(U16(b, off)) | static_cast<uint32_t>(U16(b, off + 2)) << 16;
}
// The bits are reinterpreted, so bytes FF FF FF FF read as -1.
int32_t I32(const std::string& b, size_t off) {
  return static_cast<int32_t>(U32(b, off));
}
std::string LE16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string LE32(uint32_t v) {
  return LE16(static_cast<uint16_t>(v)) + LE16(static_cast<uint16_t>(v >> 16));
}
// Cuts a fixed-width field at its first zero byte. A field with no zero keeps all its bytes, such
// as 8 letters in 8 bytes.
std::string Text(const std::string& b, size_t off, size_t width) {
  std::string f = b.substr(off, width);
  return f.substr(0, f.find('\0'));
}
std::string Gbk(const char* utf8) {
  return platform::WideToGbkBytes(platform::Utf8ToWide(utf8));
}

// An unknown code adds a test failure but still returns the first catalogue instrument, so callers
// keep a valid reference and the test carries on.
const sim::Instrument& Contract(std::string_view tradeCode) {
  const sim::Instrument* found = sim::FindContract(tradeCode);
  if (!found) ADD_FAILURE() << "the catalogue has no contract " << tradeCode;
  return found ? *found : sim::Instruments().front();
}

std::pair<uint16_t, std::string> Key(std::string_view tradeCode) {
  const sim::Instrument& i = Contract(tradeCode);
  return {i.market, i.quoteCode};
}

namespace {
// Pads with zeros, or cuts, to exactly width bytes.
std::string Field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}
}  // namespace

// Names are cut to 20 bytes and passwords to 16, so each field keeps at least one zero byte.
std::string LoginBody(const std::string& user, const std::string& password, int32_t sessionId) {
  std::string b = LE16(205) + std::string(1, '\0');
  b += Field("", 21);                           // 3: extra text
  b += Field(user.substr(0, 20), 21);           // 24: user name
  b += Field(password.substr(0, 16), 18);       // 45: password
  b += LE32(static_cast<uint32_t>(sessionId));  // 63
  b += LE32(42);                                // 67: client value
  b += std::string(6, '\0');                    // 71
  return b;                                     // 77 bytes
}

std::string CodeListBody(uint16_t market) {
  // Kind, zero byte, value 1, 40 zero bytes, market and a zero 4-byte value: 2 + 1 + 2 + 40 + 2 +
  // 4 = 51 bytes.
  return LE16(141) + std::string(1, '\0') + LE16(1) + std::string(40, '\0') + LE16(market) + LE32(0);  // 51
}

std::string SubscribeBody(const std::vector<std::pair<uint16_t, std::string>>& items) {
  // The count is the low 16 bits of items.size(). Each item then takes 10 bytes: market and a
  // zero-padded 8-byte code.
  std::string b = LE16(132) + std::string(1, '\0') + LE16(static_cast<uint16_t>(items.size())) + std::string(20, '\0');
  for (const auto& [market, code] : items) b += LE16(market) + Field(code, 8);
  return b;
}

std::string HistoryBody(uint8_t period, uint16_t market, const std::string& code, const std::string& text) {
  // Fixed part: 2 + 1 + 1 + 2 + 2 + 8 + 4 + 4 + 20 = 44 bytes, then the text with no terminator.
  std::string b = LE16(147) + std::string(1, '\0') + std::string(1, static_cast<char>(period)) + LE16(0);
  b += LE16(market) + Field(code, 8) + LE32(0) + LE32(7001) + std::string(20, '\0');
  return b + text;  // 44 + text
}

std::string KeepAliveBody() {
  return LE16(120) + std::string(9, '\0');
}

std::string Framed(const std::string& body, uint8_t flags) {
  // The 10-byte header: body length in four little-endian bytes, the flags byte twice, and four
  // zeros.
  return LE32(static_cast<uint32_t>(body.size())) + std::string(2, static_cast<char>(flags)) + std::string(4, '\0') +
         body;
}

sim::ServerOptions Harness::DefaultOptions() {
  sim::ServerOptions o;
  o.seed = 1;
  // With tickMs 0, pushes come only from PUSH commands. The fixed clock starts at a known time, so
  // replies repeat from run to run.
  o.tickMs = 0;
  o.fixedClock = true;
  o.clockStart = sim::ServerTimeOf(2007, 3, 5, 10, 0);
  o.quiet = true;
  return o;
}

Harness::Harness(sim::ServerOptions options) : server_(std::make_unique<sim::QuoteServer>(std::move(options))) {
  std::string error;
  bool started = server_->Start(error);
  EXPECT_TRUE(started) << error;
  // The thread starts only after Start succeeds. On failure the destructor still asks for a stop
  // and skips the join.
  if (!started) return;
  thread_ = std::thread([this] { server_->Run(); });
  // The control socket connects after Run is started, to the port Start opened.
  EXPECT_TRUE(control_.Connect(LoopbackAddress(), server_->ControlPort(), kIoMs));
}

Harness::~Harness() {
  // Stop is requested before the join, since Run must return for the join to end.
  server_->RequestStop();
  if (thread_.joinable()) thread_.join();
}

TcpSocket Harness::Connect() {
  TcpSocket s;
  EXPECT_TRUE(s.Connect(LoopbackAddress(), Port(), kIoMs)) << s.LastError();
  return s;
}

bool Harness::Send(TcpSocket& s, const std::string& bytes) {
  return s.SendAll(bytes.data(), bytes.size(), kIoMs);
}

Reply Harness::Read(TcpSocket& s, int timeoutMs) {
  Reply r;
  r.header.resize(10);
  // A failed or timed-out read leaves ok false, so a short reply is seen as a failure rather than
  // as partial bytes.
  if (!s.ReceiveAll(r.header.data(), 10, timeoutMs)) return r;
  uint32_t length = U32(r.header, 0);
  // Lengths over 64 MiB are refused before resizing, so a garbled header does not cause a huge
  // allocation.
  if (length > (64u << 20)) return r;
  r.body.resize(length);
  if (length > 0 && !s.ReceiveAll(r.body.data(), length, timeoutMs)) return r;
  r.ok = true;
  return r;
}

TcpSocket Harness::SignedIn() {
  TcpSocket s = Connect();
  EXPECT_TRUE(Send(s, Framed(LoginBody("demo", "demo"))));
  Reply r = Read(s);
  EXPECT_TRUE(r.ok);
  if (r.ok) {
    // at() throws if the reply is shorter than 78 bytes.
    EXPECT_EQ(static_cast<unsigned char>(r.body.at(77)), 0);
  }
  return s;
}

std::vector<std::string> Harness::Control(const std::string& command) {
  std::vector<std::string> lines;
  std::string out = command + "\n";
  if (!control_.SendAll(out.data(), out.size(), kIoMs)) return lines;
  for (;;) {
    size_t nl;
    // Receives until a whole line is buffered. A zero or failed receive ends the command with the
    // lines collected so far.
    while ((nl = controlIn_.find('\n')) == std::string::npos) {
      char buf[65536];
      long n = control_.Receive(buf, sizeof buf, kIoMs);
      if (n <= 0) return lines;
      controlIn_.append(buf, static_cast<size_t>(n));
    }
    std::string line = controlIn_.substr(0, nl);
    controlIn_.erase(0, nl + 1);
    lines.push_back(line);
    // OK, ERR and TIMEOUT lines end an answer; other lines, such as FRAME lines, are gathered
    // before it.
    if (line.rfind("OK", 0) == 0 || line.rfind("ERR", 0) == 0 || line.rfind("TIMEOUT", 0) == 0) return lines;
  }
}

std::string Harness::ControlLast(const std::string& command) {
  auto lines = Control(command);
  // For a complete answer, the last line is the OK, ERR or TIMEOUT one.
  return lines.empty() ? std::string() : lines.back();
}

bool ClosedCleanly(TcpSocket& s, int timeoutMs) {
  char buf[4096];
  // Data is read and thrown away until the peer closes. 0 from Receive is an orderly close, a
  // negative value an error or timeout, and the loop bound stops a peer that never stops sending.
  for (int i = 0; i < 10000; ++i) {
    long n = s.Receive(buf, sizeof buf, timeoutMs);
    if (n == 0) return true;
    if (n < 0) return false;
  }
  return false;
}

}  // namespace simtest
