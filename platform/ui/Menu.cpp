/*
 * Builds pop-up menus as trees of Items and shows them with TrackPopupMenu. A menu is either
 * copied from an item template registered by id or assembled with Append, Insert and
 * AppendSubMenu. Tracking opens one PopupMenuWindow per level, and each level owns the next
 * through child_, so destroying a level closes every level below it. All levels write into one
 * TrackState: choosing a command item or dismissing any level sets done, which ends the modal
 * loop.
 */
#include "platform/ui/Menu.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/ui/Painting.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"

namespace platform::ui {

namespace {

std::mutex gMenuMutex;
// Holds spans, not copies, so each registered template array must outlive every Load of its id.
// Registering an id again replaces the earlier span.
std::map<int, std::span<const MenuItemTemplate>> gMenus;

constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 6;

// Shared by every level of one tracked menu; result stays 0 unless a command item is chosen.
struct TrackState {
  bool done = false;
  int result = 0;
};

// One open level of a pop-up menu.
class PopupMenuWindow : public Popup {
 public:
  PopupMenuWindow(Menu& menu, TrackState& state, PopupMenuWindow* parentLevel)
      : menu_(menu), state_(state), parentLevel_(parentLevel) {}
  ~PopupMenuWindow() override { CloseChild(); }

  // Height is 2 pixels, plus 6 per separator and 20 per other item. Text is estimated at 12 pixels
  // per character from 0x2E80 up and 7 otherwise, and width is the widest text plus 36, at least
  // 60 and at most the screen width. For example, "Open" gives 4 × 7 + 36 = 64. Only right and
  // bottom carry the size.
  static Rect Measure(const Menu& menu) {
    int h = 2, w = 60;
    for (int i = 0; i < menu.GetItemCount(); ++i) {
      const auto* it = menu.At(i);
      h += (it->flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
      int tw = 0;
      for (char16_t c : it->text) tw += c >= 0x2E80 ? 12 : 7;
      w = std::max(w, tw + 36);
    }
    return {0, 0, std::min(w, GetSystemMetrics(SM_CXSCREEN)), h};
  }

  // The clamps keep the level on the screen, and a level larger than the screen is pinned at the
  // left or top edge. With alignBottom the point is the bottom-left corner: a 62-pixel level at y
  // 294 starts at 232.
  bool OpenAt(Point p, bool alignBottom) {
    Rect size = Measure(menu_);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int x = std::clamp(p.x, 0, std::max(0, sw - size.right));
    int y = alignBottom ? p.y - size.bottom : p.y;
    y = std::clamp(y, 0, std::max(0, sh - size.bottom));
    if (!Create(u"PopupMenu", u"", 0, {x, y, x + size.right, y + size.bottom}, nullptr, 0, nullptr)) return false;
    Open(parentLevel_);
    Show(true);
    return true;
  }

  // Dismissing any level ends the whole tracking with no command.
  void Dismiss() override {
    state_.done = true;
    state_.result = 0;
  }

  // Walks rows from y 1, the layout Draw uses, and returns the row under p (separators included)
  // or -1. itemRect gets that row in client coordinates.
  int ItemAt(Point p, Rect* itemRect = nullptr) const {
    int y = 1;
    for (int i = 0; i < menu_.GetItemCount(); ++i) {
      int h = (menu_.At(i)->flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
      if (p.y >= y && p.y < y + h && p.x >= 0 && p.x < ClientRect().Width()) {
        if (itemRect) *itemRect = {0, y, ClientRect().Width(), y + h};
        return i;
      }
      y += h;
    }
    return -1;
  }

  void Draw(DeviceContext& dc) override {
    Rect r = ClientRect();
    dc.FillSolidRect(r, kWindowColor);
    dc.FrameRect(r, Brush(0x000000));
    dc.SetBkMode(BkMode::Transparent);
    int y = 1;
    for (int i = 0; i < menu_.GetItemCount(); ++i) {
      const auto* it = menu_.At(i);
      if (it->flags & MF_SEPARATOR) {
        dc.FillSolidRect({4, y + 2, r.right - 4, y + 3}, kShadowColor);
        y += kSeparatorHeight;
        continue;
      }
      Rect row{1, y, r.right - 1, y + kItemHeight};
      if (i == hot_) dc.FillSolidRect(row, kHighlightColor);
      dc.SetTextColor(i == hot_ ? kHighlightTextColor : (it->flags & MF_GRAYED) ? kDisabledTextColor : 0x000000);
      if (it->flags & MF_CHECKED)
        dc.DrawText(u"√", Rect{row.left + 2, row.top, row.left + 14, row.bottom}, DtVCenter | DtSingleLine);
      dc.DrawText(it->text, Rect{row.left + 16, row.top, row.right - 12, row.bottom},
                  DtLeft | DtVCenter | DtSingleLine);
      if (it->sub)
        dc.DrawText(u">", Rect{row.right - 12, row.top, row.right - 2, row.bottom}, DtVCenter | DtSingleLine);
      y += kItemHeight;
    }
  }

 protected:
  void OnDestroy() override {
    CloseChild();
    Popup::OnDestroy();
  }
  // Separators and grayed items ignore the tap. A submenu item replaces any open child with a new
  // level at the tapped row's height, overlapping this level by 4 pixels on the right, or on the
  // left when the right side would run off the screen.
  void OnLButtonUp(Point p) override {
    Rect ir;
    int i = ItemAt(p, &ir);
    if (i < 0) return;
    const auto* it = menu_.At(i);
    if (it->flags & (MF_SEPARATOR | MF_GRAYED)) return;
    hot_ = i;
    Invalidate();
    if (it->sub) {
      CloseChild();
      child_ = std::make_unique<PopupMenuWindow>(*it->sub, state_, this);
      Rect s = ScreenRect();
      Rect size = Measure(*it->sub);
      int x = s.right - 4;
      if (x + size.right > GetSystemMetrics(SM_CXSCREEN)) x = std::max(0, s.left - size.right + 4);
      child_->OpenAt({x, s.top + ir.top}, false);
      return;
    }
    state_.result = it->id;
    state_.done = true;
  }

 private:
  void CloseChild() {
    if (child_) {
      child_->Destroy();
      child_.reset();
    }
  }
  Menu& menu_;
  TrackState& state_;
  PopupMenuWindow* parentLevel_;
  std::unique_ptr<PopupMenuWindow> child_;
  int hot_ = -1;
};

// MF_POPUP entries become submenus, and their template id is not used. They get children only when
// sub is set and subCount is positive. Every other entry, separators included, is appended with
// its flags.
void CopyItems(Menu& m, std::span<const MenuItemTemplate> items) {
  for (const auto& t : items) {
    if (t.flags & MF_POPUP) {
      Menu* sub = m.AppendSubMenu(t.text);
      if (t.sub && t.subCount > 0)
        CopyItems(*sub, std::span<const MenuItemTemplate>(t.sub, static_cast<size_t>(t.subCount)));
    } else {
      m.Append(t.flags, t.id, t.text);
    }
  }
}

}  // namespace

void RegisterMenuTemplate(int id, std::span<const MenuItemTemplate> items) {
  std::lock_guard lock(gMenuMutex);
  gMenus[id] = items;
}

std::unique_ptr<Menu> Menu::Load(int templateId) {
  std::span<const MenuItemTemplate> items;
  {
    std::lock_guard lock(gMenuMutex);
    auto it = gMenus.find(templateId);
    if (it == gMenus.end()) return nullptr;
    items = it->second;
  }
  return FromTemplate(items);
}

std::unique_ptr<Menu> Menu::FromTemplate(std::span<const MenuItemTemplate> items) {
  auto m = std::make_unique<Menu>();
  CopyItems(*m, items);
  return m;
}

void Menu::Append(unsigned flags, int id, const WString& text) {
  // Separators always get id 0, whatever id is passed.
  items_.push_back(Item{text, (flags & MF_SEPARATOR) ? 0 : id, flags, nullptr});
}

Menu* Menu::AppendSubMenu(const WString& text) {
  items_.push_back(Item{text, -1, MF_POPUP, std::make_unique<Menu>()});
  return items_.back().sub.get();
}

bool Menu::Insert(int pos, unsigned flags, int id, const WString& text) {
  if (pos < 0) pos = GetItemCount();
  if (pos > GetItemCount()) return false;
  items_.insert(items_.begin() + pos, Item{text, (flags & MF_SEPARATOR) ? 0 : id, flags, nullptr});
  return true;
}

bool Menu::RemoveAt(int pos) {
  if (pos < 0 || pos >= GetItemCount()) return false;
  items_.erase(items_.begin() + pos);
  return true;
}

bool Menu::RemoveById(int id) {
  // Matches only plain items of this level, first one wins; unlike FindById, submenus are not
  // searched.
  auto it = std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return !i.sub && i.id == id; });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

const Menu::Item* Menu::At(int pos) const {
  return pos >= 0 && pos < GetItemCount() ? &items_[static_cast<size_t>(pos)] : nullptr;
}

int Menu::GetItemId(int pos) const {
  const Item* i = At(pos);
  return i && !i->sub ? i->id : -1;
}

WString Menu::GetItemText(int pos) const {
  const Item* i = At(pos);
  return i ? i->text : WString();
}

Menu* Menu::GetSubMenu(int pos) const {
  const Item* i = At(pos);
  return i ? i->sub.get() : nullptr;
}

// The item stays in place with its text and MF_POPUP flag, so GetSubMenu then returns null for it.
std::unique_ptr<Menu> Menu::TakeSubMenu(int pos) {
  if (pos < 0 || pos >= GetItemCount()) return nullptr;
  return std::move(items_[static_cast<size_t>(pos)].sub);
}

int Menu::FindItemByText(const WString& text) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (items_[static_cast<size_t>(i)].text == text) return i;
  }
  return -1;
}

