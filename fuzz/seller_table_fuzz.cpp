// Arbitrary bytes as a KEYWORD.csv that `zorvane --merge` reads. Nothing may crash or read
// outside its input; a table is read whole (empty error) or refused with a message that names its
// row; the rows read, written again, read back to themselves; and the list of their sellers
// counts every row with a nick once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/seller_list.h"
#include "app/seller_table.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<SellerRow> rows;
  const std::string error =
      ReadSellerTable(bytes, [&rows](const SellerRow& row) { rows.push_back(row); });
  Check(error.empty() || error.starts_with("row ") || error == "no header");
  for (const SellerRow& row : rows) Check(row.page >= 0 && row.position >= 0);
  if (!error.empty()) return 0;
  std::vector<SellerRow> again;
  Check(ReadSellerTable(FormatSellerTable(rows), [&again](const SellerRow& row) {
          again.push_back(row);
        }).empty());
  Check(again == rows);
  SellerList list;
  std::int64_t withNick = 0;
  for (const SellerRow& row : rows) {
    list.Add(row);
    withNick += row.nick.empty() ? 0 : 1;
  }
  std::int64_t counted = 0;
  list.ForEachSorted([&counted](const ListedSeller& seller) {
    Check(seller.items > 0 && !seller.nick.empty());
    counted += seller.items;
  });
  Check(counted == withNick);
  return 0;
}
