#pragma once
// The device session: everything that the programs of one user share at run
// time (window registry, shared memory, registered message ids, single-instance
// locks, mailboxes) lives in one per-user directory with mode 0700.
//
// Location: $DEVICE_SESSION_DIR when set (tests and parallel runs keep apart
// through it), else $XDG_RUNTIME_DIR/vq-device, else /tmp/vq-device-<uid>.
#include <string>
#include <string_view>

namespace platform {

// Creates the session directory when missing and checks it: it must be a real
// directory (not a symbolic link) owned by this user; its mode is tightened to
// 0700 when looser. On failure returns false with the reason in `error`.
bool SessionDirectory(std::string& path, std::string* error = nullptr);

// Opens a file of the session directory: `flags` as for open(2) (with
// O_CREAT a new file gets mode 0600). Another program of the session may
// have put something else in a session file's place, so the file is opened
// without waiting (a FIFO would hold the opener until a writer comes, for
// ever), without following a symbolic link, and taken only when it is a
// regular file. The descriptor is close-on-exec and blocking as usual.
// -1 when it cannot be had, with errno set (ENOENT when missing, ELOOP for a
// link, EINVAL for anything but a regular file); the reason also in `error`.
int OpenSessionFile(const std::string& path, int flags, std::string* error = nullptr);

// A file name made from an object name (any characters): letters, digits,
// '-', '_' and '.' are kept, every other byte of the UTF-8 form becomes %XX.
// Over-long names are cut and end in a hash of the whole name, so distinct
// names stay distinct files.
std::string SessionFileName(std::string_view prefix, std::string_view utf8Name);

}  // namespace platform
