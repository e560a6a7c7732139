#include "platform/base/LineInfo.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.ModemManager1";
constexpr const char* kManagerPath = "/org/freedesktop/ModemManager1";
constexpr const char* kModemInterface = "org.freedesktop.ModemManager1.Modem";
constexpr const char* kSimInterface = "org.freedesktop.ModemManager1.Sim";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

constexpr size_t kHeaderSize = 52;

struct BusCloser {
  // Closed without flushing: nothing is left to send, and a flush could wait
  // on a peer that does not read.
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
struct SlotUnref {
  void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

int KeepReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  static_cast<Message*>(userdata)->reset(sd_bus_message_ref(reply));
  return 0;
}

using Clock = std::chrono::steady_clock;

// Sends a method call and waits for its reply until `deadline`, the
// connection's set-up included: the library's own waits (its
// authentication in particular) are longer than that, so the wait is ours.
// The successful reply, or null on an error reply, a lost connection or the
// time-out (a reply that comes later is dropped with the connection).
Message CallBounded(sd_bus* bus, Clock::time_point deadline, const char* path, const char* interface,
                    const char* member, const char* argument1 = nullptr, const char* argument2 = nullptr) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, kService, path, interface, member) < 0) return nullptr;
  Message call(raw);
  for (const char* argument : {argument1, argument2})
    if (argument && sd_bus_message_append_basic(call.get(), 's', argument) < 0) return nullptr;

  const auto timeoutUs = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (timeoutUs <= 0) return nullptr;
  Message reply;
  sd_bus_slot* rawSlot = nullptr;
  if (sd_bus_call_async(bus, &rawSlot, call.get(), KeepReply, &reply, static_cast<uint64_t>(timeoutUs)) < 0)
    return nullptr;
  Slot slot(rawSlot);  // unreferenced on return: a call still pending is cancelled
  while (!reply) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return nullptr;
    if (r > 0) continue;
    r = sd_bus_wait(bus, static_cast<uint64_t>(left));
    if (r < 0 && r != -EINTR) return nullptr;
  }
  if (sd_bus_message_is_method_error(reply.get(), nullptr)) return nullptr;
  return reply;
}

// Where a modem path stands in the scan: by the number that ends it
// (…/Modem/3 before …/Modem/12), as digits without leading zeros compared
// by length, then by value. A path without a final number comes first.
struct PathOrder {
  std::string_view number;
  std::string_view path;

  explicit PathOrder(std::string_view p) : path(p) {
    size_t start = p.size();
    while (start > 0 && p[start - 1] >= '0' && p[start - 1] <= '9') --start;
    number = p.substr(start);
    while (number.size() > 1 && number[0] == '0') number.remove_prefix(1);
  }
  bool operator<(const PathOrder& o) const {
    if (number.size() != o.number.size()) return number.size() < o.number.size();
    if (number != o.number) return number < o.number;
    return path < o.path;
  }
};

// Walks the dictionary (a{<key><value>}) at the message's read position: for
// each entry reads its key, of type `keyType` ('s' or 'o'), and calls
// `readValue(key)`, which reads or skips the value. False when the message is
// malformed or `readValue` returns false.
template <class ReadValue>
bool ForEachEntry(sd_bus_message* m, char keyType, const char* valueType, ReadValue readValue) {
  const std::string entry = keyType + std::string(valueType);
  if (sd_bus_message_enter_container(m, 'a', ("{" + entry + "}").c_str()) <= 0) return false;
  for (;;) {
    int r = sd_bus_message_enter_container(m, 'e', entry.c_str());
    if (r < 0) return false;
    if (r == 0) break;
    const char* key = nullptr;
    if (sd_bus_message_read_basic(m, keyType, &key) <= 0 || !readValue(key) || sd_bus_message_exit_container(m) < 0)
      return false;
  }
  return sd_bus_message_exit_container(m) >= 0;
}

// The object manager's answer (a{oa{sa{sv}}}): the path of the modem that is
// the line, "" when it lists none, false when the answer is malformed.
bool FindLineModem(sd_bus_message* m, std::string& modem) {
  modem.clear();
  return ForEachEntry(m, 'o', "a{sa{sv}}", [&](const char* path) {
    bool isModem = false;
    const bool read = ForEachEntry(m, 's', "a{sv}", [&](const char* interface) {
      isModem = isModem || std::strcmp(interface, kModemInterface) == 0;
      return sd_bus_message_skip(m, "a{sv}") >= 0;
    });
    // The scan does not stop at a modem: the last one in path order wins.
    if (read && isModem && (modem.empty() || PathOrder(modem) < PathOrder(path))) modem = path;
    return read;
  });
}

