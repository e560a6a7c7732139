#include "trading/TradeApi.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/net/Address.h"
#include "platform/net/NetError.h"
#include "platform/net/TcpSocket.h"

namespace trading {

namespace {

using platform::kCpAnsi;

WString W(WStringView v) {
  return WString(v);
}

WString Decimal(long long n) {
  std::string s = std::to_string(n);
  return WString(s.begin(), s.end());
}

// "<what>失败:<code>." as the caller shows it.
WString FailureText(const char16_t* what, int code) {
  return WString(what) + u"失败:" + Decimal(code) + u".";
}

}  // namespace

void CTradeApi::SetServer(WStringView address, int port) {
  serverIp = platform::net::DottedAddressOrNone(platform::WideToMultiByte(kCpAnsi, address));
  serverPort = port;
  if (port < 0 || port > 65535) serverIp = kNoAddress;
}

void CTradeApi::SetAccount(WStringView newAccount, WStringView newPassword) {
  account = newAccount;
  password = newPassword;
}

void CTradeApi::SetTimeouts(int connectMs, int replyMs) {
  connectTimeoutMs = connectMs > 0 ? connectMs : 1;
  replyTimeoutMs = replyMs > 0 ? replyMs : 1;
}

int CTradeApi::Transact(uint32_t address, uint16_t port, std::string_view request, std::span<char> reply,
                        WString& out) const {
  using namespace platform::net;
  lastReplyCut = false;
  // An address that did not parse is refused here: nothing is sent, and the
  // user sees the same text as for a server that cannot be reached.
  if (address == kNoAddress) {
    out = FailureText(u"连接", kNetAddressNotAvailable);
    return -1;
  }
  TcpSocket socket;
  if (!socket.Open()) {
    out = FailureText(u"初始化Socket", socket.LastError());
    return -1;
  }
  if (!socket.Connect(address, port, connectTimeoutMs)) {
    out = FailureText(u"连接", socket.LastError());
    return -1;
  }
  if (!socket.SendAll(request.data(), request.size(), replyTimeoutMs)) {
    out = FailureText(u"发送", socket.LastError());
    return -1;
  }

  // The reply ends when the server closes, the buffer is full or the reply
  // time-out (one deadline for the whole reply) elapses; whatever arrived by
  // then is the reply. Whether it was cut off (a reset, the time-out) is
  // kept for the callers to which a cut reply is no reply.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
  size_t held = 0;
  while (held < reply.size()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      lastReplyCut = true;
      break;
    }
    long n = socket.Receive(reply.data() + held, reply.size() - held, static_cast<int>(left));
    if (n < 0) lastReplyCut = true;
    if (n <= 0) break;
    held += static_cast<size_t>(n);
  }
  return static_cast<int>(held);
}

int CTradeApi::Exchange(const Fields& fields, int capacity, const ReplyTest& test, WString& out) const {
  if (!FieldsAreClean(fields)) {
    out = kBadFieldText;
    return -1;
  }
  const std::string request = platform::WideToMultiByte(kCpAnsi, BuildRequestLine(fields));
  // One byte more than the capacity, all zero: the reply always ends in a zero.
  std::vector<char> reply(static_cast<size_t>(capacity) + 1, 0);
  lastReplyFilled = false;
  int got = Transact(serverIp, static_cast<uint16_t>(serverPort & 0xFFFF), request,
                     std::span<char>(reply.data(), static_cast<size_t>(capacity)), out);
  if (got <= 0) return -1;
  lastReplyFilled = got >= capacity;
  // The reply is text up to its first zero byte.
  const size_t length = ::strnlen(reply.data(), static_cast<size_t>(got));
  return JudgeReply(platform::MultiByteToWide(kCpAnsi, std::string_view(reply.data(), length)), test, out);
}

int CTradeApi::Request44(WStringView text1, int number2, WStringView text3, WStringView text4, WStringView text5,
                         WStringView text6, WString& out) {
  return Exchange({u"44", account, password, W(text1), Decimal(number2), W(text3), W(text4), W(text5), W(text6)},
                  kSmallReply, SuccessWord(kWordSuccess), out);
}

int CTradeApi::Request46(WStringView text1, int number2, WString& out) {
  return Exchange({u"46", account, password, W(text1), Decimal(number2)}, kSmallReply, SuccessWord(kWordSuccess), out);
}

int CTradeApi::Request45(WString& out) {
  return Exchange({u"45", account, password}, kLargeReply, FailureWord(), out);
}

int CTradeApi::Request43(WString& out) {
  return Exchange({u"43", account, password}, kLargeReply, FailureWord(), out);
}

int CTradeApi::Request47(WStringView text1, WStringView text2, WStringView text3, int number4, WStringView text5,
                         WStringView text6, WStringView text7, WStringView text8, int number9, int number10,
                         WString& out) {
  return Exchange({u"47", account, password, W(text1), Decimal(number4), W(text2), W(text3), W(text5), W(text6),
                   W(text7), W(text8), Decimal(number9), u"1", Decimal(number10)},
                  kSmallReply, SuccessWord(kWordSuccess), out);
}

int CTradeApi::Request49(WStringView text1, int number2, WStringView text3, WString& out) {
  return Exchange({u"49", account, password, W(text1), Decimal(number2), W(text3)}, kSmallReply,
                  SuccessWord(kWordSuccess), out);
}

int CTradeApi::Request28(WStringView, WStringView, WStringView, WStringView, WStringView, WStringView, WString& out) {
  out = kNotSupportedText;
  return -1;
}

int CTradeApi::Request29(WStringView, WStringView, WStringView, WString& out) {
  out = kNotSupportedText;
  return -1;
}

int CTradeApi::Request30(WString& out) {
  out = kNotSupportedText;
  return -1;
}

}  // namespace trading
