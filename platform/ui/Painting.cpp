#include "platform/ui/Painting.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/ui/Screen.h"
#include "platform/ui/TitleBand.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {

std::mutex gSurfaceMutex;
std::map<WindowHandle, Bitmap> gSurfaces;
// The stamp of each surface and the last one handed out; guarded by
// gSurfaceMutex.
std::map<WindowHandle, std::uint64_t> gStamps;
std::uint64_t gLastStamp = 0;

// Offset of the window's client corner inside its top-level window.
Point OffsetInTopLevel(const Window& w) {
  Point o;
  for (const Window* p = &w; p->Parent(); p = p->Parent()) {
    o.x += p->WindowRect().left;
    o.y += p->WindowRect().top;
  }
  return o;
}

// The part of the top-level surface the window may draw on. `obscured` tells
// whether an ancestor or a sibling above takes away any of its client area
// (its own children aside).
Region VisibleRegionOf(const Window& w, bool& obscured) {
  Point o = OffsetInTopLevel(w);
  const Rect client = w.ClientRect().Offset(o.x, o.y);
  Region region(client);
  obscured = false;
  // Ancestors clip, and siblings above (later in the list) cover.
  const Window* node = &w;
  Point nodeOrigin = o;
  while (const Window* parent = node->Parent()) {
    Point parentOrigin{nodeOrigin.x - node->WindowRect().left, nodeOrigin.y - node->WindowRect().top};
    const Rect parentClient = parent->ClientRect().Offset(parentOrigin.x, parentOrigin.y);
    if (parentClient.Intersect(client) != client) obscured = true;
    region.Intersect(parentClient);
    const auto& sib = parent->Children();
    bool after = false;
    for (const Window* s : sib) {
      if (s == node) {
        after = true;
        continue;
      }
      if (!after || !s->IsVisible()) continue;
      const Rect above = s->WindowRect().Offset(parentOrigin.x, parentOrigin.y);
      if (!above.Intersect(client).IsEmpty()) obscured = true;
      region.Subtract(above);
    }
    node = parent;
    nodeOrigin = parentOrigin;
  }
  for (const Window* c : w.Children()) {
    if (c->IsVisible()) region.Subtract(c->WindowRect().Offset(o.x, o.y));
  }
  return region;
}

}  // namespace

Font RealizeFont(const FontSpec& spec) {
  // Every paint asks for its window's font, mostly the same one: the last
  // answer is kept per thread (the font engine keeps every face it made, so
  // the answer never changes).
  thread_local std::optional<std::pair<FontSpec, Font>> last;
  if (last && last->first.height == spec.height && last->first.weight == spec.weight &&
      last->first.italic == spec.italic && last->first.face == spec.face)
    return last->second;
  Font font;
  if (spec.height == 0 && spec.face.empty()) {
    font = Font::Default();
  } else {
    FontSpec s = spec;
    if (s.height == 0) s.height = 12;
    font = Font::Create(s);
  }
  last.emplace(spec, font);
  return font;
}

Rect DrawDropButton(DeviceContext& dc, const Rect& client) {
  Rect arrow{client.right - kDropButtonWidth, client.top + 1, client.right - 1, client.bottom - 1};
  dc.FillSolidRect(arrow, kFaceColor);
  int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
  for (int i = 0; i < 4; ++i) dc.FillSolidRect({cx - 4 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i}, 0x000000);
  return arrow;
}

Bitmap* SurfaceOf(Window& topLevel) {
  Rect r = topLevel.WindowRect();
  std::lock_guard lock(gSurfaceMutex);
  Bitmap& b = gSurfaces[topLevel.Handle()];
  if (b.Width() != r.Width() || b.Height() != r.Height()) {
    b.Create(std::max(0, r.Width()), std::max(0, r.Height()));
    b.Fill(kFaceColor);
    gStamps[topLevel.Handle()] = ++gLastStamp;
  }
  return &b;
}

void DropSurface(WindowHandle topLevel) {
  std::lock_guard lock(gSurfaceMutex);
  gSurfaces.erase(topLevel);
  gStamps.erase(topLevel);
  ++gLastStamp;
}

void MarkScreenChanged() {
  std::lock_guard lock(gSurfaceMutex);
  ++gLastStamp;
}

