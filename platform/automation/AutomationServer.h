#pragma once
// The automation channel: a Unix socket on which a program answers one
// request per line with one JSON object per line. Requests run on the
// user-interface thread; see the README's developer section for the list.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/display/Display.h"
#include "platform/ui/MessageQueue.h"

namespace platform::automation {

class AutomationServer {
 public:
  // A request waits at most requestTimeout for the user-interface thread.
  AutomationServer(std::shared_ptr<ui::MessageQueue> uiQueue, display::Display* display,
                   std::chrono::milliseconds requestTimeout = std::chrono::seconds(10));
  ~AutomationServer();
  AutomationServer(const AutomationServer&) = delete;
  AutomationServer& operator=(const AutomationServer&) = delete;

  // Listens on socketPath (its folder is created with mode 0700). A socket
  // there that still answers belongs to a running copy of the program and
  // is left alone: Start fails and sets *inUse.
  bool Start(const std::string& socketPath, std::string* error, bool* inUse = nullptr);
  // Whether a program listens on socketPath.
  static bool Answers(const std::string& socketPath);
  // Ends the channel and waits for no client. On the user-interface thread
  // (the program ending), a request in flight is answered meanwhile and
  // later ones are refused.
  void Stop();

  // Answers one request line (without its line end). Call from any thread
  // but the user-interface thread.
  std::string Execute(const std::string& line);

 private:
  void Serve();
  std::string RunOnUi(const std::string& cmd, const std::string& args);

  std::shared_ptr<ui::MessageQueue> uiQueue_;
  display::Display* display_;
  std::chrono::milliseconds timeout_;
  std::string path_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stopping_{false};  // Stop began: no request is started
  std::atomic<bool> served_{false};    // the serving thread is done with requests
};

}  // namespace platform::automation
