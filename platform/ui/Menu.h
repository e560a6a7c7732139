#pragma once
// Pop-up menus: items with command ids, separators, submenus, items added at
// run time, lookup by item text; menus come from templates registered by id
// (resources/) or are built in code. TrackPopupMenu shows one and sends the
// chosen command to its owner as WM_COMMAND.
#include <memory>
#include <span>
#include <vector>

#include "platform/ui/Window.h"

namespace platform::ui {

struct MenuItemTemplate {
  const char16_t* text = u"";
  int id = 0;
  unsigned flags = MF_STRING;  // MF_SEPARATOR, MF_POPUP (then sub), MF_GRAYED, MF_CHECKED
  const MenuItemTemplate* sub = nullptr;
  int subCount = 0;
};

void RegisterMenuTemplate(int id, std::span<const MenuItemTemplate> items);

class Menu {
 public:
  struct Item {
    WString text;
    int id = 0;
    unsigned flags = MF_STRING;
    std::unique_ptr<Menu> sub;
  };

  // A copy of a registered template; null when there is none.
  static std::unique_ptr<Menu> Load(int templateId);
  static std::unique_ptr<Menu> FromTemplate(std::span<const MenuItemTemplate> items);

  void Append(unsigned flags, int id, const WString& text);
  void AppendSeparator() { Append(MF_SEPARATOR, 0, u""); }
  Menu* AppendSubMenu(const WString& text);
  // pos -1 appends; false for a position past the end.
  bool Insert(int pos, unsigned flags, int id, const WString& text);
  bool RemoveAt(int pos);
  bool RemoveById(int id);

  int GetItemCount() const { return static_cast<int>(items_.size()); }
  const Item* At(int pos) const;
  int GetItemId(int pos) const;  // -1 for a submenu or bad position
  WString GetItemText(int pos) const;
  Menu* GetSubMenu(int pos) const;
  // Moves the submenu at pos out of this menu (the item keeps no submenu);
  // null for a plain item or a bad position.
  std::unique_ptr<Menu> TakeSubMenu(int pos);
  // Position of the first item whose text equals text exactly; -1 when none.
  int FindItemByText(const WString& text) const;
  Menu* FindSubMenuByText(const WString& text) const;
  // Searches submenus too.
  bool CheckItem(int id, bool checked);
  bool EnableItem(int id, bool enabled);
  bool IsItemEnabled(int id) const;

 private:
  Item* FindById(int id);
  const Item* FindById(int id) const;
  std::vector<Item> items_;
};

// Shows the menu with its top-left corner at a screen point (moved to stay on
// the screen; with alignBottom its bottom-left corner), runs until an item is
// chosen or the stylus lands outside, and posts the command to owner. Returns
// the command id, 0 when nothing was chosen.
int TrackPopupMenu(Menu& menu, Point screen, Window& owner, bool alignBottom = false);

}  // namespace platform::ui
