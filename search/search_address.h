// The search address: the keyword's percent-encoding and the address of one result page.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace zorvane {

// The marketplace's search host, the second piece of every search address.
inline constexpr std::string_view kSearchHost = "s.taobao.com";
// The scheme of every address the search asks, the search API's included. https: the
// marketplace answers plain http only with a redirect to it, and a plain request would carry
// the user's login cookies and keyword in clear text.
inline constexpr std::string_view kSearchScheme = "https://";

// The keyword's bytes, each written as "%" and two upper-case hexadecimal digits: letters,
// digits and spaces included, nothing trimmed, so the result is three times as long as the
// keyword. Handles the calling thread's waiting window messages after every byte. The empty
// keyword gives the empty text.
//   EncodeKeyword("abc") == "%61%62%63";  EncodeKeyword("\xB1\xA6") == "%B1%A6"  // 宝
[[nodiscard]] Text EncodeKeyword(const Text& keyword);

// The address of the result page at `offset` for the encoded keyword `encoded`:
//   "https://s.taobao.com/search?q=" + encoded + "&commend=all&pid=...&s=" + offset +
//   "#J_FilterTabBar"
//   SearchAddress("%61", 40) == "https://s.taobao.com/search?q=%61&commend=...&s=40#J_FilterTabBar"
[[nodiscard]] Text SearchAddress(const Text& encoded, std::int32_t offset);

// Whether the searches go over plain http, where a cookie marked secure (https only) is never
// sent.
[[nodiscard]] bool SearchIsPlainHttp();

// Sets searchUrl to the address of the result page at resultOffset for encodedKeyword:
//   "https://s.taobao.com/search?q=" + encodedKeyword + "&commend=all&pid=...&s=" +
//   resultOffset + "#J_FilterTabBar"
void BuildSearchUrl();

}  // namespace zorvane
