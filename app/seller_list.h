// The list of sellers, for contact: one row a seller (by nick), however many items and keywords
// found it. The batch run keeps it as sellers.csv beside summary.tsv, `zorvane --merge` as the
// sheet 卖家 of its XLSX or as sellers.csv in its folder, and the window exports and copies it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/batch_output.h"
#include "app/seller_table.h"

namespace zorvane {

// The file of the list in a batch folder, beside summary.tsv.
inline constexpr std::string_view kSellerListFileName = "sellers.csv";

// The list's columns, in order: its header line in a CSV file, its first row in a sheet.
inline constexpr std::string_view kSellerListColumns[] = {
    "nick",  "seller_id", "shop",        "shop_url",     "location",
    "items", "keywords",  "first_found", "best_position"};

// One seller of the list. Texts are UTF-8.
struct ListedSeller {
  std::string nick;
  std::string sellerId;  // the first non-empty one its rows gave; so are shop, shopUrl, location
  std::string shop;
  std::string shopUrl;
  std::string location;
  std::int64_t items = 0;         // its rows: the result items that showed it
  std::string keywords;           // the keywords that found it, in the order met, joined with "、"
  std::string firstFound;         // the earliest `found` of its rows; empty when none had one
  std::int32_t bestPage = 0;      // the best place: the lowest page, then the lowest position on
  std::int32_t bestPosition = 0;  // it; both 0 when no row named its place
  friend bool operator==(const ListedSeller&, const ListedSeller&) = default;
};

// The best place as the list writes it: "第2页第5位"; empty when it is not known.
//   BestPositionText(2, 5) == "第2页第5位", BestPositionText(0, 0) == ""
[[nodiscard]] std::string BestPositionText(std::int32_t page, std::int32_t position);

// The sellers of the rows added, in memory that grows with the number of sellers and of the
// keywords each was found in, not with the rows: about 60 bytes a seller and 8 a keyword of a
// seller, beside the texts themselves (each a seller's own, kept once). A text longer than
// kMaxListedTextBytes is kept cut there (a nick too, so two nicks that long that begin alike
// are one seller).
class SellerList {
 public:
  SellerList() = default;
  SellerList(const SellerList&) = delete;
  SellerList& operator=(const SellerList&) = delete;

  // Counts one row for its seller; a row without a nick is left out.
  void Add(const SellerRow& row);

  // The sellers sorted: most items first, then the best place (page, then position; unknown
  // last), then the nick's bytes; never by a time, so that the same results give the same list
  // whenever they were found and in whatever order the rows came.
  //   list.Add({"裙", 1, 3, "a"}); list.Add({"裤", 2, 1, "a"}); list.Add({"裙", 1, 1, "b"});
  //   list.Sorted() == {{"a", ..., 2, "裙、裤", "", 1, 3}, {"b", ..., 1, "裙", "", 1, 1}}
  [[nodiscard]] std::vector<ListedSeller> Sorted() const;

  // The same sellers in the same order, handed over one at a time (the one given lives until
  // the next), so that a long list is written without a second copy of it in memory.
  void ForEachSorted(const std::function<void(const ListedSeller&)>& seller) const;

  [[nodiscard]] std::size_t Size() const { return sellers_.size(); }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  enum Field { kNick, kSellerId, kShop, kShopUrl, kLocation, kFirstFound, kFields };
  struct Seller {
    std::uint32_t at[kFields] = {};    // where each text begins in blocks_
    std::uint16_t size[kFields] = {};  // and its length
    std::uint32_t items = 0;
    std::int32_t bestPage = 0;
    std::int32_t bestPosition = 0;
    std::uint32_t firstKeyword = kNone;  // into keywordLinks_
    std::uint32_t lastKeyword = kNone;
  };
  struct KeywordLink {
    std::uint32_t keyword;  // into keywords_
    std::uint32_t next;     // the seller's next link, or kNone
  };
  [[nodiscard]] std::string_view TextOf(const Seller& seller, Field field) const;
  void Keep(Seller& seller, Field field, std::string_view text);
  [[nodiscard]] std::uint32_t& SlotOf(std::string_view nick);
  void Grow();
  [[nodiscard]] bool ComesFirst(std::uint32_t a, std::uint32_t b) const;
  void Fill(const Seller& seller, ListedSeller& shown) const;

  std::deque<Seller> sellers_;
  std::vector<std::unique_ptr<char[]>> blocks_;  // the texts, back to back
  std::size_t used_ = 0;                         // bytes used in the last block
  std::vector<std::uint32_t> slots_;  // open addressing by nick: a seller's index + 1, 0 free
  std::deque<KeywordLink> keywordLinks_;
  std::vector<std::string> keywords_;
  std::unordered_map<std::string, std::uint32_t> keywordIndex_;
};

// A listed text is kept to this many bytes at most.
inline constexpr std::size_t kMaxListedTextBytes = 32767;

// The list's CSV header line (RFC 4180, CRLF), after the byte-order mark.
void AppendSellerListHeader(std::string& out);

// One seller as a CSV line (RFC 4180, CRLF; cells defused as in seller_table.h; best_position
// as BestPositionText).
void AppendSellerListLine(std::string& out, const ListedSeller& seller);

// The list as a CSV file: the byte-order mark, the header line and one line a seller (RFC 4180,
// CRLF, cells defused as in seller_table.h; best_position as BestPositionText).
[[nodiscard]] std::string FormatSellerList(const std::vector<ListedSeller>& sellers);

// The list as tab-separated text that pastes into a spreadsheet as a table: the header line and
// one line a seller, each ended by LF; a tab, CR or LF inside a text becomes a space, and a text
// is defused (DefuseCell) so that the spreadsheet runs no formula.
[[nodiscard]] std::string SellerListAsTabs(const std::vector<ListedSeller>& sellers);

// Adds to `list` the rows of a batch folder's keywords: each row of `summary` that names a file
// and was not interrupted, from its KEYWORD.csv, or from KEYWORD.txt (nick alone) where the
// folder has no KEYWORD.csv. Gives what could not be read ("cannot read found/裙.csv: ..."),
// else "".
[[nodiscard]] std::string AddFolderToSellerList(const std::string& folder,
                                                const std::vector<SummaryRow>& summary,
                                                SellerList& list);

// Rebuilds a batch folder's sellers.csv from its keywords' files (AddFolderToSellerList),
// replaced whole once it is written (WriteSellerListFile). Gives the reason of a failure, else "".
//   WriteFolderSellerList("found", rows) writes found/sellers.csv
[[nodiscard]] std::string WriteFolderSellerList(const std::string& folder,
                                                const std::vector<SummaryRow>& summary);

}  // namespace zorvane
