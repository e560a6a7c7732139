#include "platform/display/SdlDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(VQ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xproto.h>
#endif

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Input.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"

namespace platform::display {

namespace {

unsigned MapKey(SDL_Keycode k) {
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return ui::VK_RETURN;
    case SDLK_ESCAPE:
      return ui::VK_ESCAPE;
    case SDLK_TAB:
      return ui::VK_TAB;
    case SDLK_BACKSPACE:
      return ui::VK_BACK;
    case SDLK_DELETE:
      return ui::VK_DELETE;
    case SDLK_SPACE:
      return ui::VK_SPACE;
    case SDLK_LEFT:
      return ui::VK_LEFT;
    case SDLK_RIGHT:
      return ui::VK_RIGHT;
    case SDLK_UP:
      return ui::VK_UP;
    case SDLK_DOWN:
      return ui::VK_DOWN;
    default:
      break;
  }
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<unsigned>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<unsigned>('0' + (k - SDLK_0));
  return 0;
}

WString FromUtf8(const char* s) {
  WString out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    unsigned c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= (0x3F >> extra);
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) c = (c << 6) | (*p++ & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The window's own picture: the frame it shows, drawn scale times larger
// into the window's surface (a plain X image, so no GPU is involved and the
// pixels are the same everywhere, also under Xvfb). Only the rows that
// changed since the last frame are drawn and sent to the desktop: a live
// list costs the rows it changed, not the whole screen, per picture.
class WindowPicture {
 public:
  WindowPicture(SDL_Window* window, int scale) : window_(window), scale_(scale) {}

  // Shows the frame (taken over). A window the desktop has not yet given
  // the frame's size gets it drawn when it has (Redraw).
  void Show(Bitmap frame) {
    const bool resized = frame.Width() != shown_.Width() || frame.Height() != shown_.Height();
    if (resized) SDL_SetWindowSize(window_, frame.Width() * scale_, frame.Height() * scale_);
    int top = 0, bottom = frame.Height();
    if (!resized && !stale_) {
      const size_t rowBytes = static_cast<size_t>(frame.Width()) * 4;
      while (top < bottom && std::memcmp(frame.Row(top), shown_.Row(top), rowBytes) == 0) ++top;
      while (bottom > top && std::memcmp(frame.Row(bottom - 1), shown_.Row(bottom - 1), rowBytes) == 0) --bottom;
    }
    shown_ = std::move(frame);
    stale_ = !Draw(top, bottom);
  }
  // Draws everything again (the window was uncovered or resized).
  void Redraw() { stale_ = !Draw(0, shown_.Height()); }
  bool HasShown() const { return !shown_.IsEmpty() && !stale_; }
  // What the window shows, one pixel per screen pixel.
  bool Read(Bitmap& out) {
    SDL_Surface* surface = Surface();
    if (!surface || shown_.IsEmpty() || !out.Create(shown_.Width(), shown_.Height())) return false;
    std::vector<std::uint32_t> line(static_cast<size_t>(surface->w));
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int y = 0; y < out.Height(); ++y) {
      const auto* src =
          static_cast<const std::uint8_t*>(surface->pixels) + static_cast<size_t>(y * scale_) * surface->pitch;
      SDL_ConvertPixels(surface->w, 1, surface->format->format, src, surface->pitch, SDL_PIXELFORMAT_RGB888,
                        line.data(), surface->w * 4);
      for (int x = 0; x < out.Width(); ++x) out.Row(y)[x] = line[static_cast<size_t>(x * scale_)] & 0xFFFFFF;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return true;
  }

 private:
  // The window's surface when it has the frame's size (it changes with the
  // window; until the desktop has resized the window there is none to use).
  SDL_Surface* Surface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w != shown_.Width() * scale_ || surface->h != shown_.Height() * scale_) return nullptr;
    return surface;
  }
  // Draws rows [top, bottom) of the frame; false when it could not.
  bool Draw(int top, int bottom) {
    if (top >= bottom) return true;
    SDL_Surface* surface = Surface();
    if (!surface) return false;
    const int w = shown_.Width() * scale_;
    const size_t lineBytes = static_cast<size_t>(w) * 4;
    // The usual surface takes the frame's own pixel layout and is written
    // directly; any other gets each line converted.
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888;
    std::vector<std::uint32_t> wide(direct ? 0 : static_cast<size_t>(w));
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int y = top; y < bottom; ++y) {
      auto* first = static_cast<std::uint8_t*>(surface->pixels) + static_cast<size_t>(y * scale_) * surface->pitch;
      std::uint32_t* out = direct ? reinterpret_cast<std::uint32_t*>(first) : wide.data();
      for (const std::uint32_t* in = shown_.Row(y); in != shown_.Row(y) + shown_.Width(); ++in)
        for (int i = 0; i < scale_; ++i) *out++ = *in;
      if (!direct)
        SDL_ConvertPixels(w, 1, SDL_PIXELFORMAT_RGB888, wide.data(), w * 4, surface->format->format, first,
                          surface->pitch);
      for (int i = 1; i < scale_; ++i) std::memcpy(first + static_cast<size_t>(i) * surface->pitch, first, lineBytes);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const SDL_Rect changed{0, top * scale_, w, (bottom - top) * scale_};
    return SDL_UpdateWindowSurfaceRects(window_, &changed, 1) == 0;
  }

