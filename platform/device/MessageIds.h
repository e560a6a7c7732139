#pragma once
// Registered window-message ids shared by the programs of the session.
//
// The same name gives the same id in every process of the session, for as long
// as the session directory lives; names compare without regard to ASCII case.
// Ids lie in 0xC000..0xFFFF, above every fixed and WM_USER-based message.
#include <cstdint>

#include "platform/base/Strings.h"

namespace platform {

// The id registered for `name`, registering it when new. 0 when it cannot be
// registered (empty name, a name holding a line break or a zero character,
// every id taken, or no session directory); callers fall back to their own.
uint32_t RegisterMessageName(WStringView name);

}  // namespace platform
