// zorvane-marketplace: the marketplace simulator as a command.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/marketplace/marketplace.h"

int main(int argc, char** argv) {
  using namespace zorvane::marketplace;
  // Arguments after the program name are parsed; a refused command line exits with status 2, apart
  // from the status 1 of a server that fails to start.
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.error.empty()) {
    std::fprintf(stderr, "zorvane-marketplace: %s\n", line.error.c_str());
    return 2;
  }
  if (line.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  // The server's threads inherit this mask, so the signals reach sigwait below alone.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // The mask is set before Server::Start so the threads it creates inherit it; a signal then
  // cannot land on a server thread and take its default action there.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::string error;
  std::unique_ptr<Server> server = Server::Start(line.options, &error);
  if (!server) {
    std::fprintf(stderr, "zorvane-marketplace: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server->Port()));
  if (server->TlsPort() != 0) {
    std::printf("listening on 127.0.0.1:%u (tls)\n", static_cast<unsigned>(server->TlsPort()));
  }
  // When stdout is a pipe it is fully buffered, so without this flush a reader would not see the
  // ports while the process waits.
  std::fflush(stdout);
  int received = 0;
  // Any of SIGINT, SIGTERM or SIGHUP leads to the same orderly Stop and exit status 0.
  sigwait(&signals, &received);
  server->Stop();
  return 0;
}
