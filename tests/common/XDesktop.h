#pragma once
// The desktop of a test's own X server as a trader sees it, read through
// Xlib: which programs' windows it shows, in which stacking order, and every
// moment a program's window came onto it or left it. Polling the map state
// misses a window that leaves for a moment; the server's map and unmap
// notices do not. Under a window manager the root window's children are its
// frames: each is named after the program window inside it.
//
// Also a window manager of the test's own (openbox) on that server, stopped
// by its own pid.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/ChildProgram.h"

namespace testsupport {

namespace xdesktop {

// A window that went away between a notice and a query of it is no error here.
inline int IgnoreErrors(::Display*, XErrorEvent*) {
  return 0;
}

inline ::Display* Open(const std::string& display) {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(IgnoreErrors);
  });
  return XOpenDisplay((":" + display).c_str());
}

// The name of the window, or of the first named window inside it (a frame
// of the window manager holds the program's window), and that window.
inline std::string NameOf(::Display* x, Window w, Window* named = nullptr, int depth = 0) {
  char* name = nullptr;
  if (XFetchName(x, w, &name) && name != nullptr) {
    std::string out = name;
    XFree(name);
    if (!out.empty()) {
      if (named) *named = w;
      return out;
    }
  }
  if (depth >= 3) return "";
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, w, &root, &parent, &children, &count)) return "";
  std::string out;
  for (unsigned i = 0; i < count && out.empty(); ++i) out = NameOf(x, children[i], named, depth + 1);
  if (children) XFree(children);
  return out;
}

}  // namespace xdesktop

// A named window on the desktop.
struct DesktopWindow {
  std::string name;
  bool viewable = false;  // the program's window and everything around it mapped
};

// The desktop's named windows, bottom of the stack first.
inline std::vector<DesktopWindow> DesktopWindows(const std::string& display) {
  std::vector<DesktopWindow> out;
  ::Display* x = xdesktop::Open(display);
  if (!x) return out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Window named = 0;
      DesktopWindow w;
      w.name = xdesktop::NameOf(x, children[i], &named);
      if (w.name.empty()) continue;
      XWindowAttributes a{};
      w.viewable = XGetWindowAttributes(x, named, &a) && a.map_state == IsViewable;
      out.push_back(w);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(x);
  return out;
}

// The names of the windows the desktop shows, bottom first, space-separated:
// "Orlinth Velquor" shows Velquor's window over Orlinth's.
inline std::string DesktopShows(const std::string& display) {
  std::string shown;
  for (const DesktopWindow& w : DesktopWindows(display))
    if (w.viewable) shown += (shown.empty() ? "" : " ") + w.name;
  return shown;
}

// Records the maps and unmaps of the programs' windows as "+Velquor" and
// "-Orlinth", in the server's order, from Start to Stop: the windows made
// after Start, each from its making on.
class DesktopMapNotices {
 public:
  ~DesktopMapNotices() { Stop(); }

  bool Start(const std::string& display) {
    x_ = xdesktop::Open(display);
    if (!x_ || ::pipe(stop_) != 0) return false;
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    if (thread_.joinable()) {
      const char c = 0;
      [[maybe_unused]] ssize_t n = ::write(stop_[1], &c, 1);
      thread_.join();
    }
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    for (int& fd : stop_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
  // Every notice the server sent before this call into `out`, and from now
  // on only what comes next. A window of the recorder's own, which no window
  // manager handles, is mapped as a mark: the server sends its notice after
  // those of every request it took before it. False when the mark's notice
  // did not come (then `out` may lack the last notices).
  bool TakeAll(std::vector<std::string>& out) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    const Window mark = XCreateWindow(x_, DefaultRootWindow(x_), -10, -10, 1, 1, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWOverrideRedirect, &a);
    XStoreName(x_, mark, kMark);
    XSelectInput(x_, mark, StructureNotifyMask);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      marked_ = false;
    }
    XMapWindow(x_, mark);
    XFlush(x_);
    bool marked = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      marked = cv_.wait_for(lock, std::chrono::seconds(kAnswerTimeoutMs / 1000), [&] { return marked_; });
      out.clear();
      out.swap(notices_);
    }
    XDestroyWindow(x_, mark);
    XFlush(x_);
    return marked;
  }

 private:
  static constexpr const char* kMark = "desktop-mark";

  void Run() {
    for (;;) {
      while (XPending(x_) > 0) {
        XEvent e;
        XNextEvent(x_, &e);
        // Each window that comes is watched itself from then on: under a
        // window manager it lives in a frame, and its own notices tell when
        // it is shown or iconified, where the frame's do not.
        if (e.type == CreateNotify) XSelectInput(x_, e.xcreatewindow.window, StructureNotifyMask);
        if (e.type != MapNotify && e.type != UnmapNotify) continue;
        const Window w = e.type == MapNotify ? e.xmap.window : e.xunmap.window;
        const Window about = e.type == MapNotify ? e.xmap.event : e.xunmap.event;
        // Only the window's own notice, once: not the root's copy of it, nor
        // the copy a client that withdraws its window sends the root.
        if (about != w || e.xany.send_event) continue;
        // Named when it came; a window that is destroyed as it leaves keeps that name.
        std::string name = xdesktop::NameOf(x_, w, nullptr, 3);
        std::lock_guard<std::mutex> guard(mutex_);
        if (name.empty()) {
          for (const auto& [known, n] : names_)
            if (known == w) name = n;
        } else {
          names_.emplace_back(w, name);
        }
        if (name == kMark) {
          if (e.type == MapNotify) marked_ = true;
          cv_.notify_all();
        } else if (!name.empty()) {
          notices_.push_back((e.type == MapNotify ? "+" : "-") + name);
        }
      }
      pollfd fds[2] = {{ConnectionNumber(x_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, 1000) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
    }
  }

  ::Display* x_ = nullptr;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool marked_ = false;
  std::vector<std::pair<Window, std::string>> names_;
  std::vector<std::string> notices_;
};

// One program's part of the notices: "+-+" for mapped, unmapped, mapped.
inline std::string NoticesOf(const std::vector<std::string>& notices, const std::string& name) {
  std::string out;
  for (const std::string& n : notices)
    if (n.compare(1, std::string::npos, name) == 0) out += n[0];
  return out;
}

inline bool WindowManagerInstalled() {
  return ::access("/usr/bin/openbox", X_OK) == 0;
}

// Whether a window manager runs on the display: a client redirects the
// root window's map requests.
inline bool WindowManagerRuns(const std::string& display) {
  ::Display* x = xdesktop::Open(display);
  if (!x) return false;
  XWindowAttributes root{};
  const bool runs =
      XGetWindowAttributes(x, DefaultRootWindow(x), &root) && (root.all_event_masks & SubstructureRedirectMask) != 0;
  XCloseDisplay(x);
  return runs;
}

// Starts openbox on the display and waits until it is ready: it runs its
// start-up command once it has taken the desktop. A window mapped while it
// still starts may go unmanaged, its map request dropped.
inline bool StartWindowManager(Child& wm, const std::string& display, const std::string& home) {
  const std::string ready = home + "/window-manager-ready";
  ::unlink(ready.c_str());
  if (!wm.Start("/usr/bin/openbox", {"--sm-disable", "--startup", "/usr/bin/touch " + ready},
                {"DISPLAY=:" + display, "HOME=" + home}))
    return false;
  return Eventually(kStartTimeoutMs, [&](int) { return ::access(ready.c_str(), F_OK) == 0; }) &&
         WindowManagerRuns(display);
}

}  // namespace testsupport
