// A second program for the data-protection tests:
//   protect_helper <out-file> protect <text>     writes the blob in hex
//   protect_helper <out-file> unprotect <hex>    writes the text, or "refused"
#include <fstream>
#include <string>

#include "platform/base/DataProtection.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::ofstream out(argv[1], std::ios::binary);
  std::string mode = argv[2], arg = argv[3];
  if (mode == "protect") {
    std::string blob;
    if (!platform::ProtectData(arg, blob)) return 1;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : blob) out << kHex[c >> 4] << kHex[c & 15];
    return 0;
  }
  if (mode == "unprotect") {
    std::string blob, plain;
    for (size_t i = 0; i + 1 < arg.size(); i += 2) blob += static_cast<char>(std::stoi(arg.substr(i, 2), nullptr, 16));
    out << (platform::UnprotectData(blob, plain) ? plain : std::string("refused"));
    return 0;
  }
  return 2;
}
