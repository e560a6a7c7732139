// The automation channel in this process, against a user-interface thread the
// test keeps busy: requests that time out, and input queued behind input;
// how requests are read, and its socket shared with other servers and with
// clients that misbehave.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "TestJson.h"
#include "platform/automation/AutomationServer.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Ui.h"
#include "tests/common/ChildProgram.h"

namespace platform::automation {
namespace {

using namespace std::chrono_literals;
using ui::WindowHandle;

constexpr int kFieldA = 1, kFieldB = 2;

// A user-interface thread with a window holding two fields, the focus in
// the first. Busy() gives it work that keeps it from reading its queue until
// Release(); at the end the fields' texts are kept for the checks.
class FormThread {
 public:
  FormThread() {
    // Shared: the promise must outlive its set_value, which may still run
    // when the waiting side returns.
    auto made = std::make_shared<std::promise<void>>();
    thread_ = std::thread([this, made] {
      ui::Window host;
      ui::Edit a, b;
      host.Create(u"Host", u"", ui::WS_VISIBLE, {0, 26, 240, 294}, nullptr, 0);
      a.Create(u"", ui::WS_VISIBLE | ui::WS_TABSTOP, {10, 10, 100, 30}, &host, kFieldA);
      b.Create(u"", ui::WS_VISIBLE | ui::WS_TABSTOP, {10, 50, 100, 70}, &host, kFieldB);
      ui::SetFocusWindow(a.Handle());
      host_ = host.Handle();
      queue_ = ui::MessageQueue::Current();
      made->set_value();
      ui::RunModalLoop([this] { return end_.load(); });
      textA_ = a.Text();
      textB_ = b.Text();
    });
    made->get_future().wait();
  }
  ~FormThread() { End(); }

  // Returns once the thread is busy.
  void Busy() {
    auto started = std::make_shared<std::promise<void>>();
    queue_->PostTask([this, started] {
      started->set_value();
      release_.get_future().wait();
    });
    started->get_future().wait();
  }
  void Release() {
    if (!released_.exchange(true)) release_.set_value();
  }
  // Sets the second field's text on the thread; returns once it is set.
  void SetTextB(const WString& text) {
    auto done = std::make_shared<std::promise<void>>();
    queue_->PostTask([this, text, done] {
      ui::FromHandle(host_)->FindChild(kFieldB)->SetText(text);
      done->set_value();
    });
    done->get_future().wait();
  }
  // Ends the thread; the texts are readable afterwards.
  void End() {
    if (!thread_.joinable()) return;
    Release();
    end_ = true;
    ui::PostMessage(host_, ui::WM_NULL);
    thread_.join();
  }

  WindowHandle Host() const { return host_; }
  const std::shared_ptr<ui::MessageQueue>& Queue() const { return queue_; }
  const WString& TextA() const { return textA_; }
  const WString& TextB() const { return textB_; }

