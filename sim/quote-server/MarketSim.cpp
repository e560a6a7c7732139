#include "sim/quote-server/MarketSim.h"

#include <algorithm>
#include <limits>

#include "platform/base/Bytes.h"
#include "sim/catalogue/Catalogue.h"
#include "sim/quote-server/ServerTime.h"
#include "sim/quote-server/Wire.h"

namespace sim {

namespace {

// Mixes values into a seed for a generator of its own, so that history does
// not depend on how many pushes happened before it was asked for.
uint64_t Mix(uint64_t a, uint64_t b) {
  Rng r(a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2)));
  return r.Next();
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int16_t Clamp16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

void PutField(std::string& body, size_t offset, int32_t v) {
  platform::PutI32(body.data() + offset, v);
}

// Largest price step of one bar, in ticks, by period kind.
int32_t StepTicks(uint8_t kind) {
  switch (kind) {
    case 1:
    case 2:
      return 3;
    case 3:
      return 6;
    case 4:
      return 30;
    case 5:
      return 70;
    case 6:
      return 150;
    default:
      return 400;
  }
}

bool IsWeekday(uint32_t t) {
  return WeekdayOf(t) < 5;
}

// The last price kept one tick inside the limits, so that the bid and the ask
// one tick away are prices the trading server accepts.
int32_t InsideLimits(const QuoteState& s, int32_t tick, int32_t price) {
  return std::clamp(price, s.lowerLimit + tick, std::max(s.lowerLimit + tick, s.upperLimit - tick));
}

}  // namespace

uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int32_t Rng::Range(int32_t lo, int32_t hi) {
  if (hi <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  return static_cast<int32_t>(lo + static_cast<int64_t>(Next() % span));
}

const std::vector<uint8_t>& MarketSim::UpdateColumns() {
  // The prices first, so that even a push cut to three fields shows the bid
  // below the last price and the ask above it; then the volumes of both
  // sides and of the day, the open interest, and the day's high and low.
  static const std::vector<uint8_t> cols = {9, 14, 16, 15, 17, 10, 11, 7, 8};
  return cols;
}

MarketSim::MarketSim(uint64_t seed, uint32_t startTime) : seed_(seed), rng_(seed) {
  for (const Instrument& ins : Instruments()) {
    QuoteState s;
    s.time = startTime;
    int32_t tick = ins.tickSize;
    // The settlement and the daily limits are the catalogue's, the same the
    // trading server checks orders against.
    s.prevSettle = ins.basePrice;
    s.upperLimit = ins.limitUp;
    s.lowerLimit = ins.limitDown;
    s.open = InsideLimits(s, tick, s.prevSettle + tick * rng_.Range(-5, 5));
    s.last = s.open;
    s.high = std::max(s.open, s.last);
    s.low = std::min(s.open, s.last);
    s.volume = rng_.Range(100, 5000);
    s.lastDeal = rng_.Range(1, 40);
    s.prevOpenInterest = rng_.Range(10000, 90000);
    s.openInterest = s.prevOpenInterest + rng_.Range(-500, 500);
    s.bid = s.last - tick;
    s.ask = s.last + tick;
    s.bidVolume = rng_.Range(1, 300);
    s.askVolume = rng_.Range(1, 300);
    states_.push_back(s);
  }
}

std::vector<FieldUpdate> MarketSim::Step(size_t i, uint32_t time, size_t maxUpdates) {
  QuoteState& s = states_[i];
  int32_t tick = Instruments()[i].tickSize;
  s.time = time;
  s.last = InsideLimits(s, tick, s.last + tick * rng_.Range(-3, 3));
  s.high = std::max(s.high, s.last);
  s.low = std::min(s.low, s.last);
  s.lastDeal = rng_.Range(1, 40);
  s.volume = Clamp32(static_cast<int64_t>(s.volume) + s.lastDeal);
  s.openInterest = std::max(0, s.openInterest + rng_.Range(-8, 8));
  s.bid = s.last - tick;
  s.ask = s.last + tick;
  s.bidVolume = rng_.Range(1, 300);
  s.askVolume = rng_.Range(1, 300);
  std::vector<FieldUpdate> out;
  for (uint8_t col : UpdateColumns()) {
    if (out.size() >= maxUpdates) break;
    int32_t v = 0;
    switch (col) {
      case 9:
        v = s.last;
        break;
      case 10:
        v = s.volume;
        break;
      case 11:
        v = s.openInterest;
        break;
      case 14:
        v = s.bid;
        break;
      case 15:
        v = s.bidVolume;
        break;
      case 16:
        v = s.ask;
        break;
      case 17:
        v = s.askVolume;
        break;
      case 7:
        v = s.high;
        break;
      case 8:
        v = s.low;
        break;
    }
    out.emplace_back(col, v);
  }
  return out;
}

std::string MarketSim::QuoteBody(size_t i) const {
  const QuoteState& s = states_[i];
  int32_t tick = Instruments()[i].tickSize;
  std::string b(wire::kQuoteBodySize, '\0');
  platform::PutU32(b.data(), s.time);
  PutField(b, 9, s.open);
  PutField(b, 13, s.high);
  PutField(b, 17, s.low);
  PutField(b, 21, s.prevSettle);  // previous close
  PutField(b, 25, s.last);
  PutField(b, 29, s.volume);
  PutField(b, 33, s.lastDeal);
  PutField(b, 37, s.openInterest);
  PutField(b, 41, s.prevSettle);  // reference of the chart panels
  PutField(b, 45, s.prevSettle);  // reference of changes and colours
  // Five levels of bids and asks, one tick apart.
  PutField(b, 49, s.bid);
  PutField(b, 53, s.bidVolume);
  PutField(b, 73, s.ask);
  PutField(b, 77, s.askVolume);
  const size_t bidLevels[][2] = {{57, 61}, {65, 69}, {113, 117}, {121, 125}};
  const size_t askLevels[][2] = {{81, 85}, {89, 93}, {129, 133}, {137, 141}};
  for (int k = 0; k < 4; ++k) {
    PutField(b, bidLevels[k][0], s.bid - tick * (k + 1));
    PutField(b, bidLevels[k][1], (s.bidVolume * (k + 3)) % 500 + 1);
    PutField(b, askLevels[k][0], s.ask + tick * (k + 1));
    PutField(b, askLevels[k][1], (s.askVolume * (k + 5)) % 500 + 1);
  }
  PutField(b, 145, s.upperLimit);
  PutField(b, 149, s.lowerLimit);
  PutField(b, 109, s.prevOpenInterest);
  return b;
}

std::vector<uint32_t> MarketSim::BarTimes(size_t i, uint8_t kind, uint32_t count, uint32_t now) const {
  std::vector<uint32_t> times;  // newest first
  if (count == 0) return times;
  const MarketDef* market = FindMarket(Instruments()[i].market);
  if (kind == 2 || kind == 3) {
    uint32_t unit = kind == 2 ? 60 : 300;
    uint32_t day = DayStart(now);
    // Bounded walk back over days: a year of trading days is far more than
    // any request may ask for.
    for (int d = 0; d < 400 && times.size() < count; ++d, day -= kSecondsPerDay) {
      if (!IsWeekday(day)) continue;
      for (int s = 4; s >= 0 && times.size() < count; --s) {
        const Session& ses = market->sessions[static_cast<size_t>(s)];
        if (ses.start >= ses.end) continue;
        for (int m = ses.end - 1; m >= ses.start && times.size() < count; --m) {
          uint32_t t = day + static_cast<uint32_t>(m) * 60;
          if (t % unit != 0 || t > now) continue;
          times.push_back(t);
        }
      }
    }
  } else {
    CivilDate date = DateOf(now);
    uint32_t t;
    for (uint32_t n = 0; n < count; ++n) {
      switch (kind) {
        case 4: {
          if (n > 0 && times.back() < 8 * kSecondsPerDay) return times;  // the start of server time
          t = n == 0 ? DayStart(now) : times.back() - kSecondsPerDay;
          while (!IsWeekday(t)) t -= kSecondsPerDay;
          break;
        }
        case 5: {
          if (n > 0 && times.back() < 7 * kSecondsPerDay) return times;
          t = n == 0 ? DayStart(now) - static_cast<uint32_t>(WeekdayOf(now)) * kSecondsPerDay
                     : times.back() - 7 * kSecondsPerDay;
          break;
        }
        case 6: {
          if (date.year < 1900) return times;  // server time starts in 1900
          t = ServerTimeOf(date.year, date.month, 1);
          if (--date.month == 0) {
            date.month = 12;
            --date.year;
          }
          break;
        }
        default: {
          if (date.year < 1900) return times;
          t = ServerTimeOf(date.year, 1, 1);
          --date.year;
          break;
        }
      }
      times.push_back(t);
    }
  }
  return times;
}

std::string MarketSim::Bars(size_t i, uint8_t kind, uint32_t count, uint32_t now) const {
  std::vector<uint32_t> times = BarTimes(i, kind, count, now);
  const QuoteState& s = states_[i];
  int32_t tick = Instruments()[i].tickSize;
  int32_t floor = std::max(tick, Instruments()[i].basePrice / 10);
  Rng r(Mix(Mix(seed_, i), (static_cast<uint64_t>(kind) << 32) | (times.empty() ? 0 : times.front())));
  std::string out(times.size() * wire::kKLineBarSize, '\0');
  int32_t close = s.last;
  int32_t interest = s.openInterest;
  int32_t maxStep = StepTicks(kind);
  int32_t volScale = kind <= 3 ? 1 : kind == 4 ? 40 : kind == 5 ? 200 : kind == 6 ? 800 : 9000;
  // Walk back from the current price, newest bar first.
  for (size_t n = 0; n < times.size(); ++n) {
    int32_t open = std::max(floor, close - tick * r.Range(-maxStep, maxStep));
    int32_t high = std::max(open, close) + tick * r.Range(0, maxStep / 2 + 1);
    int32_t low = std::max(floor, std::min(open, close) - tick * r.Range(0, maxStep / 2 + 1));
    int32_t volume = r.Range(1, 60) * volScale;
    char* p = out.data() + (times.size() - 1 - n) * wire::kKLineBarSize;
    platform::PutU32(p + 0, times[n]);
    platform::PutI32(p + 4, open);
    platform::PutI32(p + 8, high);
    platform::PutI32(p + 12, low);
    platform::PutI32(p + 16, close);
    platform::PutI32(p + 20, interest);
    platform::PutI32(p + 24, volume);
    platform::PutI32(p + 28, volume / 2);
    platform::PutI32(p + 32, (open + close) / 2);
    interest = std::max(0, interest + r.Range(-50, 50) * (kind <= 3 ? 1 : 10));
    close = open;
  }
  return out;
}

std::string MarketSim::Minutes(size_t i, uint32_t day, uint32_t now, long long count) const {
  day = DayStart(day);
  std::vector<uint32_t> times;
  const MarketDef* market = FindMarket(Instruments()[i].market);
  if (count >= 0) {
    const uint32_t opening = day + static_cast<uint32_t>(market->sessions[0].start) * 60;
    for (long long k = 0; k < count; ++k) times.push_back(opening + static_cast<uint32_t>(k) * 60);
  } else if (day <= now) {
    for (const Session& ses : market->sessions) {
      if (ses.start >= ses.end) break;
      for (int m = ses.start; m < ses.end; ++m) {
        uint32_t t = day + static_cast<uint32_t>(m) * 60;
        if (t <= now) times.push_back(t);
      }
    }
  }
  const QuoteState& s = states_[i];
  int32_t tick = Instruments()[i].tickSize;
  int32_t floor = std::max(tick, Instruments()[i].basePrice / 10);
  Rng r(Mix(Mix(seed_, i), day));
  size_t n = times.size();
  // Prices walk back from the current price for today and from the previous
  // settlement for an earlier day; volumes and interest run forward.
  std::vector<int32_t> prices(n);
  int32_t p = DayStart(now) == day ? s.last : s.prevSettle;
  for (size_t k = n; k-- > 0;) {
    prices[k] = p;
    p = std::clamp(p - tick * r.Range(-3, 3), std::max(floor, s.lowerLimit), s.upperLimit);
  }
  std::string out(n * wire::kMinuteRecordSize, '\0');
  uint32_t volume = 0;
  int32_t interest = s.prevOpenInterest;
  int64_t priceSum = 0;
  for (size_t k = 0; k < n; ++k) {
    volume += static_cast<uint32_t>(r.Range(0, 60));
    interest = std::max(0, interest + r.Range(-8, 8));
    priceSum += prices[k];
    int64_t average = priceSum / static_cast<int64_t>(k + 1);
    char* q = out.data() + k * wire::kMinuteRecordSize;
    platform::PutU32(q + 0, times[k]);
    platform::PutU32(q + 4, volume);
    platform::PutU32(q + 8, static_cast<uint32_t>(interest));
    platform::PutI32(q + 12, prices[k]);
    platform::PutI16(q + 16, Clamp16(average - prices[k]));
    platform::PutI16(q + 18, Clamp16(tick));
    platform::PutI16(q + 20, Clamp16(tick));
  }
  return out;
}

}  // namespace sim
