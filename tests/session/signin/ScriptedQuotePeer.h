#pragma once
// A quote-server stand-in for tests that need replies byte by byte: it
// listens on 127.0.0.1, reads whole frames and answers each with what the
// test's responder returns. Every wait is bounded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/net/Address.h"
#include "platform/net/NetError.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"

namespace testpeer {

// Frame of a body with a header that announces `announced` bytes (default:
// the body's true length).
inline std::string Frame(const std::string& body, int64_t announced = -1) {
  std::string f(10, '\0');
  platform::PutU32(f.data(), static_cast<uint32_t>(announced >= 0 ? announced : static_cast<int64_t>(body.size())));
  return f + body;
}

// A sign-in reply body: result at 77, count at 79, the ids, then `extra` bytes.
inline std::string LoginReplyBody(uint8_t result, uint16_t count, const std::vector<uint16_t>& ids, size_t extra = 0,
                                  uint16_t kind = 205) {
  std::string b(81 + 2 * ids.size() + extra, '\0');
  platform::PutU16(b.data(), kind);
  platform::PutI32(b.data() + 63, 7001);
  b[77] = static_cast<char>(result);
  platform::PutU16(b.data() + 79, count);
  for (size_t i = 0; i < ids.size(); ++i) platform::PutU16(b.data() + 81 + 2 * i, ids[i]);
  return b;
}

// A code-list reply body: recordCount and stamp in the 67-byte block, then
// `recordBytes` bytes of records; record i holds the market, a quote code
// "Q<market><i>" and, in every byte of its tail, the value 0x40 + i.
inline std::string CodeListBody(uint16_t market, uint32_t recordCount, int32_t stamp, size_t recordBytes) {
  std::string b(70, '\0');
  platform::PutU16(b.data(), 107);
  platform::PutU32(b.data() + 9, recordCount);
  platform::PutI32(b.data() + 42, stamp);
  std::string records;
  for (size_t i = 0; records.size() < recordBytes; ++i) {
    std::string r(42, '\0');
    platform::PutU16(r.data(), market);
    std::string code = "Q";  // built in steps: g++ 12 warns falsely on "literal" + string
    code += std::to_string(market);
    code += std::to_string(i);
    r.replace(30, code.size(), code);
    for (size_t k = 40; k < 42; ++k) r[k] = static_cast<char>(0x40 + i);
    records += r;
  }
  records.resize(recordBytes);
  return b + records;
}

class ScriptedQuotePeer {
 public:
  // Given a received body (and its connection's number, from 1), returns the
  // bytes to send back (header included); empty sends nothing. `close` set
  // to true closes the connection after sending.
  using Responder = std::function<std::string(const std::string& body, int conn, bool& close)>;

  ~ScriptedQuotePeer() { Stop(); }

  // Splits a reply into the parts that go out one by one.
  using Splitter = std::function<std::vector<std::string>(const std::string& reply)>;

  // Each part of a reply goes out `pauseMs` after the one before (the first
  // part too): a server that answers every read just before the client's
  // time-out. Call before Start.
  void SetPacing(int pauseMs, Splitter split) {
    pauseMs_ = pauseMs;
    split_ = std::move(split);
  }

  bool Start(Responder responder) {
    responder_ = std::move(responder);
    if (!listener_.Listen(platform::net::LoopbackAddress(), 0)) return false;
    thread_ = std::thread([this] { Serve(); });
    return true;
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> l(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    listener_.Close();
  }
  uint16_t Port() const { return listener_.Port(); }

  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> l(mutex_);
    return received_;
  }
  int Connections() {
    std::lock_guard<std::mutex> l(mutex_);
    return connections_;
  }
  bool WaitReceived(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> l(mutex_);
    return changed_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= n; });
  }
  bool WaitConnections(int n, int timeoutMs) {
    std::unique_lock<std::mutex> l(mutex_);
    return changed_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return connections_ >= n; });
  }

 private:
  // Reads exactly n bytes in short slices so that Stop is noticed.
  bool Read(platform::net::TcpSocket& s, std::string& out, size_t n) {
    out.assign(n, '\0');
    size_t got = 0;
    while (got < n) {
      if (stop_) return false;
      long r = s.Receive(out.data() + got, n - got, 50);
      if (r == 0) return false;
      if (r < 0) {
        if (s.LastError() == platform::net::kNetTimedOut) continue;  // slice elapsed
        return false;
      }
      got += static_cast<size_t>(r);
    }
    return true;
  }

  bool SendReply(platform::net::TcpSocket& s, const std::string& reply) {
    if (!split_) return s.SendAll(reply.data(), reply.size(), 5000);
    for (const std::string& part : split_(reply)) {
      {
        // The pause is the server's pace, not a wait for anything; Stop cuts it short.
        std::unique_lock<std::mutex> l(mutex_);
        if (changed_.wait_for(l, std::chrono::milliseconds(pauseMs_), [&] { return stop_.load(); })) return false;
      }
      if (!s.SendAll(part.data(), part.size(), 5000)) return false;
    }
    return true;
  }

  void Serve() {
    int conn = 0;
    while (!stop_) {
      platform::net::TcpSocket s;
      if (!listener_.Accept(s, 50)) continue;
      {
        std::lock_guard<std::mutex> l(mutex_);
        conn = ++connections_;
      }
      changed_.notify_all();
      for (;;) {
        std::string head, body;
        if (!Read(s, head, 10)) break;
        uint32_t len = platform::GetU32(head.data());
        if (len > (1u << 20) || !Read(s, body, len)) break;
        {
          std::lock_guard<std::mutex> l(mutex_);
          received_.push_back(body);
        }
        changed_.notify_all();
        bool close = false;
        std::string reply = responder_(body, conn, close);
        if (!reply.empty() && !SendReply(s, reply)) break;
        if (close) break;
      }
    }
  }

  Responder responder_;
  int pauseMs_ = 0;
  Splitter split_;
  platform::net::TcpListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> received_;
  int connections_ = 0;
};

}  // namespace testpeer
