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

#include "platform/base/Strings.h"
#include "platform/net/TcpSocket.h"
#include "session/CodeTable.h"
#include "session/QuoteMessages.h"

namespace session {

// Every connect and read of the exchange gives up after this long.
inline constexpr int kSignInReplyTimeoutMs = 10000;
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

// Receives exactly `size` bytes within timeoutMs; false when the connection
// ended, failed or the time ran out first.
bool ReceiveAll(platform::net::TcpSocket& socket, void* buffer, size_t size, int timeoutMs);
// Reads and drops `count` bytes in bounded chunks, each within timeoutMs.
bool DrainBytes(platform::net::TcpSocket& socket, uint64_t count, int timeoutMs);

// Asks for one market's code list and, when the server answers with records,
// puts them into the table with the market's stamp. 1 when the market
// changed, 0 otherwise. `broken` is set when the connection failed, after
// which nothing more can be read from it.
int RequestCodeList(platform::net::TcpSocket& socket, uint16_t market, CCodeTable& table, int timeoutMs,
                    bool* broken = nullptr);
// Markets 0 to 3 in order; the table is saved when at least one changed.
// Returns the number of markets that changed.
int RefreshCodeLists(platform::net::TcpSocket& socket, CCodeTable& table, int timeoutMs);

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
};

// Runs the exchange on a socket of its own and closes it before returning.
SignInOutcome RunSignIn(const SignInParams& params, const std::function<void(const platform::WString&)>& status);

}  // namespace session
