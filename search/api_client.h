// The client of the search API that the marketplace's script-only search page has used since
// late 2023: the request of one page as the browser's own script sends it, and the fetch of a
// page with its token handshake. A call is signed with the token that the API itself hands out
// in the cookie `_m_h5_tk`: the first call without it only fetches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "search/api_reader.h"
#include "search/result_source.h"
#include "text/text.h"
#include "web/browser_identity.h"

namespace zorvane {

inline constexpr std::string_view kApiHost = "h5api.m.taobao.com";
inline constexpr std::string_view kApiCallback = "mtopjsonp1";
inline constexpr std::string_view kApiAppKey = "12574478";
// How often one page's call is asked again with a renewed token.
inline constexpr int kApiTokenRenewals = 3;

// The `data` of a call for page `page` of `keyword` (code page 936), a JSON text in UTF-8 whose
// `params` carry the keyword percent-encoded and, from page 2 on, the paging fields of the
// answer before (`previous`):
//   {"appId":"34385","params":"{\"page\":2,\"n\":48,\"q\":\"dress\",\"tab\":\"all\",
//    \"pageSize\":48,\"totalResults\":\"4800\",\"sourceS\":\"48\",\"sort\":\"_coefp\",
//    \"bcoffset\":\"-3\",\"ntoffset\":\"0\"}"}
[[nodiscard]] Text ApiData(const Text& keyword, std::int32_t page,
                           const std::optional<ApiPaging>& previous = std::nullopt);

// The address of one call with `data`, made at `milliseconds` since 1970 and signed with
// `token` (empty for the call that only fetches one): `sign` is the lower-case hex MD5 of
// "TOKEN&t&appKey&data"; `data` is percent-encoded.
//   ApiAddress(ApiData("dress", 1, {}), "abc", 1700000000000)
//   == "https://h5api.m.taobao.com/h5/mtop.relationrecommend...?jsv=2.7.4&appKey=...&sign=..."
[[nodiscard]] Text ApiAddress(const Text& data, std::string_view token, std::int64_t milliseconds);

// The request header lines of a call, each ended by "\r\n", in the order the browser sends
// them, for `identity` (a line whose value the identity lacks, such as Firefox's client hints,
// is left out).
//   ApiHeaders(DefaultChromeIdentity())  // "sec-ch-ua-platform: \"Linux\"\r\nUser-Agent: ..."
[[nodiscard]] Text ApiHeaders(const BrowserIdentity& identity);

// The identity the calls present: the one in force, or DefaultChromeIdentity().
[[nodiscard]] BrowserIdentity ApiIdentity();

// Page `page` of `keyword` from the API, each answer fetched whole: when no token is stored, one
// call that only fetches it; then the signed call; when that answers that the token is missing
// or old, again with the token it handed out, up to kApiTokenRenewals times; when it refuses
// the token, the token is cleared, a new one fetched and the call asked once more. These calls
// go back to back. The request names the signed address and the offset 48 * (page - 1); the
// body is the last answer, empty when none came whole (FetchWhole), with its problem.
[[nodiscard]] FetchedPage FetchApiPage(const Text& keyword, std::int32_t page,
                                       const std::optional<ApiPaging>& previous = std::nullopt);

}  // namespace zorvane
