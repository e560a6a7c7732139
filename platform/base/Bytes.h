#pragma once
// Little-endian reads and writes of fixed-layout records. Records in files and
// on the wire are byte-packed with fields at odd offsets, so every access goes
// through these helpers instead of casting pointers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

inline uint16_t GetU16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t GetU32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}
inline int16_t GetI16(const void* p) { return static_cast<int16_t>(GetU16(p)); }
inline int32_t GetI32(const void* p) { return static_cast<int32_t>(GetU32(p)); }
inline float GetF32(const void* p) {
  uint32_t u = GetU32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

inline void PutU16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutI16(void* p, int16_t v) { PutU16(p, static_cast<uint16_t>(v)); }
inline void PutI32(void* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutF32(void* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(p, u);
}

// A zero-padded text field of fixed size. Reading stops at the first zero byte
// or at the field's end, whichever comes first: a field that fills its whole
// width has no terminator and must never be read past.
inline std::string_view GetField(const void* p, size_t size) {
  const char* c = static_cast<const char*>(p);
  const void* z = std::memchr(c, 0, size);
  return std::string_view(c, z ? static_cast<size_t>(static_cast<const char*>(z) - c) : size);
}

// Writes text into a field of `size` bytes, cut to at most `maxLen` bytes and
// zero-padded to the field's end.
inline void PutField(void* p, size_t size, std::string_view text, size_t maxLen) {
  size_t n = text.size() < maxLen ? text.size() : maxLen;
  if (n > size) n = size;
  std::memset(p, 0, size);
  std::memcpy(p, text.data(), n);
}

}  // namespace platform
