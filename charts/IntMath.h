#pragma once
// 32-bit chart arithmetic. Indicator and chart values are 32-bit integers that
// wrap on overflow exactly like the device's registers did; C++ signed overflow
// is undefined, so every step that may overflow goes through unsigned types.
// Conversions from floating point truncate toward zero and saturate instead of
// invoking undefined behaviour when a ratio leaves the 32-bit range.
#include <cmath>
#include <cstdint>
#include <limits>

namespace charts {

inline int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t Neg32(int32_t a) {
  return Sub32(0, a);
}
inline int32_t Abs32(int32_t a) {
  return a < 0 ? Neg32(a) : a;
}

// Truncating division. The one overflowing case, INT32_MIN / -1, wraps to
// INT32_MIN. A zero divisor is the caller's business: every formula decides
// its own value for it before dividing.
inline int32_t Div32(int32_t a, int32_t b) {
  if (b == -1) return Neg32(a);
  return a / b;
}

// (int) of a floating value: truncation toward zero, saturated at the 32-bit
// limits; NaN gives 0.
template <typename F>
inline int32_t TruncToInt32(F v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<F>(2147483648.0)) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<F>(-2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Percentage ratio in single precision: both integers as float, divided,
// multiplied by `scale` (100 or -100) in float, truncated.
inline int32_t RatioF(int32_t num, int32_t den, float scale = 100.0f) {
  float q = static_cast<float>(num) / static_cast<float>(den);
  float r = q * scale;
  return TruncToInt32(r);
}

// The same ratio in double precision.
inline int32_t RatioD(int32_t num, int32_t den) {
  double q = static_cast<double>(num) / static_cast<double>(den);
  return TruncToInt32(q * 100.0);
}

}  // namespace charts
