// GetLineInfo as a host calls it (the library loaded with dlopen), against a
// mock ModemManager on a private system bus: a dbus-daemon of the test's own,
// listening in a temporary folder, and a python3-dbusmock service on it. Both
// are children of the test, stopped by their process ids when the test ends,
// also when it fails.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/LineInfo.h"
#include "tests/common/ChildProgram.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using GetLineInfoFn = int (*)(void*, uint32_t);

constexpr unsigned char kUntouched = 0xAB;

// A text as the line information holds it: UTF-16LE with its terminating
// zero, encoded here by the compiler.
Bytes Utf16Le(const std::u16string& text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<unsigned char>(c & 0xFF));
    out.push_back(static_cast<unsigned char>(c >> 8));
  }
  out.insert(out.end(), {0, 0});
  return out;
}

uint32_t Word(const Bytes& b, size_t index) {
  return static_cast<uint32_t>(b[index * 4]) | (static_cast<uint32_t>(b[index * 4 + 1]) << 8) |
         (static_cast<uint32_t>(b[index * 4 + 2]) << 16) | (static_cast<uint32_t>(b[index * 4 + 3]) << 24);
}

// Text `field` (0 manufacturer .. 4 subscriber number) of a copied block,
// read through its size and offset; "" for size 0.
std::u16string Text(const Bytes& block, size_t field) {
  const uint32_t size = Word(block, 3 + field * 2), offset = Word(block, 4 + field * 2);
  std::u16string text;
  for (uint32_t i = 0; i + 2 < size; i += 2)
    text.push_back(static_cast<char16_t>(block.at(offset + i) | (block.at(offset + i + 1) << 8)));
  return text;
}

class LineInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vq-lineinfo-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("DEVICE_SESSION_DIR", (dir_ / "session").c_str(), 1);
    setenv("DEVICE_DISPLAY", "headless", 1);
    // Until a test starts its bus, the system bus is a socket nobody serves.
    SetBusAddress("unix:path=" + (dir_ / "no-bus").string());
    library_ = dlopen(PASHLET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    getLineInfo_ = reinterpret_cast<GetLineInfoFn>(dlsym(library_, "GetLineInfo"));
    ASSERT_NE(getLineInfo_, nullptr);
  }
  void TearDown() override {
    if (silent_ >= 0) ::close(silent_);
    mock_.Kill();
    bus_.Kill();
    if (library_) dlclose(library_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void SetBusAddress(const std::string& address) {
    address_ = address;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }

  // A system-like bus of the test's own, open to every user of this machine
  // (the test and its mock only ever reach it through the private socket).
  void StartBus() {
    const fs::path config = dir_ / "system.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>system</type>\n"
                             "  <listen>unix:path="
                          << (dir_ / "system_bus_socket").string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "    <allow send_type=\"method_call\"/>\n"
                             "    <allow send_type=\"signal\"/>\n"
                             "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
                             "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
                             "    <allow receive_type=\"method_call\"/>\n"
                             "    <allow receive_type=\"signal\"/>\n"
                             "    <allow receive_requested_reply=\"true\" receive_type=\"method_return\"/>\n"
                             "    <allow receive_requested_reply=\"true\" receive_type=\"error\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    ASSERT_TRUE(
        bus_.Start(DBUS_DAEMON, {"--nofork", "--nopidfile", "--config-file=" + config.string(), "--print-address"}));
    std::string address;
    ASSERT_TRUE(bus_.ReadLine(address, testsupport::kStartTimeoutMs)) << "the bus did not start";
    SetBusAddress(address);
  }

  // The mock service with `scenario` (see mock_modem_manager.py); returns
  // once it owns its name.
  void StartMock(const std::string& scenario) {
    ASSERT_TRUE(mock_.Start(PYTHON3, {MOCK_MODEM_MANAGER, scenario}, {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}));
    std::string line;
    ASSERT_TRUE(mock_.ReadLine(line, testsupport::kStartTimeoutMs)) << "the mock did not start";
    ASSERT_EQ(line, "READY");
  }

  // Calls the export with a buffer of `size` bytes followed by guard bytes,
  // all filled with kUntouched; the whole buffer comes back in `buffer`.
  int Call(uint32_t size, Bytes& buffer) {
    buffer.assign(size + 64, kUntouched);
    int status = getLineInfo_(buffer.data(), size);
    return status;
  }

  // Call, timed: the milliseconds it took.
  long long TimedCall(uint32_t size, Bytes& buffer, int& status) {
    const auto start = std::chrono::steady_clock::now();
    status = Call(size, buffer);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }

  fs::path dir_;
  std::string address_;
  void* library_ = nullptr;
  GetLineInfoFn getLineInfo_ = nullptr;
  testsupport::Child bus_;
  testsupport::Child mock_;
  int silent_ = -1;  // a listening socket nobody answers on
};

