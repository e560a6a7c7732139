#pragma once
// Helpers with which the trading client reads server texts: the GBK
// re-decoding, the splitting of reply tables and the texts shown when a
// request got no reply at all.
#include <utility>
#include <vector>

#include "platform/base/Strings.h"

namespace trading {

// A reply is decoded with the device's code page by the transport; this
// turns it back into those bytes and decodes them as GBK, the server's own
// code page, for showing.
platform::WString RedecodeGbk(platform::WStringView text);

// Appends to `out` every piece of `text` between separators, in order, and
// always the piece after the last one (empty when the text ends with the
// separator). A text without the separator (or an empty separator) yields
// itself; an empty text yields one empty piece.
void SplitString(platform::WStringView text, platform::WStringView separator, std::vector<platform::WString>& out);

// A query reply after its status field: rows split at "|", fields at ";",
// row 0 the column headers. Rows with fewer fields than the header are left
// out; longer rows keep only the header's number of fields, so every row
// has exactly headers.size() fields.
struct ReplyTable {
  std::vector<platform::WString> headers;
  std::vector<std::vector<platform::WString>> rows;
};
ReplyTable ParseReplyTable(platform::WStringView out);

// The funds reply: names, "|", values, each a ";" list in the same order.
// One (name, value) pair per position both lists have; nothing when the
// text has no "|" after its first character.
std::vector<std::pair<platform::WString, platform::WString>> ParseFundsReply(platform::WStringView out);

// A request that returns -1 and leaves its out text empty got no reply at
// all (the server closed without a word, or the reply time-out passed).
// Its status must say so instead of showing nothing.
inline constexpr char16_t kNoReplyText[] = u"交易服务器没有应答,请稍后再试.";
// For an order the server may have taken it before going silent.
inline constexpr char16_t kOrderNoReplyText[] = u"交易服务器没有应答,委托状态未知,请查询委托.";

// What a failed request (result -1) shows: the transport's text in `out`,
// or `noReply` when out was left empty.
platform::WString FailureText(platform::WStringView out, platform::WStringView noReply = kNoReplyText);

}  // namespace trading
