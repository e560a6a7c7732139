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

bool ReceiveAll(TcpSocket& socket, void* buffer, size_t size, int timeoutMs) {
  if (size == 0) return true;
  return socket.ReceiveAll(buffer, size, timeoutMs);
}

bool DrainBytes(TcpSocket& socket, uint64_t count, int timeoutMs) {
  // A peer that trickles an endless body must not hold the user-interface
  // thread forever: the whole drain gets a budget of a few reply time-outs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t{timeoutMs} * 4);
  std::vector<char> chunk(static_cast<size_t>(std::min<uint64_t>(count, kDrainChunk)));
  while (count > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, chunk.size()));
    if (!ReceiveAll(socket, chunk.data(), n, timeoutMs)) return false;
    count -= n;
  }
  return true;
}

int RequestCodeList(TcpSocket& socket, uint16_t market, CCodeTable& table, int timeoutMs, bool* broken) {
  auto fail = [&] {
    if (broken) *broken = true;
    return 0;
  };
  if (broken) *broken = false;
  std::string frame = BuildFrame(BuildCodeListRequest(market));
  socket.SendAll(frame.data(), frame.size(), timeoutMs);  // a failed send shows in the read below

  unsigned char head[kReplyHeadSize];
  if (!ReceiveAll(socket, head, sizeof head, timeoutMs)) return fail();
  const int64_t rest = int64_t{platform::GetU32(head)} - int64_t{kBodyPrefixSize};
  const uint16_t kind = platform::GetU16(head + kFrameHeaderSize);
  if (rest <= 0) return 0;
  if (kind != KIND_CODE_LIST_DATA || rest <= static_cast<int64_t>(kCodeListBlockSize)) {
    return DrainBytes(socket, static_cast<uint64_t>(rest), timeoutMs) ? 0 : fail();
  }

  unsigned char block[kCodeListBlockSize];
  if (!ReceiveAll(socket, block, sizeof block, timeoutMs)) return fail();
  const uint32_t recordCount = platform::GetU32(block + 6);
  const int32_t stamp = platform::GetI32(block + 39);
  const uint64_t remaining = static_cast<uint64_t>(rest) - kCodeListBlockSize;
  if (recordCount == 0 || recordCount > kMaxCodeListRecords || remaining > kMaxCodeListRecordBytes) {
    return DrainBytes(socket, remaining, timeoutMs) ? 0 : fail();
  }

  // recordCount records, one more for a partial record; records the bytes do
  // not reach stay zero, bytes beyond the last record are dropped.
  size_t slots = recordCount + (remaining % CodeRecord::kSize != 0 ? 1 : 0);
  std::vector<unsigned char> bytes(slots * CodeRecord::kSize, 0);
  size_t take = static_cast<size_t>(std::min<uint64_t>(remaining, bytes.size()));
  if (!ReceiveAll(socket, bytes.data(), take, timeoutMs)) return fail();
  if (!DrainBytes(socket, remaining - take, timeoutMs)) return fail();

  std::vector<CodeRecord> records(slots);
  for (size_t i = 0; i < slots; ++i) records[i] = CodeRecord::FromBytes(bytes.data() + i * CodeRecord::kSize);
  table.SetMarketStamp(market, stamp);
  table.ReplaceMarketCodes(market, records.data(), records.data() + records.size());
  return 1;
}

int RefreshCodeLists(TcpSocket& socket, CCodeTable& table, int timeoutMs) {
  int changed = 0;
  for (uint16_t market = 0; market <= 3; ++market) {
    bool broken = false;
    changed += RequestCodeList(socket, market, table, timeoutMs, &broken);
    if (broken) break;  // nothing more can arrive on this connection
  }
  if (changed > 0) table.Save();
  return changed;
}

SignInOutcome RunSignIn(const SignInParams& p, const std::function<void(const platform::WString&)>& status) {
  SignInOutcome out;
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
  if (!portOk || !socket.Connect(address, static_cast<uint16_t>(portOk ? p.port : 0), p.timeoutMs)) {
    status(kStatusConnectFailed);
    return out;
  }
  status(kStatusConnected);
  if (!socket.SendAll(p.loginFrame.data(), p.loginFrame.size(), p.timeoutMs)) {
    status(kStatusSendFailed);
    return out;
  }
  status(kStatusSent);

  unsigned char head[kReplyHeadSize];
  if (!ReceiveAll(socket, head, sizeof head, p.timeoutMs)) {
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
  if (!ReceiveAll(socket, body, sizeof body, p.timeoutMs)) {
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
  if (!ReceiveAll(socket, ids.data(), ids.size(), p.timeoutMs)) {
    status(kStatusReceiveFailed);
    return out;
  }
  out.success = true;
  for (uint32_t i = 0; i < count; ++i) out.marketIds.push_back(platform::GetU16(ids.data() + 2 * i));
  if (count == 0 || !p.table) return out;
  // What follows the ids belongs to this reply; the code lists come after it.
  p.table->Load(p.codeTablePath);
  if (DrainBytes(socket, idBytesHeld - 2 * count, p.timeoutMs)) RefreshCodeLists(socket, *p.table, p.timeoutMs);
  return out;
}

}  // namespace session