// Reads a variant holding one value of `type` ('s' or 'o') as text, at most
// kLineTextMaxBytes of it, cut before a character that would not fit. False
// when the variant holds anything else.
bool ReadTextVariant(sd_bus_message* m, char type, std::string& out) {
  const char contents[2] = {type, 0};
  if (sd_bus_message_enter_container(m, 'v', contents) <= 0) return false;
  const char* text = nullptr;
  if (sd_bus_message_read_basic(m, type, &text) <= 0) return false;
  // The text lies in the message: only what is kept is copied (and later
  // converted), however long the service made it.
  size_t length = ::strnlen(text, kLineTextMaxBytes + 1);
  if (length > kLineTextMaxBytes) {
    length = kLineTextMaxBytes;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  out.assign(text, length);
  return sd_bus_message_exit_container(m) >= 0;
}

struct ModemProperties {
  std::string manufacturer, model, revision, equipmentIdentifier, sim;
};

// Properties.GetAll of the modem (a{sv}); false when malformed or when a
// property we read has an unexpected type. Absent properties stay empty.
bool ReadModemProperties(sd_bus_message* m, ModemProperties& p) {
  const struct {
    const char* name;
    char type;
    std::string* out;
  } wanted[] = {
      {"Manufacturer", 's', &p.manufacturer},
      {"Model", 's', &p.model},
      {"Revision", 's', &p.revision},
      {"EquipmentIdentifier", 's', &p.equipmentIdentifier},
      {"Sim", 'o', &p.sim},
  };
  return ForEachEntry(m, 's', "v", [&](const char* name) {
    for (const auto& w : wanted)
      if (std::strcmp(name, w.name) == 0) return ReadTextVariant(m, w.type, *w.out);
    return sd_bus_message_skip(m, "v") >= 0;
  });
}

// The IMSI of the SIM object `simPath`; "" when there is no SIM ("/" or no
// path) or it cannot be read.
std::string ReadImsi(sd_bus* bus, Clock::time_point deadline, const std::string& simPath) {
  if (simPath.empty() || simPath == "/") return "";
  Message reply = CallBounded(bus, deadline, simPath.c_str(), kPropertiesInterface, "Get", kSimInterface, "Imsi");
  std::string imsi;
  if (!reply || !ReadTextVariant(reply.get(), 's', imsi)) return "";
  return imsi;
}

void PutText(std::string& block, size_t field, const std::u16string& text) {
  if (text.empty()) return;  // size 0, offset 0: already so
  const size_t offset = block.size();
  for (char16_t c : text) {
    block.push_back(static_cast<char>(c & 0xFF));
    block.push_back(static_cast<char>(c >> 8));
  }
  block.append(2, '\0');
  PutU32(&block[field], static_cast<uint32_t>(block.size() - offset));
  PutU32(&block[field + 4], static_cast<uint32_t>(offset));
}

LineInfoStatus ReadFromModemManager(std::string& info) {
  // One bound for the whole reading, however its time falls on the calls.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kLineInfoTimeoutMs);
  sd_bus* rawBus = nullptr;
  if (sd_bus_open_system(&rawBus) < 0) return LineInfoStatus::NoLineDevice;
  Bus bus(rawBus);

  std::string modem;
  {
    Message objects =
        CallBounded(bus.get(), deadline, kManagerPath, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    if (!objects || !FindLineModem(objects.get(), modem) || modem.empty()) return LineInfoStatus::NoLineDevice;
  }

  ModemProperties properties;
  {
    Message all = CallBounded(bus.get(), deadline, modem.c_str(), kPropertiesInterface, "GetAll", kModemInterface);
    if (!all || !ReadModemProperties(all.get(), properties)) return LineInfoStatus::LineNotOpened;
  }

  LineGeneralInfo general;
  general.manufacturer = Utf8ToWide(properties.manufacturer);
  general.model = Utf8ToWide(properties.model);
  general.revision = Utf8ToWide(properties.revision);
  general.serialNumber = Utf8ToWide(properties.equipmentIdentifier);
  general.subscriberNumber = Utf8ToWide(ReadImsi(bus.get(), deadline, properties.sim));
  if (general.serialNumber.empty()) return LineInfoStatus::NoSerialNumber;
  info = LayOutLineGeneralInfo(general);
  return LineInfoStatus::Read;
}

}  // namespace

std::string LayOutLineGeneralInfo(const LineGeneralInfo& info) {
  std::string block(kHeaderSize, '\0');
  size_t field = 12;
  for (const std::u16string* text :
       {&info.manufacturer, &info.model, &info.revision, &info.serialNumber, &info.subscriberNumber}) {
    PutText(block, field, *text);
    field += 8;
  }
  const auto size = static_cast<uint32_t>(block.size());
  for (size_t word = 0; word < 3; ++word) PutU32(&block[word * 4], size);
  return block;
}

std::string FitLineGeneralInfo(const std::string& block, size_t size) {
  if (block.size() < kHeaderSize) return block.substr(0, size);
  std::string header = block.substr(0, kHeaderSize);
  const size_t used = std::min(block.size(), size);
  PutU32(&header[0], static_cast<uint32_t>(used));
  PutU32(&header[8], static_cast<uint32_t>(used));
  // Word 1 stays the whole block's size.
  for (size_t field = 12; field < kHeaderSize; field += 8) {
    const uint64_t textSize = GetU32(&header[field]), offset = GetU32(&header[field + 4]);
    if (textSize != 0 && offset + textSize > used) {
      PutU32(&header[field], 0);
      PutU32(&header[field + 4], 0);
    }
  }
  std::string fitted = header + block.substr(kHeaderSize);
  fitted.resize(used);
  return fitted;
}

LineInfoStatus ReadLineGeneralInfo(std::string& info) {
  try {
    return ReadFromModemManager(info);
  } catch (const std::bad_alloc&) {
    return LineInfoStatus::OutOfMemory;
  }
}

}  // namespace platform
