/*
 * Starts the built server program as a child process and checks it from outside. It must print a
 * LISTENING line, then a CONTROL line, and answer a sign-in on the printed port. It must exit with
 * 0 on SIGTERM or SIGINT, and with 2 on a bad command line.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "ServerHarness.h"
#include "platform/net/Address.h"
#include "tests/common/ChildProgram.h"

namespace simtest {
namespace {

const std::string kProgram = std::string(VQ_BINARY_DIR) + "/bin/vq-quote-server";

TEST(QuoteServerProgram, PrintsItsPortFirstServesAndStopsOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    testsupport::Child p;
    // Port 0 lets the program pick a free port, which is read back from its first line.
    ASSERT_TRUE(p.Start(kProgram, {"--port", "0", "--seed", "1", "--quiet"}));
    // Each port is printed once the server listens there.
    std::string first, second;
    ASSERT_TRUE(p.ReadLine(first, testsupport::kStartTimeoutMs));
    ASSERT_TRUE(p.ReadLine(second, testsupport::kStartTimeoutMs));
    ASSERT_EQ(first.rfind("LISTENING ", 0), 0u) << first;
    ASSERT_EQ(second.rfind("CONTROL ", 0), 0u) << second;
    // 10 is the length of "LISTENING " with its space.
    int port = std::stoi(first.substr(10));
    ASSERT_GT(port, 0);

    platform::net::TcpSocket s;
    ASSERT_TRUE(s.Connect(platform::net::LoopbackAddress(), static_cast<uint16_t>(port), kIoMs));
    std::string login = Framed(LoginBody("demo", "demo"));
    ASSERT_TRUE(s.SendAll(login.data(), login.size(), kIoMs));
    std::string head(10, '\0');
    ASSERT_TRUE(s.ReceiveAll(head.data(), 10, kIoMs));
    // Only the header is read. Its length 89 is the 81-byte reply plus two bytes for each of the
    // four default markets.
    EXPECT_EQ(U32(head, 0), 89u);

    p.Signal(sig);
    EXPECT_EQ(p.WaitExit(), 0) << "signal " << sig;
  }
}

TEST(QuoteServerProgram, BadCommandLineExitsWithUsage) {
  testsupport::Child p;
  ASSERT_TRUE(p.Start(kProgram, {"--port", "not-a-port"}));
  EXPECT_EQ(p.WaitExit(), 2);
}

}  // namespace
}  // namespace simtest
