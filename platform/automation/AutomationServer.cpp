#include "platform/automation/AutomationServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include "platform/automation/Json.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::automation {

namespace {

constexpr size_t kMaxLine = 64 * 1024;
// Connections served at once; more are answered with an error and closed, so
// clients that never hang up cannot use up the program's descriptors.
constexpr size_t kMaxClients = 16;
// Replies a client has left unread: those queued behind the reply being
// written to it, beyond what its socket holds. A client that sends requests
// and never reads is dropped once they pass this, so it can neither hold the
// serving thread nor make the program's memory grow past one reply and this.
// The reply being written does not count: one reply larger than this (a big
// window tree) goes out piece by piece to a client that reads it, and the
// client is not dropped for what its socket could not take at once.
constexpr size_t kMaxUnreadReplies = 1024 * 1024;
// How long an "idle" request waits before it looks whether the program ends.
constexpr std::chrono::milliseconds kIdleSlice{100};

std::string Error(const std::string& why) {
  JsonWriter j;
  j.BeginObject().Key("ok").Bool(false).Key("error").String(why).EndObject();
  return j.Text();
}

std::string Ok() {
  return "{\"ok\":true}";
}

void WriteRect(JsonWriter& j, const Rect& r) {
  j.BeginArray().Int(r.left).Int(r.top).Int(r.right).Int(r.bottom).EndArray();
}

// Parses a decimal or 0x-hexadecimal number, optionally signed, within
// [low, high]; false for anything else. A leading zero does not make a
// number octal.
bool ParseNumber(const std::string& s, long long low, long long high, long long& out) {
  const bool negative = !s.empty() && s[0] == '-';
  size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  unsigned base = 10;
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  // Accumulated as a magnitude that cannot overflow; no number of interest
  // comes near the limit.
  constexpr unsigned long long kLimit = 1ULL << 62;
  unsigned long long v = 0;
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      digit = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
    } else {
      return false;
    }
    if (v > kLimit / base) return false;
    v = v * base + digit;
  }
  const long long value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// A coordinate: anything an int holds.
bool ParseCoordinate(const std::string& s, int& out) {
  long long v = 0;
  if (!ParseNumber(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) return false;
  out = static_cast<int>(v);
  return true;
}

ui::Window* LocalWindow(const std::string& token) {
  long long h = 0;
  if (!ParseNumber(token, 1, 0xFFFFFFFFLL, h)) return nullptr;
  return ui::FromHandle(static_cast<ui::WindowHandle>(h));
}

void WriteTree(JsonWriter& j, ui::Window& w) {
  j.BeginObject();
  j.Key("handle").Int(w.Handle());
  j.Key("class").String(w.ClassName());
  j.Key("id").Int(w.Id());
  j.Key("text").String(w.Text());
  j.Key("rect");
  WriteRect(j, w.WindowRect());
  j.Key("visible").Bool(w.IsVisible());
  j.Key("enabled").Bool(w.IsEnabled());
  j.Key("font").BeginObject();
  j.Key("face").String(w.GetFont().face);
  j.Key("height").Int(w.GetFont().height);
  j.Key("weight").Int(w.GetFont().weight);
  j.EndObject();
  ui::ControlState state;
  w.GetControlState(state);
  if (state.checked >= 0) j.Key("checked").Bool(state.checked == ui::BST_CHECKED);
  for (const auto& [key, scroll] : {std::pair{"hscroll", state.hscroll}, std::pair{"vscroll", state.vscroll}}) {
    if (!scroll) continue;
    j.Key(key).BeginObject();
    j.Key("pos").Int(scroll->pos).Key("page").Int(scroll->page).Key("max").Int(scroll->max);
    j.EndObject();
  }
  if (state.hasItems) {
    j.Key("items").BeginArray();
    for (const auto& row : state.items) {
      j.BeginArray();
      for (const auto& cell : row) j.String(cell);
      j.EndArray();
    }
    j.EndArray();
    j.Key("selection").BeginArray();
    for (int s : state.selection) j.Int(s);
    j.EndArray();
  }
  j.Key("children").BeginArray();
  for (ui::Window* c : w.Children()) WriteTree(j, *c);
  j.EndArray();
  j.EndObject();
}

bool KeyFromName(const std::string& name, unsigned& key, bool& okKey) {
  okKey = false;
  static const std::pair<const char*, unsigned> kNames[] = {
      {"enter", ui::VK_RETURN}, {"return", ui::VK_RETURN}, {"escape", ui::VK_ESCAPE},  {"back", ui::VK_TBACK},
      {"tab", ui::VK_TAB},      {"up", ui::VK_UP},         {"down", ui::VK_DOWN},      {"left", ui::VK_LEFT},
      {"right", ui::VK_RIGHT},  {"space", ui::VK_SPACE},   {"backspace", ui::VK_BACK}, {"delete", ui::VK_DELETE},
  };
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "ok") {
    okKey = true;
    return true;
  }
  for (auto& [n, k] : kNames) {
    if (lower == n) {
      key = k;
      return true;
    }
  }
  long long v = 0;
  if (ParseNumber(name, 1, 255, v)) {
    key = static_cast<unsigned>(v);
    return true;
  }
  return false;
}

}  // namespace

