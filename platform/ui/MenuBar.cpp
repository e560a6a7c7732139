/*
 * Builds a window's bottom-of-screen menu bar from a registered bar template, or by turning a
 * menu's top level into buttons. gBars owns at most one bar per owner, and templates, image strips
 * and bars share gMutex. ButtonRect lays buttons out left to right and serves both Draw and
 * OnLButtonUp, so drawing and hit-testing agree. A tap reaches PressButton, which posts a command
 * to the owner or tracks a drop-down's menu above the bar.
 */
#include "platform/ui/MenuBar.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"

namespace platform::ui {

namespace {

std::mutex gMutex;
// Stores the caller's template pointers, so each registered template must outlive the bars made
// from it.
std::map<int, const MenuBarTemplate*> gTemplates;
std::map<int, Bitmap> gBitmaps;
std::map<WindowHandle, std::unique_ptr<MenuBar>> gBars;

constexpr int kImageButtonWidth = 24;
constexpr int kUsualImageWidth = 16;
constexpr int kSeparatorWidth = 6;
constexpr int kButtonsLeft = 2;  // the first button's left edge

Rect BarRect() {
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  return {0, h - kMenuBarHeight, w, h};
}

class MenuBarWindow : public MenuBar {
 protected:
  // On WM_SETTINGCHANGE the bar moves to the bottom strip computed from the current screen size.
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override {
    if (msg == WM_SETTINGCHANGE) Move(BarRect());
    return MenuBar::WindowProc(msg, w, l);
  }
};

}  // namespace

void RegisterMenuBarTemplate(const MenuBarTemplate& t) {
  std::lock_guard lock(gMutex);
  gTemplates[t.id] = &t;
}

void RegisterBitmap(int id, Bitmap bitmap) {
  std::lock_guard lock(gMutex);
  gBitmaps[id] = std::move(bitmap);
}

MenuBar* MenuBar::CreateFor(Window& owner, int templateId) {
  const MenuBarTemplate* t = nullptr;
  int imageWidth = 0;
  {
    std::lock_guard lock(gMutex);
    auto it = gTemplates.find(templateId);
    if (it != gTemplates.end()) t = it->second;
    auto strip = t ? gBitmaps.find(t->bitmapId) : gBitmaps.end();
    // One image's width is the strip width divided by the image count, e.g. 160 / 10 = 16. It
    // stays 0 without a strip or count.
    if (strip != gBitmaps.end() && t->imageCount > 0) imageWidth = strip->second.Width() / t->imageCount;
  }
  if (!t || !owner.IsCreated()) return nullptr;
  DestroyFor(owner.Handle());
  auto bar = std::make_unique<MenuBarWindow>();
  bar->bitmapId_ = t->bitmapId;
  bar->imageCount_ = t->imageCount;
  bar->imageWidth_ = imageWidth;
  for (const auto& b : t->buttons) {
    Button button;
    button.spec = b;
    button.text = b.text ? b.text : u"";
    if (b.kind == MenuBarButtonKind::DropDown) button.menu = Menu::Load(b.menuId);
    // A DropDown always gets a menu, empty when its template is missing, so GetMenu and
    // PressButton find one.
    if (b.kind == MenuBarButtonKind::DropDown && !button.menu) button.menu = std::make_unique<Menu>();
    switch (b.kind) {
      case MenuBarButtonKind::Separator:
        button.width = kSeparatorWidth;
        break;
      case MenuBarButtonKind::Image:
        button.width = kImageButtonWidth;
        break;
      default:
        button.width = TextButtonWidth(button.text);
        break;
    }
    bar->buttons_.push_back(std::move(button));
  }
  return Install(owner, std::move(bar));
}

MenuBar* MenuBar::CreateFromMenu(Window& owner, int menuId) {
  std::unique_ptr<Menu> menu = Menu::Load(menuId);
  if (!menu || !owner.IsCreated()) return nullptr;
  DestroyFor(owner.Handle());
  auto bar = std::make_unique<MenuBarWindow>();
  for (int i = 0; i < menu->GetItemCount(); ++i) {
    Button button;
    button.text = menu->GetItemText(i);
    // Moves each submenu out of the loaded menu, which is discarded afterwards; a plain item's
    // command is its id.
    button.menu = menu->TakeSubMenu(i);
    button.spec.kind = button.menu ? MenuBarButtonKind::DropDown : MenuBarButtonKind::Text;
    button.spec.command = button.menu ? 0 : menu->GetItemId(i);
    button.width = TextButtonWidth(button.text);
    bar->buttons_.push_back(std::move(button));
  }
  return Install(owner, std::move(bar));
}

// Uses the same per-character estimate as the pop-up menu, plus 12 pixels of padding: "File" gives
// 4 × 7 + 12 = 40.
int MenuBar::TextButtonWidth(const WString& text) {
  int tw = 0;
  for (char16_t c : text) tw += c >= 0x2E80 ? 12 : 7;
  return tw + 12;
}

MenuBar* MenuBar::Install(Window& owner, std::unique_ptr<MenuBar> bar) {
  bar->Create(u"MenuBar", u"", WS_VISIBLE, BarRect(), nullptr, 0, &owner);
  MenuBar* raw = bar.get();
  std::lock_guard lock(gMutex);
  // Replaces any earlier entry for the owner. The returned pointer stays valid until DestroyFor,
  // or another CreateFor, removes it.
  gBars[owner.Handle()] = std::move(bar);
  return raw;
}

MenuBar* MenuBar::Of(WindowHandle owner) {
  std::lock_guard lock(gMutex);
  auto it = gBars.find(owner);
  return it == gBars.end() ? nullptr : it->second.get();
}

void MenuBar::DestroyFor(WindowHandle owner) {
  std::unique_ptr<MenuBar> bar;
  {
    std::lock_guard lock(gMutex);
    auto it = gBars.find(owner);
    if (it == gBars.end()) return;
    // Taken out of the map under the lock but destroyed after releasing it, so the window's
    // teardown never runs with the non-recursive gMutex held.
    bar = std::move(it->second);
    gBars.erase(it);
  }
  bar->Destroy();
}

Menu* MenuBar::GetMenu(int dropDownIndex) {
  for (auto& b : buttons_) {
    // Counts only DropDown buttons: index 1 is the second drop-down, whatever lies between.
    if (b.spec.kind == MenuBarButtonKind::DropDown && dropDownIndex-- == 0) return b.menu.get();
  }
  return nullptr;
}

int MenuBar::ImageButtonWidth() const {
  int images = 0, others = 0;
  for (const Button& b : buttons_) {
    if (b.spec.kind == MenuBarButtonKind::Image)
      ++images;
    else
      others += b.width;
  }
  if (images == 0) return kImageButtonWidth;
  // A pixel of margin at each end and one between buttons.
  const int room = ClientRect().Width() - kButtonsLeft - 1 - others - (ButtonCount() - 1);
  // An image keeps a pixel of the button's face on each side; a bar without
  // its strip draws the image's number, no narrower than a usual image.
  const int narrowest = std::min(std::max(imageWidth_, kUsualImageWidth) + 2, kImageButtonWidth);
  // Take a 240-pixel bar with one 60-pixel text button and eight image buttons. Room is 240 − 2 −
  // 1 − 60 − 8 = 169, so each image button gets 169 / 8 = 21. The clamp keeps the width between 18
  // (for a 16-pixel image) and 24.
  return std::clamp(room / images, narrowest, kImageButtonWidth);
}

Rect MenuBar::ButtonRect(int index) const {
  const int imageWidth = ImageButtonWidth();
  int x = kButtonsLeft;
  for (int i = 0; i < ButtonCount(); ++i) {
    const auto& b = buttons_[static_cast<size_t>(i)];
    const int width = b.spec.kind == MenuBarButtonKind::Image ? imageWidth : b.width;
    // Buttons start at x 2 with a 1-pixel gap; an index out of range gives an empty rect.
    if (i == index) return {x, 1, x + width, kHeight - 1};
    x += width + 1;
  }
  return {};
}

void MenuBar::PressButton(int index) {
  if (index < 0 || index >= ButtonCount()) return;
  auto& b = buttons_[static_cast<size_t>(index)];
  Window* owner = Owner();
  if (!owner) return;
  switch (b.spec.kind) {
    case MenuBarButtonKind::DropDown: {
      if (!b.menu) return;
      Rect r = ButtonRect(index);
      Rect s = ScreenRect();
      // The menu's bottom-left corner goes at the bar's top edge above the button. TrackPopupMenu
      // runs its own modal loop and posts the chosen command itself.
      TrackPopupMenu(*b.menu, {s.left + r.left, s.top}, *owner, true);
      break;
    }
    case MenuBarButtonKind::Image:
    case MenuBarButtonKind::Text:
      owner->PostMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(b.spec.command), 0), 0);
      break;
    case MenuBarButtonKind::Separator:
      break;
  }
}

