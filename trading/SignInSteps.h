#pragma once
// The steps of the trading sign-in that follow the server's answer, apart
// from the dialog that shows them: the status text of a sign-in and the
// daily refresh of "code.txt".
//
// Runs on the user-interface thread; the download blocks it for the whole
// exchange.
#include <cstdint>
#include <functional>

#include "platform/base/Strings.h"
#include "trading/ReplyText.h"
#include "trading/TradeApi.h"

namespace trading {

inline constexpr char16_t kCodesCurrentText[] = u"代码已更新.";
inline constexpr char16_t kCodesDownloadingText[] = u"正在下载交易代码";
inline constexpr char16_t kCodesDownloadedText[] = u"下载交易码成功.";
inline constexpr char16_t kCodesFailedText[] = u"下载交易码失败.";

// What the status box shows after CTradeApi::Login gave `result` and `out`:
// a success re-decoded as GBK, a failure as it stands, and a clear text when
// no reply came at all (a failure with nothing in out).
WString SignInStatusText(int result, WStringView out);

// Brings "code.txt" at `path` up to date: nothing when it was written on
// nowUtc's local date; otherwise calls `downloading` and then downloads the
// contract list through `api`. Only complete lines reach the file, which is
// replaced in one step; a failed, cut off (reset, time-out, or the server's
// close inside a record) or unwritable download keeps the old file. A reply
// that filled the client's buffer keeps its complete lines.
// Returns the status text of the outcome.
WString RefreshCodeFile(CTradeApi& api, WStringView path, int64_t nowUtc, const std::function<void()>& downloading);

}  // namespace trading
