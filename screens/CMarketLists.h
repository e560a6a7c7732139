#pragma once
// The market lists that "SortMar.xml" defines: groups (Item: Mar, Tag) of
// lists (Sub: Name, File in the folder "CodeList"), the menu 行情选择 built
// from them and the captions of the commodity buttons of a group.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Strings.h"

namespace platform::ui {
class Menu;
}

namespace screens {

// Texts are kept in the device's ANSI code page, at most 20 bytes.
struct SortMarket {
  std::array<char, 21> name{};
  uint16_t itemIndex = 0;
  uint16_t tag = 0;
  uint32_t subCount = 0;
};

struct SortSub {
  std::array<char, 21> name{};
  std::array<char, 21> file{};
  uint16_t parentItem = 0;
  uint16_t commandId = 0;
};

class CMarketLists {
 public:
  static constexpr int kFirstCommand = 31000;
  static constexpr int kLastCommand = 31500;

  // Reads the file; a missing or malformed file leaves both lists empty.
  void LoadSortMar(platform::WStringView path);
  // Parses a document's text (what LoadSortMar does after reading).
  void LoadSortMarText(platform::WStringView text);

  // Adds the entries to the submenu "行情选择" of `menu`: the lists of a
  // group with fewer than two lists directly, those of a larger group in a
  // submenu named after it. Command ids run from 31000 in file order.
  // Nothing is added when the menu has no such item.
  void BuildMarketMenu(platform::ui::Menu& menu);

  // The first list with this command id, or null.
  const SortSub* FindByCommand(int commandId) const;
  // The first list whose name equals the caption exactly, or null.
  const SortSub* FindByCaption(platform::WStringView caption) const;
  // The first list of the group with this item index, or null.
  const SortSub* FirstOfItem(uint16_t itemIndex) const;
  // Whether a group has this tag; `captions` gets the names of its lists,
  // in file order.
  bool GroupCaptions(uint16_t tag, std::vector<platform::WString>& captions) const;

  // The list's file in the folder "CodeList" of the program folder, or an
  // empty string when its name would leave that folder.
  static platform::WString CodeListPath(platform::WStringView appDir, const SortSub& sub);

  const std::vector<SortMarket>& Markets() const { return markets_; }
  const std::vector<SortSub>& Subs() const { return subs_; }

 private:
  std::vector<SortMarket> markets_;
  std::vector<SortSub> subs_;
};

}  // namespace screens
