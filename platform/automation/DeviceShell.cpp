#include "platform/automation/DeviceShell.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/automation/AutomationServer.h"
#include "platform/device/MessageIds.h"
#include "platform/device/SessionDirectory.h"
#include "platform/device/WindowRegistry.h"
#include "platform/ui/Input.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowRegistry.h"
#ifdef VQ_HAVE_SDL2
#include "platform/display/SdlDisplay.h"
#endif

namespace platform {

namespace {

struct ShellState {
  std::unique_ptr<display::Display> display;
  std::unique_ptr<automation::AutomationServer> automation;
  std::shared_ptr<ui::MessageQueue> queue;
  std::string socket;
  Bitmap frame;
  std::uint64_t generation = 0;  // of the screen last composed into frame
};

std::unique_ptr<ShellState> gShell;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Composes the screen when the user-interface thread goes idle (or the wait
// cursor comes or goes) and hands it to the desktop window when something on
// it changed (the window sends the desktop only the rows that differ).
// Showing the screen paints no window: each is painted when its queue hands
// out its paint, as headless, so a paced window costs one picture per paint
// here, and no window paints in the middle of the code that changes it.
void PresentIfChanged() {
  if (!gShell || !gShell->display) return;
  if (ui::ComposeScreenIfChanged(gShell->frame, gShell->generation)) gShell->display->Present(gShell->frame);
}

}  // namespace

std::string DeviceShell::SessionDirectory() {
  std::string dir;
  platform::SessionDirectory(dir);
  return dir;
}

bool DeviceShell::JoinSession(std::string* error) {
  auto& session = platform::WindowRegistry::Instance();
  if (!session.Ok()) {
    if (error) *error = "device session: " + session.Error();
    return false;
  }
  // Messages posted by other programs go into the queue of the window's
  // thread, which hands out only those the programs accept from each other.
  session.SetMessageSink([](const PostedMessage& m) {
    ui::WindowRegistry::Instance().DeliverRemote(
        ui::Message{m.window, m.message, static_cast<ui::WParam>(m.wParam), static_cast<ui::LParam>(m.lParam)});
  });
  // Another program brings a window of ours forward (or minimises it)
  // through the session; the request is handled on the window's own thread
  // as this private message.
  std::uint32_t activate = RegisterMessageName(u"DeviceShell.Activate");
  ui::SetActivationMessage(activate);
  if (activate != 0) ui::MessageQueue::AcceptFromOtherPrograms(activate);
  session.SetActivationSink([activate](WindowHandle h, bool minimise) {
    if (activate != 0) ui::WindowRegistry::Instance().DeliverRemote(ui::Message{h, activate, minimise ? 1u : 0u, 0});
  });
  // Hardware keys another program sends go to the focused control of the
  // window's own thread (Start adds where keys for a window that closed
  // meanwhile go).
  session.SetKeySink([](WindowHandle h, std::uint32_t key, bool up) {
    if (h != 0) ui::DeliverKey(h, key, up);
  });
  ui::SessionHooks hooks;
  hooks.newHandle = [] { return platform::WindowRegistry::Instance().AllocateHandle(); };
  hooks.topLevelCreated = [](ui::WindowHandle h, const WString& cls, const WString& title) {
    WindowEntry e;
    e.handle = h;
    e.className = cls;
    e.title = title;
    platform::WindowRegistry::Instance().Add(e);
  };
  hooks.topLevelRenamed = [](ui::WindowHandle h, const WString& title) {
    platform::WindowRegistry::Instance().SetTitle(h, title);
  };
  hooks.topLevelDestroyed = [](ui::WindowHandle h) { platform::WindowRegistry::Instance().Remove(h); };
  hooks.topLevelShown = [](ui::WindowHandle h, bool visible, bool minimised) {
    platform::WindowRegistry::Instance().SetState(h, visible, minimised);
  };
  hooks.topLevelRaised = [](ui::WindowHandle h) { platform::WindowRegistry::Instance().Raise(h); };
  hooks.postRemote = [](const ui::Message& m) {
    return platform::WindowRegistry::Instance().Post(m.window, m.id, static_cast<std::uint64_t>(m.wParam),
                                                     static_cast<std::int64_t>(m.lParam));
  };
  hooks.listTopLevel = [] {
    std::vector<std::tuple<ui::WindowHandle, WString, WString>> out;
    for (auto& e : platform::WindowRegistry::Instance().List()) out.emplace_back(e.handle, e.className, e.title);
    return out;
  };
  hooks.activateRemote = [](ui::WindowHandle h, bool minimise) {
    return platform::WindowRegistry::Instance().RequestActivation(h, minimise);
  };
  hooks.registerMessage = [](const WString& name) { return RegisterMessageName(name); };
  // Keys go to the window in front of the session.
  hooks.keyToFront = [](unsigned key, bool up) {
    auto& windows = platform::WindowRegistry::Instance();
    const auto front = windows.FrontWindow();
    return front && windows.RequestKey(front->handle, key, up);
  };
  ui::WindowRegistry::Instance().SetSessionHooks(std::move(hooks));
  return true;
}

bool DeviceShell::Start(const std::string& programName, std::string* error) {
  if (gShell) return true;
  auto state = std::make_unique<ShellState>();
  state->queue = ui::MessageQueue::Current();
  if (!JoinSession(error)) return false;
  std::string screen = Env("DEVICE_SCREEN");
  int w = 0, h = 0;
  if (!screen.empty() && std::sscanf(screen.c_str(), "%dx%d", &w, &h) == 2 && w >= 100 && h >= 100 && w <= 4096 &&
      h <= 4096) {
    ui::SetScreenSize(w, h);
  }
  std::string which = Env("DEVICE_DISPLAY");
  if (which.empty()) which = Env("DISPLAY").empty() ? "headless" : "sdl";
  if (which == "sdl") {
#ifdef VQ_HAVE_SDL2
    int scale = std::atoi(Env("DEVICE_DISPLAY_SCALE").c_str());
    if (scale < 1 || scale > 4) scale = 2;
    auto sdl = std::make_unique<display::SdlDisplay>(state->queue, scale, programName);
    std::string why;
    if (!sdl->Start(&why)) {
      if (error) *error = "desktop window: " + why;
      return false;
    }
    state->display = std::move(sdl);
#else
    if (error) *error = "this build has no desktop window (SDL2)";
    return false;
#endif
  } else if (which == "headless") {
    state->display = std::make_unique<display::HeadlessDisplay>();
  } else {
    if (error) *error = "DEVICE_DISPLAY must be headless or sdl, not " + which;
    return false;
  }
  if (Env("DEVICE_AUTOMATION") == "1") {
    std::string dir = SessionDirectory();
    state->socket = dir + "/automation/" + programName + ".sock";
    state->automation = std::make_unique<automation::AutomationServer>(state->queue, state->display.get());
    std::string why;
    bool inUse = false;
    if (!state->automation->Start(state->socket, &why, &inUse)) {
      if (!inUse) {
        if (error) *error = "automation: " + why;
        return false;
      }
      // A second start of a program that runs: it hands over to the running
      // copy (its single-instance check) and needs no channel of its own.
      std::fprintf(stderr, "%s: automation: %s\n", programName.c_str(), why.c_str());
      state->automation.reset();
      state->socket.clear();
    }
  }
  auto& session = platform::WindowRegistry::Instance();
  // A dialog that ends and the next one that shows are one step: the front
  // stays with this program in between, and passes on only when its
  // user-interface thread waits for input again with no window shown. A key
  // another program sends meanwhile to the window in front, which closed
  // (handle 0), goes to whatever window of this thread takes keys when it
  // is handled: the next one.
  session.KeepFrontBetweenWindows(true);
  session.SetKeySink(
      [uiThread = std::weak_ptr<ui::MessageQueue>(state->queue)](WindowHandle h, std::uint32_t key, bool up) {
        if (h != 0) {
          ui::DeliverKey(h, key, up);
        } else if (auto queue = uiThread.lock()) {
          ui::DeliverKey(queue, key, up);
        }
      });
  if (std::string(state->display->Name()) == "headless") {
    state->queue->SetIdleHook([] { platform::WindowRegistry::Instance().Settle(); });
  } else {
    // The desktop window follows the program's place in the session (its
    // windows in front of the other program's, or behind or hidden).
    display::Display* shown = state->display.get();
    session.SetFrontSink([shown] { shown->SetFront(platform::WindowRegistry::Instance().OwnsFront()); });
    shown->SetFront(session.OwnsFront());
    state->queue->SetIdleHook([] {
      platform::WindowRegistry::Instance().Settle();
      PresentIfChanged();
    });
    // The wait cursor shows while the user-interface thread is busy (a
    // blocking sign-in), when no idle moment comes to present it.
    ui::SetScreenChangedListener([] {
      static bool shown = false;
      if (ui::IsWaitCursorShown() == shown || !gShell || ui::MessageQueue::CurrentIfAny() != gShell->queue) return;
      shown = ui::IsWaitCursorShown();
      PresentIfChanged();
    });
  }
  gShell = std::move(state);
  return true;
}

void DeviceShell::Stop() {
  if (!gShell) return;
  gShell->queue->SetIdleHook(nullptr);
  ui::SetScreenChangedListener(nullptr);
  // Whatever window was kept shown between two is listed as it is: the
  // program has ended its user interface.
  platform::WindowRegistry::Instance().KeepFrontBetweenWindows(false);
  platform::WindowRegistry::Instance().SetFrontSink(nullptr);
  if (gShell->automation) gShell->automation->Stop();
  gShell.reset();
}

display::Display* DeviceShell::CurrentDisplay() {
  return gShell ? gShell->display.get() : nullptr;
}

std::string DeviceShell::AutomationSocket() {
  return gShell ? gShell->socket : std::string();
}

}  // namespace platform