 private:
  WindowHandle host_ = 0;
  std::shared_ptr<ui::MessageQueue> queue_;
  std::promise<void> release_;
  std::atomic<bool> released_{false}, end_{false};
  WString textA_, textB_;
  std::thread thread_;
};

bool Ok(const std::string& reply) {
  return testjson::Parse(reply)["ok"].b;
}

// Waits (bounded) until the user-interface thread's queue holds n sent calls.
bool SentCallsWaiting(const ui::MessageQueue& q, size_t n) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (q.PendingSentCount() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(AutomationServer, RequestsTimingOutWhileTheUiThreadIsBusyAreDroppedAndTheProgramGoesOn) {
  FormThread form;
  AutomationServer server(form.Queue(), nullptr, 100ms);
  form.Busy();
  // Each request gives up; none may run once the thread is free again (the
  // text would land in the field, the answer in a frame that is gone).
  for (const char* request : {"windows", "text late", "idle"}) {
    auto reply = testjson::Parse(server.Execute(request));
    EXPECT_FALSE(reply["ok"].b) << request;
    EXPECT_FALSE(reply["error"].s.empty()) << request;
  }
  form.Release();
  // Asked with a generous time-out: a loaded machine must not fail these.
  AutomationServer patient(form.Queue(), nullptr, 10s);
  EXPECT_TRUE(Ok(patient.Execute("idle")));
  auto windows = testjson::Parse(patient.Execute("windows"));
  ASSERT_TRUE(windows["ok"].b);
  EXPECT_EQ(windows["windows"][0]["handle"].Int(), static_cast<int>(form.Host()));
  form.End();
  EXPECT_EQ(form.TextA(), u"");
}

TEST(AutomationServer, TextRightAfterAClickLandsInTheClickedField) {
  FormThread form;
  AutomationServer server(form.Queue(), nullptr, 10s);
  // Both requests wait while the thread is busy, so the text request is
  // answered before the click's taps are handled.
  form.Busy();
  std::string clicked, typed;
  std::thread clicker(
      [&] { clicked = server.Execute("click " + std::to_string(form.Host()) + " " + std::to_string(kFieldB)); });
  ASSERT_TRUE(SentCallsWaiting(*form.Queue(), 1));
  std::thread typist([&] { typed = server.Execute("text hello"); });
  ASSERT_TRUE(SentCallsWaiting(*form.Queue(), 2));
  form.Release();
  clicker.join();
  typist.join();
  EXPECT_TRUE(Ok(clicked)) << clicked;
  EXPECT_TRUE(Ok(typed)) << typed;
  EXPECT_TRUE(Ok(server.Execute("key backspace")));
  EXPECT_TRUE(Ok(server.Execute("idle")));
  form.End();
  EXPECT_EQ(form.TextA(), u"");
  EXPECT_EQ(form.TextB(), u"hell");
}

// Whether `text` is UTF-8 throughout (the JSON reader takes any bytes).
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 9 || (extra > 0 && i + extra >= text.size())) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

TEST(AutomationServer, RequestsAreReadStrictlyAndAnsweredInValidJson) {
  FormThread form;
  AutomationServer server(form.Queue(), nullptr, 10s);
  const std::string host = std::to_string(form.Host());
  struct Case {
    std::string request;
    bool ok;
  } cases[] = {
      // Bytes that are not UTF-8 come back replaced, never raw.
      {"tree \xff\xfe", false},
      {"frob\xe4\xb8", false},
      {"text \xc3(", true},
      // Numbers beyond what they stand for are refused, not cut.
      {"tap " + host + " 4294967396 10", false},
      {"tapscreen 10 -4294967286", false},
      {"tree " + std::to_string(form.Host() + 0x100000000ULL), false},
      {"click " + host + " 4294967298", false},
      {"key 264", false},
      {"tap " + host + " 0xffffffffffffffffff 10", false},
      {"tap " + host + " 99999999999999999999999 10", false},
      // Decimal with a leading zero, or 0x hexadecimal: never octal.
      {"key 08", true},
      {"tree 0x" +
           [&] {
             char hex[16];
             std::snprintf(hex, sizeof hex, "%X", form.Host());
             return std::string(hex);
           }(),
       true},
      {"tap " + host + " 010 0x0a", true},
      {"tap " + host + " 0x 10", false},
      {"tap " + host + " 1e3 10", false},
  };
  for (const auto& c : cases) {
    const std::string reply = server.Execute(c.request);
    EXPECT_TRUE(IsUtf8(reply)) << reply;
    const testjson::Value v = testjson::Parse(reply);
    ASSERT_EQ(v.kind, testjson::Value::Object) << reply;
    EXPECT_EQ(v["ok"].b, c.ok) << c.request << " -> " << reply;
  }
  EXPECT_NE(testjson::Parse(server.Execute("tree \xff"))["error"].s.find("\xef\xbf\xbd"), std::string::npos);
  EXPECT_TRUE(Ok(server.Execute("idle")));
  form.End();
  // "text" typed the replacement character and "(", "key 08" was a backspace.
  EXPECT_EQ(form.TextA(), u"\uFFFD");
}

// A socket of the test's own in a fresh folder.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vq-channel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/automation/test.sock";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A server of the form's thread listening on the socket; null (and a
  // failure) when it cannot start.
  std::unique_ptr<AutomationServer> Listening(std::chrono::milliseconds timeout = 10s) {
    auto server = std::make_unique<AutomationServer>(form_.Queue(), nullptr, timeout);
    std::string error;
    if (server->Start(path_, &error)) return server;
    ADD_FAILURE() << error;
    return nullptr;
  }

