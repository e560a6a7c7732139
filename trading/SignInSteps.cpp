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
  // Every record of a whole reply ends with its "|". One the server's close
  // ended inside a record was cut just as well: it may lack any number of
  // contracts, and a new file would also stop the next download until
  // tomorrow.
  if (!api.LastReplyFilled() && (out.empty() || out.back() != u'|')) return kCodesFailedText;
  // A reply that filled its buffer may end inside a line, whose limit prices
  // would be wrong: only the complete lines are kept.
  const WString lines = CContractList::CompleteLines(out);
  if (lines.empty() || !CContractList::WriteFromReply(path, lines)) return kCodesFailedText;
  return kCodesDownloadedText;
}

}  // namespace trading
