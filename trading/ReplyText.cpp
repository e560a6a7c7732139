/*
 * Turns server reply texts into tables, name-value pairs and shown strings. SplitString does all
 * the cutting: ParseReplyTable splits at "|" and then at ";", and ParseFundsReply splits each side
 * of the first "|". FailureText falls back to the no-reply text when the transport left out empty.
 */
#include "trading/ReplyText.h"

#include <algorithm>

#include "platform/base/CodePage.h"

namespace trading {

using platform::WString;
using platform::WStringView;

WString RedecodeGbk(WStringView text) {
  return platform::GbkBytesToWide(platform::WideToMultiByte(platform::kCpAnsi, text));
}

void SplitString(WStringView text, WStringView separator, std::vector<WString>& out) {
  if (separator.empty()) {
    out.emplace_back(text);
    return;
  }
  size_t start = 0;
  // Each search restarts just past the separator it consumed, so "a;;b;" with ";" gives "a", ""
  // and "b" here, and then the empty piece after the last separator.
  for (size_t at = text.find(separator); at != WStringView::npos; at = text.find(separator, start)) {
    out.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  out.emplace_back(text.substr(start));
}

ReplyTable ParseReplyTable(WStringView out) {
  ReplyTable table;
  std::vector<WString> rows;
  SplitString(out, u"|", rows);
  // SplitString always appends at least one piece, so rows[0] exists even for an empty reply,
  // which gives one empty header.
  SplitString(rows[0], u";", table.headers);
  const size_t width = table.headers.size();
  for (size_t r = 1; r < rows.size(); ++r) {
    std::vector<WString> fields;
    SplitString(rows[r], u";", fields);
    if (fields.size() < width) continue;
    fields.resize(width);
    table.rows.push_back(std::move(fields));
  }
  return table;
}

std::vector<std::pair<WString, WString>> ParseFundsReply(WStringView out) {
  std::vector<std::pair<WString, WString>> items;
  const size_t bar = out.find(u'|');
  if (bar == WStringView::npos || bar == 0) return items;
  std::vector<WString> names, values;
  SplitString(out.substr(0, bar), u";", names);
  SplitString(out.substr(bar + 1), u";", values);
  // Unequal lists are paired only up to the shorter one: "a;b|1" gives just (a, 1).
  const size_t n = std::min(names.size(), values.size());
  for (size_t i = 0; i < n; ++i) items.emplace_back(std::move(names[i]), std::move(values[i]));
  return items;
}

WString FailureText(WStringView out, WStringView noReply) {
  return out.empty() ? WString(noReply) : WString(out);
}

}  // namespace trading
