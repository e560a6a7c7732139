#include "session/SingleInstance.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/base/CodePage.h"
#include "platform/device/WindowRegistry.h"
#include "platform/ui/Ui.h"

namespace session {

namespace {

std::string ModulePath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

bool CSingleInstance::Check() {
  const std::string module = ModulePath();
  if (module.empty()) return true;
  if (lock_.Acquire(platform::Utf8ToWide(module)) || !lock_.HeldElsewhere()) return true;
  auto& registry = platform::WindowRegistry::Instance();
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (registry.Ok()) {
      for (const platform::WindowEntry& e : registry.List()) {
        // A menu bar belongs to its window and is not brought forward itself.
        if (e.pid != getpid() && e.modulePath == module && e.className != u"MenuBar") {
          platform::ui::SetForegroundWindow(e.handle);
          return false;
        }
      }
    }
    // The running copy may still be starting up.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return true;
}

}  // namespace session
