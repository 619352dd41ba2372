// What a reader of the marketplace's answers makes of one answer: a result page with its
// sellers, the no-result answer, or an answer that holds no results (a login wall, a check, an
// error or a format no reader knows). Readers are pure functions from the bytes of one answer
// to this value; the network, the files and the window stay outside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text.h"

namespace zorvane {

// One result item as the page shows it. The seller's texts are code page 936; an empty text
// where the format has no such field, or where the item carries none.
struct SellerItem {
  Text nick;                  // the seller's Wangwang id: what goes into the list
  Text sellerId;              // the seller's numeric id
  Text shop;                  // the shop's name
  std::int32_t position = 0;  // 1-based place on its page in page order; 0 for an empty pass
  // The item itself, as its format shows it (search/item_fields.h): plain UTF-8 text, bounded,
  // for the tables, which are UTF-8 too.
  std::string itemId{};      // the item's numeric id
  std::string title{};       // tags removed, references decoded
  std::string price{};       // as written: "128.00"
  std::string sales{};       // as written: "1000+人付款"
  std::string location{};    // the seller's place: "浙江 杭州"
  std::string itemUrl{};     // the item's page: http(s) or "//" only
  std::string shopUrl{};     // the shop's page: http(s) or "//" only
  std::string advertised{};  // "1" advertised, "0" not, empty where the format does not say
  // The id as the page wrote it (UTF-8) when code page 936 lacks one of its characters (an
  // emoji, a rare hanzi): `nick` then shows "?" for each such character, for the list alone,
  // and the files and tables take this one. Empty otherwise.
  std::string nickAsGiven{};
};

enum class PageKind {
  kResults,       // a result page; on a first page, pageCount is read
  kNoResult,      // the marketplace's answer for a keyword that matches nothing
  kLogin,         // a login is needed
  kCheck,         // a slider check or another test of the visitor
  kUnrecognised,  // none of the above; `problem` says what was missing
};

struct ResultPage {
  PageKind kind = PageKind::kUnrecognised;
  std::int32_t pageCount = 0;  // the number of result pages (a first page's kResults)
  // The count the page gave, when it was more than the marketplace shows and pageCount was cut
  // to that; 0 otherwise.
  std::int32_t announcedPageCount = 0;
  std::int32_t pageSize = 0;  // results a page in this format
  // The items in the order they go into the list.
  std::vector<SellerItem> items;
  // Code page 936: the format read and what it lacked, or the answer's own error code, put
  // before the text of the box that tells the user. Empty for kResults and kNoResult, and where
  // the box's own text says all (the markup pages).
  Text problem;
  // kUnrecognised: the answer is of a format a reader knows, but not as that reader knows it
  // (JSON that does not parse, a count that is none): a login would not help, so the box gives
  // the format advice instead of asking for one.
  bool formatChanged = false;
  // Results the page holds that its reader left unread (the markup's passes stop at 40).
  std::int32_t unreadItems = 0;
  // kCheck: the address where the marketplace offers its check (its punish page), for the
  // browser; empty when the answer named none.
  Text checkAddress;
  // The marketplace asks to come back later (a rate limit): the page is to be asked again after
  // a wait.
  bool busy = false;
};

}  // namespace zorvane
