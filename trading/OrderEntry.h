#pragma once
// The arithmetic and texts of the order-entry screen, apart from its window:
// the quantity and price steppers, the offset an exchange accepts, the side
// that closes a position, the largest allowed quantity and the texts shown
// when a trading request gets no answer.
#include <cstdint>
#include <optional>

#include "platform/base/Strings.h"

namespace trading {

using platform::WString;
using platform::WStringView;

// Order sides and offsets, as the combo boxes list them.
enum OrderDirection : int { kBuy = 0, kSell = 1 };
enum OrderOffset : int { kOpen = 0, kClose = 1, kCloseToday = 2 };

// The quantity after the - or + button: the value read as a decimal integer
// (no number reads as 0) minus or plus one, and 1 whenever that is not
// positive. Held to the 32-bit range: plus at the largest value stays there.
WString StepQuantity(WStringView text, bool up);

// The price after the - or + button with this step: minus stops at 0; the
// text has two decimals, or none when they are ".00". Only the first 12
// characters of the text are read.
WString StepPrice(WStringView text, double step, bool up);

// Closing today's positions is only sent for exchange 0; elsewhere such an
// order goes out as a plain close.
int EffectiveOffset(int offset, uint16_t exchange);

// The side that closes a position whose direction text is given: a sold
// position ("卖") is closed by buying, a bought one ("买") by selling; none
// when the text names neither.
std::optional<int> CloseDirection(WStringView positionDirection);

// The largest quantity of a maximum-volume reply: its leading decimal
// integer (after optional blanks and a sign), held to the 32-bit range; 0
// when it starts with no digit, so that a reply without a figure never leaves
// the previous contract's figure standing.
int32_t ParseMaxVolume(WStringView reply);

// The quote server's port from "HQInfo.dat": none outside 0 to 65535, so a
// damaged record opens no connection instead of one to a wrapped port.
std::optional<uint16_t> QuotePort(int32_t port);

}  // namespace trading
