/*
 * Holds the screen size, input-panel flag and wait-cursor count in process-wide atomics, and
 * reports changes through NotifyScreenChanged. A resize moves the calling thread's top-level
 * windows that exactly covered the old work area onto the new one.
 */
#include "platform/ui/Screen.h"

#include <atomic>

#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {
std::atomic<int> gWidth{240};
std::atomic<int> gHeight{320};
std::atomic<bool> gInputPanel{false};
std::atomic<int> gWaitCount{0};
}  // namespace

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return gWidth.load();
    case SM_CYSCREEN:
      return gHeight.load();
    default:
      return 0;
  }
}

Rect WorkArea() {
  // On the default 240 x 320 screen this is {0, 26, 240, 294}.
  return {0, kTitleBandHeight, gWidth.load(), gHeight.load() - kMenuBarHeight};
}

bool IsSideways() {
  return gWidth.load() > gHeight.load();
}

void SetScreenSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  // Taken before the store: a window counts as maximised only if its rectangle equals the old work
  // area.
  Rect oldWork = WorkArea();
  gWidth.store(width);
  gHeight.store(height);
  // Windows that covered the old work area follow the new one; this runs on
  // the user-interface thread that owns them.
  auto& reg = WindowRegistry::Instance();
  for (WindowHandle h : reg.TopLevelOrder()) {
    Window* w = reg.Find(h);
    // Only windows whose queue is this thread's are moved and sent WM_SETTINGCHANGE.
    if (!w || reg.QueueOf(h) != MessageQueue::CurrentIfAny()) continue;
    if (w->WindowRect() == oldWork) w->Move(WorkArea());
    w->HandleMessage(WM_SETTINGCHANGE, 0, 0);
  }
  NotifyScreenChanged();
}

void RotateScreen() {
  SetScreenSize(gHeight.load(), gWidth.load());
}

void ShowInputPanel(bool show) {
  if (gInputPanel.exchange(show) != show) NotifyScreenChanged();
}

bool IsInputPanelShown() {
  return gInputPanel.load();
}

void BeginWaitCursor() {
  if (gWaitCount.fetch_add(1) == 0) NotifyScreenChanged();
}

void EndWaitCursor() {
  int c = gWaitCount.load();
  // Decrements without going below zero; c ends as the value before the decrement, so the cursor
  // hides only on 1 to 0.
  while (c > 0 && !gWaitCount.compare_exchange_weak(c, c - 1)) {
  }
  if (c == 1) NotifyScreenChanged();
}

bool IsWaitCursorShown() {
  return gWaitCount.load() > 0;
}

}  // namespace platform::ui