// Descriptors this process holds: a bus connection left open shows here.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

bool AllUntouched(const Bytes& b) {
  for (unsigned char c : b)
    if (c != kUntouched) return false;
  return true;
}

// One modem with every text, a name beyond ASCII (a character outside the
// basic plane takes two UTF-16 units), properties the line does not use, and
// its SIM.
const char* const kOneModem = R"({
  "modems": [{"number": 0, "properties": {
    "Manufacturer": "Ünterwald 电信 𝄞", "Model": "LM-200", "Revision": "R1.07",
    "EquipmentIdentifier": "356938035643809", "State": 8, "PrimaryPort": "ttyUSB2",
    "Sim": "/org/freedesktop/ModemManager1/SIM/0"}}],
  "sims": [{"number": 0, "Imsi": "460001234567890"}]})";

// The block kOneModem gives, written out: header words, then the texts.
Bytes OneModemBlock() {
  const uint32_t header[13] = {174, 174, 174, 32, 52, 14, 84, 12, 98, 32, 110, 32, 142};
  Bytes b;
  for (uint32_t w : header)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(w >> (8 * i)));
  for (const char16_t* text : {u"Ünterwald 电信 𝄞", u"LM-200", u"R1.07", u"356938035643809", u"460001234567890"}) {
    Bytes t = Utf16Le(text);
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

TEST_F(LineInfoTest, NoLineWithoutBusServiceOrModem) {
  Bytes buffer;
  EXPECT_EQ(Call(256, buffer), -1) << "no bus";
  EXPECT_TRUE(AllUntouched(buffer));

  StartBus();
  EXPECT_EQ(Call(256, buffer), -1) << "no service";
  EXPECT_TRUE(AllUntouched(buffer));

  StartMock(R"({"sims": [{"number": 0, "Imsi": "460001234567890"}]})");
  EXPECT_EQ(Call(256, buffer), -1) << "no modem";
  EXPECT_TRUE(AllUntouched(buffer));
}

TEST_F(LineInfoTest, OneModemCopiedByteForByte) {
  StartBus();
  StartMock(kOneModem);
  const Bytes expected = OneModemBlock();
  ASSERT_EQ(expected.size(), 174u);

  Bytes buffer;
  const size_t descriptors = OpenDescriptors();
  ASSERT_EQ(Call(256, buffer), 6);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 174), expected);
  EXPECT_TRUE(AllUntouched(Bytes(buffer.begin() + 174, buffer.end()))) << "written past the block";

  // A buffer shorter than the block takes its first bytes, still status 6,
  // with a header true of what arrived: total and used size are the bytes
  // copied, the needed size the whole block's, and a text that did not fit
  // whole is absent (size 0, offset 0).
  struct Short {
    uint32_t size;
    std::vector<uint32_t> header;  // the words that arrived whole
  } shorts[] = {
      {142, {142, 174, 142, 32, 52, 14, 84, 12, 98, 32, 110, 0, 0}},
      {141, {141, 174, 141, 32, 52, 14, 84, 12, 98, 0, 0, 0, 0}},
      {60, {60, 174, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {52, {52, 174, 52, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {9, {9, 174}},
      {1, {}},
      {0, {}},
  };
  for (const Short& c : shorts) {
    SCOPED_TRACE(c.size);
    ASSERT_EQ(Call(c.size, buffer), 6);
    for (size_t i = 0; i < c.header.size(); ++i) EXPECT_EQ(Word(buffer, i), c.header[i]) << "word " << i;
    const size_t headerBytes = std::min<size_t>(c.size, 52);
    if (c.size == 1) {
      EXPECT_EQ(buffer[0], 1);  // the low byte of the total size
    }
    EXPECT_EQ(Bytes(buffer.begin() + static_cast<long>(headerBytes), buffer.begin() + c.size),
              Bytes(expected.begin() + static_cast<long>(headerBytes), expected.begin() + c.size));
    EXPECT_TRUE(AllUntouched(Bytes(buffer.begin() + c.size, buffer.end())));
  }
  // Every text the header names can be read within what arrived.
  ASSERT_EQ(Call(142, buffer), 6);
  EXPECT_EQ(Text(buffer, 0), u"Ünterwald 电信 𝄞");
  EXPECT_EQ(Text(buffer, 3), u"356938035643809");
  EXPECT_EQ(Text(buffer, 4), u"");
  EXPECT_EQ(getLineInfo_(nullptr, 256), 6) << "no buffer: nothing copied";
  EXPECT_EQ(OpenDescriptors(), descriptors) << "a connection was left open";
}

TEST_F(LineInfoTest, LastModemInPathNumberOrderIsTheLine) {
  // Modem 12 is listed first and sorts first as text: only the numbers
  // make it the last.
  StartBus();
  StartMock(R"({"modems": [
    {"number": 12, "properties": {"Manufacturer": "Twelve", "EquipmentIdentifier": "120000000000012"}},
    {"number": 3, "properties": {"Manufacturer": "Three", "EquipmentIdentifier": "030000000000003"}}]})");
  Bytes buffer;
  ASSERT_EQ(Call(256, buffer), 6);
  EXPECT_EQ(Text(buffer, 0), u"Twelve");
  EXPECT_EQ(Text(buffer, 3), u"120000000000012");
}

TEST_F(LineInfoTest, SubscriberNumberEmptyWithoutAReadableSim) {
  struct Case {
    const char* name;
    const char* simProperty;
  } cases[] = {
      {"no SIM property", ""},
      {"no SIM (\"/\")", R"(, "Sim": "/")"},
      {"SIM object missing", R"(, "Sim": "/org/freedesktop/ModemManager1/SIM/9")"},
  };
  StartBus();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartMock(std::string(R"({"modems": [{"number": 0, "properties": {"Manufacturer": "M", "Model": "",
      "Revision": "R", "EquipmentIdentifier": "356938035643809")") +
              c.simProperty + R"(}}], "sims": [{"number": 0, "Imsi": "460001234567890"}]})");
    Bytes buffer;
    ASSERT_EQ(Call(256, buffer), 6);
    // Manufacturer at 52 (4 bytes), no model, revision at 56, serial at 60.
    const uint32_t header[13] = {92, 92, 92, 4, 52, 0, 0, 4, 56, 32, 60, 0, 0};
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(Word(buffer, i), header[i]) << "word " << i;
    EXPECT_EQ(Text(buffer, 3), u"356938035643809");
    EXPECT_TRUE(AllUntouched(Bytes(buffer.begin() + 92, buffer.end())));
    mock_.Kill();
  }
}

