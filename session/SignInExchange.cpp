#include "session/SignInExchange.h"

#include <algorithm>
#include <chrono>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/net/Address.h"

namespace session {

namespace {

using platform::net::TcpSocket;

constexpr size_t kReplyHeadSize = kFrameHeaderSize + kBodyPrefixSize;       // 13
constexpr size_t kCodeListBlockSize = kCodeListHeadSize - kBodyPrefixSize;  // 67
constexpr size_t kDrainChunk = 64 * 1024;

}  // namespace

int ExchangeTimer::NextWaitMs() const {
  const int left = deadline_.RemainingMs();
  if (left == platform::kInfinite) return replyTimeoutMs_;
  return replyTimeoutMs_ < 0 ? left : std::min(replyTimeoutMs_, left);
}

bool ReceiveAll(TcpSocket& socket, void* buffer, size_t size, const ExchangeTimer& timer) {
  if (size == 0) return true;
  if (timer.Expired()) return false;
  return socket.ReceiveAll(buffer, size, timer.NextWaitMs());
}

bool DrainBytes(TcpSocket& socket, uint64_t count, const ExchangeTimer& timer) {
  // A peer that trickles an endless body is cut off by the exchange's deadline.
  std::vector<char> chunk(static_cast<size_t>(std::min<uint64_t>(count, kDrainChunk)));
  while (count > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, chunk.size()));
    if (!ReceiveAll(socket, chunk.data(), n, timer)) return false;
    count -= n;
  }
  return true;
}

int RequestCodeList(TcpSocket& socket, uint16_t market, CCodeTable& table, const ExchangeTimer& timer, bool* broken) {
  auto fail = [&] {
    if (broken) *broken = true;
    return 0;
  };
  if (broken) *broken = false;
  if (timer.Expired()) return fail();
  std::string frame = BuildFrame(BuildCodeListRequest(market));
  socket.SendAll(frame.data(), frame.size(), timer.NextWaitMs());  // a failed send shows in the read below

  unsigned char head[kReplyHeadSize];
  if (!ReceiveAll(socket, head, sizeof head, timer)) return fail();
  const int64_t rest = int64_t{platform::GetU32(head)} - int64_t{kBodyPrefixSize};
  const uint16_t kind = platform::GetU16(head + kFrameHeaderSize);
  if (rest <= 0) return 0;
  if (kind != KIND_CODE_LIST_DATA || rest <= static_cast<int64_t>(kCodeListBlockSize)) {
    return DrainBytes(socket, static_cast<uint64_t>(rest), timer) ? 0 : fail();
  }

  unsigned char block[kCodeListBlockSize];
  if (!ReceiveAll(socket, block, sizeof block, timer)) return fail();
  const uint32_t recordCount = platform::GetU32(block + 6);
  const int32_t stamp = platform::GetI32(block + 39);
  const uint64_t remaining = static_cast<uint64_t>(rest) - kCodeListBlockSize;
  if (recordCount == 0 || recordCount > kMaxCodeListRecords || remaining > kMaxCodeListRecordBytes) {
    return DrainBytes(socket, remaining, timer) ? 0 : fail();
  }

  // Room for recordCount records, one more for a partial record; bytes
  // beyond that are dropped. Only the records the bytes reach are kept (a
  // partial one padded with zeros): a reply that announces more than it
  // carries must not add blank records, which would name market 0 and push
  // that market's real instruments out of the file.
  size_t slots = recordCount + (remaining % CodeRecord::kSize != 0 ? 1 : 0);
  std::vector<unsigned char> bytes(slots * CodeRecord::kSize, 0);
  size_t take = static_cast<size_t>(std::min<uint64_t>(remaining, bytes.size()));
  if (!ReceiveAll(socket, bytes.data(), take, timer)) return fail();
  if (!DrainBytes(socket, remaining - take, timer)) return fail();

  const size_t filled = (take + CodeRecord::kSize - 1) / CodeRecord::kSize;
  std::vector<CodeRecord> records(filled);
  for (size_t i = 0; i < filled; ++i) records[i] = CodeRecord::FromBytes(bytes.data() + i * CodeRecord::kSize);
  table.SetMarketStamp(market, stamp);
  table.ReplaceMarketCodes(market, records.data(), records.data() + records.size());
  return 1;
}

