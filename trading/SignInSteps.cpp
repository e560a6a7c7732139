#include "trading/SignInSteps.h"

#include "platform/base/Files.h"
#include "trading/ContractList.h"
#include "trading/ReplyText.h"
#include "trading/SignInFiles.h"

namespace trading {

WString SignInStatusText(int result, WStringView out) {
  if (result >= 1) return RedecodeGbk(out);
  return FailureText(out);
}

WString RefreshCodeFile(CTradeApi& api, WStringView path, int64_t nowUtc, const std::function<void()>& downloading) {
  int64_t written = 0;
  if (platform::FileExists(path) && platform::GetFileModifiedTime(path, written) && CodesAreCurrent(written, nowUtc))
    return kCodesCurrentText;
  if (downloading) downloading();
  WString out;
  if (api.DownloadCodes(out) < 1) return kCodesFailedText;
  // A reply that filled its buffer may end inside a line, whose limit
  // prices would be wrong: only the complete lines are kept.
  const WString lines = api.LastReplyFilled() ? CContractList::CompleteLines(out) : out;
  if (lines.empty() || !CContractList::WriteFromReply(path, lines)) return kCodesFailedText;
  return kCodesDownloadedText;
}

}  // namespace trading
