#include "app/command_line.h"

#include <array>

#include "web/browser_choice.h"

namespace zorvane {
namespace {

struct ValueOption {
  std::string_view name;
  std::string CommandLine::*field;
};

constexpr std::array<ValueOption, 4> kValueOptions{
    {{"--batch", &CommandLine::list},
     {"--out", &CommandLine::out},
     {"--cookies", &CommandLine::cookies},
     {"--cookies-from-browser", &CommandLine::cookiesFromBrowser}}};

// An argument that holds "=" may be cookie text ("cookie2=..."), a login: a message names its
// place on the line instead of showing it.
bool MayBeCookie(std::string_view argument) { return argument.find('=') != std::string_view::npos; }

std::string Hidden(std::size_t position) {
  return "argument " + std::to_string(position) + " (not shown: it holds \"=\", as cookie text does)";
}

CommandLine Failed(std::string error) {
  CommandLine result;
  result.mode = CommandLine::Mode::kError;
  result.error = std::move(error);
  return result;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  for (const std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      CommandLine help;
      help.mode = CommandLine::Mode::kHelp;
      return help;
    }
  }
  for (const std::string_view argument : arguments) {
    if (argument == "--version") {
      CommandLine version;
      version.mode = CommandLine::Mode::kVersion;
      return version;
    }
  }
  CommandLine result;
  bool batch = false;  // a batch-only option was met
  bool ours = false;   // any option of ours was met
  bool listGiven = false;
  bool outGiven = false;
  bool cookiesGiven = false;
  bool mergeGiven = false;
  bool importGiven = false;
  bool browserGiven = false;
  std::size_t browserPosition = 0;  // 1-based, of the value of --cookies-from-browser
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view name = arguments[i];
    if (!name.starts_with("--")) {
      if (ours && MayBeCookie(name)) return Failed("unexpected " + Hidden(i + 1));
      if (ours) return Failed("unexpected argument \"" + std::string(name) + "\"");
      continue;  // one of Qt's options, or its value
    }
    ours = true;
    if (name == "--quiet" || name == "--no-lock") {
      batch = true;
      bool& flag = name == "--quiet" ? result.quiet : result.noLock;
      if (flag) return Failed(std::string(name) + " is given twice");
      flag = true;
      continue;
    }
    if (name == "--merge" || name.starts_with("--merge=") || name == "--import" ||
        name.starts_with("--import=")) {
      const bool merge = name.starts_with("--merge");
      const std::string_view option = merge ? "--merge" : "--import";
      bool& given = merge ? mergeGiven : importGiven;
      std::vector<std::string>& names = merge ? result.folders : result.files;
      const std::string what = merge ? "folder" : "file";
      if (given) return Failed(std::string(option) + " is given twice");
      given = true;
      if (name.size() > option.size()) {
        const std::string_view value = name.substr(option.size() + 1);
        if (value.empty()) return Failed(std::string(option) + " needs a value");
        names.emplace_back(value);
      }
      while (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
        if (arguments[i + 1].empty()) {
          return Failed(std::string(option) + " needs " + what + "s, not an empty name");
        }
        names.emplace_back(arguments[++i]);
      }
      if (names.empty()) return Failed(std::string(option) + " needs a " + what + " at least");
      continue;
    }
    const ValueOption* option = nullptr;
    std::optional<std::string_view> value;
    for (const ValueOption& candidate : kValueOptions) {
      value = ReadOptionValue(arguments, i, candidate.name);
      if (value) {
        option = &candidate;
        break;
      }
    }
    if (option == nullptr)
      return Failed("unknown option " + std::string(name.substr(0, name.find('='))));
    name = option->name;
    if (name != "--cookies" && name != "--cookies-from-browser") batch = true;
    bool& given = name == "--batch"     ? listGiven
                  : name == "--out"     ? outGiven
                  : name == "--cookies" ? cookiesGiven
                                        : browserGiven;
    if (given) return Failed(std::string(name) + " is given twice");
    given = true;
    if (value->empty()) return Failed(std::string(name) + " needs a value");
    result.*(option->field) = std::string(*value);
    if (name == "--cookies-from-browser") browserPosition = i + 1;
  }
  if (mergeGiven && importGiven) return Failed("--merge and --import cannot go together");
  if (importGiven) {
    if (listGiven) return Failed("--import and --batch cannot go together");
    if (cookiesGiven) return Failed("--cookies has no use with --import");
    if (browserGiven) return Failed("--cookies-from-browser has no use with --import");
    if (!outGiven) return Failed("--out DIR is missing");
    result.mode = CommandLine::Mode::kImport;
    return result;
  }
  if (mergeGiven) {
    if (listGiven) return Failed("--merge and --batch cannot go together");
    if (cookiesGiven) return Failed("--cookies has no use with --merge");
    if (browserGiven) return Failed("--cookies-from-browser has no use with --merge");
    if (!outGiven) return Failed("--out OUT is missing");
    result.mode = CommandLine::Mode::kMerge;
    return result;
  }
  if (browserGiven) {
    const BrowserChoice choice = ParseBrowserChoice(result.cookiesFromBrowser);
    if (!choice.error.empty() && MayBeCookie(result.cookiesFromBrowser)) {
      return Failed("--cookies-from-browser takes BROWSER[:PROFILE], which " +
                    Hidden(browserPosition) + " is not");
    }
    if (!choice.error.empty()) return Failed("--cookies-from-browser: " + choice.error);
  }
  if (!batch) return result;
  if (!listGiven) return Failed("--batch LIST is missing");
  if (!outGiven) return Failed("--out DIR is missing");
  result.mode = CommandLine::Mode::kBatch;
  return result;
}

