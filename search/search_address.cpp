/*
 * Builds the address of one search result page. EncodeKeyword percent-encodes every keyword byte,
 * and SearchAddress joins the fixed pieces around that encoded keyword and an offset.
 * BuildSearchUrl reads the shared encodedKeyword and resultOffset, so both must be set before it
 * runs.
 */
#include "search/search_address.h"

#include "platform/windows/gui_services.h"
#include "text/ascii.h"
#include "web/program_state.h"

namespace zorvane {
namespace {

// Pieces 5 and 7 of the address; the scheme, host and path come before the keyword.
const Text kFixedQuery(
    "&commend=all&pid=mm_30517284_7745390_2068847"
    "&p4p_str=firstpage_pushleft%3D0%26lo1%3D0%26lo2%3D0%26nt%3D1&s=");
const Text kFragment("#J_FilterTabBar");

}  // namespace

Text EncodeKeyword(const Text& keyword) {
  const Bytes bytes = ToBytes(keyword);
  TextBuilder encoded(static_cast<std::size_t>(bytes.Length()) * 3);
  for (char c : bytes.View()) {
    const auto byte = static_cast<unsigned char>(c);
    // The high nibble picks the first digit and the low nibble the second: 0xB1 gives "%B1".
    encoded.Append('%').Append(kUpperHexDigits[byte >> 4]).Append(kUpperHexDigits[byte & 0x0F]);
    platform::ProcessEvents();
  }
  return encoded.Finish();
}

Text SearchAddress(const Text& encoded, std::int32_t offset) {
  // The offset follows "&s=", so offset 40 gives "&s=40".
  return JoinText({Text(kSearchScheme), Text(kSearchHost), "/search?q=", encoded, kFixedQuery,
                   ToText(offset), kFragment});
}

void BuildSearchUrl() { searchUrl = SearchAddress(encodedKeyword, resultOffset); }

}  // namespace zorvane
