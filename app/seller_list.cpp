/*
 * Builds the seller list by folding rows into a SellerList and writes it out as CSV or as
 * tab-separated text. Add finds a seller by nick in an open-addressed slot table, keeps each text
 * once in large char blocks reached by a packed 32-bit offset, and chains the seller's keywords
 * through one shared link deque. ForEachSorted sorts seller indexes, not sellers, and fills one
 * reused ListedSeller per step; ForEachCell gives a ListedSeller's cells in column order to both
 * the CSV and the tab writer. AddFolderToSellerList reads a batch folder's per-keyword files into
 * a list, and WriteFolderSellerList writes that list only when every file was read.
 */
#include "app/seller_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <tuple>

#include "app/table_file.h"
#include "text/fatal_error.h"
#include "text/file_io.h"

namespace zorvane {
namespace {

// As merge.cpp: no file a batch run writes is larger; a larger one is refused unread.
constexpr std::size_t kMaxFileBytes = 64 << 20;
// Put between keywords only, never before the first or after the last, as Fill joins them.
constexpr std::string_view kKeywordSeparator = "、";
// The texts are kept in blocks of this size; one text never spans two.
constexpr std::size_t kBlockBits = 20;
// A power of two, so at >> kBlockBits is the block and at & (kBlockBytes - 1) the offset; a text
// of at most kMaxListedTextBytes always fits in a fresh block.
constexpr std::size_t kBlockBytes = std::size_t{1} << kBlockBits;
// Block numbers fit the 12 bits above the offset in a 32-bit place: 4 GiB of texts.
constexpr std::size_t kMostBlocks = std::size_t{1} << (32 - kBlockBits);

// A place counts only when both parts are positive; 0 in either, as from a row without a place,
// makes it unknown.
bool PlaceKnown(std::int32_t page, std::int32_t position) { return page > 0 && position > 0; }

// A text as one cell of tab-separated text: no tab, CR or LF inside, defused.
void AppendTabCell(std::string& out, std::string_view text) {
  // Defused first, then tab, CR and LF become spaces, so the text stays one cell on one line.
  std::string cell = DefuseCell(text);
  std::replace_if(
      cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  out += cell;
}

// The cells of one seller, as texts, in the order of kSellerListColumns.
template <typename Cell>
void ForEachCell(const ListedSeller& seller, Cell&& cell) {
  // The order must match kSellerListColumns: the header writers take names from that array and the
  // line writers take cells from here.
  cell(seller.nick);
  cell(seller.sellerId);
  cell(seller.shop);
  cell(seller.shopUrl);
  cell(seller.location);
  cell(std::to_string(seller.items));
  cell(seller.keywords);
  cell(seller.firstFound);
  cell(BestPositionText(seller.bestPage, seller.bestPosition));
}

// Cuts by bytes, not characters; it is applied to the nick before lookup as well as to every
// stored text, so a lookup and what was stored agree.
std::string_view Bounded(std::string_view text) { return text.substr(0, kMaxListedTextBytes); }

}  // namespace

std::string BestPositionText(std::int32_t page, std::int32_t position) {
  if (!PlaceKnown(page, position)) return {};
  return "第" + std::to_string(page) + "页第" + std::to_string(position) + "位";
}

std::string_view SellerList::TextOf(const Seller& seller, Field field) const {
  // A size of 0 means the text was never kept and its offset means nothing, so this answers before
  // any block lookup.
  if (seller.size[field] == 0) return {};
  const std::uint32_t at = seller.at[field];
  // Example: at 0x00300010 is block 3, offset 16.
  return {blocks_[at >> kBlockBits].get() + (at & (kBlockBytes - 1)), seller.size[field]};
}

void SellerList::Keep(Seller& seller, Field field, std::string_view text) {
  // The cut keeps size within uint16 and within one fresh block; an empty text leaves the field
  // empty, so a later row may still fill it.
  text = Bounded(text);
  if (text.empty()) return;
  // A text that does not fit in the rest of the last block starts a new one; the old block's tail
  // stays unused.
  if (blocks_.empty() || used_ + text.size() > kBlockBytes) {
    // At kMostBlocks a further block number would not fit the 12 bits above the offset.
    if (blocks_.size() == kMostBlocks) OutOfStorage(kBlockBytes);
    blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
    used_ = 0;
  }
  std::memcpy(blocks_.back().get() + used_, text.data(), text.size());
  // Example: in the third block (index 2) with 100 bytes used, the text is at (2 << 20) | 100.
  seller.at[field] = static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_);
  seller.size[field] = static_cast<std::uint16_t>(text.size());
  used_ += text.size();
}

std::uint32_t& SellerList::SlotOf(std::string_view nick) {
  // slots_ always has a power-of-two size (1024, then doubling), so the mask wraps the probe; Grow
  // must run first so a free slot exists and the probe ends.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = std::hash<std::string_view>()(nick) & mask;; at = (at + 1) & mask) {
    std::uint32_t& slot = slots_[at];
    // Gives either the free slot where the nick belongs or the slot of the seller with that nick;
    // the caller tells them apart by 0.
    if (slot == 0 || TextOf(sellers_[slot - 1], kNick) == nick) return slot;
  }
}