std::optional<std::string_view> ReadOptionValue(const std::vector<std::string_view>& arguments,
                                                std::size_t& index, std::string_view name) {
  if (index >= arguments.size()) return std::nullopt;
  const std::string_view argument = arguments[index];
  if (argument == name) {
    if (index + 1 >= arguments.size()) return std::string_view();
    return arguments[++index];
  }
  if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=') {
    return argument.substr(name.size() + 1);
  }
  return std::nullopt;
}

std::string_view CommandLineHelp() {
  return R"(Usage: zorvane [--cookies FILE] [--cookies-from-browser BROWSER[:PROFILE]]
                                  open the window
       zorvane --batch LIST --out DIR [--cookies FILE]
               [--cookies-from-browser BROWSER[:PROFILE]] [--quiet] [--no-lock]
       zorvane --merge DIR... --out OUT [--quiet]
       zorvane --import FILE... --out DIR [--quiet]

Searches every keyword of LIST, one after the other and with no window, exactly as the
window's search button does (the same requests, the same one-second pause after each page),
and writes what each search found into DIR.

  --batch LIST     the keywords: UTF-8 text, one keyword a line; "-" reads standard input.
                   Spaces around a keyword are trimmed; blank lines and lines that begin
                   with "#" are skipped; a keyword that repeats is searched once.
  --out DIR        the folder for the results; made when missing.
  --cookies FILE   the marketplace's login cookies (a Cookie header's value or a
                   cookies.txt file), sent with every request; the remembered cookies
                   of the window's dialog 登录Cookie are sent as well.
  --cookies-from-browser BROWSER[:PROFILE]
                   the marketplace's cookies read from the profile of a browser on this
                   machine where you are logged in: BROWSER is firefox, chromium,
                   chrome, brave, edge, vivaldi or opera; PROFILE is a profile's name
                   ("default-release", "Profile 1") or its folder, and the browser's
                   default one when left out. Only cookies of taobao.com and its
                   subdomains are taken. The Chromium family's newer values need the
                   desktop's keyring (KWallet on KDE, the Secret Service elsewhere).
  --quiet          print nothing but errors.
  --no-lock        do not lock DIR against a second run (for a folder on a network file
                   system that has no locks); then no two runs may use DIR at once.
  --help           show this text.
  --version        show the version.

In DIR:
  KEYWORD.txt      the ids found, each once, in the order found, one a line (UTF-8).
                   Characters that cannot stand in a file name become "_"; a name that
                   had to change ends in "-" and 16 hex digits, so that no two keywords
                   share a file.
  KEYWORD.csv      beside it, the same search as a table: one row a result with an id,
                   in the order found, with the columns of OUT.csv below (found: when it
                   was found, UTC).
  summary.tsv      one row per keyword searched: keyword, status, pages, pages_walked,
                   ids, distinct_ids, file, message, started, finished (UTC), lost_pages
                   ("6,9"), unread_sellers (sellers a markup page held beyond the 40 read
                   from each page; the message says so too). A tab, line end or backslash inside a field is written \t, \n,
                   \r or \\; a field that holds '"' is quoted, one that begins with =, +, -,
                   @ or ' gets a ' before it, so that spreadsheets run no formula.
  sellers.csv      the list of sellers of every keyword so far, made again after each
                   keyword: one row a seller, columns
                     nick,seller_id,shop,shop_url,location,items,keywords,first_found,
                     best_position
                   (items: the result items that showed it; keywords joined with "、";
                   best_position as 第2页第5位), most items first, then the best position,
                   then the nick; CSV as OUT.csv below.
