// 网页_访问 against a plain libcurl transfer into memory (the same library without our layer),
// for a 1 MB and a 64 MB body served from 127.0.0.1. Each measurement runs in a child process
// of its own, so that its peak resident memory is its own; the server is another child.
//
//   fetch_bench            prints one line per body: median times, their ratio and the peak
//                          memory of both, with the targets (time within 1.3x of libcurl for
//                          the 1 MB and 64 MB bodies; peak at most the body received plus
//                          20 MB). "unknown": the server announces no length, so neither side
//                          can reserve room for the body at once. "of 128 MB": a lying server
//                          announces 128 MB, sends 1 MB and closes.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "web/fetch.h"

namespace {

// Serves every request on one connection at a time with `size` bytes of body, announced as
// `announced` bytes. Without an announced length, no Content-Length: the body ends when the
// connection closes.
[[noreturn]] void Serve(int listener, std::size_t size, std::size_t announced) {
  std::string body(size, 'x');
  for (std::size_t i = 0; i < size; i += 64) body[i] = '\n';
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" +
                     (announced ? "Content-Length: " + std::to_string(announced) + "\r\n" : "") +
                     "Connection: close\r\n\r\n";
  for (;;) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      request.append(chunk, static_cast<std::size_t>(n));
    }
    std::string_view out[] = {head, body};
    for (std::string_view part : out) {
      while (!part.empty()) {
        ssize_t n = ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        part.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    ::shutdown(fd, SHUT_WR);
    while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
    ::close(fd);
  }
}

struct Sink {
  CURL* easy;
  std::string body;
};

// Appends to a string reserved once for the announced length: the best a caller of libcurl can
// do with this body.
std::size_t CurlWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  if (sink.body.empty()) {
    curl_off_t length = -1;
    curl_easy_getinfo(sink.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) sink.body.reserve(static_cast<std::size_t>(length));
  }
  sink.body.append(data, size * count);
  return size * count;
}

// One transfer; gives the body length.
std::size_t PlainCurl(const std::string& url) {
  CURL* easy = curl_easy_init();
  Sink sink{easy, {}};
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CurlWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  return sink.body.size();
}

std::size_t OurFetch(const std::string& url) {
  zorvane::Text address{std::string_view(url)};
  return static_cast<std::size_t>(zorvane::网页_访问(address).Length());
}

struct Measurement {
  double medianMs = 0;
  double peakMb = 0;
  bool complete = false;
};

using Transfer = std::size_t (*)(const std::string& url);

// Runs `runs` rounds in a child process, each round one transfer of every kind in turn, so that
// whatever else the machine is doing weighs on every kind alike: the median time of each kind,
// and the child's peak memory (that of a kind alone when it is the only one).
std::vector<Measurement> Measure(const std::vector<Transfer>& transfers, const std::string& url,
                                 std::size_t size, int runs) {
  const std::size_t kinds = transfers.size();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::vector<Measurement>(kinds);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    std::vector<std::vector<double>> times(kinds);
    std::vector<double> result(2 * kinds, 1.0);  // median, then complete (1) or not (0)
    for (int i = 0; i < runs; ++i) {
      for (std::size_t k = 0; k < kinds; ++k) {
        auto start = std::chrono::steady_clock::now();
        if (transfers[k](url) != size) result[2 * k + 1] = 0.0;
        times[k].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
      }
    }
    for (std::size_t k = 0; k < kinds; ++k) {
      std::sort(times[k].begin(), times[k].end());
      result[2 * k] = times[k][times[k].size() / 2];
    }
    (void)!::write(pipeFds[1], result.data(), result.size() * sizeof(double));
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::vector<double> result(2 * kinds, 0.0);
  (void)!::read(pipeFds[0], result.data(), result.size() * sizeof(double));
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  std::vector<Measurement> measurements(kinds);
  for (std::size_t k = 0; k < kinds; ++k) {
    measurements[k] = {result[2 * k], static_cast<double>(usage.ru_maxrss) / 1024.0,
                       result[2 * k + 1] == 1.0};
  }
  return measurements;
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::printf("%-15s %12s %12s %7s %12s %12s %12s\n", "body (length)", "fetch ms", "libcurl ms",
              "ratio", "fetch peak", "curl peak", "peak limit");
  struct Row {
    const char* label;
    std::size_t mb;           // sent
    std::size_t announcedMb;  // 0: no Content-Length
  };
  for (Row row : {Row{"1 MB", 1, 1}, Row{"64 MB", 64, 64}, Row{"64 MB unknown", 64, 0},
                  Row{"1 MB of 128 MB", 1, 128}}) {
    const std::size_t size = row.mb << 20;
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    pid_t server = ::fork();
    if (server == 0) Serve(listener, size, row.announcedMb << 20);
    ::close(listener);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/b";
    const int runs = row.mb == 1 ? 31 : 5;
    // Times over several rounds of both; peak memory of a process that makes a single transfer.
    const std::vector<Measurement> times = Measure({OurFetch, PlainCurl}, url, size, runs);
    Measurement ours = times[0];
    Measurement plain = times[1];
    ours.peakMb = Measure({OurFetch}, url, size, 1)[0].peakMb;
    plain.peakMb = Measure({PlainCurl}, url, size, 1)[0].peakMb;
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    std::printf("%-15s %12.2f %12.2f %6.2fx %9.1f MB %9.1f MB %9.1f MB%s\n", row.label,
                ours.medianMs, plain.medianMs, ours.medianMs / plain.medianMs, ours.peakMb,
                plain.peakMb, static_cast<double>(row.mb) + 20.0,
                ours.complete && plain.complete ? "" : "  (INCOMPLETE BODY)");
  }
  return 0;
}