std::uint64_t SurfaceStamp(WindowHandle topLevel) {
  std::lock_guard lock(gSurfaceMutex);
  const auto it = gStamps.find(topLevel);
  return it != gStamps.end() ? it->second : 0;
}

ClientDC::ClientDC(Window& window) {
  // A hidden control (or one inside a hidden parent) shares its top-level
  // window's surface but must never draw on it.
  if (!window.IsCreated() || (window.Parent() && !window.IsShownOnScreen())) return;
  Window* top = window.TopLevel();
  Bitmap* surface = SurfaceOf(*top);
  if (!surface || surface->IsEmpty()) return;
  {
    std::lock_guard lock(gSurfaceMutex);
    gStamps[top->Handle()] = ++gLastStamp;
  }
  SelectBitmap(surface);
  Point o = OffsetInTopLevel(window);
  SetDeviceOrigin(o);
  SetVisibleRegion(VisibleRegionOf(window, obscured_));
  SelectFont(RealizeFont(window.GetFont()));
  valid_ = true;
}

PaintDC::PaintDC(Window& window) : ClientDC(window) {
  paint_ = window.UpdateRect().Intersect(window.ClientRect());
  window.Validate();
  if (!valid_) return;
  IntersectClipRect(paint_);
  if (auto c = window.EraseColor()) {
    FillSolidRect(paint_, *c);
  }
}

void Window::OnPaint() {
  PaintDC dc(*this);
  if (dc.IsValid()) Draw(dc);
}

namespace {

void ComposeSurfaces(Bitmap& screen) {
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (screen.Width() != w || screen.Height() != h) screen.Create(w, h);
  DeviceContext dc(&screen);
  dc.FillSolidRect({0, 0, w, h}, kDesktopColor);
  auto& reg = WindowRegistry::Instance();
  WindowHandle fg = GetForegroundWindow();
  DrawTitleBand(dc, w);
  auto own = MessageQueue::CurrentIfAny();
  for (WindowHandle hnd : reg.TopLevelOrder()) {
    if (reg.QueueOf(hnd) != own) continue;  // other threads compose their own windows
    Window* win = reg.Find(hnd);
    if (!win || !win->IsVisible()) continue;
    // Only the menu bar of the window in front shows.
    if (win->ClassName() == u"MenuBar" && (!win->Owner() || win->Owner()->Handle() != fg)) continue;
    Bitmap* surface = SurfaceOf(*win);
    DeviceContext src(surface);
    Rect r = win->WindowRect();
    dc.BitBlt(r.left, r.top, r.Width(), r.Height(), src, 0, 0);
  }
  if (IsWaitCursorShown()) {
    Rect c{w / 2 - 12, h / 2 - 12, w / 2 + 12, h / 2 + 12};
    dc.FillSolidRect(c, 0xFFFFFF);
    dc.FrameRect(c, Brush(0));
    dc.SelectPen(Pen::Solid(2, 0));
    dc.MoveTo(c.left + 6, c.top + 6);
    dc.LineTo(c.right - 6, c.bottom - 6);
    dc.MoveTo(c.right - 6, c.top + 6);
    dc.LineTo(c.left + 6, c.bottom - 6);
  }
}

}  // namespace

void ComposeScreen(Bitmap& screen) {
  UpdateAllWindows();
  ComposeSurfaces(screen);
}

bool ComposeScreenIfChanged(Bitmap& screen, std::uint64_t& generation) {
  // Every drawing on a surface, every surface made or dropped and every
  // other change of the screen takes a new stamp: an unchanged last stamp
  // means the picture would come out as it did.
  std::uint64_t now;
  {
    std::lock_guard lock(gSurfaceMutex);
    now = gLastStamp;
  }
  if (now == generation && generation != 0 && !screen.IsEmpty()) return false;
  generation = now;
  ComposeSurfaces(screen);
  return true;
}

bool CaptureWindow(Window& window, Bitmap& out) {
  Bitmap screen;
  ComposeScreen(screen);
  Rect r = window.ScreenRect().Intersect(screen.Bounds());
  if (r.IsEmpty()) return false;
  if (!out.Create(r.Width(), r.Height())) return false;
  DeviceContext dst(&out);
  DeviceContext src(&screen);
  return dst.BitBlt(0, 0, r.Width(), r.Height(), src, r.left, r.top);
}

}  // namespace platform::ui
