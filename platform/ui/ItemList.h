#pragma once
// The strings of a list box or combo box: optional sorted insertion and the
// prefix and exact searches, both case-insensitive for Latin letters.
#include <cstdint>
#include <vector>

#include "platform/base/Strings.h"

namespace platform::ui {

class ItemList {
 public:
  struct Item {
    WString text;
    std::uintptr_t data = 0;
  };

  static char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
  // <0, 0, >0 like strcmp, ignoring the case of Latin letters.
  static int CompareNoCase(const WString& a, const WString& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      char16_t x = Fold(a[i]), y = Fold(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }

  int Count() const { return static_cast<int>(items_.size()); }
  bool Valid(int i) const { return i >= 0 && i < Count(); }
  const Item& At(int i) const { return items_[static_cast<size_t>(i)]; }
  Item& At(int i) { return items_[static_cast<size_t>(i)]; }

  // Sorted: after the last item that does not sort after it; else at the end.
  int Add(const WString& text, bool sorted) {
    size_t pos = items_.size();
    if (sorted) {
      pos = 0;
      while (pos < items_.size() && CompareNoCase(items_[pos].text, text) <= 0) ++pos;
    }
    items_.insert(items_.begin() + static_cast<long>(pos), Item{text, 0});
    return static_cast<int>(pos);
  }
  // index -1 appends; an index past the end fails (-1).
  int Insert(int index, const WString& text) {
    if (index < 0) index = Count();
    if (index > Count()) return -1;
    items_.insert(items_.begin() + index, Item{text, 0});
    return index;
  }
  bool Delete(int index) {
    if (!Valid(index)) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  void Clear() { items_.clear(); }

  // Searches after `start` (-1: from the top), wrapping round; -1 when none.
  int Find(int start, const WString& text, bool exact) const {
    int n = Count();
    if (n == 0) return -1;
    int first = (start < -1 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
      int i = (first + k) % n;
      const WString& t = items_[static_cast<size_t>(i)].text;
      if (exact) {
        if (CompareNoCase(t, text) == 0) return i;
      } else if (t.size() >= text.size() && CompareNoCase(t.substr(0, text.size()), text) == 0) {
        return i;
      }
    }
    return -1;
  }

 private:
  std::vector<Item> items_;
};

}  // namespace platform::ui
