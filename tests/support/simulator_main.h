// The main of a test program whose searches go to the marketplace simulator.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/marketplace/marketplace.h"

namespace zorvane::testing_support {

// Starts the simulator on a free loopback port with `options` and hands it to `server` for the
// tests; sends the program's requests for the marketplace and its search API there
// (ZORVANE_CONNECT_TO, which the
// HTTP client reads once, at its first request); makes the QApplication and runs the tests. 1,
// saying why, when the simulator cannot start.
inline int RunTestsAgainstSimulator(int argc, char** argv, const marketplace::Options& options,
                                    marketplace::Server*& server) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string error;
  std::unique_ptr<marketplace::Server> started = marketplace::Server::Start(options, &error);
  if (!started) {
    std::fprintf(stderr, "the marketplace simulator did not start: %s\n", error.c_str());
    return 1;
  }
  server = started.get();
  const std::string port = std::to_string(started->Port());
  const std::string connectTo =
      "s.taobao.com:80:127.0.0.1:" + port + ",h5api.m.taobao.com:80:127.0.0.1:" + port;
  setenv("ZORVANE_CONNECT_TO", connectTo.c_str(), 1);
  QApplication application(argc, argv);
  const int result = RUN_ALL_TESTS();
  started->Stop();
  server = nullptr;
  return result;
}

}  // namespace zorvane::testing_support