void MenuBar::OnLButtonUp(Point p) {
  for (int i = 0; i < ButtonCount(); ++i) {
    if (ButtonRect(i).Contains(p)) {
      PressButton(i);
      return;
    }
  }
}

void MenuBar::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  dc.FillSolidRect(r, kFaceColor);
  dc.FillSolidRect({0, 0, r.right, 1}, kShadowColor);
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(0x000000);
  // Held for the whole paint so RegisterBitmap cannot replace the strip while it is drawn.
  std::lock_guard lock(gMutex);
  const Bitmap* strip = nullptr;
  auto it = gBitmaps.find(bitmapId_);
  if (it != gBitmaps.end() && !it->second.IsEmpty()) strip = &it->second;
  for (int i = 0; i < ButtonCount(); ++i) {
    const auto& b = buttons_[static_cast<size_t>(i)];
    Rect br = ButtonRect(i);
    switch (b.spec.kind) {
      case MenuBarButtonKind::Separator:
        dc.FillSolidRect({br.left + 2, br.top + 3, br.left + 3, br.bottom - 3}, kShadowColor);
        break;
      case MenuBarButtonKind::Image: {
        if (strip && imageCount_ > 0) {
          // Each image is an equal slice of the strip.
          int w = strip->Width() / imageCount_;
          int h = strip->Height();
          DeviceContext src(const_cast<Bitmap*>(strip));
          // The slice at image × w is centered in the button, not scaled.
          int x = br.left + (br.Width() - w) / 2, y = br.top + (br.Height() - h) / 2;
          dc.BitBlt(x, y, w, h, src, b.spec.image * w, 0);
        } else {
          // Without a strip the button shows a frame and its image index as text.
          dc.FrameRect({br.left + 2, br.top + 2, br.right - 2, br.bottom - 2}, Brush(kShadowColor));
          std::string n = std::to_string(b.spec.image);
          dc.DrawText(WString(n.begin(), n.end()), br, DtCenter | DtVCenter | DtSingleLine);
        }
        break;
      }
      default:
        dc.DrawText(b.text, br, DtCenter | DtVCenter | DtSingleLine);
        break;
    }
  }
}

void MenuBar::GetControlState(ControlState& state) const {
  state.hasItems = true;
  for (const auto& b : buttons_) {
    // Each button reports its text and its command in decimal, whatever its kind.
    std::string cmd = std::to_string(b.spec.command);
    state.items.push_back({b.text, WString(cmd.begin(), cmd.end())});
  }
}

}  // namespace platform::ui
