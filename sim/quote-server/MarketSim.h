#pragma once
// Deterministic simulated markets: one random-walk quote per instrument, the
// field updates of each step, snapshots in the 161-byte quote layout, and
// history (bars and the day's minutes) aligned to their periods.
//
// Everything follows from the seed and the sequence of calls: the same seed
// and the same requests give the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// splitmix64: small, fast, and the same on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [lo, hi] (inclusive).
  int32_t Range(int32_t lo, int32_t hi);

 private:
  uint64_t state_;
};

struct QuoteState {
  uint32_t time = 0;
  int32_t prevSettle = 0;
  int32_t open = 0;
  int32_t high = 0;
  int32_t low = 0;
  int32_t last = 0;
  int32_t volume = 0;
  int32_t lastDeal = 0;  // volume of the latest step
  int32_t openInterest = 0;
  int32_t prevOpenInterest = 0;
  int32_t bid = 0;
  int32_t bidVolume = 0;
  int32_t ask = 0;
  int32_t askVolume = 0;
  int32_t upperLimit = 0;
  int32_t lowerLimit = 0;
};

// Column id and new value of one pushed field.
using FieldUpdate = std::pair<uint8_t, int32_t>;

class MarketSim {
 public:
  // Column ids a step reports, in this order; a push sends the first N (all
  // of them by default).
  static const std::vector<uint8_t>& UpdateColumns();

  MarketSim(uint64_t seed, uint32_t startTime);

  size_t Count() const { return states_.size(); }
  const QuoteState& State(size_t i) const { return states_[i]; }

  // Moves instrument i one step at `time` and returns its changed fields, the
  // first `maxUpdates` of UpdateColumns().
  std::vector<FieldUpdate> Step(size_t i, uint32_t time, size_t maxUpdates);

  // The 161-byte quote body of instrument i.
  std::string QuoteBody(size_t i) const;

  // `count` bars of period kind 2 to 7 (one minute, five minutes, day, week,
  // month, year), oldest first, the newest being the period that holds `now`
  // (or the last one before it). Each bar starts on its period's boundary;
  // minute bars lie inside the trading sessions and day bars on weekdays.
  // Returns the concatenated 40-byte records.
  std::string Bars(size_t i, uint8_t periodKind, uint32_t count, uint32_t now) const;

  // The 22-byte minute records of the trading day that holds `day`, one per
  // trading minute up to `now` (the whole day for a past day, none for a
  // future one). With `count` 0 or more, exactly that many minutes one after
  // another from the opening of the day's first session instead.
  std::string Minutes(size_t i, uint32_t day, uint32_t now, long long count = -1) const;

  uint64_t Seed() const { return seed_; }

 private:
  std::vector<uint32_t> BarTimes(size_t i, uint8_t periodKind, uint32_t count, uint32_t now) const;

  uint64_t seed_;
  Rng rng_;
  std::vector<QuoteState> states_;
};

}  // namespace sim
