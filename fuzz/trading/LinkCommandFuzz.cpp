// A command block of the link with the quote client as the trading client
// reads it (any bytes, any view size up to a whole block and beyond), and
// the command's parsing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "screens/TradeLink.h"
#include "trading/EntrustCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::WString text = screens::ReadCommandBlock(data, size);
  if (text.size() > size / 2 || text.find(u'\0') != platform::WString::npos) std::abort();

  if (const auto order = trading::ParseEntrustCommand(text)) {
    // Fields are pieces of the text between separators.
    if (order->contract.find(u'|') != platform::WString::npos || order->price.find(u'|') != platform::WString::npos)
      std::abort();
    if (text.find(u"Entrust") == platform::WString::npos) std::abort();
  }

  // Written into a block of the link's size and read back: the text, cut to
  // 255 characters, always followed by a zero character.
  std::vector<uint8_t> block(screens::kShareMemSize, 0xFF);
  const size_t bytes = screens::WriteCommandBlock(block.data(), block.size(), text);
  if (bytes > 510 || bytes % 2 != 0) std::abort();
  if (screens::ReadCommandBlock(block.data(), block.size()) != text.substr(0, bytes / 2)) std::abort();
  return 0;
}
