#pragma once
// The sign-in exchange of the quote client on one blocking socket: connect,
// send the login frame, read the reply, and after a successful sign-in load
// the instrument code table and refresh it from the server's code lists.
// Free of windows: the caller sees progress through status texts.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Deadline.h"
#include "platform/base/Strings.h"
#include "platform/net/TcpSocket.h"
#include "session/CodeTable.h"
#include "session/QuoteMessages.h"

namespace session {

// Every connect and read of the exchange gives up after this long.
inline constexpr int kSignInReplyTimeoutMs = 10000;
// The whole exchange, from the connect to the last code list, ends this long
// after it began, however the server paces its answers: the sign-in runs on
// the user-interface thread.
inline constexpr int kSignInTotalTimeoutMs = 30000;
// The sessionId that the sign-in's login carries.
inline constexpr int32_t kSignInSessionId = 1234;
// A code-list reply larger than this is drained and ignored, so that a broken
// or hostile server cannot make the client allocate without bound. Real
// markets have a few hundred instruments.
inline constexpr uint32_t kMaxCodeListRecords = 20000;
inline constexpr uint64_t kMaxCodeListRecordBytes = uint64_t{kMaxCodeListRecords + 1} * CodeRecord::kSize;

// Texts of the sign-in dialog's status line.
inline constexpr char16_t kStatusSocketFailed[] = u"登录套接字创建失败";
inline constexpr char16_t kStatusConnectFailed[] = u"连接服务器失败!";
inline constexpr char16_t kStatusConnected[] = u"连接服务器成功,发送验证请求!";
inline constexpr char16_t kStatusSendFailed[] = u"连接网络失败,不支持移动梦网!";
inline constexpr char16_t kStatusSent[] = u"发送成功，正在验证...";
inline constexpr char16_t kStatusReceiveFailed[] = u"接收失败，请重新登录";

// The time limits of one exchange: each wait (connect, send, read) lasts at
// most the reply time-out, and no wait goes past the deadline of the whole.
class ExchangeTimer {
 public:
  explicit ExchangeTimer(int replyTimeoutMs, int totalTimeoutMs = kSignInTotalTimeoutMs)
      : replyTimeoutMs_(replyTimeoutMs), deadline_(totalTimeoutMs) {}
  // The longest the next wait may last; 0 once the deadline has passed.
  int NextWaitMs() const;
  bool Expired() const { return deadline_.Passed(); }

 private:
  int replyTimeoutMs_;
  platform::Deadline deadline_;
};

// Receives exactly `size` bytes within the next wait; false when the
// connection ended, failed or the time ran out first (also when the
// exchange's deadline had already passed).
bool ReceiveAll(platform::net::TcpSocket& socket, void* buffer, size_t size, const ExchangeTimer& timer);
// Reads and drops `count` bytes in bounded chunks, each within the next wait.
bool DrainBytes(platform::net::TcpSocket& socket, uint64_t count, const ExchangeTimer& timer);

// Asks for one market's code list and, when the server answers with records,
// puts them into the table with the market's stamp. 1 when the market
// changed, 0 otherwise. `broken` is set when the connection failed or the
// time ran out, after which nothing more can be read from it.
int RequestCodeList(platform::net::TcpSocket& socket, uint16_t market, CCodeTable& table, const ExchangeTimer& timer,
                    bool* broken = nullptr);
// Markets 0 to 3 in order; the table is saved when at least one changed.
// Returns the number of markets that changed.
int RefreshCodeLists(platform::net::TcpSocket& socket, CCodeTable& table, const ExchangeTimer& timer);

struct SignInOutcome {
  bool success = false;
  std::vector<uint16_t> marketIds;  // as the reply names them, cut to its body
};

struct SignInParams {
  std::string serverAddress;  // dotted IPv4 text
  int port = 0;
  std::string loginFrame;           // header and login body, sent as one block
  CCodeTable* table = nullptr;      // loaded and refreshed after success
  platform::WString codeTablePath;  // "CodeTableV2.dat" of the program folder
  int timeoutMs = kSignInReplyTimeoutMs;
  int totalTimeoutMs = kSignInTotalTimeoutMs;
};

// Runs the exchange on a socket of its own and closes it before returning.
SignInOutcome RunSignIn(const SignInParams& params, const std::function<void(const platform::WString&)>& status);

// The text as the client's code page writes it into a fixed field: at most
// maxBytes bytes.
std::string AnsiFieldText(platform::WStringView text, size_t maxBytes);

}  // namespace session
