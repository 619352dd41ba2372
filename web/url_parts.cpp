#include "web/url_parts.h"

namespace zorvane {
namespace {

const Text kHttps("https://");
const Text kHttp("http://");
const Text kSlash("/");
const Text kColon(":");
const Text kDefaultPort("80");

}  // namespace

Text UrlHost(const Text& address) {
  // Letter case counts here: "HTTP://" stays, and its "HTTP:" is then taken as the host.
  Text host = ReplaceSubtext(address, kHttps, Text(), true);
  host = ReplaceSubtext(host, kHttp, Text(), true);
  std::int32_t cut = FindText(host, kSlash);
  if (cut > 0) host = TextLeft(host, cut - 1);
  host = ToLower(host);
  cut = FindText(host, kColon);
  if (cut > 0) host = TextLeft(host, cut - 1);
  return ToLower(host);
}

Text UrlPath(const Text& address) {
  const Text host = UrlHost(address);
  // A host that is not found gives -1, and the search for "/" then starts at the beginning.
  const std::int32_t hostAt = FindText(address, host, 1, true);
  const std::int32_t slash = FindText(address, kSlash, hostAt, true);
  if (slash > 0) return TextRight(address, TextLength(address) - slash + 1);
  return kSlash;
}

std::int32_t UrlPort(const Text& address) {
  Text hostPart;
  if (CompareText(TextLeft(address, 7), kHttp, false) != 0) {
    // Also the way of an "https://" address, whose host part is then "https:".
    const std::int32_t slash = FindText(address, kSlash);
    hostPart = slash > 0 ? TextLeft(address, slash - 1) : address;
  } else {
    const std::int32_t slash = FindText(address, kSlash, 8);
    hostPart = slash > 0 ? TextMid(address, 8, slash - 8) : ReplaceAt(address, 1, 7);
  }
  const std::int32_t colon = FindText(hostPart, kColon, 1);
  const Text port = colon > 0 ? TextRight(hostPart, TextLength(hostPart) - colon) : kDefaultPort;
  return ToInteger(ToNumber(port));
}

}  // namespace zorvane
