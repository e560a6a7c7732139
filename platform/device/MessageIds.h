#pragma once
// Registered window-message ids shared by the programs of the session.
//
// The same name gives the same id in every process of the session, for as long
// as the session directory lives; names compare without regard to ASCII case.
// Ids lie in 0xC000..0xFFFF, above every fixed and WM_USER-based message.
//
// A name's id follows from a hash of it, moved on past ids that names
// registered before it took (the session's table of names settles that), so
// a program that cannot register a name while another program keeps the
// table's lock (stopped, hung) still gets the id the others get: the one its
// registration would give.
#include <cstdint>

#include "platform/base/Strings.h"

namespace platform {

// The id registered for `name`, registering it when new. 0 when it cannot be
// registered (empty name, a name holding a line break or a zero character,
// every id taken, or no session directory); callers fall back to their own.
// Registering a new name waits for the table's lock as FileLock::Lock does.
uint32_t RegisterMessageName(WStringView name);

}  // namespace platform
