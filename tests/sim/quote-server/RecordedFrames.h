#pragma once
// The frames the quote test server recorded, read back from the lines of its
// control command FRAMES ("FRAME <seq> <conn> <ms> <hex>").
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Bytes.h"

namespace simtest {

struct RecordedFrame {
  std::string conn;   // the server's connection number
  std::string bytes;  // header and body
  int64_t ms = 0;     // when it arrived, in the server's milliseconds
  uint8_t Flags() const { return bytes.size() > 4 ? static_cast<uint8_t>(bytes[4]) : 0; }
  std::string Body() const { return bytes.size() > 10 ? bytes.substr(10) : std::string(); }
  uint16_t Kind() const { return bytes.size() >= 12 ? platform::GetU16(bytes.data() + 10) : 0; }
};

// The frames of the lines, all or those of one kind.
inline std::vector<RecordedFrame> ParseFrames(const std::vector<std::string>& lines, int kind = -1) {
  std::vector<RecordedFrame> out;
  for (const auto& line : lines) {
    std::istringstream in(line);
    std::string word, seq, conn, hex;
    int64_t ms = 0;
    if (!(in >> word >> seq >> conn >> ms >> hex) || word != "FRAME") continue;
    RecordedFrame f{conn, {}, ms};
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      f.bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    if (kind < 0 || f.Kind() == kind) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace simtest