Statuses: ok, no-result, unrecognised, network-error, check-page (the walk met a page
without the sellers' marker, or the marketplace asked for its check), login-needed (the
marketplace answered that the login expired: bring in fresh cookies and run again),
pages-lost (pages that came empty twice, or still refused after the marketplace's waits of
30, 60 and 120 s), interrupted, write-error (the keyword's file could not be written; the
message says why, and the run goes on).

Every file is replaced whole (written aside, then renamed). A keyword is done once its row
in summary.tsv says ok or no-result: run the same command again to go on after a crash, an
interruption, an outage or an expired login; it skips every done keyword and searches every
other one again from its first page, replacing its row and file.
Ctrl+C (or SIGTERM) ends the run within a second or two, whatever the marketplace does: the
page being fetched is left out, every id found before it is kept, and the keyword is
interrupted. A second Ctrl+C ends the run at once.

Every request comes at least one second after the answer before it, but for a search API
call made with the token that the answer just before it handed out, which follows at once.
A page that is cut short, takes more than 60 s, is longer than 16 MB, redirects from https
to plain http or comes from another site after a redirect is asked once more, then lost.
Five keywords in a row that end in network-error or unrecognised stop the run: the
marketplace is down or refusing, and a rerun later searches the rest.

Exit status: 0 every keyword ok or no-result; 1 some keyword failed, or the run stopped
after five such failures in a row; 2 a usage or input error (found before any request);
74 a full disk, or summary.tsv could not be written (the run stops there); 130 interrupted.

--merge joins the folders of several batch runs (the parts of a list run on several
machines, or runs of different days). A keyword met in several folders is taken from a row
that says ok or no-result wherever there is one, whatever the times of the others, the one
that finished last among those; otherwise from the failed row that finished last (a row that
says interrupted only where there is no other). A folder a batch run is writing is refused.
  OUT a folder     every keyword's files (names beginning with "." too), one summary.tsv
                   and the sellers.csv of its keywords.
  OUT.csv          one table of every row of every done keyword: RFC 4180, UTF-8 with a
                   byte-order mark, columns
                     keyword,page,position,nick,seller_id,shop,found,item_id,title,price,
                     sales,location,item_url,shop_url,advertised
                   (found in UTC; the item's fields as the page shows them: price and sales
                   as written, links only http(s) or "//", advertised 1 or 0; a text longer
                   than 256 characters cut with "…"; a cell left empty where it is not
                   known or the page's format lacks it). A cell that
                   begins with =, +, -, @, ', a tab or a CR gets a ' before it, so that no
                   spreadsheet runs it as a formula. A keyword's rows come from its
                   KEYWORD.csv, or from KEYWORD.txt (nick alone) where the folder has none.
  OUT.xlsx         the same table (continued on "sellers 2" past 1,048,576 rows; a price or
                   sales figure that is a plain number as a number), the list of sellers on
                   the sheet 卖家, and the summary on the sheet summary (the columns of
                   summary.tsv).
OUT must not exist; it is made aside and appears whole or not at all. Exit status: 0 done;
1 OUT could not be written; 2 a usage or input error (a folder that is no batch folder, two
folders with different files for a keyword finished at the same second, an OUT that
exists), with nothing written.

--import reads the sellers from what a browser saved: a HAR file ("Save all as HAR"),
whose answers of search pages and of the search API are read in every format Zorvane
knows, or a result page saved as HTML or its source pasted into a file. Each search found
(its keyword from the page's address, else from the file's name) gives KEYWORD.txt,
KEYWORD.csv and its row of summary.tsv in DIR, as --batch writes them: status ok (or
no-result), pages the count the pages give, pages_walked the pages found, each id once in
page order, the message naming pages that are missing. The files are never changed. A file
with no result page is named on standard error. Exit status: 0 done; 1 no result page in any
file (nothing written) or DIR could not be written; 2 a usage error or a file that cannot be
read (nothing written).
)";
}

std::string_view CommandLineVersion() { return "zorvane " ZORVANE_VERSION "\n"; }

}  // namespace zorvane
