#include "app/batch_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <memory>

#include "app/file_name.h"

namespace zorvane {
namespace {

constexpr std::string_view kTextSuffix = ".txt";
constexpr std::size_t kHashDigits = 16;
// Earlier versions wrote the first ten fields alone.
constexpr std::string_view kTenFieldHeader =
    "keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\tstarted\tfinished";
constexpr std::string_view kElevenFieldHeader =
    "keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\tstarted\tfinished\t"
    "lost_pages";
constexpr std::string_view kHeader =
    "keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\tstarted\tfinished\t"
    "lost_pages\tunread_sellers";
constexpr std::size_t kFields = 12;

// FNV-1a, 64 bits.
std::uint64_t Hash(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// True when `name` ends in "-" and kHashDigits lower-case hex digits.
bool EndsLikeHashedName(std::string_view name) {
  if (name.size() < kHashDigits + 1) return false;
  const std::string_view tail = name.substr(name.size() - kHashDigits);
  if (name[name.size() - kHashDigits - 1] != '-') return false;
  for (const char c : tail) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

std::string Escape(std::string_view field) {
  std::string escaped;
  escaped.reserve(field.size());
  for (const char c : field) {
    switch (c) {
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> Unescape(std::string_view field) {
  std::string plain;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      plain += field[i];
      continue;
    }
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case 't':
        plain += '\t';
        break;
      case 'n':
        plain += '\n';
        break;
      case 'r':
        plain += '\r';
        break;
      case '\\':
        plain += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return plain;
}

// A text field as summary.tsv holds it, so that spreadsheets and CSV readers with a tab
// delimiter take it as one field of text: the escapes above; then "'" before a field that
// begins with "=", "+", "-" or "@" (which a spreadsheet would run as a formula) or with "'"
// itself; then, when it holds a '"', the whole in double quotes with each '"' doubled.
//   TextField("=1+1") == "'=1+1", TextField("say \"hi\"") == "\"say \"\"hi\"\"\""
std::string TextField(std::string_view text) {
  std::string field = Escape(text);
  if (!field.empty() && std::string_view("=+-@'").find(field.front()) != std::string_view::npos) {
    field.insert(0, 1, '\'');
  }
  if (field.find('"') == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

// TextField undone; nothing when the field is none it writes, with `why` saying what is wrong.
std::optional<std::string> ReadTextField(std::string_view field, std::string_view& why) {
  why = "a quote out of place";
  std::string unquoted;
  if (field.starts_with('"')) {
    if (field.size() < 2 || !field.ends_with('"')) return std::nullopt;
    const std::string_view inner = field.substr(1, field.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      unquoted += inner[i];
      if (inner[i] != '"') continue;
      if (i + 1 == inner.size() || inner[i + 1] != '"') return std::nullopt;
      ++i;
    }
    field = unquoted;
  } else if (field.find('"') != std::string_view::npos) {
    return std::nullopt;
  }
  if (field.starts_with('\'')) field.remove_prefix(1);
  why = "a backslash that escapes nothing";
  return Unescape(field);
}

std::optional<std::int32_t> ReadCount(std::string_view field) {
  if (field.empty() || field.size() > 9) return std::nullopt;
  std::int32_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string BatchFileName(std::string_view keyword) {
  const std::size_t room = kMaxFileNameBytes - kTextSuffix.size();
  std::string name = FileNamePart(keyword, room);
  if (name != keyword || EndsLikeHashedName(keyword) || name.empty()) {
    char digits[kHashDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(Hash(keyword)));
    name = FileNamePart(keyword, room - kHashDigits - 1) + '-' + digits;
  }
  return name + std::string(kTextSuffix);
}

std::string FormatSummary(const std::vector<SummaryRow>& rows) {
  std::string out(kHeader);
  out += '\n';
  for (const SummaryRow& row : rows) {
    const std::string fields[kFields] = {TextField(row.keyword),    TextField(row.status),
                                         std::to_string(row.pages), std::to_string(row.pagesWalked),
                                         std::to_string(row.ids),   std::to_string(row.distinctIds),
                                         TextField(row.file),       TextField(row.message),
                                         TextField(row.started),    TextField(row.finished),
                                         TextField(row.lostPages),
                                         std::to_string(row.unreadSellers)};
    for (std::size_t i = 0; i < kFields; ++i) {
      if (i > 0) out += '\t';
      out += fields[i];
    }
    out += '\n';
  }
  return out;
}

std::optional<std::vector<SummaryRow>> ParseSummary(std::string_view bytes, std::string* error) {
  const auto fail = [error](std::size_t line, std::string_view what) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + std::string(what);
    return std::nullopt;
  };
  std::vector<SummaryRow> rows;
  std::size_t number = 0;
  std::size_t fieldCount = kFields;
  while (!bytes.empty()) {
    ++number;
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return fail(number, "the last line has no line end");
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (number == 1) {
      if (line == kTenFieldHeader) {
        fieldCount = kFields - 2;
      } else if (line == kElevenFieldHeader) {
        fieldCount = kFields - 1;
      } else if (line != kHeader) {
        return fail(number, "not the header of a batch summary");
      }
      continue;
    }
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (fields.size() != fieldCount) {
      return fail(number, fieldCount == kFields       ? "not twelve fields"
                          : fieldCount == kFields - 1 ? "not eleven fields"
                                                      : "not ten fields");
    }
    SummaryRow row;
    std::string* texts[] = {&row.keyword, &row.status,   &row.file,     &row.message,
                            &row.started, &row.finished, &row.lostPages};
    const std::size_t textFields[] = {0, 1, 6, 7, 8, 9, 10};
    const bool tenFields = fieldCount == kFields - 2;
    for (std::size_t k = 0; k < (tenFields ? 6u : 7u); ++k) {
      // The ten-field summaries came before quotes and the formula guard.
      std::string_view why = "a backslash that escapes nothing";
      std::optional<std::string> text = tenFields ? Unescape(fields[textFields[k]])
                                                  : ReadTextField(fields[textFields[k]], why);
      if (!text) return fail(number, why);
      *texts[k] = std::move(*text);
    }
    std::int32_t* counts[] = {&row.pages, &row.pagesWalked, &row.ids, &row.distinctIds};
    for (std::size_t k = 0; k < 4; ++k) {
      const std::optional<std::int32_t> count = ReadCount(fields[2 + k]);
      if (!count) return fail(number, "a count that is no number");
      *counts[k] = *count;
    }
    if (fieldCount == kFields) {
      const std::optional<std::int32_t> unread = ReadCount(fields[11]);
      if (!unread) return fail(number, "a count that is no number");
      row.unreadSellers = *unread;
    }
    if (row.keyword.empty() || row.status.empty())
      return fail(number, "an empty keyword or status");
    rows.push_back(std::move(row));
  }
  if (number == 0) return fail(1, "no header");
  return rows;
}

}  // namespace zorvane
