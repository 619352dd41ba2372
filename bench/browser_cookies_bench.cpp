// Reading a browser profile of 10,000 cookies, every one of them the marketplace's (the worst
// case: each row is read, decrypted where Chromium encrypts it, and checked): Firefox's
// cookies.sqlite, and the Cookies of every browser of the Chromium family with v10 values of meta
// version 24; then Chromium's with v11 values (the keyring's password), and with values that only
// the key of an empty password opens (each tried with the browser's key first). Each profile is
// read in a child process of its own, so that its peak resident memory is the read's.
//
//   browser_cookies_bench [COOKIES]   prints one line per browser: the median wall time of 9
//                                     reads (the copy into the private folder included), the
//                                     cookies taken, the database's size and the child's peak.
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/clocks.h"
#include "tests/support/browser_profiles.h"
#include "web/browser_cookies.h"

namespace {

namespace bp = zorvane::testing_support::browser_profiles;
using zorvane::Browser;

constexpr std::int64_t kNow = 1'800'000'000;
constexpr int kRuns = 9;

std::string Value(int i) { return "made-up-value-" + std::to_string(i * 7919) + "-0123456789"; }

std::string Host(int i) {
  return i % 3 == 0 ? ".taobao.com" : "s" + std::to_string(i % 50) + ".taobao.com";
}

// Runs the reads in a child; prints its line.
void Measure(const std::string& name, Browser browser, const std::string& database, int cookies) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    // The heap as Zorvane's start-up sets it (PrepareStorageHeap, app/program.cpp).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    const zorvane::BrowserProfile profile{browser, "bench", {}, database};
    const zorvane::KeyringLookup keyring = [](Browser) {
      return zorvane::KeyringPassword{"made-up-keyring-pass", {}};
    };
    std::vector<double> times;
    std::size_t taken = 0;
    for (int run = 0; run < kRuns; ++run) {
      const double start = WallSeconds();
      const zorvane::BrowserCookies read = ReadBrowserCookies(profile, kNow, keyring);
      times.push_back((WallSeconds() - start) * 1000);
      taken = read.import.cookies.size();
    }
    std::sort(times.begin(), times.end());
    std::printf("browser cookies: %s cookies=%d taken=%zu database_kb=%.0f median_ms=%.2f",
                name.c_str(), cookies, taken,
                static_cast<double>(std::filesystem::file_size(database)) / 1024, times[kRuns / 2]);
    std::fflush(stdout);
    std::_Exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  std::printf(" peak_mb=%.1f\n", static_cast<double>(usage.ru_maxrss) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  const int cookies = argc > 1 ? std::atoi(argv[1]) : 10'000;
  char folder[] = "/tmp/zorvane-bench-cookies-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  ::setenv("TMPDIR", folder, 1);

  const std::string firefoxDb = std::string(folder) + "/cookies.sqlite";
  const std::string chromiumDb = std::string(folder) + "/Cookies";
  const std::string v11Db = std::string(folder) + "/Cookies-v11";
  const std::string emptyKeyDb = std::string(folder) + "/Cookies-empty-key";
  {  // the rows are gone before the children start
    std::vector<bp::FirefoxRow> firefox;
    std::vector<bp::ChromiumRow> chromium, v11, emptyKey;
    for (int i = 0; i < cookies; ++i) {
      const std::string name = "c" + std::to_string(i);
      const std::string plain = bp::HostHash(Host(i)) + Value(i);
      firefox.push_back({Host(i), name, Value(i), "/", bp::kLater, 0, ""});
      chromium.push_back({Host(i), name, "", bp::Encrypt("v10", "peanuts", plain)});
      v11.push_back({Host(i), name, "", bp::Encrypt("v11", "made-up-keyring-pass", plain)});
      emptyKey.push_back({Host(i), name, "", bp::Encrypt("v11", "", plain)});
    }
    bp::MakeFirefoxDatabase(firefoxDb, firefox).reset();  // closed: checkpointed into the file
    bp::MakeChromiumDatabase(chromiumDb, chromium, 24);
    bp::MakeChromiumDatabase(v11Db, v11, 24);
    bp::MakeChromiumDatabase(emptyKeyDb, emptyKey, 24);
  }

  Measure("firefox", Browser::kFirefox, firefoxDb, cookies);
  for (const Browser browser : zorvane::kBrowsers) {
    if (browser == Browser::kFirefox) continue;
    Measure(std::string(zorvane::BrowserName(browser)) + "-v10", browser, chromiumDb, cookies);
  }
  Measure("chromium-v11", Browser::kChromium, v11Db, cookies);
  Measure("chromium-empty-key", Browser::kChromium, emptyKeyDb, cookies);
  std::filesystem::remove_all(folder);
  return 0;
}
