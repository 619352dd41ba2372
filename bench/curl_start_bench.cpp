// What libcurl's global start costs in peak memory, and whether its TLS part can be left until
// an https address comes. The search asks plain http only, yet the HTTP client calls
// curl_global_init before its first transfer. Each case runs in a child process of its own
// that loads libcurl by name, as the HTTP client does (this program is not linked with it), so
// that each peak is that case's alone.
//
//   curl_start_bench   prints one line per case: the peak resident memory once libcurl is
//                      loaded, after the case's start, and the growth between the two; the
//                      last line gives what curl_global_sslset answers when asked for no TLS.
#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// OpenSSL's crypto.h: OPENSSL_INIT_LOAD_CONFIG and the OPENSSL_INIT_ENGINE_* flags that make
// OPENSSL_INIT_ENGINE_ALL_BUILTIN; libcurl's OpenSSL start passes these (libssl-dev is not
// installed here, so the numbers stand in for the header).
constexpr std::uint64_t kOpensslLoadConfig = 0x40;
constexpr std::uint64_t kOpensslAllBuiltinEngines = 0x200 | 0x400 | 0x1000 | 0x2000 | 0x4000;

double PeakMb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <typename Function>
Function Bound(void* library, const char* name) {
  return library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

enum class Start { kNone, kCurlDefault, kCurlNothing, kOpensslAlone, kOpensslThenCurl };

// In a child: loads libcurl, makes the start, and writes both peaks to `out`.
[[noreturn]] void RunCase(Start start, int out) {
  double peaks[2] = {0, 0};
  void* curl = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  peaks[0] = PeakMb();
  const auto curlInit = Bound<CURLcode (*)(long)>(curl, "curl_global_init");
  const auto opensslInit = [] {
    void* ssl = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
    const auto init = Bound<int (*)(std::uint64_t, const void*)>(ssl, "OPENSSL_init_ssl");
    return init != nullptr && init(kOpensslLoadConfig | kOpensslAllBuiltinEngines, nullptr) == 1;
  };
  bool ok = curl != nullptr && curlInit != nullptr;
  switch (start) {
    case Start::kNone:
      break;
    case Start::kCurlDefault:
      ok = ok && curlInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
      break;
    case Start::kCurlNothing:
      ok = ok && curlInit(CURL_GLOBAL_NOTHING) == CURLE_OK;
      break;
    case Start::kOpensslAlone:
      ok = ok && opensslInit();
      break;
    case Start::kOpensslThenCurl:
      ok = ok && opensslInit();
      peaks[0] = PeakMb();
      ok = ok && curlInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
      break;
  }
  peaks[1] = ok ? PeakMb() : -1;
  (void)!::write(out, peaks, sizeof peaks);
  ::_exit(0);
}

void Measure(const char* label, Start start) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  std::fflush(stdout);  // the child's output stands after what was printed before it
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    RunCase(start, fds[1]);
  }
  ::close(fds[1]);
  double peaks[2] = {0, -1};
  (void)!::read(fds[0], peaks, sizeof peaks);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (peaks[1] < 0) {
    std::printf("curl_start: %-34s failed\n", label);
    return;
  }
  std::printf("curl_start: %-34s before_mb=%.2f after_mb=%.2f growth_mb=%.2f\n", label, peaks[0],
              peaks[1], peaks[1] - peaks[0]);
}

// Whether libcurl would start with no TLS backend at all (it must be asked before its start).
void AskForNoTls() {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    void* curl = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    using SslSet = CURLsslset (*)(curl_sslbackend, const char*, const curl_ssl_backend***);
    const auto sslSet = Bound<SslSet>(curl, "curl_global_sslset");
    const curl_ssl_backend** available = nullptr;
    const int answer = sslSet ? sslSet(CURLSSLBACKEND_NONE, nullptr, &available) : -1;
    std::string names;
    for (int i = 0; available != nullptr && available[i] != nullptr; ++i) {
      names += std::string(names.empty() ? "" : ",") + available[i]->name;
    }
    std::printf(
        "curl_start: curl_global_sslset(NONE) answer=%d (0 ok, 1 unknown backend) "
        "backends=%s\n",
        answer, names.c_str());
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace

int main() {
  Measure("loaded, not started", Start::kNone);
  Measure("curl_global_init(DEFAULT)", Start::kCurlDefault);
  Measure("curl_global_init(NOTHING)", Start::kCurlNothing);
  Measure("OpenSSL's start alone", Start::kOpensslAlone);
  Measure("curl_global_init after OpenSSL's", Start::kOpensslThenCurl);
  AskForNoTls();
  return 0;
}