  FormThread form_;
  std::string dir_, path_;
};

TEST_F(ChannelTest, ASecondServerLeavesTheRunningOnesSocket) {
  auto running = Listening();
  ASSERT_TRUE(running);
  std::string error;
  {
    AutomationServer second(form_.Queue(), nullptr, 10s);
    bool inUse = false;
    EXPECT_FALSE(second.Start(path_, &error, &inUse));
    EXPECT_TRUE(inUse) << error;
  }
  testsupport::AutomationClient client;
  ASSERT_TRUE(client.Connect(path_, 2000));
  EXPECT_TRUE(Ok(client.Request("idle")));
  running->Stop();
  EXPECT_FALSE(std::filesystem::exists(path_));

  // A socket nobody listens on any more (a program that was killed) is
  // replaced.
  int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path_.c_str(), path_.size() + 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(stale);
  AutomationServer next(form_.Queue(), nullptr, 10s);
  bool inUse = true;
  ASSERT_TRUE(next.Start(path_, &error, &inUse)) << error;
  EXPECT_FALSE(inUse);
  ASSERT_TRUE(client.Connect(path_, 2000));
  EXPECT_TRUE(Ok(client.Request("idle")));
}

TEST_F(ChannelTest, AClientThatNeverReadsIsDroppedAndHoldsNoOneElse) {
  auto server = Listening();
  ASSERT_TRUE(server);
  // Requests with long replies, sent without reading one, until far more
  // replies are owed than any buffer holds (or the server stops reading).
  testsupport::AutomationClient silent;
  ASSERT_TRUE(silent.Connect(path_, 2000));
  std::string requests;
  for (int i = 0; i < 20000; ++i) requests += "tree " + std::to_string(form_.Host()) + "\n";
  size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (sent < requests.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{silent.Fd(), POLLOUT, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::send(silent.Fd(), requests.data() + sent, requests.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;  // dropped already
    sent += static_cast<size_t>(n);
  }
  // Another client is served meanwhile.
  testsupport::AutomationClient other;
  ASSERT_TRUE(other.Connect(path_, 2000));
  EXPECT_TRUE(Ok(other.Request("idle", 5000)));
  // The silent one was dropped: what it was owed ends.
  bool ended = false;
  const auto readDeadline = std::chrono::steady_clock::now() + 5s;
  while (!ended && std::chrono::steady_clock::now() < readDeadline) {
    pollfd p{silent.Fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(silent.Fd(), buf, sizeof buf);
    ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
  }
  EXPECT_TRUE(ended);
  // Ending waits for no client: one more that never reads is owed more
  // replies than its socket takes, not enough to be dropped.
  testsupport::AutomationClient another;
  ASSERT_TRUE(another.Connect(path_, 2000));
  const std::string some = requests.substr(0, requests.size() / 20);
  EXPECT_GT(::send(another.Fd(), some.data(), some.size(), MSG_NOSIGNAL | MSG_DONTWAIT), 0);
  EXPECT_TRUE(Ok(other.Request("idle", 5000)));
  auto stopped = std::async(std::launch::async, [&] { server->Stop(); });
  const bool quick = stopped.wait_for(10s) == std::future_status::ready;
  if (!quick) {
    // Frees the serving thread held in a send, so the test can end.
    ::shutdown(another.Fd(), SHUT_RDWR);
    ::shutdown(silent.Fd(), SHUT_RDWR);
  }
  stopped.wait();
  EXPECT_TRUE(quick);
}

// Whether the channel closes the client's connection within 5 s, looked at
// without reading a byte of what it is owed.
bool DroppedUnread(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLRDHUP | POLLHUP))) return true;
  }
  return false;
}

