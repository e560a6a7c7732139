/*
 * Carries out the library's calls that need no dialog: starting a program, copying the cellular
 * line's information into a caller's buffer, and pressing a key through the device session, which
 * SendKey joins only once.
 */
#include "helperlib/HelperCalls.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/automation/DeviceShell.h"
#include "platform/base/LineInfo.h"
#include "platform/base/Process.h"
#include "platform/ui/Input.h"

namespace pashlet {

int CallApp(const char16_t* application, const char16_t* commandLine) {
  if (!application) return 0;
  // A null command line is passed on as an empty one.
  return platform::StartProgram(application, commandLine ? commandLine : u"") ? 1 : 0;
}

int GetLineInfo(void* buffer, std::uint32_t size) {
  std::string info;
  platform::LineInfoStatus status = platform::ReadLineGeneralInfo(info);
  // Only a Read status copies anything; every status is returned as its integer value.
  if (status == platform::LineInfoStatus::Read && buffer) {
    const std::string fitted = platform::FitLineGeneralInfo(info, size);
    std::memcpy(buffer, fitted.data(), fitted.size());
  }
  return static_cast<int>(status);
}

void SendKey(int key) {
  // Keys reach another program's window through the device session.
  static std::once_flag joined;
  std::call_once(joined, [] { platform::DeviceShell::JoinSession(); });
  // Only the low byte is kept, so 0x10D presses 0x0D.
  const unsigned code = static_cast<unsigned>(key) & 0xFF;
  platform::ui::KeyDown(code);
  // How long a hardware key stays down.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  platform::ui::KeyUp(code);
}

}  // namespace pashlet