Menu* Menu::FindSubMenuByText(const WString& text) const {
  for (const auto& i : items_) {
    if (i.sub && i.text == text) return i.sub.get();
  }
  return nullptr;
}

// Depth-first, so a submenu's items are searched before later siblings. Returns the first plain,
// non-separator item with the id; submenu items themselves never match.
Menu::Item* Menu::FindById(int id) {
  for (auto& i : items_) {
    if (i.sub) {
      if (Item* f = i.sub->FindById(id)) return f;
    } else if (i.id == id && !(i.flags & MF_SEPARATOR)) {
      return &i;
    }
  }
  return nullptr;
}

const Menu::Item* Menu::FindById(int id) const {
  return const_cast<Menu*>(this)->FindById(id);
}

bool Menu::CheckItem(int id, bool checked) {
  Item* i = FindById(id);
  if (!i) return false;
  i->flags = checked ? (i->flags | MF_CHECKED) : (i->flags & ~MF_CHECKED);
  return true;
}

bool Menu::EnableItem(int id, bool enabled) {
  Item* i = FindById(id);
  if (!i) return false;
  i->flags = enabled ? (i->flags & ~MF_GRAYED) : (i->flags | MF_GRAYED);
  return true;
}

bool Menu::IsItemEnabled(int id) const {
  const Item* i = FindById(id);
  return i && !(i->flags & MF_GRAYED);
}

// TrackState and the top level live on this stack through the modal loop. Destroying the top level
// closes open submenus before the command is posted. Returns 0 when the window cannot be created.
int TrackPopupMenu(Menu& menu, Point screen, Window& owner, bool alignBottom) {
  TrackState state;
  PopupMenuWindow top(menu, state, nullptr);
  if (!top.OpenAt(screen, alignBottom)) return 0;
  RunModalLoop([&] { return state.done; });
  top.Destroy();
  if (state.result != 0) owner.PostMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(state.result), 0), 0);
  return state.result;
}

}  // namespace platform::ui