  SDL_Window* window_;
  int scale_;
  Bitmap shown_;
  bool stale_ = false;  // the window does not show shown_ yet
};

#if defined(VQ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
XErrorHandler gPreviousXErrorHandler = nullptr;

// SDL wakes its thread from another one by an event sent to the window on a
// connection of its own. A wake-up still on its way while the window closes
// meets a window that is gone: a BadWindow error, which the default handler
// turns into the program's end with 1. The wake-up had nobody left to wake:
// it is dropped; every other error goes where it went before.
int DropWakeUpsToAClosedWindow(::Display* x, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return gPreviousXErrorHandler ? gPreviousXErrorHandler(x, error) : 0;
}
#endif

// Before SDL starts: SDL keeps the handler it finds and puts it back when it
// quits, when it closes its connections and the last errors come in.
void InstallXErrorHandler() {
#if defined(VQ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
  static std::once_flag once;
  std::call_once(once, [] { gPreviousXErrorHandler = XSetErrorHandler(DropWakeUpsToAClosedWindow); });
#endif
}

// Whether a window manager runs on the window's desktop: on X, a client that
// redirects the root window's map requests. Elsewhere the desktop is its own
// window manager.
bool WindowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return true;
#if defined(VQ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    ::Display* x = info.info.x11.display;
    XWindowAttributes root{};
    if (!XGetWindowAttributes(x, DefaultRootWindow(x), &root)) return true;
    return (root.all_event_masks & SubstructureRedirectMask) != 0;
  }
#endif
  return true;
}

// Brings the window forward, or takes it off the front of the desktop.
void ShowInFront(SDL_Window* window, bool front) {
  const Uint32 flags = SDL_GetWindowFlags(window);
  if (front) {
    if (flags & SDL_WINDOW_HIDDEN) SDL_ShowWindow(window);
    if (flags & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
  } else if (WindowManagerRuns(window)) {
    // Iconified, the desktop's task bar still offers it.
    if (!(flags & SDL_WINDOW_HIDDEN)) SDL_MinimizeWindow(window);
  } else {
    // Without a window manager nothing keeps icons: an iconified window
    // would stay mapped on top.
    SDL_HideWindow(window);
  }
}

}  // namespace

SdlDisplay::SdlDisplay(std::shared_ptr<ui::MessageQueue> uiQueue, int scale, std::string title)
    : uiQueue_(std::move(uiQueue)), scale_(std::clamp(scale, 1, 4)), title_(std::move(title)) {}

SdlDisplay::~SdlDisplay() {
  Stop();
}

bool SdlDisplay::Start(std::string* error) {
  thread_ = std::thread([this] { Run(); });
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return started_; });
  if (!startOk_) {
    if (error) *error = startError_;
    lock.unlock();
    thread_.join();
    return false;
  }
  return true;
}

void SdlDisplay::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) {
    Wake();
    thread_.join();
  }
}

void SdlDisplay::Wake() {
  std::lock_guard lock(wakeMutex_);
  if (closing_) return;
  SDL_Event wake{};
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
}

void SdlDisplay::Present(const Bitmap& frame) {
  {
    std::lock_guard lock(mutex_);
    CopyBitmap(frame, pending_);
    frameReady_ = true;
  }
  Wake();
}

void SdlDisplay::SetFront(bool front) {
  {
    std::lock_guard lock(mutex_);
    if (front_ == front) return;
    front_ = front;
  }
  Wake();
}

bool SdlDisplay::Capture(Bitmap& out) {
  std::unique_lock lock(mutex_);
  if (!startOk_ || stop_) return false;
  captureWanted_ = true;
  captureDone_ = false;
  lock.unlock();
  Wake();
  lock.lock();
  if (!cv_.wait_for(lock, std::chrono::seconds(5), [&] { return captureDone_ || stop_; })) return false;
  if (!captureOk_) return false;
  CopyBitmap(captured_, out);
  return true;
}

