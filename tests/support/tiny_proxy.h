// A real HTTP proxy for the tests: Debian's tinyproxy, started on a free loopback port with a
// generated configuration and stopped again by its process id. Given an upstream port, it
// hands every request to the proxy there instead of to the server named; for a CONNECT
// request it sends that proxy the request line and the header lines it was sent itself, so a
// LocalServer there shows what tinyproxy was told.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/local_server.h"

extern char** environ;

namespace zorvane::testing {

class TinyProxy {
 public:
  static constexpr const char* kProgram = "/usr/bin/tinyproxy";

  [[nodiscard]] static bool Available() { return ::access(kProgram, X_OK) == 0; }

  explicit TinyProxy(int upstreamPort = 0) {
    port_ = UnusedPort();
    char folder[] = "/tmp/zorvane-tinyproxy-XXXXXX";
    if (!::mkdtemp(folder)) return;
    folder_ = folder;
    config_ = folder_ + "/tinyproxy.conf";
    std::ofstream(config_) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\n"
                           << "Allow 127.0.0.1\nLogLevel Critical\nMaxClients 8\n"
                           << (upstreamPort ? "Upstream http 127.0.0.1:" +
                                                  std::to_string(upstreamPort) + "\n"
                                            : std::string());
    std::string program = kProgram;
    std::string foreground = "-d";
    std::string configFlag = "-c";
    char* argv[] = {program.data(), foreground.data(), configFlag.data(), config_.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, kProgram, &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    // Ready once it accepts a connection (it listens within milliseconds; give up after 10 s).
    for (int attempt = 0; pid_ && attempt < 1000 && !ready_; ++attempt) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      ready_ = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~TinyProxy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (!config_.empty()) std::remove(config_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;

  [[nodiscard]] bool Ready() const { return ready_; }
  [[nodiscard]] int Port() const { return port_; }

 private:
  int port_ = 0;
  pid_t pid_ = 0;
  bool ready_ = false;
  std::string folder_;
  std::string config_;
};

}  // namespace zorvane::testing
