#pragma once
// The menu bar at the bottom of the screen: buttons that open a pop-up menu
// above the bar, image buttons cut from one image strip, text buttons and
// separators. Every button sends its command to the owner window. The bar of
// the window in front is the one shown; its height counts against the usable
// screen height.
#include <memory>
#include <span>

#include "platform/gfx/Bitmap.h"
#include "platform/ui/Menu.h"

namespace platform::ui {

enum class MenuBarButtonKind { DropDown, Separator, Image, Text };

struct MenuBarButton {
  MenuBarButtonKind kind = MenuBarButtonKind::Text;
  const char16_t* text = u"";
  int command = 0;  // Image and Text buttons
  int menuId = 0;   // DropDown: the menu template it opens
  int image = 0;    // Image: index in the strip
};

struct MenuBarTemplate {
  int id = 0;
  std::span<const MenuBarButton> buttons;
  int bitmapId = 0;  // the image strip (RegisterBitmap)
  int imageCount = 0;
};

void RegisterMenuBarTemplate(const MenuBarTemplate& t);
// Pictures by resource id (the menu bars' image strips).
void RegisterBitmap(int id, Bitmap bitmap);

class MenuBar : public Window {
 public:
  // Creates the bar of owner from a template (replacing an earlier one). The
  // bar lives until its owner is destroyed. Null when the template is missing.
  static MenuBar* CreateFor(Window& owner, int templateId);
  // Creates the bar of owner from a menu template: each top-level pop-up
  // becomes a drop-down button with its title, each plain item a text
  // button. Null when the menu is missing.
  static MenuBar* CreateFromMenu(Window& owner, int menuId);
  // The bar of a top-level window, if it has one.
  static MenuBar* Of(WindowHandle owner);
  static void DestroyFor(WindowHandle owner);
  static int Height() { return kHeight; }

  // The pop-up menu of the bar's DropDown button at index (0: the first).
  Menu* GetMenu(int dropDownIndex = 0);
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  Rect ButtonRect(int index) const;
  void PressButton(int index);

  void Draw(DeviceContext& dc) override;
  bool TakesForeground() const override { return false; }
  void GetControlState(ControlState& state) const override;

 protected:
  void OnLButtonUp(Point p) override;

 private:
  static constexpr int kHeight = 26;
  // Creates the bar's window and makes it owner's bar.
  static MenuBar* Install(Window& owner, std::unique_ptr<MenuBar> bar);
  static int TextButtonWidth(const WString& text);
  // The width of the image buttons: their usual width, narrower when that
  // would take the last ones past the bar's right edge (eight of them on an
  // upright screen), never narrower than an image.
  int ImageButtonWidth() const;
  struct Button {
    MenuBarButton spec;
    WString text;
    std::unique_ptr<Menu> menu;
    int width = 0;
  };
  std::vector<Button> buttons_;
  int bitmapId_ = 0;
  int imageCount_ = 0;
  int imageWidth_ = 0;  // of one image in the strip
};

}  // namespace platform::ui