TEST_F(LineInfoTest, NothingCopiedWithoutSerialNumberOrReadableModem) {
  struct Case {
    const char* name;
    const char* properties;
    int status;
  } cases[] = {
      {"no IMEI", R"("Manufacturer": "M", "Model": "X", "Sim": "/org/freedesktop/ModemManager1/SIM/0")", 5},
      {"empty IMEI", R"("Manufacturer": "M", "EquipmentIdentifier": "")", 5},
      {"manufacturer not a text", R"("Manufacturer": 7, "EquipmentIdentifier": "356938035643809")", -2},
  };
  StartBus();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartMock(std::string(R"({"modems": [{"number": 0, "properties": {)") + c.properties +
              R"(}}], "sims": [{"number": 0, "Imsi": "460001234567890"}]})");
    Bytes buffer;
    EXPECT_EQ(Call(256, buffer), c.status);
    EXPECT_TRUE(AllUntouched(buffer));
    mock_.Kill();
  }
}

TEST_F(LineInfoTest, OverlongTextsAreCutBeforeTheyAreConverted) {
  // Four texts of 64 KB each (sixteen times the bound), and a character
  // beyond ASCII straddles the cut of one: each arrives cut to its bound, at
  // a character's start.
  const size_t big = 64 * 1024;
  StartBus();
  StartMock(R"({"modems": [{"number": 0, "properties": {
    "Manufacturer": {"repeat": "M", "times": )" +
            std::to_string(big) + R"(},
    "Model": {"repeat": "X", "times": )" +
            std::to_string(big) + R"(},
    "Revision": {"repeat": "电", "times": )" +
            std::to_string(big / 3) + R"(},
    "EquipmentIdentifier": {"repeat": "3", "times": )" +
            std::to_string(big) + R"(}}}]})");
  Bytes buffer;
  ASSERT_EQ(Call(4096, buffer), 6);
  const size_t cap = platform::kLineTextMaxBytes;
  const size_t whole = 52 + 2 * (cap + 1) * 3 + 2 * (cap / 3 + 1);
  EXPECT_EQ(Word(buffer, 1), whole) << "needed size";
  ASSERT_EQ(Call(static_cast<uint32_t>(whole), buffer), 6);
  EXPECT_EQ(Word(buffer, 2), whole) << "used size";
  EXPECT_EQ(Text(buffer, 0), std::u16string(cap, u'M'));
  EXPECT_EQ(Text(buffer, 2), std::u16string(cap / 3, u'电'));
  EXPECT_EQ(Text(buffer, 3), std::u16string(cap, u'3'));
}

