// Reading a HAR of about 200 MB that holds 100 result pages among the scripts, style sheets and
// images a browser also saves: the rate of the one pass (MB of file a second) and the peak
// resident memory of the process that reads it, against the file's size. The file is written
// first (so it is in the page cache, as a file just saved is), then read in a child process of
// its own, 3 times; the best rate and the largest peak are printed.
//
//   har_bench [MB]
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/clocks.h"
#include "web/har.h"

namespace {

constexpr int kPages = 100;
constexpr int kRuns = 3;

// A result page's text as a browser stores it in a HAR: UTF-8, quotes and line ends escaped.
std::string PageText(int page) {
  std::string text = "<!DOCTYPE html>\\n<html><head><title>dress_\u6dd8\u5b9d\u641c\u7d22</title>";
  while (text.size() < 300'000) {
    text += "<div class=\\\"item\\\"><a href=\\\"https:\\/\\/item.taobao.com\\/item.htm?id=";
    text += std::to_string(page * 100'000 + static_cast<int>(text.size()));
    text +=
        "\\\">\u8fde\u8863\u88d9 \u590f\u5b63</a><span class=\\\"J_WangWang\\\" "
        "data-nick=\\\"seller";
    text += std::to_string(text.size() % 997);
    text += "\\\"></span></div>\\n";
  }
  return text;
}

std::string Base64Filler(std::size_t size) {
  std::string text;
  text.reserve(size);
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < size; ++i) text += kAlphabet[(i * 7 + i / 64) % 64];
  return text;
}

std::string ScriptFiller(std::size_t size) {
  std::string text;
  while (text.size() < size)
    text += "function f(a){return a.map(function(x){return \\\"x\\\"+x})}\\n";
  return text;
}

void Entry(std::ofstream& out, bool& first, const std::string& url, const char* mime,
           const std::string& text, bool base64) {
  out << (first ? "" : ",\n") << R"({"pageref":"page_1","startedDateTime":"2026-12-12T10:00:00Z",)"
      << R"("request":{"method":"GET","url":")" << url
      << R"(","httpVersion":"HTTP/2","headers":[{"name":"Accept","value":"*/*"}],"cookies":[],)"
      << R"("queryString":[],"headersSize":-1,"bodySize":0},"response":{"status":200,)"
      << R"("statusText":"OK","httpVersion":"HTTP/2","headers":[],"cookies":[],"content":{)"
      << R"("mimeType":")" << mime << R"(","size":)" << text.size() << R"(,"text":")" << text
      << (base64 ? R"(","encoding":"base64"})" : R"("})")
      << R"(,"redirectURL":"","headersSize":-1,"bodySize":-1},"cache":{},)"
      << R"("timings":{"send":0,"wait":1,"receive":1},"time":2})";
  first = false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 200;
  char folder[] = "/tmp/zorvane-bench-har-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const std::string path = std::string(folder) + "/saved.har";
  {
    std::ofstream out(path, std::ios::binary);
    out << R"({"log":{"version":"1.2","creator":{"name":"Firefox","version":"128.0"},"pages":[],)"
        << R"("entries":[)";
    bool first = true;
    const std::string script = ScriptFiller(120'000);
    const std::string image = Base64Filler(90'000);
    std::size_t written = 0;
    const std::size_t target = megabytes << 20;
    for (int i = 0; written < target; ++i) {
      if (i % 17 == 0 && i / 17 < kPages) {
        const int page = i / 17;
        Entry(out, first, "https://s.taobao.com/search?q=dress&s=" + std::to_string(page * 44),
              "text/html; charset=utf-8", PageText(page), false);
      } else if (i % 2 == 0) {
        Entry(out, first, "https://g.alicdn.com/s" + std::to_string(i) + ".js",
              "application/javascript", script, false);
      } else {
        Entry(out, first, "https://img.alicdn.com/i" + std::to_string(i) + ".jpg", "image/jpeg",
              image, true);
      }
      written = static_cast<std::size_t>(out.tellp());
    }
    out << "]}}\n";
  }
  const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);

  double bestRate = 0;
  double peakMb = 0;
  int pages = 0;
  for (int run = 0; run < kRuns; ++run) {
    int channel[2];
    if (::pipe(channel) != 0) return 1;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      // The heap as Zorvane's start-up sets it (PrepareStorageHeap, app/program.cpp).
      mallopt(M_MMAP_THRESHOLD, 32 << 20);
      mallopt(M_TRIM_THRESHOLD, 64 << 20);
      int taken = 0;
      const double start = WallSeconds();
      const zorvane::HarRead read = zorvane::ReadHarFile(
          path, [](std::string_view url) { return url.starts_with("https://s.taobao.com/search"); },
          [&taken](zorvane::HarEntry&& entry) { taken += entry.body.empty() ? 0 : 1; });
      const double seconds = WallSeconds() - start;
      const double result[2] = {read.error.empty() ? seconds : -1, static_cast<double>(taken)};
      if (::write(channel[1], result, sizeof result) != sizeof result) std::_Exit(1);
      std::_Exit(0);
    }
    ::close(channel[1]);
    double result[2] = {-1, 0};
    if (::read(channel[0], result, sizeof result) != sizeof result) result[0] = -1;
    ::close(channel[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (result[0] > 0) bestRate = std::max(bestRate, fileMb / result[0]);
    pages = static_cast<int>(result[1]);
    peakMb = std::max(peakMb, static_cast<double>(usage.ru_maxrss) / 1024);
  }
  std::printf("har read: file_mb=%.1f pages=%d mb_per_s=%.0f peak_mb=%.1f peak_per_file=%.2f\n",
              fileMb, pages, bestRate, peakMb, peakMb / fileMb);
  std::filesystem::remove_all(folder);
  return 0;
}
