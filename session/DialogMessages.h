#pragma once
// Private messages that every data dialog posts to itself.
#include <cstdint>

#include "platform/ui/UiTypes.h"

namespace session {

// Subscription of the dialog's instruments; its modes differ by dialog.
inline constexpr std::uint32_t WM_SUBSCRIBE = platform::ui::WM_USER + 1405;

}  // namespace session