int RefreshCodeLists(TcpSocket& socket, CCodeTable& table, const ExchangeTimer& timer) {
  int changed = 0;
  for (uint16_t market = 0; market <= 3; ++market) {
    bool broken = false;
    changed += RequestCodeList(socket, market, table, timer, &broken);
    if (broken) break;  // nothing more can arrive on this connection
  }
  if (changed > 0) table.Save();
  return changed;
}

std::string AnsiFieldText(platform::WStringView text, size_t maxBytes) {
  std::string s = platform::WideToMultiByte(platform::kCpAnsi, text);
  if (s.size() > maxBytes) s.resize(maxBytes);
  return s;
}

SignInOutcome RunSignIn(const SignInParams& p, const std::function<void(const platform::WString&)>& status) {
  SignInOutcome out;
  const ExchangeTimer timer(p.timeoutMs, p.totalTimeoutMs);
  TcpSocket socket;
  if (!socket.Open()) {
    status(kStatusSocketFailed);
    return out;
  }
  struct Closer {
    TcpSocket& s;
    ~Closer() {
      s.ShutdownSend();
      s.Close();
    }
  } closer{socket};

  uint32_t address = platform::net::DottedAddressOrNone(p.serverAddress);
  bool portOk = p.port > 0 && p.port <= 0xFFFF;
  if (!portOk || !socket.Connect(address, static_cast<uint16_t>(portOk ? p.port : 0), timer.NextWaitMs())) {
    status(kStatusConnectFailed);
    return out;
  }
  status(kStatusConnected);
  if (timer.Expired() || !socket.SendAll(p.loginFrame.data(), p.loginFrame.size(), timer.NextWaitMs())) {
    status(kStatusSendFailed);
    return out;
  }
  status(kStatusSent);

  unsigned char head[kReplyHeadSize];
  if (!ReceiveAll(socket, head, sizeof head, timer)) {
    status(kStatusReceiveFailed);
    return out;
  }
  const uint32_t bodyLength = platform::GetU32(head);
  if (platform::GetU16(head + kFrameHeaderSize) != KIND_LOGIN || bodyLength == kBodyPrefixSize) return out;
  // The result and the market count sit at body offsets 77 and 79: a shorter
  // body cannot hold a sign-in answer.
  if (bodyLength < kLoginReplyMinSize) {
    status(kStatusReceiveFailed);
    return out;
  }
  unsigned char body[kLoginReplyMinSize - kBodyPrefixSize];  // body offsets 3 to 80
  if (!ReceiveAll(socket, body, sizeof body, timer)) {
    status(kStatusReceiveFailed);
    return out;
  }
  const uint8_t result = body[77 - kBodyPrefixSize];
  status(LoginResultText(result));
  if (result != 0) return out;

  // No more market ids than the body holds.
  const uint32_t idBytesHeld = bodyLength - static_cast<uint32_t>(kLoginReplyMinSize);
  const uint32_t count = std::min<uint32_t>(platform::GetU16(body + 79 - kBodyPrefixSize), idBytesHeld / 2);
  std::vector<unsigned char> ids(size_t{count} * 2);
  if (!ReceiveAll(socket, ids.data(), ids.size(), timer)) {
    status(kStatusReceiveFailed);
    return out;
  }
  out.success = true;
  for (uint32_t i = 0; i < count; ++i) out.marketIds.push_back(platform::GetU16(ids.data() + 2 * i));
  if (count == 0 || !p.table) return out;
  // What follows the ids belongs to this reply; the code lists come after it.
  p.table->Load(p.codeTablePath);
  if (DrainBytes(socket, idBytesHeld - 2 * count, timer)) RefreshCodeLists(socket, *p.table, timer);
  return out;
}

}  // namespace session