// A service that answers each call slowly, though within the bound of one
// call, cannot hold the caller past the bound: it is the whole reading's.
TEST_F(LineInfoTest, SlowAnswersEndTheReadingAtOneBound) {
  StartBus();
  StartMock(R"({"delay_ms": 1800, "modems": [{"number": 0, "properties": {
    "Manufacturer": "M", "EquipmentIdentifier": "356938035643809",
    "Sim": "/org/freedesktop/ModemManager1/SIM/0"}}],
    "sims": [{"number": 0, "Imsi": "460001234567890"}]})");
  Bytes buffer;
  int status = 0;
  const long long took = TimedCall(256, buffer, status);
  // The modem's list came, its properties did not in time.
  EXPECT_EQ(status, -2);
  EXPECT_GE(took, platform::kLineInfoTimeoutMs - 100);
  // Three answers take 5.4 s; a loaded machine may add a little to the bound.
  EXPECT_LT(took, platform::kLineInfoTimeoutMs + 1500);
  EXPECT_TRUE(AllUntouched(buffer));
}

TEST_F(LineInfoTest, PeerThatNeverAnswersEndsInBoundedTime) {
  // A service that takes its name and never reads again, and a bus socket
  // that takes connections and never speaks: each costs one call's time-out.
  struct Case {
    const char* name;
    std::function<void()> setUp;
  } cases[] = {
      {"service never answers",
       [&] {
         StartBus();
         StartMock(R"({"hang": true})");
       }},
      {"bus never answers",
       [&] {
         const std::string path = (dir_ / "silent-bus").string();
         silent_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
         ASSERT_EQ(::bind(silent_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
         ASSERT_EQ(::listen(silent_, 8), 0);
         SetBusAddress("unix:path=" + path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    Bytes buffer;
    const size_t descriptors = OpenDescriptors();
    int status = 0;
    const long long took = TimedCall(256, buffer, status);
    EXPECT_EQ(status, -1);
    // One call waited its time-out; a loaded machine may add a little.
    EXPECT_GE(took, platform::kLineInfoTimeoutMs - 100);
    EXPECT_LT(took, platform::kLineInfoTimeoutMs + 5000);
    EXPECT_TRUE(AllUntouched(buffer));
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a connection was left open";
  }
}

}  // namespace
