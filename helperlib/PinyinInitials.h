#pragma once
// First letters of a text for the helper library's prefix test: each GB2312
// Chinese character gives the letter of its area-position range (level-2
// characters give none), other bytes give themselves with lower case made
// upper. Only the first kMaxInitials initials count. This table and its
// rules are the library's own; the quote client keeps a different converter.
#include <string>
#include <string_view>

#include "platform/base/Strings.h"

namespace pashlet {

constexpr size_t kMaxInitials = 10;

// Collects at most kMaxInitials initials of `bytes` (the text in the device's
// ANSI code page).
std::string CollectInitials(std::string_view bytes);

// 1 when `pattern` is a prefix of the initials of `text`, else 0 (also for a
// null argument). Case-sensitive; an empty pattern gives 1.
int IsInclude(const char16_t* text, const char16_t* pattern);

}  // namespace pashlet
