// What a batch run leaves in its folder: one file of ids per keyword and summary.tsv, each
// written whole or not at all (WriteFileAtomically, text/file_io.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/file_io.h"

namespace zorvane {

inline constexpr std::string_view kSummaryFileName = "summary.tsv";

// The file of a keyword's ids: the keyword under the export's file-name rule (file_name.h), with
// ".txt". A keyword that could not stand as it is (a character became "_", or it was cut to fit
// in 255 bytes), or that itself ends like such a name, gets "-" and 16 hex digits of a hash of
// its own bytes before ".txt". The name depends on the keyword alone, so that folders made on
// different machines merge by copying.
//   BatchFileName("连衣裙") == "连衣裙.txt"
//   BatchFileName("a/b") == "a_b-<16 hex digits>.txt", BatchFileName("a_b") == "a_b.txt"
[[nodiscard]] std::string BatchFileName(std::string_view keyword);

// One row of summary.tsv. Texts are UTF-8; times ISO 8601 in UTC (2026-12-12T21:30:05Z).
struct SummaryRow {
  std::string keyword;
  std::string status;  // ok, no-result, unrecognised, network-error, interrupted, check-page,
                       // pages-lost, write-error
  std::int32_t pages = 0;
  std::int32_t pagesWalked = 0;
  std::int32_t ids = 0;
  std::int32_t distinctIds = 0;
  std::string file;  // the file's name in the folder; empty when none was written
  std::string message;
  std::string started;
  std::string finished;
  std::string lostPages;  // the pages that came empty twice, "6,9"; empty when none
  // The sellers that the walked pages held beyond the 40 ids read from each markup page.
  std::int32_t unreadSellers = 0;
  friend bool operator==(const SummaryRow&, const SummaryRow&) = default;
};

// The whole of summary.tsv: the header line, then one line per row. A tab, CR, LF or backslash
// inside a field is written \t, \r, \n or \\, so that every row stays one line of twelve
// fields (lost_pages and unread_sellers last). So that spreadsheets and CSV readers (Python's csv with a tab
// delimiter, LibreOffice, Excel) read each field as one field of text and run no formula, a text
// field that begins with "=", "+", "-", "@" or "'" gets a "'" before it, and one that holds a
// '"' is put in double quotes with each '"' doubled.
[[nodiscard]] std::string FormatSummary(const std::vector<SummaryRow>& rows);

// summary.tsv read back; nothing when it is not one FormatSummary wrote, now or before the
// unread_sellers column came (eleven fields; its rows then have none unread) or the lost_pages
// column (ten fields; no lost pages either); `error` then says where it goes wrong.
[[nodiscard]] std::optional<std::vector<SummaryRow>> ParseSummary(std::string_view bytes,
                                                                  std::string* error);

}  // namespace zorvane
