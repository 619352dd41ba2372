#include "app/unrecognised_page.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/batch_output.h"

namespace zorvane {
namespace {

// $XDG_STATE_HOME/zorvane, or $HOME/.local/state/zorvane; empty when neither is an absolute path.
std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/zorvane";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/state/zorvane";
}

// Each missing folder of `folder` made 0700; false, with errno, when one cannot be.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

std::string SaveUnrecognisedPage(const Bytes& body, std::string& path) {
  const std::string folder = StateFolder();
  if (folder.empty()) return "no home folder";
  if (!MakeFolders(folder)) return std::strerror(errno);
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char name[64];
  std::strftime(name, sizeof name, "unrecognised-page-%Y%m%d-%H%M%S.html", &utc);
  std::string reason = WriteFileAtomically(folder, name, body.View());
  if (reason.empty()) path = folder + "/" + name;
  return reason;
}

}  // namespace zorvane
