#pragma once
// Trading sessions of markets and single instruments, read from
// "MarTimesEx.dat" (never written by the programs).
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/Strings.h"

namespace session {

struct MarketTimeRecord {
  static constexpr size_t kSize = 42;
  static constexpr size_t kCodeSize = 8;
  static constexpr size_t kSessions = 5;

  std::array<uint8_t, kSize> bytes{};

  static MarketTimeRecord FromBytes(const void* p);

  uint16_t Market() const;
  void SetMarket(uint16_t market);
  std::string_view Code() const;  // at most 8 bytes
  void SetCode(std::string_view code);
  bool IsMarketRecord() const { return Code() == "FFFFFFFF"; }
  uint16_t SessionStart(size_t i) const;
  uint16_t SessionEnd(size_t i) const;
  void SetSession(size_t i, uint16_t start, uint16_t end);
  int8_t ZoneHours() const { return static_cast<int8_t>(bytes[31]); }
  void SetZoneHours(int8_t h) { bytes[31] = static_cast<uint8_t>(h); }
  uint16_t HasCodeEntries() const;
  void SetHasCodeEntries(uint16_t v);
};

class CMarketTimeTable {
 public:
  static constexpr size_t kHeaderSize = 6;

  // Number of records read, or -1 when none. A missing file is created empty.
  int Load(platform::WStringView path);
  int LoadFromBytes(std::string_view bytes);
  // 1 with `out` filled when the instrument or its market has trading times.
  int Find(uint16_t market, std::string_view code, MarketTimeRecord& out) const;
  void Clear() { records_.clear(); }
  int Count() const { return static_cast<int>(records_.size()); }

 private:
  std::vector<MarketTimeRecord> records_;
};

// Position of a minute of the day on the trading day, or -1 outside the
// sessions. Both ends of a session belong to it.
int GetSessionMinute(int minute, const MarketTimeRecord& record);

}  // namespace session
