#pragma once
// The trading client's only road to the trading server.
//
// The protocol has no connection between requests: every request opens its
// own TCP connection, sends one line of "|"-separated fields ended by CR LF,
// reads the reply until the server closes, the reply buffer is full or the
// reply time-out elapses, and closes the connection.
//
// Results of the request operations:
//   -1  no usable reply: out holds the transport's error text, or is left as
//       the caller passed it when the server answered nothing;
//    0  the server answered but the request failed its success test: out holds
//       the whole reply;
//    1  success: out holds the reply (the query requests strip its first field).
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/base/Strings.h"
#include "trading/RequestLine.h"

namespace trading {

using platform::WString;
using platform::WStringView;

class CTradeApi {
 public:
  // Default time-outs of one exchange. A request blocks the user-interface
  // thread, so both are bounded; SetTimeouts lets tests shorten them.
  static constexpr int kDefaultConnectTimeoutMs = 10000;
  static constexpr int kDefaultReplyTimeoutMs = 20000;

  CTradeApi() = default;
  virtual ~CTradeApi() = default;
  CTradeApi(const CTradeApi&) = delete;
  CTradeApi& operator=(const CTradeApi&) = delete;

  // Parses a dotted IPv4 address (no name lookup). A text that is no such
  // address, or a port outside 0 to 65535, leaves the server unset, and every
  // request then fails locally with the connect-failure text without sending
  // anything (a port is never wrapped to another one).
  void SetServer(WStringView address, int port);
  void SetAccount(WStringView account, WStringView password);
  void SetTimeouts(int connectTimeoutMs, int replyTimeoutMs);

  // One exchange on a new connection: sends every byte of `request`, reads
  // at most reply.size() bytes into `reply`. Returns the number of reply
  // bytes read (0 when the server answered nothing), or -1 with an error text
  // in `out`.
  int Transact(uint32_t address, uint16_t port, std::string_view request, std::span<char> reply, WString& out) const;

  // ---- request operations (the order of the interface) ----
  virtual int Login(WString& out) = 0;
  virtual int SendOrder(WStringView contract, WStringView quantity, WStringView price, int directionIndex,
                        int offsetIndex, WString& out) = 0;
  virtual int CancelOrder(WStringView text1, WStringView text2, WStringView text3, WStringView text4, WStringView text5,
                          WStringView text6, WStringView text7, WStringView text8, WStringView text9,
                          WStringView text10, WString& out) = 0;
  virtual int Request5(int flag, WStringView text1, WStringView text2, WString& out) = 0;
  virtual int Logout(WString& out) = 0;
  virtual int ReservedA(WString& out) = 0;
  virtual int ReservedB(WString& out) = 0;
  virtual int QueryMaxVolume(WStringView contract, int directionIndex, int offsetIndex, WStringView extra,
                             WString& out) = 0;
  virtual int DownloadCodes(WString& out) = 0;
  virtual int Request17(WStringView text1, WString& out) = 0;
  virtual int QueryFunds(WString& out) = 0;
  virtual int QueryOrders(WString& out) = 0;
  virtual int QueryPositions(WString& out) = 0;
  virtual int QueryTodayDeals(WString& out) = 0;
  virtual int QueryHistoryDeals(WStringView startDate, WStringView endDate, WString& out) = 0;
  virtual WString& DirectionCode(WString& result, int index) = 0;
  virtual WString& OffsetCode(WString& result, int index) = 0;

  // Requests that every dialect shares.
  virtual int Request44(WStringView text1, int number2, WStringView text3, WStringView text4, WStringView text5,
                        WStringView text6, WString& out);
  virtual int Request46(WStringView text1, int number2, WString& out);
  virtual int Request45(WString& out);
  virtual int Request43(WString& out);
  virtual int Request47(WStringView text1, WStringView text2, WStringView text3, int number4, WStringView text5,
                        WStringView text6, WStringView text7, WStringView text8, int number9, int number10,
                        WString& out);
  virtual int Request49(WStringView text1, int number2, WStringView text3, WString& out);
  virtual int Request28(WStringView text1, WStringView text2, WStringView text3, WStringView text4, WStringView text5,
                        WStringView text6, WString& out);
  virtual int Request29(WStringView text1, WStringView text2, WStringView text3, WString& out);
  virtual int Request30(WString& out);

  // True when the last exchange's reply filled its whole buffer: the server
  // may have had more to say, and the reply may end inside a line.
  bool LastReplyFilled() const { return lastReplyFilled; }
  // True when the last exchange's reply was cut off, by a broken connection
  // (a reset) or by the reply time-out, rather than ended by the server's
  // close or a full buffer: what arrived may stop anywhere.
  bool LastReplyCut() const { return lastReplyCut; }

  const WString& Account() const { return account; }
  const WString& Password() const { return password; }
  uint32_t ServerIp() const { return serverIp; }
  int ServerPort() const { return serverPort; }

 protected:
  // Builds the line of `fields`, sends it through Transact with a reply
  // buffer of `capacity` bytes and judges the reply by `test`.
  int Exchange(const Fields& fields, int capacity, const ReplyTest& test, WString& out) const;

  WString account;
  WString password;
  // Network byte order; the all-ones address stands for "no usable address".
  uint32_t serverIp = kNoAddress;
  int serverPort = 0;
  int connectTimeoutMs = kDefaultConnectTimeoutMs;
  int replyTimeoutMs = kDefaultReplyTimeoutMs;
  mutable bool lastReplyFilled = false;
  mutable bool lastReplyCut = false;

 public:
  static constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
};

}  // namespace trading
