#pragma once
// The keep-alive pass of a quote-server session, for either build of the
// socket engine: a thread that wakes every period and sends one keep-alive
// body on each listed connection whose keep-alive flag is set (signed-in
// connections). Its stop event ends it at once.
#include <chrono>
#include <string>

#include "platform/base/Event.h"
#include "platform/base/Thread.h"
#include "session/QuoteMessages.h"
#include "session/SocketEngine.h"

namespace session {

template <class Engine>
class KeepAliveEngine : public Engine {
 public:
  using Lock = typename Engine::Lock;

  explicit KeepAliveEngine(std::chrono::milliseconds period) : keepAlivePeriod_(period) {}
  // No thread outlives the object, whatever its owner did.
  ~KeepAliveEngine() override { KeepAliveEngine::Stop(); }

  // Starts the engine, with the keep-alive thread when asked for; returns
  // whether the engine runs.
  virtual bool StartWithKeepAlive(bool keepAlive) {
    if (keepAlive && !keepAlive_.Exists()) {
      // Without its stop event the thread could neither wait nor be ended.
      if (!keepAliveStop_.Valid()) return false;
      keepAliveStop_.Reset();
      if (!keepAlive_.Start([this] { KeepAliveLoop(); }, true)) return false;
      keepAlive_.Resume();
    }
    return this->Start();
  }

  // Includes a listed connection in the keep-alive pass, or leaves it out.
  void SetKeepAlive(ConnHandle conn, bool on) {
    std::lock_guard<Lock> engine(this->EngineLock());
    if (ConnRecord* rec = this->FindListed(conn)) rec->keepAlive = on;
  }

  // Ends the keep-alive thread (joined, never abandoned), then the engine.
  // Harmless when stopped.
  void Stop() override {
    StopKeepAlive();
    Engine::Stop();
  }

  std::chrono::milliseconds KeepAlivePeriod() const { return keepAlivePeriod_; }

 private:
  static constexpr int kKeepAliveStopWaitMs = 5000;

  void StopKeepAlive() {
    if (!keepAlive_.Exists()) return;
    keepAliveStop_.Set();
    // Its only wait is on the stop event and its sends are bounded, so it
    // ends; nothing it uses goes before it has.
    if (!keepAlive_.Join(kKeepAliveStopWaitMs)) keepAlive_.Join(platform::kInfinite);
  }

  void KeepAliveLoop() {
    const std::string body = BuildKeepAlive();
    while (!keepAliveStop_.Wait(static_cast<int>(keepAlivePeriod_.count()))) {
      std::lock_guard<Lock> engine(this->EngineLock());
      for (const auto& rec : this->Records()) {
        // SendFrame sends nothing on a connection that is not connected.
        if (rec->keepAlive) this->SendFrame(*rec, body.data(), static_cast<int>(body.size()), 0);
      }
    }
  }

  const std::chrono::milliseconds keepAlivePeriod_;
  platform::Event keepAliveStop_{platform::Event::ResetMode::Auto};
  platform::Thread keepAlive_;
};

}  // namespace session