// One reply far larger than the limit on unread replies plus what a socket
// takes at once (a window tree holding a field of megabytes) reaches a client
// that reads it piece by piece, and the client stays connected. A client that
// asks for such replies again and again and reads none is still dropped.
TEST_F(ChannelTest, OnlyRepliesLeftUnreadCountAgainstAClientNotOneLargeReplyItReads) {
  auto server = Listening();
  ASSERT_TRUE(server);
  constexpr size_t kUnreadLimit = 1024 * 1024;  // the channel's limit
  testsupport::AutomationClient reader;
  ASSERT_TRUE(reader.Connect(path_, 2000));
  int socketBuffer = 0;
  socklen_t size = sizeof socketBuffer;
  ASSERT_EQ(::getsockopt(reader.Fd(), SOL_SOCKET, SO_SNDBUF, &socketBuffer, &size), 0);
  // Past the limit by more than twice what the socket takes at once, and no
  // larger: each request for the tree builds it afresh, which takes a while
  // under a sanitizer.
  const size_t big = std::max(2 * kUnreadLimit, kUnreadLimit + 3 * static_cast<size_t>(socketBuffer));
  form_.SetTextB(WString(big, u'x'));

  // A small request right behind the large one is answered too.
  const std::string tree = "tree " + std::to_string(form_.Host()) + "\n";
  const std::string requests = tree + "windows\n";
  ASSERT_EQ(::send(reader.Fd(), requests.data(), requests.size(), MSG_NOSIGNAL), static_cast<ssize_t>(requests.size()));
  const std::string reply = reader.ReadReply(30000);
  ASSERT_FALSE(reply.empty()) << "the reader was dropped";
  const testjson::Value window = testjson::Parse(reply)["window"];
  ASSERT_EQ(window["children"].a.size(), 2u) << reply.substr(0, 200);
  EXPECT_EQ(window["children"][1]["text"].s, std::string(big, 'x'));
  EXPECT_TRUE(Ok(reader.ReadReply()));
  EXPECT_TRUE(Ok(reader.Request("idle")));

  // The first reply is being written; those behind it are left unread.
  testsupport::AutomationClient silent;
  ASSERT_TRUE(silent.Connect(path_, 2000));
  const std::string unread = tree + tree + tree;
  ASSERT_EQ(::send(silent.Fd(), unread.data(), unread.size(), MSG_NOSIGNAL), static_cast<ssize_t>(unread.size()));
  // The channel serves its clients in the order they came: once one that
  // came after those requests has its answer, they have been handled (each
  // tree built), and the silent client's drop is due. Looked at from then
  // on, not from the requests: building the trees takes seconds under a
  // sanitizer on a busy machine.
  testsupport::AutomationClient after;
  ASSERT_TRUE(after.Connect(path_, 2000));
  ASSERT_TRUE(Ok(after.Request("windows", testsupport::kAnswerTimeoutMs)));
  EXPECT_TRUE(DroppedUnread(silent.Fd()));
  EXPECT_TRUE(Ok(reader.Request("idle")));
}

// The program ends on its user-interface thread while a client's requests
// wait for that thread: the end waits neither for their time-outs nor for
// the requests behind them.
TEST_F(ChannelTest, EndingOnTheUiThreadWaitsForNoRequest) {
  // A request left waiting would hold the end for its time-out, longer than
  // the end is given below.
  auto server = Listening(30s);
  ASSERT_TRUE(server);
  testsupport::AutomationClient client;
  ASSERT_TRUE(client.Connect(path_, 2000));
  form_.Busy();
  const std::string requests = "windows\nidle\nwindows\nidle\nwindows\nwindows\n";
  ASSERT_EQ(::send(client.Fd(), requests.data(), requests.size(), MSG_NOSIGNAL), static_cast<ssize_t>(requests.size()));
  ASSERT_TRUE(SentCallsWaiting(*form_.Queue(), 1));
  auto stopped = std::make_shared<std::promise<void>>();
  form_.Queue()->PostTask([&server, stopped] {
    server->Stop();
    stopped->set_value();
  });
  form_.Release();
  ASSERT_EQ(stopped->get_future().wait_for(20s), std::future_status::ready);
}

}  // namespace
}  // namespace platform::automation
