#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ServerHarness.h"
#include "platform/net/Address.h"

extern char** environ;

namespace simtest {
namespace {

// The program started with a pipe on its standard output.
struct Program {
  pid_t pid = -1;
  int out = -1;
  std::string buffered;

  bool Start(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::string exe = std::string(VQ_BINARY_DIR) + "/bin/vq-quote-server";
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    out = fds[0];
    return rc == 0;
  }
  // Next line of standard output, waiting at most timeoutMs.
  bool Line(std::string& line, int timeoutMs) {
    for (;;) {
      size_t nl = buffered.find('\n');
      if (nl != std::string::npos) {
        line = buffered.substr(0, nl);
        buffered.erase(0, nl + 1);
        return true;
      }
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return false;
      char buf[256];
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) return false;
      buffered.append(buf, static_cast<size_t>(n));
    }
  }
  // Waits for the end of standard output (the process is gone) and returns
  // the exit status, or -1 when it did not end in time.
  int Wait(int timeoutMs) {
    pollfd p{out, POLLIN, 0};
    char buf[256];
    while (::poll(&p, 1, timeoutMs) > 0) {
      if (::read(out, buf, sizeof buf) <= 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

TEST(QuoteServerProgram, PrintsItsPortFirstServesAndStopsOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    Program p;
    ASSERT_TRUE(p.Start({"--port", "0", "--seed", "1", "--quiet"}));
    std::string first, second;
    ASSERT_TRUE(p.Line(first, kIoMs));
    ASSERT_TRUE(p.Line(second, kIoMs));
    ASSERT_EQ(first.rfind("LISTENING ", 0), 0u) << first;
    ASSERT_EQ(second.rfind("CONTROL ", 0), 0u) << second;
    int port = std::stoi(first.substr(10));
    ASSERT_GT(port, 0);

    platform::net::TcpSocket s;
    ASSERT_TRUE(s.Connect(platform::net::LoopbackAddress(), static_cast<uint16_t>(port), kIoMs));
    std::string login = Framed(LoginBody("demo", "demo"));
    ASSERT_TRUE(s.SendAll(login.data(), login.size(), kIoMs));
    std::string head(10, '\0');
    ASSERT_TRUE(s.ReceiveAll(head.data(), 10, kIoMs));
    EXPECT_EQ(U32(head, 0), 89u);

    ASSERT_EQ(::kill(p.pid, sig), 0);
    EXPECT_EQ(p.Wait(kIoMs), 0) << "signal " << sig;
  }
}

TEST(QuoteServerProgram, BadCommandLineExitsWithUsage) {
  Program p;
  ASSERT_TRUE(p.Start({"--port", "not-a-port"}));
  EXPECT_EQ(p.Wait(kIoMs), 2);
}

}  // namespace
}  // namespace simtest