void SdlDisplay::Run() {
  auto fail = [&](const char* what) {
    std::lock_guard lock(mutex_);
    started_ = true;
    startOk_ = false;
    startError_ = std::string(what) + ": " + SDL_GetError();
    cv_.notify_all();
  };
  // SDL would turn SIGTERM and SIGINT into a quit event noticed only at the
  // next event, while this thread sleeps until one comes: a program asked to
  // end would run on. The signals are the program's own (EndSignals ends
  // Velquor and Orlinth in order, as headless; a host of the helper library
  // keeps its handlers). Closing the window still asks the program to close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  InstallXErrorHandler();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
  int w = ui::GetSystemMetrics(ui::SM_CXSCREEN), h = ui::GetSystemMetrics(ui::SM_CYSCREEN);
  // Hidden until the program comes to the front of the session.
  SDL_Window* window = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w * scale_,
                                        h * scale_, SDL_WINDOW_HIDDEN);
  if (!window) {
    fail("SDL_CreateWindow");
    SDL_Quit();
    return;
  }
  // The window surface stays a plain X image: left to itself SDL would back
  // it with a GL texture, loading the GL driver (a hundred MB and threads of
  // its own) to show a few hundred pixels square.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  WindowPicture picture(window, scale_);
  SDL_StartTextInput();
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    startOk_ = true;
  }
  cv_.notify_all();

  auto post = [this](std::function<void()> fn) { uiQueue_->PostTask(std::move(fn)); };
  bool inFront = false;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
    }
    // Sleeps until something happens: input, or a user event pushed by
    // Present, Capture or Stop (Wake), so an idle window costs nothing.
    SDL_Event e;
    bool redraw = false;
    bool more = SDL_WaitEvent(&e) != 0;
    if (!more) SDL_Delay(10);  // the wait itself failed: retry without spinning
    for (; more; more = SDL_PollEvent(&e) != 0) {
      switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.button == SDL_BUTTON_LEFT) {
            Point p{e.button.x / scale_, e.button.y / scale_};
            if (e.button.clicks >= 2) {
              post([p] { ui::StylusDoubleTap(p); });
            } else {
              post([p] { ui::StylusDown(p); });
            }
          }
          break;
        case SDL_MOUSEMOTION:
          // Only a pressed stylus moves anything (a dragged scroll-bar thumb).
          if (e.motion.state & SDL_BUTTON_LMASK) {
            Point p{e.motion.x / scale_, e.motion.y / scale_};
            post([p] { ui::StylusMove(p); });
          }
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.button == SDL_BUTTON_LEFT && e.button.clicks < 2) {
            Point p{e.button.x / scale_, e.button.y / scale_};
            post([p] { ui::StylusUp(p); });
          }
          break;
        case SDL_KEYDOWN: {
          SDL_Keycode k = e.key.keysym.sym;
          if (k == SDLK_F1) {
            post([] { ui::PressOkKey(); });
          } else if (k == SDLK_F2) {
            post([] { ui::RotateScreen(); });
          } else if (unsigned vk = MapKey(k)) {
            // Printable keys arrive again as text; only their key-down goes here.
            bool printable = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == ui::VK_SPACE;
            if (printable) {
              post([vk] { ui::QueueKeyDown(vk); });
            } else {
              post([vk] { ui::PressKey(vk); });
            }
          }
          break;
        }
        case SDL_TEXTINPUT: {
          WString text = FromUtf8(e.text.text);
          post([text] { ui::TypeText(text); });
          break;
        }
        case SDL_WINDOWEVENT:
          // Uncovered, shown again after it was off the screen (the X server
          // keeps no picture of a hidden, iconified or covered window), or
          // resized to the frame's size at last: what the window shows is
          // drawn again from the frame it has.
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
              e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            redraw = true;
          break;
        case SDL_QUIT:
          post([] {
            if (ui::WindowHandle fg = ui::GetForegroundWindow()) ui::PostMessage(fg, ui::WM_CLOSE);
          });
          break;
        default:
          break;
      }
      if (e.type == SDL_USEREVENT) break;
    }
    Bitmap frame;
    bool haveFrame = false, wantCapture = false, front = false;
    {
      std::lock_guard lock(mutex_);
      front = front_;
      if (frameReady_) {
        frame = std::move(pending_);
        pending_ = Bitmap();
        frameReady_ = false;
        haveFrame = true;
      }
      wantCapture = captureWanted_;
    }
    if (haveFrame && !frame.IsEmpty()) {
      picture.Show(std::move(frame));
      std::lock_guard lock(mutex_);
      ++presentCount_;
    }
    if (front != inFront) {
      inFront = front;
      ShowInFront(window, front);
      redraw = redraw || front;
    }
    if (redraw) picture.Redraw();
    if (wantCapture) {
      Bitmap shot;
      const bool ok = picture.HasShown() && picture.Read(shot);
      std::lock_guard lock(mutex_);
      captured_ = std::move(shot);
      captureOk_ = ok;
      captureDone_ = true;
      captureWanted_ = false;
      cv_.notify_all();
    }
  }
  {
    std::lock_guard lock(wakeMutex_);
    closing_ = true;
  }
  SDL_StopTextInput();
  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace platform::display
