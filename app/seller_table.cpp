/*
 * Turns the sellers a search finds into UTF-8 rows and writes them to, or reads them from, CSV
 * tables. SellerRowOf builds a row from a walk's FoundSeller and converts its GBK texts.
 * AppendCsvHeader and AppendCsvRow produce the text that FormatSellerTable joins and
 * WriteKeywordTable stores. ReadSellerTable parses that text back, undoing each cell's defusing
 * mark with RestoreCell, and also accepts the older seven-column header. NeedsDefusing decides the
 * mark on the way out, so it must stay in step with RestoreCell on the way in.
 */
#include "app/seller_table.h"

#include <charconv>
#include <ctime>

#include "app/batch_output.h"
#include "platform/codepage/codepage.h"

namespace zorvane {
namespace {

constexpr std::size_t kColumns = std::size(kSellerColumns);
constexpr std::string_view kTextSuffix = ".txt";
constexpr std::string_view kTableSuffix = ".csv";

// Spreadsheets take a cell that begins so as a formula (or, after a tab or CR, may trim to one);
// "'" is here so that the mark DefuseCell adds can always be told from a text's own.
bool NeedsDefusing(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case '\'':
      return true;
    default:
      return false;
  }
}

}  // namespace

// Quoting is decided before anything is written, so a text such as =a,b becomes "'=a,b": the
// defusing mark sits inside the quotes and is part of the cell's text.
void AppendCsvCell(std::string& out, std::string_view text) {
  bool quoted = false;
  for (const char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') {
      quoted = true;
      break;
    }
  }
  if (quoted) out += '"';
  if (NeedsDefusing(text)) out += '\'';
  if (!quoted) {
    out += text;
    return;
  }
  for (const char c : text) {
    // Each inner double quote is doubled, so a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

namespace {

void AppendCountCell(std::string& out, std::int32_t count) {
  // Zero or a negative count leaves the cell empty, and ReadCount reads an empty cell back as 0.
  if (count <= 0) return;
  char digits[16];
  // Sixteen bytes hold any int32 in decimal, which is at most eleven characters.
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, count);
  out.append(digits, end);
}

bool ReadCount(std::string_view cell, std::int32_t& count) {
  count = 0;
  // Nine digits at most keep count * 10 + 9 within int32, since 999999999 is below 2^31. An empty
  // cell passes and gives 0.
  if (cell.size() > 9) return false;
  for (const char c : cell) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + (c - '0');
  }
  return true;
}

std::string Utf8Of(const Text& text) {
  return platform::EncodeCodePage(platform::CP_UTF8,
                                  platform::DecodeCodePage(platform::CP_GBK, text.View()));
}

}  // namespace

std::string NickUtf8(const SellerItem& item) {
  // The id as the page gave it wins whenever it was kept; otherwise the GBK id is converted.
  return item.nickAsGiven.empty() ? Utf8Of(item.nick) : item.nickAsGiven;
}

std::string BeyondCodePageNote(std::int32_t count) {
  if (count <= 0) return {};
  return std::to_string(count) +
         "个旺旺含有代码页936没有的字符（窗口列表中显示为?），文件中按页面原样保存";
}

SellerRow SellerRowOf(std::string_view keyword, const FoundSeller& seller, std::string found) {
  SellerRow row;
  row.keyword = keyword;
  row.page = seller.page;
  row.position = seller.item.position;
  row.nick = NickUtf8(seller.item);
  row.sellerId = Utf8Of(seller.item.sellerId);
  row.shop = Utf8Of(seller.item.shop);
  row.found = std::move(found);
  row.itemId = seller.item.itemId;
  row.title = seller.item.title;
  row.price = seller.item.price;
  row.sales = seller.item.sales;
  row.location = seller.item.location;
  row.itemUrl = seller.item.itemUrl;
  row.shopUrl = seller.item.shopUrl;
  row.advertised = seller.item.advertised;
  return row;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  // The stamp is twenty characters plus the terminating NUL, well within 32 bytes.
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return stamp;
}

std::string BatchTableName(std::string_view keyword) {
  std::string name = BatchFileName(keyword);
  // The last four bytes, the ".txt" that BatchFileName's name ends with, are replaced by ".csv".
  name.replace(name.size() - kTextSuffix.size(), kTextSuffix.size(), kTableSuffix);
  return name;
}

std::string DefuseCell(std::string_view text) {
  return NeedsDefusing(text) ? "'" + std::string(text) : std::string(text);
}

std::string_view RestoreCell(std::string_view cell) {
  // Only one mark is removed, so ''x gives back 'x, which is exactly what DefuseCell("'x") started
  // from.
  return cell.starts_with('\'') ? cell.substr(1) : cell;
}

void AppendCsvHeader(std::string& out) {
  // The byte-order mark appears once, ahead of the header line only.
  out += kUtf8Bom;
  for (std::size_t i = 0; i < kColumns; ++i) {
    if (i > 0) out += ',';
    out += kSellerColumns[i];
  }
  out += "\r\n";
}

void AppendCsvRow(std::string& out, const SellerRow& row) {
  AppendCsvCell(out, row.keyword);
  out += ',';
  AppendCountCell(out, row.page);
  out += ',';
  AppendCountCell(out, row.position);
  out += ',';
  AppendCsvCell(out, row.nick);
  out += ',';
  AppendCsvCell(out, row.sellerId);
  out += ',';
  AppendCsvCell(out, row.shop);
  out += ',';
  AppendCsvCell(out, row.found);
  // The eight item fields follow in column order, item_id through advertised, each behind its own
  // comma.
  for (const std::string* text : {&row.itemId, &row.title, &row.price, &row.sales, &row.location,
                                  &row.itemUrl, &row.shopUrl, &row.advertised}) {
    out += ',';
    AppendCsvCell(out, *text);
  }
  out += "\r\n";
}

