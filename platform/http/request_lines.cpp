#include "platform/http/request_lines.h"

#include <algorithm>

#include "text/ascii.h"

namespace zorvane::platform {
namespace {

// "host:port" or "http://host:port" as a libcurl proxy address; port 80 when none. Empty when
// the entry names no host or holds a control byte.
std::string ProxyAddress(std::string_view entry) {
  if (StartsWithIgnoringCase(entry, "http://")) entry.remove_prefix(7);
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  if (entry.empty() || HasControlByte(entry)) return {};
  const std::size_t close = entry.rfind(']');
  const std::size_t colon = entry.rfind(':');
  const bool hasPort =
      colon != std::string_view::npos && (close == std::string_view::npos || colon > close);
  return "http://" + std::string(entry) + (hasPort ? "" : ":80");
}

}  // namespace

ProxySettings ParseProxyList(std::string_view list) {
  ProxySettings settings;
  std::string normal;  // spaces right after "=" dropped, so "http= host:port" is one entry
  for (std::size_t i = 0; i < list.size(); ++i) {
    normal += list[i];
    if (list[i] == '=') {
      while (i + 1 < list.size() && (list[i + 1] == ' ' || list[i + 1] == '\t')) ++i;
    }
  }
  std::string_view rest = normal;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of(" \t;");
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.empty()) continue;
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      const std::string address = ProxyAddress(entry);
      if (settings.http.empty()) settings.http = address;
      if (settings.https.empty()) settings.https = address;
    } else if (EqualsIgnoringCase(entry.substr(0, eq), "http")) {
      settings.http = ProxyAddress(entry.substr(eq + 1));
    } else if (EqualsIgnoringCase(entry.substr(0, eq), "https")) {
      settings.https = ProxyAddress(entry.substr(eq + 1));
    }
  }
  return settings;
}

std::vector<std::string> HeaderLines(std::string_view block) {
  std::vector<std::string> lines;
  while (!block.empty()) {
    const std::size_t lf = block.find('\n');
    std::string_view line = block.substr(0, lf);
    block = lf == std::string_view::npos ? std::string_view() : block.substr(lf + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A lone CR would end the line for some servers.
    const bool unsafe =
        std::any_of(line.begin(), line.end(), [](char c) { return c != '\t' && IsControlByte(c); });
    if (!line.empty() && !unsafe) lines.emplace_back(line);
  }
  return lines;
}

bool StaysWithTheFirstServer(std::string_view line) {
  // Also "Cookie :", which a lenient server might still take for the header.
  const std::string_view name = Trim(line.substr(0, line.find(':')));
  return EqualsIgnoringCase(name, "Authorization") || EqualsIgnoringCase(name, "Cookie") ||
         EqualsIgnoringCase(name, "Host");
}

}  // namespace zorvane::platform
