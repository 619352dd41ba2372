// The client of the search API that the marketplace's script-only search page has used since
// late 2023: the signed address of one page and the fetch of a page with its token handshake.
// A call is signed with the token that the API itself hands out in the cookie `_m_h5_tk`: the
// first call without it only fetches it.
#pragma once

#include <cstdint>
#include <string_view>

#include "search/result_source.h"
#include "text/text.h"

namespace zorvane {

inline constexpr std::string_view kApiHost = "h5api.m.taobao.com";
inline constexpr std::string_view kApiCallback = "mtopjsonp1";
inline constexpr std::string_view kApiAppKey = "12574478";

// The `data` of a call for page `page` of `keyword` (code page 936), a JSON text in UTF-8:
//   {"appId":"34385","params":"{\"page\":2,\"n\":48,\"q\":\"dress\",\"tab\":\"all\",
//    \"pageSize\":48,\"sort\":\"_coefp\"}"}
[[nodiscard]] Text ApiData(const Text& keyword, std::int32_t page);

// The address of one call with `data`, made at `milliseconds` since 1970 and signed with
// `token` (empty for the call that only fetches one): `sign` is the lower-case hex MD5 of
// "TOKEN&t&appKey&data"; `data` is percent-encoded.
//   ApiAddress(ApiData("dress", 1), "abc", 1700000000000)
//   == "https://h5api.m.taobao.com/h5/mtop.relationrecommend...&t=1700000000000&sign=...&data=..."
[[nodiscard]] Text ApiAddress(const Text& data, std::string_view token, std::int64_t milliseconds);

// Page `page` of `keyword` from the API: when no token is stored, one call that only fetches
// it; then the signed call; when that answers that the token is missing or old, once more with
// the token it handed out. The request names the signed address and the offset 48 * (page - 1);
// the body is the last answer, empty when none came whole (FetchWhole), with its problem.
[[nodiscard]] FetchedPage FetchApiPage(const Text& keyword, std::int32_t page);

}  // namespace zorvane