std::string FormatSellerTable(const std::vector<SellerRow>& rows) {
  std::string out;
  AppendCsvHeader(out);
  for (const SellerRow& row : rows) AppendCsvRow(out, row);
  return out;
}

std::string WriteKeywordTable(const std::string& folder, std::string_view keyword,
                              const std::vector<SellerRow>& rows) {
  return WriteFileAtomically(folder, BatchTableName(keyword), FormatSellerTable(rows));
}

std::string ReadSellerTable(std::string_view bytes,
                            const std::function<void(const SellerRow&)>& row) {
  // The mark is optional. A file that holds only the mark is left empty and is reported as having
  // no header.
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  std::size_t number = 0;  // of the row; the header is row 1
  std::size_t columns = kColumns;  // as the header has them
  const auto fail = [&number](std::string_view what) {
    return "row " + std::to_string(number) + ": " + std::string(what);
  };
  // These cell buffers are reused for every row. A sixteenth cell is rejected before any buffer
  // beyond kColumns would be touched.
  std::string cells[kColumns];
  SellerRow current;
  std::size_t at = 0;
  const std::size_t size = bytes.size();
  if (size == 0) return "no header";
  while (at < size) {
    ++number;
    std::size_t count = 0;
    for (;;) {
      if (count == kColumns) return fail("more than " + std::to_string(kColumns) + " cells");
      std::string& cell = cells[count++];
      cell.clear();
      // In a quoted cell, a doubled quote stands for one literal quote and scanning goes on; a
      // single quote closes the cell.
      if (at < size && bytes[at] == '"') {
        ++at;
        for (;;) {
          const std::size_t quote = bytes.find('"', at);
          if (quote == std::string_view::npos) return fail("a quoted cell that is never closed");
          cell.append(bytes.substr(at, quote - at));
          at = quote + 1;
          if (at < size && bytes[at] == '"') {
            cell += '"';
            ++at;
            continue;
          }
          break;
        }
      } else {
        // An unquoted cell runs up to a comma, CR, LF or the end of the input. A double quote
        // inside it is a fault.
        std::size_t end = at;
        while (end < size && bytes[end] != ',' && bytes[end] != '\r' && bytes[end] != '\n' &&
               bytes[end] != '"') {
          ++end;
        }
        if (end < size && bytes[end] == '"') return fail("a double quote in an unquoted cell");
        cell.append(bytes.substr(at, end - at));
        at = end;
      }
      // Input that ends without a line break still completes its last row.
      if (at == size) break;
      if (bytes[at] == ',') {
        ++at;
        continue;
      }
      if (bytes[at] == '\n') {
        ++at;
        break;
      }
      // A CR counts as a line end only when an LF follows it.
      if (bytes[at] == '\r' && at + 1 < size && bytes[at + 1] == '\n') {
        at += 2;
        break;
      }
      // An unquoted cell stops only at a comma, CR, LF or quote, so any other byte here must
      // follow a closing quote.
      return fail(bytes[at] == '\r' ? "a CR that ends no line" : "text after a quoted cell");
    }
    // The header must name all 15 columns, or only the first 7, exactly and in order. Its count
    // fixes `columns` for every later row.
    if (number == 1) {
      if (count != kColumns && count != kSellerColumnsBefore) {
        return fail("not the header of a table of sellers");
      }
      columns = count;
      for (std::size_t i = 0; i < columns; ++i) {
        if (cells[i] != kSellerColumns[i]) return fail("not the header of a table of sellers");
      }
      continue;
    }
    // A blank line in the middle of a table reads as one empty cell and fails this check.
    if (count != columns) return fail("not " + std::to_string(columns) + " cells");
    // The page and position cells are read as bare digits and are never passed through
    // RestoreCell.
    if (!ReadCount(cells[1], current.page) || !ReadCount(cells[2], current.position)) {
      return fail("a page or position that is no number");
    }
    current.keyword = RestoreCell(cells[0]);
    current.nick = RestoreCell(cells[3]);
    current.sellerId = RestoreCell(cells[4]);
    current.shop = RestoreCell(cells[5]);
    current.found = RestoreCell(cells[6]);
    std::string* const items[] = {&current.itemId,  &current.title,     &current.price,
                                  &current.sales,   &current.location,  &current.itemUrl,
                                  &current.shopUrl, &current.advertised};
    // With a seven-column table, kSellerColumnsBefore + i < columns is false for every i, so all
    // item fields come out empty.
    for (std::size_t i = 0; i < std::size(items); ++i) {
      *items[i] = kSellerColumnsBefore + i < columns
                      ? std::string(RestoreCell(cells[kSellerColumnsBefore + i]))
                      : std::string();
    }
    // The same object is overwritten for the next row, so a callback that keeps a row must copy
    // it.
    row(current);
  }
  return {};
}

void ReadIdsAsSellerRows(std::string_view keyword, std::string_view ids,
                         const std::function<void(const SellerRow&)>& row) {
  // Only the nick changes between calls; page and position stay 0 and the other texts stay empty.
  SellerRow current;
  current.keyword = keyword;
  while (!ids.empty()) {
    const std::size_t end = ids.find('\n');
    std::string_view line = ids.substr(0, end);
    // A last line with no LF takes the rest of the input.
    ids.remove_prefix(end == std::string_view::npos ? ids.size() : end + 1);
    // A line ending in CRLF loses its CR too, so Windows-style files give the same ids.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    current.nick = line;
    row(current);
  }
}

}  // namespace zorvane
