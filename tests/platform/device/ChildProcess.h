#pragma once
// A child process for tests that need a second real process: started with
// posix_spawn, stdin and stdout on pipes, every wait bounded by a time-out.
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::testing {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills the child if it still runs, then reaps it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::string& program, const std::vector<std::string>& args);
  // Next line of the child's stdout (without the line break); false on time-out or end.
  bool ReadLine(std::string& line, int timeoutMs = 10000);
  bool WriteLine(const std::string& line);
  void CloseStdin();
  // Waits for the end; true with the wait status when it ended in time.
  bool Wait(int& status, int timeoutMs = 10000);
  void Kill(int signal);
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace platform::testing
