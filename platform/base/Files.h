#pragma once
// Files and paths of the program folder.
//
// The programs build data paths as folder + backslash + name; NativePath maps
// those backslashes to the host's separator, so such paths work unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Strings.h"

namespace platform {

// Folder of the running executable, without a trailing separator. The
// environment variable DEVICE_PROGRAM_FOLDER overrides it (tests, demo runs).
WString ProgramFolder();

// A program path (UTF-16, backslashes allowed) as a host path in UTF-8.
std::string NativePath(WStringView path);

// Reads the whole file. False when it does not exist or cannot be read.
bool ReadWholeFile(WStringView path, std::string& out);

// Replaces the file's whole content: writes an unnamed temporary file in the
// same folder, flushes it, gives it a name and renames it over the old one,
// so that a crash leaves either the old content or the new one, never a mix,
// and no temporary file. Where the filesystem has no unnamed files the
// temporary file is named "<file>.tmp.<pid>.<n>" from the start; one left
// by a process that no longer runs is removed by the next save of that file.
// An existing file keeps its permissions.
bool WriteFileAtomic(WStringView path, std::string_view bytes);
// The same for a host path; a new file gets the permissions `newFileMode`.
// With `flush` false the new content is not flushed to the disk before it
// takes the old one's place: for a file that only tells what runs now,
// rewritten often, which a crash of the system may leave empty (never mixed).
bool WriteNativeFileAtomic(const std::string& nativePath, std::string_view bytes, unsigned newFileMode = 0644,
                           bool flush = true);
// The same for a file only its owner may read or write (0600), whatever
// permissions an earlier version of it had.
bool WritePrivateFileAtomic(WStringView path, std::string_view bytes);

// Tests only: `hook` runs inside every atomic write once the new content is
// flushed, before it takes the old file's place (a test kills the process
// there); null removes it.
void SetAtomicWriteHookForTests(void (*hook)());
// Tests only: false writes through named temporary files, as on a
// filesystem without unnamed ones.
void SetUnnamedTempFilesForTests(bool enabled);

// For code that opens its files itself (other open flags, a file held under a
// lock). Interrupted calls are retried.
// Appends everything from the descriptor's position to its end to `out`.
bool ReadToEnd(int fd, std::string& out);
// Writes every byte at the descriptor's position.
bool WriteAll(int fd, const void* data, size_t size);

bool FileExists(WStringView path);

// Creates the file empty when it is missing; an existing file is left as it
// is. False when it cannot be created (or the path is a folder).
bool EnsureFileExists(WStringView path);

// Creates the folder (and missing parents); an existing folder is fine.
bool CreateFolder(WStringView path);

// Size in bytes of an existing file.
bool GetFileSize(WStringView path, uint64_t& size);

// Last-write time of an existing file as UTC seconds; UtcToLocal (Time.h)
// gives the device's local time of it.
bool GetFileModifiedTime(WStringView path, int64_t& utcSeconds);

}  // namespace platform
