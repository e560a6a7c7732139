/*
 * Reads the market-list XML into two flat vectors, groups and their lists, where each list points
 * back to its group by item index. Names are kept as fixed 21-byte ANSI fields and converted back
 * to wide text on each lookup. BuildMarketMenu must run before FindByCommand can match anything,
 * because it assigns the command ids.
 */
#include "screens/CMarketLists.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/ui/Menu.h"
#include "session/XmlDocument.h"

namespace screens {

namespace {

constexpr unsigned kAnsiCodePage = 936;

// Converts to the ANSI code page and cuts to 20 bytes without leaving half
// of a double-byte character at the end.
std::array<char, 21> ToAnsiField(platform::WStringView text) {
  std::string bytes = platform::WideToMultiByte(kAnsiCodePage, text);
  size_t keep = 0;
  while (keep < bytes.size()) {
    // A byte of 0x81 or above starts a two-byte character, and a character that would pass 20
    // bytes or the end of the text stops the cut. For example, 19 ASCII bytes followed by a
    // two-byte character keep 19 bytes, not 20.
    size_t step = static_cast<unsigned char>(bytes[keep]) >= 0x81 ? 2 : 1;
    if (keep + step > 20 || keep + step > bytes.size()) break;
    keep += step;
  }
  std::array<char, 21> out{};
  std::memcpy(out.data(), bytes.data(), keep);
  return out;
}

platform::WString FromAnsiField(const std::array<char, 21>& field) {
  return platform::MultiByteToWide(kAnsiCodePage, std::string_view(field.data(), std::strlen(field.data())));
}

// strtol with base 0: 0x.. hexadecimal, 0.. octal, else decimal; empty is 0.
uint16_t ParseTag(const platform::WString& text) {
  std::string ascii;
  // Non-ASCII characters become '?', which ends the number for strtol, and the result keeps only
  // its low 16 bits.
  for (char16_t c : text) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return static_cast<uint16_t>(std::strtol(ascii.c_str(), nullptr, 0));
}

}  // namespace

void CMarketLists::LoadSortMar(platform::WStringView path) {
  // Both lists are cleared first, so a failed read leaves them empty instead of holding the
  // previous file's entries.
  markets_.clear();
  subs_.clear();
  session::CXmlDocument doc;
  if (!doc.LoadFile(path)) return;
  LoadSortMarText(doc.Text());
}

void CMarketLists::LoadSortMarText(platform::WStringView text) {
  markets_.clear();
  subs_.clear();
  session::CXmlDocument doc;
  if (!doc.SetText(text)) return;
  if (!doc.FindNextElement()) return;  // the root, whatever its name
  doc.EnterChild();
  // k numbers the groups in file order and becomes both the group's itemIndex and the parentItem
  // of each of its lists.
  uint16_t k = 0;
  while (doc.FindNextElement(u"Item")) {
    SortMarket market;
    market.name = ToAnsiField(doc.GetAttribute(u"Mar"));
    market.itemIndex = k;
    market.tag = ParseTag(doc.GetAttribute(u"Tag"));
    doc.EnterChild();
    while (doc.FindNextElement(u"Sub")) {
      SortSub sub;
      sub.name = ToAnsiField(doc.GetAttribute(u"Name"));
      sub.file = ToAnsiField(doc.GetAttribute(u"File"));
      sub.parentItem = k;
      subs_.push_back(sub);
      ++market.subCount;
    }
    // Returns to the Item level, so the next FindNextElement looks for a sibling Item.
    doc.LeaveElement();
    markets_.push_back(market);
    ++k;
  }
}

void CMarketLists::BuildMarketMenu(platform::ui::Menu& menu) {
  platform::ui::Menu* target = menu.FindSubMenuByText(u"行情选择");
  if (target == nullptr) return;
  int id = kFirstCommand;
  for (const SortMarket& market : markets_) {
    platform::ui::Menu* into = target;
    if (market.subCount >= 2) into = target->AppendSubMenu(FromAnsiField(market.name));
    for (SortSub& sub : subs_) {
      // Lists are matched to their group by index, which keeps file order within each group.
      if (sub.parentItem != market.itemIndex) continue;
      into->Append(platform::ui::MF_STRING, id, FromAnsiField(sub.name));
      // The id is written back into the stored list so that FindByCommand can map a menu command
      // to it.
      sub.commandId = static_cast<uint16_t>(id);
      ++id;
    }
  }
}

const SortSub* CMarketLists::FindByCommand(int commandId) const {
  // A command id of 0 marks a list that is not yet in a menu, so it never matches.
  for (const SortSub& sub : subs_)
    if (sub.commandId != 0 && sub.commandId == commandId) return &sub;
  return nullptr;
}

const SortSub* CMarketLists::FindByCaption(platform::WStringView caption) const {
  for (const SortSub& sub : subs_)
    if (FromAnsiField(sub.name) == caption) return &sub;
  return nullptr;
}

const SortSub* CMarketLists::FirstOfItem(uint16_t itemIndex) const {
  for (const SortSub& sub : subs_)
    if (sub.parentItem == itemIndex) return &sub;
  return nullptr;
}

bool CMarketLists::GroupCaptions(uint16_t tag, std::vector<platform::WString>& captions) const {
  captions.clear();
  for (const SortMarket& market : markets_) {
    // Only the first group with the tag is used, and the result is true even when that group has
    // no lists.
    if (market.tag != tag) continue;
    for (const SortSub& sub : subs_)
      if (sub.parentItem == market.itemIndex) captions.push_back(FromAnsiField(sub.name));
    return true;
  }
  return false;
}

platform::WString CMarketLists::CodeListPath(platform::WStringView appDir, const SortSub& sub) {
  platform::WString file = FromAnsiField(sub.file);
  // The file name comes from an editable document: it names a file of the
  // list folder and nothing else, so no separators and no parent steps.
  if (file.empty() || file == u"." || file.find(u"..") != platform::WString::npos ||
      file.find_first_of(u"\\/:") != platform::WString::npos)
    return {};
  return platform::WString(appDir) + u"\\CodeList\\" + file;
}

}  // namespace screens
