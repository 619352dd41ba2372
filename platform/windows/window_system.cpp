// The window system's side, as installed.
#include "platform/windows/window_system.h"

#include <atomic>
#include <mutex>

namespace zorvane::platform {
namespace {

std::atomic<const WindowSystem*> installed{nullptr};

}  // namespace

void InstallWindowSystem(const WindowSystem& system) {
  static std::mutex installing;
  const std::lock_guard guard(installing);
  if (installed.load() != nullptr) return;
  installed.store(new WindowSystem(system));  // lives as long as the program
}

const WindowSystem* InstalledWindowSystem() { return installed.load(); }

}  // namespace zorvane::platform
