// A CA made for one test program, and the server certificate it signed for the marketplace's
// hosts (scripts/throwaway-ca), in a temporary folder that goes with the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zorvane::testing_support {

class ThrowawayCa {
 public:
  ThrowawayCa() {
    char folder[] = "/tmp/zorvane-ca-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    const std::string command =
        std::string(ZORVANE_THROWAWAY_CA) + " '" + folder_ + "' >/dev/null 2>&1";
    made_ = std::system(command.c_str()) == 0;
  }
  ~ThrowawayCa() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  ThrowawayCa(const ThrowawayCa&) = delete;
  ThrowawayCa& operator=(const ThrowawayCa&) = delete;

  [[nodiscard]] bool Made() const { return made_; }
  // ZORVANE_CA_FILE's value.
  [[nodiscard]] std::string CaFile() const { return folder_ + "/ca.pem"; }
  [[nodiscard]] std::string CertFile() const { return folder_ + "/server.pem"; }
  [[nodiscard]] std::string KeyFile() const { return folder_ + "/server.key"; }

 private:
  std::string folder_;
  bool made_ = false;
};

}  // namespace zorvane::testing_support