// Keeps the slots at most half full, so that a probe ends soon.
void SellerList::Grow() {
  // Example: 511 sellers in 1024 slots gives 1022 < 1024, so nothing changes; at 512 the slots
  // double to 2048. With no slots yet, 0 < 0 fails, so the first call makes 1024.
  if (sellers_.size() * 2 < slots_.size()) return;
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(old.size() * 2, 1024), 0);
  // Each stored index is placed again by probing the larger table; the sellers and their texts
  // stay where they are.
  for (const std::uint32_t slot : old) {
    if (slot != 0) SlotOf(TextOf(sellers_[slot - 1], kNick)) = slot;
  }
}

void SellerList::Add(const SellerRow& row) {
  const std::string_view nick = Bounded(row.nick);
  if (nick.empty()) return;
  // Grow runs before SlotOf, because a rehash would replace slots_ and leave the returned
  // reference dangling.
  Grow();
  std::uint32_t& slot = SlotOf(nick);
  if (slot == 0) {
    // Slots hold index + 1 in 32 bits, so the count stops short of kNone.
    if (sellers_.size() >= kNone - 1) OutOfStorage(sizeof(Seller));
    Keep(sellers_.emplace_back(), kNick, nick);
    slot = static_cast<std::uint32_t>(sellers_.size());
  }
  Seller& seller = sellers_[slot - 1];
  ++seller.items;
  const std::pair<Field, const std::string*> firstGiven[] = {{kSellerId, &row.sellerId},
                                                             {kShop, &row.shop},
                                                             {kShopUrl, &row.shopUrl},
                                                             {kLocation, &row.location}};
  for (const auto& [field, value] : firstGiven) {
    // Keep does nothing for an empty value, so each of these fields takes the first non-empty
    // value any row gives.
    if (seller.size[field] == 0) Keep(seller, field, *value);
  }
  // The earliest time; a later text of the same length takes the place of the earlier one.
  if (!row.found.empty()) {
    const std::string_view earlier = TextOf(seller, kFirstFound);
    const std::string_view found = Bounded(row.found);
    // Compared as byte strings: the least text counts as the earliest.
    if (earlier.empty() || found < earlier) {
      if (found.size() == earlier.size()) {
        // Written over in place: the block is this list's own, held as const only by TextOf.
        std::memcpy(const_cast<char*>(earlier.data()), found.data(), found.size());
      } else {
        // A different length needs new room; the old bytes stay behind, unused, in their block.
        Keep(seller, kFirstFound, found);
      }
    }
  }
  // Tuples compare page first: (1, 9) beats (2, 1).
  if (PlaceKnown(row.page, row.position) &&
      (!PlaceKnown(seller.bestPage, seller.bestPosition) ||
       std::tie(row.page, row.position) < std::tie(seller.bestPage, seller.bestPosition))) {
    seller.bestPage = row.page;
    seller.bestPosition = row.position;
  }
  const auto [known, added] =
      keywordIndex_.try_emplace(row.keyword, static_cast<std::uint32_t>(keywords_.size()));
  if (added) keywords_.push_back(row.keyword);
  const std::uint32_t keyword = known->second;
  // A keyword's rows come together, so its link is most often the seller's last one.
  if (seller.lastKeyword != kNone && keywordLinks_[seller.lastKeyword].keyword == keyword) return;
  // Otherwise the seller's whole chain is scanned, so a keyword is linked at most once per seller.
  for (std::uint32_t link = seller.firstKeyword; link != kNone; link = keywordLinks_[link].next) {
    if (keywordLinks_[link].keyword == keyword) return;
  }
  const auto link = static_cast<std::uint32_t>(keywordLinks_.size());
  keywordLinks_.push_back({keyword, kNone});
  // New links go at the tail, which keeps the keywords in the order they were met.
  if (seller.lastKeyword == kNone) {
    seller.firstKeyword = link;
  } else {
    keywordLinks_[seller.lastKeyword].next = link;
  }
  seller.lastKeyword = link;
}

bool SellerList::ComesFirst(std::uint32_t a, std::uint32_t b) const {
  const Seller& x = sellers_[a];
  const Seller& y = sellers_[b];
  // More items first, then a known place ahead of an unknown one, then the lower page and
  // position; nicks are unique in the list, so the last test makes the order total and the sort's
  // result fixed.
  if (x.items != y.items) return x.items > y.items;
  const bool xPlaced = PlaceKnown(x.bestPage, x.bestPosition);
  const bool yPlaced = PlaceKnown(y.bestPage, y.bestPosition);
  if (xPlaced != yPlaced) return xPlaced;
  if (xPlaced && std::tie(x.bestPage, x.bestPosition) != std::tie(y.bestPage, y.bestPosition)) {
    return std::tie(x.bestPage, x.bestPosition) < std::tie(y.bestPage, y.bestPosition);
  }
  return TextOf(x, kNick) < TextOf(y, kNick);
}

