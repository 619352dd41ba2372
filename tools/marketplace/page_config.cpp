// The pages of the later formats, in UTF-8: the result page whose results sit in its script's
// `g_page_config` object (served from about 2014 to 2023), and the search API's JSONP answers
// (since late 2023). The fields are those that public captures of the two formats show; the
// rest of a real page (filters, navigation, the script bundles) is left out or padded.
#include <iconv.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"

namespace zorvane::marketplace {
namespace {

struct IconvCloser {
  void operator()(iconv_t* handle) const {
    iconv_close(*handle);
    delete handle;
  }
};

}  // namespace

void AppendJsonText(std::string& out, std::string_view utf8) {
  out += '"';
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

namespace {

// ASCII script data after the results, up to about `target` bytes in all.
void Pad(std::string& out, std::size_t target) {
  constexpr std::string_view open = "<script>\nvar g_srp_stat = \"";
  constexpr std::string_view close = "\";\n</script>\n";
  if (out.size() + open.size() + close.size() >= target) return;
  out += open;
  for (std::size_t i = 0; out.size() + close.size() < target; ++i) {
    out += static_cast<char>('a' + i * 7 % 26);
  }
  out += close;
}

}  // namespace

namespace {

std::string Convert(std::string_view in, const char* to, const char* from) {
  const std::unique_ptr<iconv_t, IconvCloser> handle(new iconv_t(iconv_open(to, from)));
  if (*handle == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(in.size() * 2 + 4, '\0');
  char* next = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* written = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(*handle, &next, &inLeft, &written, &outLeft) != static_cast<std::size_t>(-1)) break;
    ++next;
    --inLeft;
  }
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

// GB 18030 is a superset of code page 936.
std::string Utf8FromGbk(std::string_view gbk) { return Convert(gbk, "UTF-8", "GB18030"); }
std::string GbkFromUtf8(std::string_view utf8) { return Convert(utf8, "GB18030", "UTF-8"); }

std::string RenderPageConfigPage(const ResultPage& page, bool noResult, std::size_t targetBytes) {
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      Utf8FromGbk(page.keyword) +
      " - \xE6\xB7\x98\xE5\xAE\x9D\xE6\x90\x9C\xE7\xB4\xA2</title>\n</head>\n<body>\n"  // 淘宝搜索
      "<div id=\"main\"></div>\n<script>\n    g_page_config = {\"pageName\":\"mainsrp\",\"mods\":{";
  out += "\"pager\":{\"status\":\"";
  out += noResult ? "hide" : "show";
  out += "\",\"data\":{\"pageSize\":44,\"totalPage\":" + std::to_string(page.pages) +
         ",\"currentPage\":" + std::to_string(page.offset / 44 + 1) +
         ",\"totalCount\":" + std::to_string(page.results) + "}},";
  out += "\"noresult\":{\"status\":\"";
  out += noResult ? "show" : "hide";
  out += "\"},\"itemlist\":{\"status\":\"";
  out += noResult ? "hide" : "show";
  out += "\",\"data\":{\"query\":";
  AppendJsonText(out, Utf8FromGbk(page.keyword));
  out += ",\"auctions\":[";
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    const ResultItem& item = page.items[i];
    if (i > 0) out += ',';
    out += "{\"nid\":\"" + std::to_string(item.itemId) + "\",\"raw_title\":";
    AppendJsonText(out, Utf8FromGbk(item.title));
    out += ",\"detail_url\":";
    AppendJsonText(out, ItemLink(item));
    out += ",\"view_price\":";
    AppendJsonText(out, PriceText(item));
    out += ",\"view_sales\":";
    AppendJsonText(out, Utf8FromGbk(SalesText(item)));
    out += ",\"item_loc\":";
    AppendJsonText(out, Utf8FromGbk(item.location));
    out += ",\"nick\":";
    AppendJsonText(out, Utf8FromGbk(item.sellerId));
    out += ",\"user_id\":\"" + std::to_string(item.userId) + "\",\"shopLink\":";
    AppendJsonText(out, ShopLink(item));
    out += "}";
  }
  out += "]}}}};\n    g_srp_loadCss();\n    g_srp_init();\n</script>\n";
  Pad(out, targetBytes);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace zorvane::marketplace