AutomationServer::AutomationServer(std::shared_ptr<ui::MessageQueue> uiQueue, display::Display* display,
                                   std::chrono::milliseconds requestTimeout)
    : uiQueue_(std::move(uiQueue)), display_(display), timeout_(requestTimeout) {}

AutomationServer::~AutomationServer() {
  Stop();
}

bool AutomationServer::Answers(const std::string& socketPath) {
  sockaddr_un addr{};
  if (socketPath.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A full backlog (EAGAIN) is a listener too; a socket nobody listens on
  // any more refuses.
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EAGAIN;
  close(fd);
  return answers;
}

bool AutomationServer::Start(const std::string& socketPath, std::string* error, bool* inUse) {
  if (inUse) *inUse = false;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  // Bound and listening under a staging name, then renamed into place: a
  // client that finds the socket can connect at once.
  const std::string staging = socketPath + ".new";
  sockaddr_un addr{};
  if (staging.size() >= sizeof(addr.sun_path)) return fail("socket path too long: " + socketPath);
  auto slash = socketPath.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::string dir = socketPath.substr(0, slash);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot create " + dir + ": " + strerror(errno));
  }
  for (const std::string& path : {socketPath, staging}) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      // A socket left by an earlier run of this program is replaced; anything
      // else is not touched, nor is the channel of a copy that runs.
      if (!S_ISSOCK(st.st_mode)) return fail(path + " exists and is not a socket");
      if (path == socketPath && Answers(socketPath)) {
        if (inUse) *inUse = true;
        return fail(path + " is served by a running copy");
      }
      unlink(path.c_str());
    }
  }
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail(std::string("socket: ") + strerror(errno));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, staging.c_str(), staging.size() + 1);
  mode_t old = umask(0077);
  int rc = bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (rc != 0) return fail("bind " + staging + ": " + strerror(errno));
  if (listen(listenFd_, 4) != 0 || rename(staging.c_str(), socketPath.c_str()) != 0) {
    std::string why = strerror(errno);
    unlink(staging.c_str());
    return fail("cannot open " + socketPath + ": " + why);
  }
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) {
    std::string why = strerror(errno);
    unlink(socketPath.c_str());
    return fail("pipe: " + why);
  }
  path_ = socketPath;
  stopping_ = false;
  served_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void AutomationServer::Stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    char c = 0;
    (void)!write(wakeFds_[1], &c, 1);
    // Ending on the user-interface thread: a request the serving thread has
    // handed to this thread is answered here, so the end never waits for a
    // request's time-out. Later requests are not started.
    if (uiQueue_ && uiQueue_->Owner() == std::this_thread::get_id()) {
      while (!served_.load()) {
        if (!uiQueue_->HandleSentCalls()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    thread_.join();
  }
  for (int& fd : wakeFds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    unlink(path_.c_str());
  }
}

void AutomationServer::Serve() {
  struct Client {
    int fd;
    std::string in;   // request bytes not yet handled
    std::string out;  // reply bytes not yet taken by the socket
    // Lengths of the replies in out, the first one (being written) less what
    // the socket took of it.
    std::deque<size_t> replies;
    bool ended;  // the client sent its last request
  };
  std::vector<Client> clients;
  auto drop = [](Client& c) {
    close(c.fd);
    c.fd = -1;
  };
  auto queue = [](Client& c, const std::string& reply) {
    c.out += reply;
    c.replies.push_back(reply.size());
  };
  // Hands the socket what it takes now, never waiting for the client.
  auto flush = [&](Client& c) {
    while (!c.out.empty()) {
      ssize_t w = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (w <= 0) return drop(c);
      c.out.erase(0, static_cast<size_t>(w));
      for (size_t taken = static_cast<size_t>(w); taken > 0;) {
        const size_t part = std::min(taken, c.replies.front());
        taken -= part;
        if ((c.replies.front() -= part) == 0) c.replies.pop_front();
      }
    }
    const size_t unread = c.out.size() - (c.replies.empty() ? 0 : c.replies.front());
    if (unread > kMaxUnreadReplies || (c.ended && c.out.empty())) drop(c);
  };
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({wakeFds_[0], POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (auto& c : clients) {
      fds.push_back({c.fd, static_cast<short>((c.ended ? 0 : POLLIN) | (c.out.empty() ? 0 : POLLOUT)), 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0 && clients.size() >= kMaxClients) {
        std::string reply = Error("too many connections") + "\n";
        (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(fd);
      } else if (fd >= 0) {
        clients.push_back({fd, {}, {}, {}, false});
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      Client& c = clients[i - 2];
      if (!c.ended && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) {
          drop(c);
          continue;
        }
        // At its end, the client still gets the replies it asked for.
        if (n == 0) c.ended = true;
        c.in.append(buf, static_cast<size_t>(n));
        size_t nl;
        while (c.fd >= 0 && !stopping_.load() && (nl = c.in.find('\n')) != std::string::npos) {
          std::string line = c.in.substr(0, nl);
          c.in.erase(0, nl + 1);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          queue(c, Execute(line) + "\n");
          flush(c);
        }
        if (c.fd >= 0 && c.in.size() > kMaxLine) {
          queue(c, Error("request line too long") + "\n");
          c.in.clear();
          c.ended = true;
        }
      }
      if (c.fd >= 0) flush(c);
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
  }
  for (auto& c : clients) close(c.fd);
  served_ = true;
}

std::string AutomationServer::Execute(const std::string& line) {
  std::string cmd, args;
  auto sp = line.find(' ');
  cmd = line.substr(0, sp);
  if (sp != std::string::npos) args = line.substr(sp + 1);
  if (cmd.empty()) return Error("empty request");
  if (stopping_.load()) return Error("the program is ending");
  if (cmd == "idle") {
    // In slices, so that the program's end does not wait for the time-out.
    auto waitIdle = [this] {
      for (auto left = timeout_; !stopping_.load(); left -= kIdleSlice) {
        if (uiQueue_->WaitIdle(std::min(left, kIdleSlice))) return true;
        if (left <= kIdleSlice) break;
      }
      return false;
    };
    // Twice: painting at the first idle moment may queue more work.
    if (!waitIdle() || !waitIdle()) return Error("user-interface thread not idle");
    return Ok();
  }
  std::string reply;
  ui::LResult r = 0;
  bool ran = ui::RunOnQueueThread(
      uiQueue_,
      [&]() -> ui::LResult {
        reply = RunOnUi(cmd, args);
        return 1;
      },
      &r, timeout_);
  if (!ran) return Error("user-interface thread did not answer");
  return reply;
}

std::string AutomationServer::RunOnUi(const std::string& cmd, const std::string& args) {
  std::istringstream in(args);
  std::vector<std::string> tok;
  for (std::string t; in >> t;) tok.push_back(t);
  auto& reg = ui::WindowRegistry::Instance();

  if (cmd == "windows") {
    JsonWriter j;
    j.BeginObject().Key("ok").Bool(true).Key("windows").BeginArray();
    auto order = reg.TopLevelOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      ui::Window* w = ui::FromHandle(*it);
      if (!w) continue;
      j.BeginObject();
      j.Key("handle").Int(w->Handle());
      j.Key("class").String(w->ClassName());
      j.Key("title").String(w->Text());
      j.Key("visible").Bool(w->IsVisible());
      j.Key("foreground").Bool(ui::GetForegroundWindow() == w->Handle());
      j.Key("rect");
      WriteRect(j, w->WindowRect());
      j.EndObject();
    }
    j.EndArray().EndObject();
    return j.Text();
  }
  if (cmd == "tree") {
    if (tok.size() != 1) return Error("usage: tree <handle>");
    ui::Window* w = LocalWindow(tok[0]);
    if (!w) return Error("no such window: " + tok[0]);
    JsonWriter j;
    j.BeginObject().Key("ok").Bool(true).Key("window");
    WriteTree(j, *w);
    j.EndObject();
    return j.Text();
  }
  if (cmd == "tap" || cmd == "dbltap") {
    int x = 0, y = 0;
    if (tok.size() != 3 || !ParseCoordinate(tok[1], x) || !ParseCoordinate(tok[2], y)) {
      return Error("usage: " + cmd + " <handle> <x> <y>");
    }
    ui::Window* w = LocalWindow(tok[0]);
    if (!w) return Error("no such window: " + tok[0]);
    if (!ui::TapWindow(*w, {x, y}, cmd == "dbltap")) {
      return Error("the tap was not delivered");
    }
    return Ok();
  }
  if (cmd == "tapscreen") {
    int x = 0, y = 0;
    if (tok.size() != 2 || !ParseCoordinate(tok[0], x) || !ParseCoordinate(tok[1], y)) {
      return Error("usage: tapscreen <x> <y>");
    }
    if (!ui::TapScreen({x, y})) return Error("the tap was not delivered");
    return Ok();
  }
  if (cmd == "click") {
    long long id = 0;
    if (tok.size() != 2 || !ParseNumber(tok[1], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), id)) {
      return Error("usage: click <handle> <control id>");
    }
    ui::Window* w = LocalWindow(tok[0]);
    if (!w) return Error("no such window: " + tok[0]);
    ui::Window* c = w->FindChild(static_cast<int>(id));
    if (!c) return Error("no control " + tok[1]);
    if (!c->IsShownOnScreen()) return Error("control " + tok[1] + " is hidden");
    Rect s = c->ScreenRect();
    Point centre = w->ScreenToClient({(s.left + s.right) / 2, (s.top + s.bottom) / 2});
    if (!ui::TapWindow(*w, centre, false)) return Error("the tap was not delivered");
    return Ok();
  }
  if (cmd == "key") {
    if (tok.size() != 1) return Error("usage: key <name or code>");
    unsigned key = 0;
    bool okKey = false;
    if (!KeyFromName(tok[0], key, okKey)) return Error("unknown key: " + tok[0]);
    bool done = okKey ? ui::PressOkKey() : ui::PressKey(key);
    return done ? Ok() : Error("no window takes keys");
  }
  if (cmd == "text") {
    if (!ui::TypeText(FromUtf8(args))) return Error("no window takes text");
    return Ok();
  }
  if (cmd == "command") {
    long long id = 0;
    if (tok.size() != 2 || !ParseNumber(tok[1], 0, 0xFFFF, id)) {
      return Error("usage: command <handle> <id>");
    }
    ui::Window* w = LocalWindow(tok[0]);
    if (!w) return Error("no such window: " + tok[0]);
    w->PostMessage(ui::WM_COMMAND, ui::MakeWParam(static_cast<unsigned>(id), 0), 0);
    return Ok();
  }
  if (cmd == "shot" || cmd == "freshshot") {
    auto sp = args.find(' ');
    if (tok.size() < 2 || sp == std::string::npos) return Error("usage: " + cmd + " <handle>|screen <png path>");
    // "screen": the whole screen, title band and menu bar included.
    const bool whole = tok[0] == "screen";
    ui::Window* w = whole ? nullptr : LocalWindow(tok[0]);
    if (!w && !whole) return Error("no such window: " + tok[0]);
    std::string path = args.substr(sp + 1);
    Bitmap shot;
    bool ok = false;
    // The screen (or the window's part of it) as this thread composes it.
    const auto composed = [&] {
      if (!whole) return ui::CaptureWindow(*w, shot);
      ui::ComposeScreen(shot);
      return !shot.IsEmpty();
    };
    if (cmd == "freshshot") {
      // Every window of this thread drawn afresh on the side: the picture
      // that the same state gives when each paint comes in its own time, as
      // headless draws it; a desktop window's picture is compared with it.
      // The windows' own pictures are put back afterwards, so the request
      // changes nothing the program shows: a control that a fault left
      // undrawn stays undrawn for the next picture of the desktop.
      ui::UpdateAllWindows();
      auto& reg = ui::WindowRegistry::Instance();
      const auto own = ui::MessageQueue::CurrentIfAny();
      std::function<void(ui::Window&)> invalidate = [&](ui::Window& x) {
        x.Invalidate();
        for (ui::Window* c : x.Children()) invalidate(*c);
      };
      std::vector<std::pair<ui::Window*, Bitmap>> kept;
      for (ui::WindowHandle h : reg.TopLevelOrder()) {
        ui::Window* top = reg.QueueOf(h) == own ? reg.Find(h) : nullptr;
        if (!top) continue;
        kept.emplace_back(top, Bitmap());
        display::CopyBitmap(*ui::SurfaceOf(*top), kept.back().second);
        invalidate(*top);
      }
      ok = composed();
      for (auto& [top, picture] : kept) {
        display::CopyBitmap(picture, *ui::SurfaceOf(*top));
        // A new stamp: a window that keeps its own picture of the surface
        // must not take the put-back picture for its fresh drawing.
        ui::ClientDC stamp(*top);
      }
    } else if (cmd == "shot" && display_ && std::string(display_->Name()) != "headless") {
      // What the desktop window shows, cut to the window's rectangle.
      Bitmap screen;
      ui::ComposeScreen(screen);
      display_->Present(screen);
      Bitmap shown;
      if (display_->Capture(shown)) {
        Rect r = (whole ? shown.Bounds() : w->ScreenRect()).Intersect(shown.Bounds());
        if (!r.IsEmpty() && shot.Create(r.Width(), r.Height())) {
          DeviceContext dst(&shot), src(&shown);
          ok = dst.BitBlt(0, 0, r.Width(), r.Height(), src, r.left, r.top);
        }
      }
    } else {
      ok = composed();
    }
    if (!ok) return Error("nothing to capture");
    std::string why;
    if (!WritePng(FromUtf8(path), shot, &why)) return Error("cannot write " + path + ": " + why);
    // Where the picture lies on the screen (a window may reach past its edge).
    const Rect screen{0, 0, ui::GetSystemMetrics(ui::SM_CXSCREEN), ui::GetSystemMetrics(ui::SM_CYSCREEN)};
    JsonWriter j;
    j.BeginObject().Key("ok").Bool(true).Key("width").Int(shot.Width()).Key("height").Int(shot.Height());
    j.Key("rect");
    WriteRect(j, whole ? screen : w->ScreenRect().Intersect(screen));
    j.EndObject();
    return j.Text();
  }
  return Error("unknown request: " + cmd);
}

}  // namespace platform::automation
