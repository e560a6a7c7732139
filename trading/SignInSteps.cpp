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
  // A reply cut off by a reset or the time-out may lack any number of
  // contracts: the old file is better than that.
  if (api.DownloadCodes(out) < 1 || api.LastReplyCut()) return kCodesFailedText;
  // A reply may still end inside a line (it filled its buffer, or the server
  // closed mid-line), whose limit prices would be wrong: only the complete
  // lines are kept.
  const WString lines = CContractList::CompleteLines(out);
  if (lines.empty() || !CContractList::WriteFromReply(path, lines)) return kCodesFailedText;
  return kCodesDownloadedText;
}

}  // namespace trading
