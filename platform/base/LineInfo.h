#pragma once
// General information of the device's cellular line: the modem's
// manufacturer, model, revision, serial number (its IMEI) and the subscriber
// number (the SIM's IMSI).
//
// On Linux the cellular line is a modem that ModemManager serves on the
// D-Bus system bus (the address in DBUS_SYSTEM_BUS_ADDRESS when set, else the
// standard system bus socket). One reading, with all its bus calls, is
// bounded by kLineInfoTimeoutMs, so a service that never answers, or answers
// each call slowly, cannot hold the caller longer; the connection is closed
// before the call returns, on every path. Of each text the service gives,
// at most kLineTextMaxBytes (UTF-8) are taken, so memory does not grow with
// what it sends.
//
// Callable from any thread: each call opens its own connection.
#include <cstddef>
#include <string>

namespace platform {

enum class LineInfoStatus : int {
  NoLineDevice = -1,   // no system bus, no ModemManager, no answer or no modem
  LineNotOpened = -2,  // the modem's properties could not be read
  // The next three are kept for the status table callers know, but never
  // returned here: there is no extension version to agree with a modem, and
  // its properties arrive in one read, so there is no separate size query.
  NoExtensionVersion = -3,
  SizeQueryFailed = -4,
  QueryFailed = -5,
  OutOfMemory = -6,
  NoSerialNumber = 5,  // read, but it holds no serial number: `info` untouched
  Read = 6,            // `info` holds the whole information
};

// Bound for one reading: the connection's set-up and every call on the
// system bus.
inline constexpr int kLineInfoTimeoutMs = 3000;
// Bound for each text taken from the service, in UTF-8 bytes; a longer text
// is cut before the character that would pass it.
inline constexpr size_t kLineTextMaxBytes = 4096;

// The information of one line, as read (UTF-16; an empty text is absent).
struct LineGeneralInfo {
  std::u16string manufacturer;
  std::u16string model;
  std::u16string revision;
  std::u16string serialNumber;
  std::u16string subscriberNumber;
};

// The line's general information as one block: a 52-byte header of 13
// little-endian 32-bit words (total, needed and used size, all three the
// block's whole size; then size and offset of the manufacturer, model,
// revision, serial number and subscriber number), followed by those texts in
// that order, each UTF-16LE with a terminating zero. A text's size counts its
// bytes with the zero and its offset is from the block's start; an empty text
// has size 0 and offset 0 and takes no bytes. Throws std::bad_alloc.
std::string LayOutLineGeneralInfo(const LineGeneralInfo& info);

// Fills `info` with the line's general information laid out as above when
// the status is Read; on any other status `info` is left untouched. With
// several modems, the one whose object path ends in the highest number is
// the line.
LineInfoStatus ReadLineGeneralInfo(std::string& info);

// What a caller's buffer of `size` bytes receives of `block` (laid out as
// above): its first min(size, block size) bytes, with the header made true
// of them. What a caller may rely on, for the header words that arrived:
//  - total size and used size: the number of bytes that arrived;
//  - needed size: the whole block's size (larger than the used size when
//    the buffer was too small: a buffer of that size gets all of it);
//  - a text with a non-zero size lies wholly within the bytes that arrived;
//    a text that did not fit has size 0 and offset 0, as an absent one.
// The byte layout is the block's; only those header words change.
std::string FitLineGeneralInfo(const std::string& block, size_t size);

}  // namespace platform
