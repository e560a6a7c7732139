#pragma once
// A program folder for Orlinth's order screen against both test servers:
// the shipped product catalogue, price steps, default contract and code
// table, one site at the trading server and a quote sign-in record at the
// quote server, as Velquor's sign-in leaves it. SignIn brings the real
// program to its order screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TradingServerProcess.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/LoginRecord.h"
#include "tests/trading/dialogs/OrlinthHarness.h"

namespace orlinthtest {

inline constexpr int kAccountEdit = 1000, kPasswordEdit = 1003;
// The order screen.
inline constexpr int kLimitUp = 1000, kLimitDown = 1001, kPrice = 1002, kQuantity = 1003, kBid = 1004,
                     kAskVolume = 1005, kAsk = 1006, kBidVolume = 1007, kStatusLine = 1014, kProducts = 1015,
                     kPlaceOrder = 1020, kContract = 1031, kKeyNext = 1061, kOffset = 1077, kDirection = 1078,
                     kMaxVolume = 1080;
inline constexpr int kYes = 6, kNo = 7;

// A message another program of the device session posts a window, as the
// tests of what the programs take from each other forge it.
struct ForgedMessage {
  const char* what;
  uint32_t id;
  uint64_t wParam;
  int64_t lParam;
};

// One frame the quote server received: its connection and its body.
struct QuoteFrame {
  long long conn = 0;
  long long atMs = 0;
  std::string body;
};

class OrlinthOrderFixture : public ::testing::Test {
 protected:
  void SetUp() override { Prepare({}); }
  void TearDown() override {
    unsetenv("DEVICE_KEY_DIR");
    fs::remove_all(root_);
  }

  // Starts both servers (the quote server with these arguments) and lays
  // out the program folder.
  void Prepare(const std::vector<std::string>& quoteArgs) {
    root_ = velquortest::UniqueTestFolder();
    fs::create_directories(root_ / "app");
    // The quote sign-in record keeps its password protected with the
    // program's key.
    setenv("DEVICE_KEY_DIR", (root_ / "keys").c_str(), 1);
    ASSERT_TRUE(quotes_.Start(quoteArgs));
    ASSERT_TRUE(trading_.Start());
    for (const char* f : {"ExchangeCode.dat", "tick.dat", "orderbill.exh", "CodeTableV2.dat"})
      fs::copy_file(fs::path(VQ_APPDIR) / f, root_ / "app" / f);
    std::string site(56, '\0');
    site.replace(0, 2, "S1");
    site.replace(32, 9, "127.0.0.1");
    platform::PutI32(reinterpret_cast<uint8_t*>(site.data()) + 52, trading_.Port());
    Write("ServerSite.dat", site);
    WriteQuoteLogin(quotes_.Port());
  }

  void WriteQuoteLogin(int32_t port) {
    session::LoginRecord r;
    r.userName = "demo";
    r.password = "demo";
    r.serverAddress = "127.0.0.1";
    r.port = port;
    ASSERT_TRUE(session::SaveLoginRecord(platform::Utf8ToWide((root_ / "app" / "HQInfo.dat").string()), r));
  }

  void Write(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(platform::WriteNativeFileAtomic((root_ / "app" / name).string(), bytes));
  }

  // Starts Orlinth and signs in to the order screen.
  void SignIn(Orlinth& app, const std::string& screen = "240x320", const std::vector<std::string>& env = {}) {
    ASSERT_TRUE(app.Start(root_, screen, {}, env));
    ASSERT_TRUE(app.Type(kAccountEdit, "8001"));
    ASSERT_TRUE(app.Type(kPasswordEdit, "111111"));
    ASSERT_TRUE(app.SignInToMain());
  }

  // Waits until the order screen shows a live ask (not "0").
  bool WaitForQuotes(Orlinth& app) {
    return testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      const std::string ask = app.Text(kAsk);
      return !ask.empty() && ask != "0";
    });
  }

  // The frames the quote server received, in order.
  std::vector<QuoteFrame> Frames() {
    std::vector<QuoteFrame> out;
    for (const std::string& line : quotes_.Control("FRAMES")) {
      if (line.rfind("FRAME ", 0) != 0) continue;
      std::istringstream words(line);
      std::string word, seq, hex;
      QuoteFrame f;
      words >> word >> seq >> f.conn >> f.atMs >> hex;
      std::string bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      f.body = bytes.size() > 10 ? bytes.substr(10) : std::string();
      out.push_back(std::move(f));
    }
    return out;
  }
  // The bodies of one kind.
  std::vector<QuoteFrame> FramesOfKind(uint16_t kind) {
    std::vector<QuoteFrame> out;
    for (QuoteFrame& f : Frames())
      if (f.body.size() >= 2 && platform::GetU16(f.body.data()) == kind) out.push_back(std::move(f));
    return out;
  }
  // The trading server's recorded request lines that start with `prefix`.
  std::vector<std::string> TradeRequests(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& r : trading_.Requests())
      if (r.rfind(prefix, 0) == 0) out.push_back(r);
    return out;
  }
  // The open quote connections.
  std::vector<std::string> QuoteConnections() {
    std::istringstream words(quotes_.Last("CONNECTIONS"));
    std::string ok, count, id;
    words >> ok >> count;
    std::vector<std::string> ids;
    while (words >> id) ids.push_back(id);
    return ids;
  }

  // The message box titled `title` in front, or "".
  std::string Box(Orlinth& app, const std::string& title) {
    std::string found;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      for (const auto& w : app.Windows())
        if (w["title"].s == title && w["class"].s != "MenuBar") found = HandleOf(w);
      return !found.empty();
    });
    return found;
  }
  bool BoxSays(Orlinth& app, const std::string& box, const std::string& text) {
    for (const std::string& t : app.Texts(box))
      if (t == text) return true;
    return false;
  }

  fs::path root_;
  velquortest::QuoteServer quotes_;
  testing_support::TradingServerProcess trading_;
};

}  // namespace orlinthtest
