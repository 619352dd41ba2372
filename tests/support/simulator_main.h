// The main of a test program whose searches go to the marketplace simulator.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/throwaway_ca.h"
#include "tools/marketplace/marketplace.h"

namespace zorvane::testing_support {

// ZORVANE_CONNECT_TO entries that send the marketplace and its search API, https (443) and
// plain (80), to `server`'s TLS and plain ports.
inline std::string SimulatorConnectTo(const marketplace::Server& server) {
  const std::string plain = std::to_string(server.Port());
  const std::string tls = std::to_string(server.TlsPort());
  std::string entries;
  for (const char* host : {"s.taobao.com", "h5api.m.taobao.com"}) {
    if (!entries.empty()) entries += ',';
    entries += std::string(host) + ":443:127.0.0.1:" + tls + ',' + host + ":80:127.0.0.1:" + plain;
  }
  return entries;
}

// The CA that the simulator's certificate of this test program comes from (ZORVANE_CA_FILE).
inline const ThrowawayCa& SimulatorCa() {
  static const ThrowawayCa ca;
  return ca;
}

// Starts the simulator on free loopback ports with `options`, TLS included (a throwaway CA), and
// hands it to `server` for the tests; sends the program's requests for the marketplace and its
// search API there (ZORVANE_CONNECT_TO and ZORVANE_CA_FILE, which the HTTP client reads once, at
// its first request); makes the QApplication and runs the tests. 1, saying why, when the
// simulator cannot start.
inline int RunTestsAgainstSimulator(int argc, char** argv, const marketplace::Options& options,
                                    marketplace::Server*& server) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!SimulatorCa().Made()) {
    std::fprintf(stderr, "scripts/throwaway-ca could not make the simulator's certificate\n");
    return 1;
  }
  marketplace::Options withTls = options;
  withTls.tlsCertFile = SimulatorCa().CertFile();
  withTls.tlsKeyFile = SimulatorCa().KeyFile();
  std::string error;
  std::unique_ptr<marketplace::Server> started = marketplace::Server::Start(withTls, &error);
  if (!started) {
    std::fprintf(stderr, "the marketplace simulator did not start: %s\n", error.c_str());
    return 1;
  }
  server = started.get();
  setenv("ZORVANE_CONNECT_TO", SimulatorConnectTo(*started).c_str(), 1);
  setenv("ZORVANE_CA_FILE", SimulatorCa().CaFile().c_str(), 1);
  QApplication application(argc, argv);
  const int result = RUN_ALL_TESTS();
  started->Stop();
  server = nullptr;
  return result;
}

}  // namespace zorvane::testing_support