void SellerList::Fill(const Seller& seller, ListedSeller& shown) const {
  shown.nick = TextOf(seller, kNick);
  shown.sellerId = TextOf(seller, kSellerId);
  shown.shop = TextOf(seller, kShop);
  shown.shopUrl = TextOf(seller, kShopUrl);
  shown.location = TextOf(seller, kLocation);
  shown.items = seller.items;
  // shown is reused from seller to seller, so its keywords are cleared before joining.
  shown.keywords.clear();
  for (std::uint32_t link = seller.firstKeyword; link != kNone; link = keywordLinks_[link].next) {
    if (!shown.keywords.empty()) shown.keywords += kKeywordSeparator;
    shown.keywords += keywords_[keywordLinks_[link].keyword];
  }
  shown.firstFound = TextOf(seller, kFirstFound);
  shown.bestPage = seller.bestPage;
  shown.bestPosition = seller.bestPosition;
}

void SellerList::ForEachSorted(const std::function<void(const ListedSeller&)>& seller) const {
  std::vector<std::uint32_t> order(sellers_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [this](std::uint32_t a, std::uint32_t b) { return ComesFirst(a, b); });
  // One ListedSeller is refilled for every call, so a callback must copy whatever it keeps.
  ListedSeller shown;
  for (const std::uint32_t index : order) {
    Fill(sellers_[index], shown);
    seller(shown);
  }
}

std::vector<ListedSeller> SellerList::Sorted() const {
  std::vector<ListedSeller> sorted;
  sorted.reserve(sellers_.size());
  // Each seller is copied into the vector, since the one handed over is refilled next.
  ForEachSorted([&sorted](const ListedSeller& seller) { sorted.push_back(seller); });
  return sorted;
}

void AppendSellerListHeader(std::string& out) {
  for (std::size_t i = 0; i < std::size(kSellerListColumns); ++i) {
    if (i > 0) out += ',';
    out += kSellerListColumns[i];
  }
  out += "\r\n";
}

void AppendSellerListLine(std::string& out, const ListedSeller& seller) {
  bool first = true;
  ForEachCell(seller, [&](std::string_view text) {
    if (!first) out += ',';
    first = false;
    AppendCsvCell(out, text);
  });
  out += "\r\n";
}

std::string FormatSellerList(const std::vector<ListedSeller>& sellers) {
  std::string out(kUtf8Bom);
  AppendSellerListHeader(out);
  for (const ListedSeller& seller : sellers) AppendSellerListLine(out, seller);
  return out;
}

std::string SellerListAsTabs(const std::vector<ListedSeller>& sellers) {
  std::string out;
  for (std::size_t i = 0; i < std::size(kSellerListColumns); ++i) {
    if (i > 0) out += '\t';
    out += kSellerListColumns[i];
  }
  // Unlike FormatSellerList, there is no byte-order mark, and each line ends in LF, not CRLF.
  out += '\n';
  for (const ListedSeller& seller : sellers) {
    bool first = true;
    ForEachCell(seller, [&](std::string_view text) {
      if (!first) out += '\t';
      first = false;
      AppendTabCell(out, text);
    });
    out += '\n';
  }
  return out;
}

std::string AddFolderToSellerList(const std::string& folder, const std::vector<SummaryRow>& summary,
                                  SellerList& list) {
  const auto add = [&list](const SellerRow& row) { list.Add(row); };
  for (const SummaryRow& row : summary) {
    // An interrupted keyword, or a row that names no file, adds nothing.
    if (row.status == "interrupted" || row.file.empty()) continue;
    const std::string tablePath = folder + "/" + BatchTableName(row.keyword);
    const FileBytes table = ReadWholeFile(tablePath, kMaxFileBytes);
    // The per-keyword table is preferred; a malformed one stops the whole folder and reports its
    // path and reason.
    if (table.error.empty()) {
      if (std::string why = ReadSellerTable(table.bytes, add); !why.empty()) {
        return tablePath + " is no table of sellers that a batch run wrote (" + why + ")";
      }
      continue;
    }
    // Only a missing table (ENOENT) falls back to the nick-only file; any other read error is
    // reported.
    if (table.number != ENOENT) return "cannot read " + tablePath + ": " + table.error;
    const std::string idsPath = folder + "/" + row.file;
    const FileBytes ids = ReadWholeFile(idsPath, kMaxFileBytes);
    if (!ids.error.empty()) return "cannot read " + idsPath + ": " + ids.error;
    ReadIdsAsSellerRows(row.keyword, ids.bytes, add);
  }
  // On a failure the rows of keywords read before stay in the list; full success gives the empty
  // string.
  return {};
}

std::string WriteFolderSellerList(const std::string& folder,
                                  const std::vector<SummaryRow>& summary) {
  SellerList list;
  // A fresh list is used, so nothing is written when any keyword's file fails.
  if (std::string why = AddFolderToSellerList(folder, summary, list); !why.empty()) return why;
  return WriteSellerListFile(folder + "/" + std::string(kSellerListFileName), TableFormat::kCsv,
                             list, ExistingFile::kReplace);
}

}  // namespace zorvane
