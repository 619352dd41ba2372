// The batch program as a user runs it: a process, with no display, against the marketplace
// simulator on 127.0.0.1 (run in this test process), its folder read back afterwards. The
// program is zorvane-batch with the page pause shortened (batch_short_pause.cpp), except where
// a test says it runs the installed programs themselves.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/batch_output.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/search_worker.h"
#include "app/seller_list.h"
#include "app/seller_table.h"
#include "platform/codepage/codepage.h"
#include "search/page_pause.h"
#include "tests/support/browser_profiles.h"
#include "tests/support/simulator_main.h"
#include "tools/marketplace/marketplace.h"
#include "tools/marketplace/page_parts.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;

marketplace::Server* server = nullptr;
const marketplace::PageRules kRules{.forcedPages = -1, .noResultKeywords = {}, .pageKb = 16};

std::string Gbk(std::string_view utf8) {
  return platform::EncodeCodePage(platform::CP_GBK,
                                  platform::DecodeCodePage(platform::CP_UTF8, utf8));
}
std::string Utf8(std::string_view gbk) {
  return platform::EncodeCodePage(platform::CP_UTF8,
                                  platform::DecodeCodePage(platform::CP_GBK, gbk));
}

// The file the run must write for `keyword` (UTF-8) over its first `pages` pages: each id once,
// in the order the worker meets them (each page from its last seller to its first).
std::string ExpectedIds(std::string_view keyword, int pages) {
  std::string file;
  std::unordered_set<std::string> seen;
  for (int page = 0; page < pages; ++page) {
    std::vector<std::string> ids = marketplace::SellerIds(Gbk(keyword), page * 40, kRules);
    std::reverse(ids.begin(), ids.end());
    for (const std::string& id : ids) {
      if (!id.empty() && seen.insert(id).second) file += Utf8(id) + "\n";
    }
  }
  return file;
}

// The rows the run must write in KEYWORD.csv for `keyword` (UTF-8) over its first `pages`
// pages: one a result with an id, in the order the worker meets them, each with its place in page
// order and its item's fields as the page shows them; `found` left empty (the simulator's
// markup names no seller id and no shop).
std::vector<SellerRow> ExpectedRows(std::string_view keyword, int pages) {
  std::vector<SellerRow> rows;
  for (int page = 0; page < pages; ++page) {
    const marketplace::ResultPage shown = marketplace::PageItems(Gbk(keyword), page * 40, kRules);
    for (std::size_t i = shown.items.size(); i-- > 0;) {
      const marketplace::ResultItem& item = shown.items[i];
      if (item.sellerId.empty()) continue;
      SellerRow row{std::string(keyword),
                    page + 1,
                    static_cast<std::int32_t>(i + 1),
                    Utf8(item.sellerId),
                    "",
                    "",
                    ""};
      row.itemId = std::to_string(item.itemId);
      row.title = Utf8(item.title);
      row.price = marketplace::PriceText(item);
      row.sales = Utf8(marketplace::SalesText(item));
      row.location = Utf8(item.location);
      row.itemUrl = marketplace::ItemLink(item);
      row.shopUrl = marketplace::ShopLink(item);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// How many sellers the two keywords' pages share.
std::size_t CommonIds(std::string_view a, int aPages, std::string_view b, int bPages) {
  std::istringstream aIds(ExpectedIds(a, aPages));
  const std::string bIds = "\n" + ExpectedIds(b, bPages);
  std::size_t common = 0;
  for (std::string id; std::getline(aIds, id);) {
    common += bIds.find("\n" + id + "\n") != std::string::npos ? 1 : 0;
  }
  return common;
}

// A KEYWORD.csv read back; its reading fault fails the test.
std::vector<SellerRow> TableRows(std::string_view bytes) {
  std::vector<SellerRow> rows;
  const std::string why =
      ReadSellerTable(bytes, [&rows](const SellerRow& row) { rows.push_back(row); });
  EXPECT_EQ(why, "");
  return rows;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    char pattern[] = "/tmp/zorvane-batch-test.XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  [[nodiscard]] const std::string& Path() const { return path_; }
  [[nodiscard]] std::string operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }

 private:
  std::string path_;
};

// Every file of a folder by name, with the times of summary.tsv and of each KEYWORD.csv blanked
// and the summary's rows in keyword order, so that two runs compare equal when they found the
// same.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return contents;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string bytes = ReadFile(folder + "/" + name);
    if (name == kSummaryFileName) {
      std::string error;
      auto rows = ParseSummary(bytes, &error);
      if (!rows) {
        bytes = "corrupt summary: " + error;
      } else {
        for (SummaryRow& row : *rows) row.started = row.finished = "";
        std::sort(rows->begin(), rows->end(),
                  [](const SummaryRow& a, const SummaryRow& b) { return a.keyword < b.keyword; });
        bytes = FormatSummary(*rows);
      }
    } else if (name == kSellerListFileName) {
      // The times of first_found blanked; the order does not depend on them.
      bytes = std::regex_replace(bytes, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"), "");
    } else if (name.ends_with(".csv")) {
      std::vector<SellerRow> rows;
      const std::string why = ReadSellerTable(bytes, [&rows](const SellerRow& row) {
        rows.push_back(row);
        rows.back().found.clear();
      });
      bytes = why.empty() ? FormatSellerTable(rows) : "corrupt table: " + why;
    }
    contents[name] = bytes;
  }
  return contents;
}

std::vector<SummaryRow> SummaryRows(const std::string& folder) {
  std::string error;
  auto rows = ParseSummary(ReadFile(folder + "/summary.tsv"), &error);
  EXPECT_TRUE(rows) << error;
  return rows ? *rows : std::vector<SummaryRow>{};
}

// The program to run.
struct Program {
  std::string path = ZORVANE_BATCH_SHORT_PAUSE;
  std::vector<std::string> arguments;
  std::string standardInput;
  int pauseMilliseconds = 0;
  bool terminal = false;  // standard error on a pseudo-terminal instead of a pipe
  std::string configHome = "/nonexistent/zorvane-batch-test";
  std::string home = "/nonexistent/zorvane-batch-test";  // no browser profile but a test's
  const marketplace::Server* simulator = nullptr;         // the test program's when none
};

// A running program: its standard error is read by Finish.
class Child {
 public:
  explicit Child(const Program& program) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      if (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=") ||
          text.starts_with("ZORVANE_") || text.starts_with("XDG_CONFIG_HOME=") ||
          text.starts_with("HOME=")) {
        continue;
      }
      environment.emplace_back(text);
    }
    environment.push_back("ZORVANE_CONNECT_TO=" + testing_support::SimulatorConnectTo(
                                                       program.simulator ? *program.simulator
                                                                         : *server));
    environment.push_back("ZORVANE_CA_FILE=" + testing_support::SimulatorCa().CaFile());
    // No remembered cookies but those a test puts there.
    environment.push_back("XDG_CONFIG_HOME=" + program.configHome);
    environment.push_back("HOME=" + program.home);
    environment.push_back("ZORVANE_TEST_PAGE_PAUSE_MS=" +
                          std::to_string(program.pauseMilliseconds));
    std::vector<std::string> arguments = {program.path};
    arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int input[2];
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(::write(input[1], program.standardInput.data(), program.standardInput.size()),
              static_cast<ssize_t>(program.standardInput.size()));
    ::close(input[1]);
    int errorWrite = -1;
    if (program.terminal) {
      EXPECT_EQ(::openpty(&errorRead_, &errorWrite, nullptr, nullptr, nullptr), 0);
      ::fcntl(errorRead_, F_SETFD, FD_CLOEXEC);
      ::fcntl(errorWrite, F_SETFD, FD_CLOEXEC);
    } else {
      int error[2];
      EXPECT_EQ(::pipe2(error, O_CLOEXEC), 0);
      errorRead_ = error[0];
      errorWrite = error[1];
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::dup2(errorWrite, STDERR_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(errorWrite);
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (errorRead_ >= 0) ::close(errorRead_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  [[nodiscard]] pid_t Pid() const { return pid_; }
  // True once the process has ended; its exit code is kept for Finish.
  bool HasEnded() {
    if (ended_) return true;
    ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    return ended_;
  }
  void Signal(int number) const { ::kill(pid_, number); }

  // Waits for the end; gives the exit code (128 + the signal for a killed process) and keeps
  // what it wrote on standard error.
  int Finish() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(errorRead_, buffer, sizeof buffer);
      if (got <= 0) break;  // the end of a pipe, or EIO once a terminal's last writer is gone
      error_.append(buffer, static_cast<std::size_t>(got));
    }
    if (!ended_) ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }
  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  int errorRead_ = -1;
  std::string error_;
};

struct Outcome {
  int exitCode = -1;
  std::string error;
};

Outcome RunToTheEnd(const Program& program) {
  Child child(program);
  Outcome outcome;
  outcome.exitCode = child.Finish();
  outcome.error = child.Error();
  return outcome;
}

Program Batch(const std::string& list, const std::string& out, int pause = 0) {
  Program program;
  program.arguments = {"--batch", list, "--out", out};
  program.pauseMilliseconds = pause;
  return program;
}

// What `command` prints on its standard output.
std::string Command(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// The `s` of each search request from the `from`th on.
std::vector<int> Offsets(std::size_t from) {
  std::vector<int> offsets;
  const auto requests = server->Requests();
  for (std::size_t i = from; i < requests.size(); ++i) {
    const std::string& target = requests[i].target;
    const std::size_t at = target.find("&s=");
    if (target.starts_with("/search?") && at != std::string::npos) {
      offsets.push_back(std::atoi(target.c_str() + at + 3));
    }
  }
  return offsets;
}

// The keyword (UTF-8) of each search request from the `from`th on, percent-decoding its q.
std::vector<std::string> AskedKeywords(std::size_t from) {
  std::vector<std::string> keywords;
  const auto requests = server->Requests();
  for (std::size_t i = from; i < requests.size(); ++i) {
    const std::string& target = requests[i].target;
    if (!target.starts_with("/search?q=")) continue;
    const std::string encoded = target.substr(10, target.find('&') - 10);
    std::string bytes;
    for (std::size_t k = 0; k < encoded.size(); ++k) {
      if (encoded[k] == '%' && k + 2 < encoded.size()) {
        bytes += static_cast<char>(std::stoi(encoded.substr(k + 1, 2), nullptr, 16));
        k += 2;
      } else {
        bytes += encoded[k] == '+' ? ' ' : encoded[k];
      }
    }
    keywords.push_back(Utf8(bytes));
  }
  return keywords;
}

class BatchTest : public testing::Test {
 protected:
  void SetUp() override {
    server->SetFaults({});
    server->ReleaseHeldAnswers();
    firstRequest_ = server->Requests().size();
  }
  void TearDown() override { server->ReleaseHeldAnswers(); }
  [[nodiscard]] std::size_t RequestsSince() const {
    return server->Requests().size() - firstRequest_;
  }
  std::size_t firstRequest_ = 0;
};

// --- What a run leaves -------------------------------------------------------------------------

TEST_F(BatchTest, AListLeavesOneFileAKeywordAndARowEach) {
  TemporaryFolder folder;
  WriteFile(folder / "list.txt",
            "# the spring range\n"
            "连衣裙 女~3\n"
            "\n"
            "无结果 dress\n"
            "dress~login\n"
            "  连衣裙 女~3 \n"
            "a/b~1\n");
  const Outcome outcome = RunToTheEnd(Batch(folder / "list.txt", folder / "out"));
  EXPECT_EQ(outcome.exitCode, 1) << "the login wall failed; " << outcome.error;

  const std::string abFile = BatchFileName("a/b~1");
  EXPECT_TRUE(abFile.starts_with("a_b~1-")) << abFile;
  const auto contents = FolderContents(folder / "out");
  EXPECT_EQ(contents.size(), 6u)
      << "summary.tsv, sellers.csv and the two files of each keyword walked";
  EXPECT_EQ(contents.count("连衣裙 女~3.txt"), 1u);
  EXPECT_EQ(ReadFile(folder / "out/连衣裙 女~3.txt"), ExpectedIds("连衣裙 女~3", 3));
  EXPECT_EQ(ReadFile(folder / "out" + "/" + abFile), ExpectedIds("a/b~1", 1));
  EXPECT_EQ(BatchTableName("a/b~1"), abFile.substr(0, abFile.size() - 4) + ".csv");
  EXPECT_EQ(contents.at(BatchTableName("a/b~1")), FormatSellerTable(ExpectedRows("a/b~1", 1)));
  // Each result with an id is a row of its keyword's table, found while its keyword was searched.
  const std::vector<SellerRow> table = TableRows(ReadFile(folder / "out/连衣裙 女~3.csv"));

  const std::vector<SummaryRow> rows = SummaryRows(folder / "out");
  ASSERT_EQ(rows.size(), 4u);
  const struct {
    std::string keyword, status;
    int pages, walked;
    std::string file, message;
  } expected[] = {
      {"连衣裙 女~3", "ok", 3, 3, "连衣裙 女~3.txt", ""},
      {"无结果 dress", "no-result", 0, 0, "", "很抱歉，没有找到符合条件的宝贝 "},
      {"dress~login", "unrecognised", 0, 0, "", "未能识别搜索结果页面"},
      {"a/b~1", "ok", 1, 1, abFile, ""},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].keyword);
    EXPECT_EQ(rows[i].keyword, expected[i].keyword);
    EXPECT_EQ(rows[i].status, expected[i].status);
    EXPECT_EQ(rows[i].pages, expected[i].pages);
    EXPECT_EQ(rows[i].pagesWalked, expected[i].walked);
    EXPECT_EQ(rows[i].file, expected[i].file);
    EXPECT_TRUE(rows[i].message.starts_with(expected[i].message)) << rows[i].message;
    EXPECT_EQ(rows[i].message.empty(), expected[i].message.empty());
    EXPECT_TRUE(std::regex_match(rows[i].started, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << rows[i].started;
    EXPECT_LE(rows[i].started, rows[i].finished);
  }
  // The login wall's row says what a rerun needs, and asks no question nobody can answer.
  EXPECT_NE(rows[2].message.find("--cookies FILE 或 --cookies-from-browser"), std::string::npos)
      << rows[2].message;
  EXPECT_EQ(rows[2].message.find("是否"), std::string::npos) << rows[2].message;
  // ids: the non-empty items (sellers repeat within a keyword); distinct: the lines of the file.
  const int results = marketplace::ResultCount(Gbk("连衣裙 女~3"), kRules);
  EXPECT_EQ(rows[0].ids, results);
  const std::string ids = ExpectedIds("连衣裙 女~3", 3);
  EXPECT_EQ(rows[0].distinctIds, std::count(ids.begin(), ids.end(), '\n'));
  EXPECT_LT(rows[0].distinctIds, rows[0].ids);
  std::vector<SellerRow> untimed = table;
  for (SellerRow& row : untimed) {
    EXPECT_GE(row.found, rows[0].started);
    EXPECT_LE(row.found, rows[0].finished);
    row.found.clear();
  }
  EXPECT_EQ(untimed, ExpectedRows("连衣裙 女~3", 3));
  EXPECT_EQ(static_cast<std::int32_t>(table.size()), rows[0].ids);
  // sellers.csv lists the sellers of both keywords walked, as their tables give them.
  SellerList sellers;
  for (const SellerRow& row : table) sellers.Add(row);
  for (const SellerRow& row : TableRows(ReadFile(folder / "out" + "/" + BatchTableName("a/b~1")))) {
    sellers.Add(row);
  }
  EXPECT_EQ(ReadFile(folder / "out/sellers.csv"), FormatSellerList(sellers.Sorted()));
  EXPECT_EQ(sellers.Size(), static_cast<std::size_t>(rows[0].distinctIds + rows[3].distinctIds) -
                                CommonIds("连衣裙 女~3", 3, "a/b~1", 1))
      << "one line a seller, however many items and keywords found it";
  // The repeat was searched once: first page and page 1 at 0, then 40 and 80; one request each
  // for the others (the login wall's redirect is followed).
  const std::vector<int> offsets = Offsets(firstRequest_);
  ASSERT_GE(offsets.size(), 4u);
  EXPECT_EQ(std::vector<int>(offsets.begin(), offsets.begin() + 4),
            (std::vector<int>{0, 0, 40, 80}));
  EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 80), 1);
}

TEST_F(BatchTest, EachEndOfAWalkHasItsStatusAndTheExitCodeSaysWhetherAllWereFound) {
  const struct {
    const char* label;
    const char* list;
    std::vector<std::string> statuses;
    int exitCode;
  } cases[] = {
      {"found, and found nothing", "dress~1\n无结果\n", {"ok", "no-result"}, 0},
      {"a list with no keyword", "# nothing yet\n", {}, 0},
      {"a page that failed once is asked again", "dress~3~cut@2\n", {"ok"}, 0},
      {"a slider check in place of the first page",
       "dress~1\ndress~slider\n",
       {"ok", "unrecognised"},
       1},
      {"a server error page", "dress~busy\n", {"unrecognised"}, 1},
      {"a first page with no bytes", "dress~2~lost@1\n", {"network-error"}, 1},
      {"a later page with no seller", "dress~4~check@3\n", {"check-page"}, 1},
      {"a page lost twice", "dress~3~lost@2\n", {"pages-lost"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TemporaryFolder folder;
    Program program = Batch("-", folder / "out");
    program.standardInput = c.list;
    const Outcome outcome = RunToTheEnd(program);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.error;
    std::vector<std::string> statuses;
    for (const SummaryRow& row : SummaryRows(folder / "out")) statuses.push_back(row.status);
    EXPECT_EQ(statuses, c.statuses);
  }
}

// The search API's answers, from a simulator as strict as the marketplace: a login answer ends
// the keyword as login-needed and a check as check-page, keeping what came before; a rate limit
// is waited out; a rerun searches every such keyword again.
TEST_F(BatchTest, TheApisLoginAndCheckAnswersHaveTheirStatusesAndARerunSearchesThemAgain) {
  marketplace::Options options;
  options.pages.format = marketplace::Format::kApi;
  options.pages.pageKb = 4;
  options.strict = true;
  options.tlsCertFile = testing_support::SimulatorCa().CertFile();
  options.tlsKeyFile = testing_support::SimulatorCa().KeyFile();
  const std::unique_ptr<marketplace::Server> api = marketplace::Server::Start(options);
  ASSERT_TRUE(api);
  constexpr int kAll = -1;  // every result of the keyword
  const struct {
    const char* keyword;
    const char* status;
    int walked;
    int ids;
  } expected[] = {
      {"dress~3~expired@2", "login-needed", 2, 48},
      {"dress~login", "login-needed", 0, 0},
      {"dress~slider", "check-page", 0, 0},
      {"dress~3~check@3", "check-page", 3, 96},
      {"dress~2~limit@2", "ok", 2, kAll},
      {"dress~2~limitall@2", "pages-lost", 2, 48},
  };
  std::string list;
  for (const auto& e : expected) list += std::string(e.keyword) + "\n";
  TemporaryFolder folder;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::size_t before = api->Requests().size();
    Program program = Batch("-", folder / "out");
    program.standardInput = list;
    program.simulator = api.get();
    const Outcome outcome = RunToTheEnd(program);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.error;
    const std::vector<SummaryRow> rows = SummaryRows(folder / "out");
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(expected[i].keyword);
      EXPECT_EQ(rows[i].status, expected[i].status) << rows[i].message;
      EXPECT_EQ(rows[i].pagesWalked, expected[i].walked);
      const int all = marketplace::ResultCount(expected[i].keyword, options.pages);
      EXPECT_EQ(rows[i].ids, expected[i].ids == kAll ? all : expected[i].ids);
      // A row says what a rerun needs, and asks no question nobody can answer.
      EXPECT_EQ(rows[i].message.find("是否"), std::string::npos) << rows[i].message;
    }
    // The rerun asks the API again for every keyword that did not end ok (all but one).
    std::set<std::string> asked;
    const auto requests = api->Requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      const marketplace::SearchQuery query = marketplace::ReadSearchTarget(requests[i].target);
      if (query.isApi) asked.insert(query.keyword);
    }
    EXPECT_EQ(asked.size(), run == 1 ? std::size(expected) : std::size(expected) - 1);
  }
}

// --- The same search as the window's ------------------------------------------------------------

// The request as the server saw it, but for its Cookie line: the cookie store lives as long as
// its process, and this test process has searched before.
std::vector<std::string> RequestsAsSent(std::size_t from, std::size_t to) {
  std::vector<std::string> shown;
  const auto requests = server->Requests();
  for (std::size_t i = from; i < to && i < requests.size(); ++i) {
    std::string text = requests[i].method + " " + requests[i].target + " " + requests[i].version;
    for (const auto& [name, value] : requests[i].headers) {
      if (name != "Cookie") text += "\n" + name + ": " + value;
    }
    shown.push_back(text);
  }
  return shown;
}

TEST_F(BatchTest, AKeywordIsAskedForByteForByteAsTheWindowAsksForIt) {
  const std::string keyword = "连衣裙 女~2";
  SetPagePauseForTesting([](std::int32_t) {});
  std::unique_ptr<QWidget> window = CreateMainWindow();
  ASSERT_TRUE(window);
  window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))
      ->setText(QString::fromStdString(keyword));
  window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
  ASSERT_TRUE(WaitFor([] {
    QApplication::processEvents();
    return !IsSearchRunning();
  }));
  SetPagePauseForTesting({});
  window.reset();
  const std::size_t windowEnd = server->Requests().size();

  TemporaryFolder folder;
  Program program = Batch("-", folder / "out");
  program.standardInput = keyword + "\n";
  EXPECT_EQ(RunToTheEnd(program).exitCode, 0);
  const std::size_t batchEnd = server->Requests().size();

  const std::vector<std::string> fromWindow = RequestsAsSent(firstRequest_, windowEnd);
  ASSERT_EQ(fromWindow.size(), 3u);
  EXPECT_EQ(RequestsAsSent(windowEnd, batchEnd), fromWindow);
}

// --- Resumable
// ------------------------------------------------------------------------------------

constexpr std::string_view kResumeList = "连衣裙~3\n无结果 a\ndress~2\n裙子~1/5\na|b~2\n";

// The folder of one run of kResumeList to its end, made once.
const std::map<std::string, std::string>& UninterruptedFolder() {
  static const std::map<std::string, std::string> contents = [] {
    TemporaryFolder folder;
    Program program = Batch("-", folder / "out");
    program.standardInput = std::string(kResumeList);
    EXPECT_EQ(RunToTheEnd(program).exitCode, 0);
    return FolderContents(folder / "out");
  }();
  return contents;
}

TEST_F(BatchTest, AKilledRunLeavesOnlyWholeFilesAndARerunEndsAsIfNeverKilled) {
  const auto& whole = UninterruptedFolder();
  ASSERT_EQ(whole.size(), 10u);
  // Moments: a number of requests the server has seen, or a time since the start.
  const struct {
    const char* label;
    std::size_t requests;
    std::chrono::microseconds after;
  } moments[] = {
      {"at once", 0, 0us},
      {"during the first page", 1, 0us},
      {"during the first walk", 3, 0us},
      {"as the first keyword ends", 4, 0us},
      {"after a no-result keyword", 5, 0us},
      {"during the third keyword", 7, 0us},
      {"at the last keyword", 10, 0us},
      {"after 2 ms", 0, 2000us},
      {"after 23 ms", 0, 23000us},
      {"after 61 ms", 0, 61000us},
      {"after 97 ms", 0, 97000us},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.label);
    TemporaryFolder folder;
    Program program = Batch("-", folder / "out", 2);
    program.standardInput = std::string(kResumeList);
    const std::size_t before = server->Requests().size();
    {
      Child child(program);
      if (moment.requests > 0) {
        WaitFor([&] { return server->Requests().size() >= before + moment.requests; });
      }
      std::this_thread::sleep_for(moment.after);
      child.Signal(SIGKILL);
      child.Finish();
    }
    // Whatever is there is whole: each file as the full run wrote it, each row as it has it,
    // and no row without its file.
    const auto killed = FolderContents(folder / "out");
    std::vector<std::string> done;
    if (killed.count("summary.tsv") == 1) {
      for (const SummaryRow& row : SummaryRows(folder / "out")) {
        done.push_back(row.keyword);
        if (!row.file.empty()) {
          EXPECT_EQ(killed.count(row.file), 1u) << row.file;
          EXPECT_EQ(killed.count(BatchTableName(row.keyword)), 1u) << row.keyword;
        }
      }
    }
    for (const auto& [name, bytes] : killed) {
      if (name.starts_with(kTemporaryPrefix)) continue;  // whole, and cleared by the next run
      if (name == kSellerListFileName) {
        // Whole, listing the keywords done so far (or, killed just after a keyword's row, those
        // before it): the rerun makes it again.
        EXPECT_TRUE(bytes.starts_with(FormatSellerList({}))) << bytes;
        EXPECT_TRUE(bytes.ends_with("\r\n")) << bytes;
        continue;
      }
      if (name == "summary.tsv") {
        const std::string& all = whole.at(name);
        std::istringstream lines(bytes);
        std::string line;
        while (std::getline(lines, line)) {
          EXPECT_NE(all.find(line + "\n"), std::string::npos) << line;
        }
      } else {
        ASSERT_EQ(whole.count(name), 1u) << name;
        EXPECT_EQ(bytes, whole.at(name)) << name;
      }
    }
    program.standardInput = std::string(kResumeList);
    const std::size_t rerun = server->Requests().size();
    EXPECT_EQ(RunToTheEnd(program).exitCode, 0);
    EXPECT_EQ(FolderContents(folder / "out"), whole);
    for (const std::string& keyword : AskedKeywords(rerun)) {
      EXPECT_EQ(std::count(done.begin(), done.end(), keyword), 0) << keyword << " was done";
    }
  }
}

TEST_F(BatchTest, ARerunSearchesAgainEveryKeywordThatDidNotFinish) {
  const std::string done = "dress~1\n无结果 a\n";
  const std::string list = done + "dress~2\n连衣裙~3\n";
  const struct {
    const char* label;
    marketplace::Faults faults;
    std::string status;
  } cases[] = {
      {"an outage", {.closeWithoutAnswer = true}, "network-error"},
      {"the marketplace refusing", {.status = 503}, "unrecognised"},
      {"pages lost", {.closeWithoutAnswer = true, .onlyOffset = 40}, "pages-lost"},
      {"a check page from page 2 on", {.status = 503, .onlyOffset = 40}, "check-page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TemporaryFolder folder;
    Program program = Batch("-", folder / "out");
    program.standardInput = done;
    EXPECT_EQ(RunToTheEnd(program).exitCode, 0);
    server->SetFaults(c.faults);
    program.standardInput = list;
    const std::size_t troubled = server->Requests().size();
    EXPECT_EQ(RunToTheEnd(program).exitCode, 1);
    server->SetFaults({});
    EXPECT_EQ(AskedKeywords(troubled)[0], "dress~2") << "the finished ones are not asked again";
    std::vector<std::string> statuses;
    for (const SummaryRow& row : SummaryRows(folder / "out")) statuses.push_back(row.status);
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "no-result", c.status, c.status}));

    const std::size_t rerun = server->Requests().size();
    const Outcome outcome = RunToTheEnd(program);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.error;
    std::vector<std::string> asked = AskedKeywords(rerun);
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"dress~2", "连衣裙~3"}));
    const std::vector<SummaryRow> rows = SummaryRows(folder / "out");
    ASSERT_EQ(rows.size(), 4u) << "rows replaced, none added";
    for (const SummaryRow& row : rows) {
      EXPECT_TRUE(row.status == "ok" || row.status == "no-result") << row.keyword;
    }
    EXPECT_EQ(ReadFile(folder / "out/dress~2.txt"), ExpectedIds("dress~2", 2));
    EXPECT_EQ(ReadFile(folder / "out/连衣裙~3.txt"), ExpectedIds("连衣裙~3", 3));
  }
}

TEST_F(BatchTest, APageCutShortIsAskedAgainThenNamedAsLost) {
  const struct {
    const char* label;
    marketplace::Faults faults;
    std::string status;
    int pagesWalked;
  } cases[] = {
      {"page 2 cut after 8 KB", {.cutAfter = 8000, .onlyOffset = 40}, "pages-lost", 3},
      {"page 2 cut after 2 KB, before its first seller",
       {.cutAfter = 2000, .onlyOffset = 40},
       "pages-lost",
       3},
      {"the first page cut every time", {.cutAfter = 8000, .onlyOffset = 0}, "network-error", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TemporaryFolder folder;
    Program program = Batch("-", folder / "out");
    program.standardInput = "dress~3\n";
    server->SetFaults(c.faults);
    const Outcome outcome = RunToTheEnd(program);
    server->SetFaults({});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.error;
    const std::vector<SummaryRow> rows = SummaryRows(folder / "out");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, c.status);
    EXPECT_EQ(rows[0].pagesWalked, c.pagesWalked);
    if (c.pagesWalked == 3) {
      EXPECT_NE(rows[0].message.find("第2页未能取得"), std::string::npos) << rows[0].message;
      // Pages 1 and 3 whole, nothing of page 2.
      const std::string ids = ReadFile(folder / "out/dress~3.txt");
      EXPECT_TRUE(ids.starts_with(ExpectedIds("dress~3", 1)));
      for (const std::string& id : marketplace::SellerIds(Gbk("dress~3"), 80, kRules)) {
        EXPECT_NE(ids.find(Utf8(id) + "\n"), std::string::npos) << Utf8(id);
      }
    }
  }
}

TEST_F(BatchTest, APageCountIsAPlainNumberAndAtMostTheMarketplacesOwnLimit) {
  const auto seller = [](const std::string& id) {
    return "<a href=\"x\">" + id + "</a><span class=\"J_WangWang\"></span>";
  };
  const std::string sellers = seller("seller-a") + seller("seller-b");
  std::string crowded;  // 45 sellers: the 40 passes take s45 to s6
  std::string crowdedIds;
  for (int i = 1; i <= 45; ++i) crowded += seller("s" + std::to_string(i));
  for (int i = 45; i > 5; --i) crowdedIds += "s" + std::to_string(i) + "\n";
  const struct {
    const char* label;
    std::string keyword;
    std::string count;  // between 共 and 页
    std::string status;
    int pages;
    std::string sellers;
    std::string note = "";  // the start of the row's message
    std::string file = "";  // KEYWORD.txt
  } cases[] = {
      {"more pages than the marketplace shows", "clamped", "500", "ok", 100, sellers,
       "页面显示共500页，多于市场显示的100页", "seller-b\nseller-a\n"},
      {"full-width digits", "full-width", Gbk("１２"), "ok", 12, sellers, "",
       "seller-b\nseller-a\n"},
      {"mixed widths with spaces around", "mixed-width", " " + Gbk("１") + "0 ", "ok", 10, sellers,
       "", "seller-b\nseller-a\n"},
      {"a count too long to be one", "too-long", "2000000000", "unrecognised", 0, sellers},
      {"a negative count", "negative", "-3", "unrecognised", 0, sellers},
      {"a full-width point is no digit", "full-width-point", Gbk("１．５"), "unrecognised", 0,
       sellers},
      {"more sellers on a page than its 40 passes: the rest counted", "crowded", "1", "ok", 1,
       crowded, "页面上另有5个旺旺在每页读取的40个之外，未读取", crowdedIds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server->ServePage(c.keyword, "<p>" + Gbk("共") + c.count + Gbk("页") + "</p>" + c.sellers);
    TemporaryFolder folder;
    Program program = Batch("-", folder / "out");
    program.standardInput = c.keyword + "\n";
    RunToTheEnd(program);
    const std::vector<SummaryRow> rows = SummaryRows(folder / "out");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, c.status);
    EXPECT_EQ(rows[0].pages, c.pages);
    EXPECT_EQ(rows[0].pagesWalked, c.pages);
    EXPECT_TRUE(rows[0].message.starts_with(c.note)) << rows[0].message;
    EXPECT_EQ(rows[0].unreadSellers, c.keyword == "crowded" ? 5 : 0) << "the row's own count";
    if (c.pages > 0) EXPECT_EQ(ReadFile(folder / ("out/" + c.keyword + ".txt")), c.file);
  }
}

TEST_F(BatchTest, LostPagesAreNamedHoweverTheWalkEnds) {
  const struct {
    const char* label;
    std::string keyword;
    std::string status;
    std::string lostPages;
  } cases[] = {
      {"to the last page", "dress~4~lost@2~lost@3", "pages-lost", "2,3"},
      {"at a check page", "dress~5~lost@2~check@4", "check-page", "2"},
      {"at nothing lost", "dress~2", "ok", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TemporaryFolder folder;
    Program program = Batch("-", folder / "out");
    program.standardInput = c.keyword + "\n";
    RunToTheEnd(program);
    const std::vector<SummaryRow> rows = SummaryRows(folder / "out");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, c.status);
    EXPECT_EQ(rows[0].lostPages, c.lostPages);
    if (c.status == "pages-lost") {
      EXPECT_NE(rows[0].message.find("第" + std::string(c.lostPages == "2" ? "2" : "2、3") +
                                     "页未能取得"),
                std::string::npos)
          << rows[0].message;
    }
  }
}

TEST_F(BatchTest, SummaryReadsAsOneFieldEachInPythonsCsvAndRunsNoFormula) {
  TemporaryFolder folder;
  Program program = Batch("-", folder / "out");
  program.standardInput = "=1+1\nsay \"hi\"~1\n\"quoted\n-x~2~lost@2\n@a\n";
  RunToTheEnd(program);
  const std::string script =
      "import csv, sys\n"
      "for row in csv.reader(open(sys.argv[1], newline=''), delimiter='\\t'):\n"
      "    print(len(row), row[0], row[10], row[11], sep='|')\n";
  WriteFile(folder / "read.py", script);
  EXPECT_EQ(Command("python3 " + folder / "read.py" + " " + folder / "out/summary.tsv"),
            "12|keyword|lost_pages|unread_sellers\n"
            "12|'=1+1||0\n"
            "12|say \"hi\"~1||0\n"
            "12|\"quoted||0\n"
            "12|'-x~2~lost@2|2|0\n"
            "12|'@a||0\n");
}

// --- Files that cannot be written ---------------------------------------------------------------

TEST_F(BatchTest, AKeywordWhoseFileCannotBeWrittenGetsARowSayingWhyAndTheRunGoesOn) {
  TemporaryFolder folder;
  // A folder whose path leaves no room for a long file name (the whole path is at most 4095
  // bytes), though it takes summary.tsv.
  std::string out = folder.Path();
  while (out.size() < 3700) {
    out += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0) << out.size();
  }
  const std::string longKeyword = std::string(240, 'k') + "~1";
  Program program = Batch("-", out);
  program.standardInput = "before~1\n" + longKeyword + "\nafter~1\n";
  const Outcome outcome = RunToTheEnd(program);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.error;
  const std::vector<SummaryRow> rows = SummaryRows(out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].status, "ok");
  EXPECT_EQ(rows[1].status, "write-error");
  EXPECT_EQ(rows[1].file, "");
  EXPECT_NE(rows[1].message.find("File name too long"), std::string::npos) << rows[1].message;
  EXPECT_EQ(rows[2].status, "ok");
  EXPECT_EQ(ReadFile(out + "/after~1.txt"), ExpectedIds("after~1", 1));
}

// A folder on a small file system of its own (tmpfs, in a user and mount namespace made for
// the run) fills up: the run stops with its own code, and what it left is whole.
TEST_F(BatchTest, AFullDiskStopsTheRunWithItsOwnCodeAndEveryRowHasItsFile) {
  TemporaryFolder folder;
  ::mkdir((folder / "out").c_str(), 0755);
  ::mkdir((folder / "copy").c_str(), 0755);
  if (std::system("unshare -Urm sh -c 'mount -t tmpfs -o size=4k tmpfs /mnt' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no user namespaces here to mount a small file system in";
  }
  std::string list;
  for (int i = 1; i <= 40; ++i) list += "full" + std::to_string(i) + "~3\n";
  Program program;
  program.path = "/usr/bin/unshare";
  program.arguments = {"-Urm",
                       "sh",
                       "-c",
                       "mount -t tmpfs -o size=48k tmpfs \"$1\" || exit 99; out=$1; copy=$2; "
                       "shift 2; \"$@\"; code=$?; cp -a \"$out\"/. \"$copy\"/; exit $code",
                       "sh",
                       folder / "out",
                       folder / "copy",
                       ZORVANE_BATCH_SHORT_PAUSE,
                       "--batch",
                       "-",
                       "--out",
                       folder / "out"};
  program.standardInput = list;
  const Outcome outcome = RunToTheEnd(program);
  ASSERT_NE(outcome.exitCode, 99) << "the small file system was not mounted";
  EXPECT_EQ(outcome.exitCode, 74) << outcome.error;
  EXPECT_NE(outcome.error.find("the disk of the folder " + folder / "out" +
                               " is full (No space left on device)"),
            std::string::npos)
      << outcome.error;
  const std::vector<SummaryRow> rows = SummaryRows(folder / "copy");
  EXPECT_GT(rows.size(), 0u);
  EXPECT_LT(rows.size(), 40u);
  for (const SummaryRow& row : rows) {
    EXPECT_EQ(row.status, "ok");
    EXPECT_EQ(ReadFile(folder / "copy/" + row.file), ExpectedIds(row.keyword, 3)) << row.keyword;
  }
  // A keyword is told done on standard error only once its row is written.
  std::size_t told = 0;
  for (std::size_t at = 0; (at = outcome.error.find("  ok  pages", at)) != std::string::npos;
       ++at) {
    ++told;
  }
  EXPECT_EQ(told, rows.size());
}

TEST_F(BatchTest, ARerunKeepsTheEarlierFilesUntilItHasAtLeastAsManyIdsToPutInTheirPlace) {
  TemporaryFolder folder;
  Program program = Batch("-", folder / "out");
  program.standardInput = "dress~3\n";
  const struct {
    const char* label;
    marketplace::Faults faults;
    std::string status;
    bool keptEarlier;  // the files (and counts) of the run before stay
  } runs[] = {
      {"page 2 lost", {.closeWithoutAnswer = true, .onlyOffset = 40}, "pages-lost", false},
      {"the marketplace unreachable", {.closeWithoutAnswer = true}, "network-error", true},
      {"the marketplace refusing", {.status = 503}, "unrecognised", true},
      {"a check page from page 2 on", {.status = 503, .onlyOffset = 40}, "check-page", true},
      {"page 3 lost instead: as many ids", {.closeWithoutAnswer = true, .onlyOffset = 80},
       "pages-lost", false},
      {"all well again", {}, "ok", false},
  };
  std::string earlierIds;
  SummaryRow earlierRow;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.label);
    server->SetFaults(run.faults);
    RunToTheEnd(program);
    server->SetFaults({});
    const std::vector<SummaryRow> rows = SummaryRows(folder / "out");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, run.status);
    EXPECT_EQ(rows[0].file, "dress~3.txt");
    const std::string ids = ReadFile(folder / "out/dress~3.txt");
    EXPECT_TRUE(std::filesystem::exists(folder / "out/dress~3.csv"));
    EXPECT_EQ(rows[0].message.find("保留了上次的文件") != std::string::npos, run.keptEarlier)
        << rows[0].message;
    if (run.keptEarlier) {
      EXPECT_EQ(ids, earlierIds);
      EXPECT_EQ(rows[0].ids, earlierRow.ids);
      EXPECT_EQ(rows[0].pagesWalked, earlierRow.pagesWalked);
      EXPECT_EQ(rows[0].lostPages, earlierRow.lostPages);
    } else {
      EXPECT_NE(ids, earlierIds);
    }
    earlierIds = ids;
    earlierRow = rows[0];
  }
  EXPECT_EQ(earlierIds, ExpectedIds("dress~3", 3));
}

// --- Pacing ---------------------------------------------------------------------------------

// Every request, a keyword's first one and the walk's first page after the count's request
// included, waits the pause after the answer before it.
TEST_F(BatchTest, EachKeywordsFirstRequestWaitsThePauseAfterTheRequestBefore) {
  TemporaryFolder folder;
  Program program = Batch("-", folder / "out", 200);
  program.standardInput = "无结果 1\n无结果 2\ndress~2\n无结果 3\ndress~busy\n无结果 4\n";
  EXPECT_EQ(RunToTheEnd(program).exitCode, 1);
  const auto requests = server->Requests();
  const std::vector<std::string> keywords = AskedKeywords(firstRequest_);
  ASSERT_EQ(requests.size() - firstRequest_, keywords.size()) << "search requests only";
  int firstRequests = 0;
  for (std::size_t i = 1; i < keywords.size(); ++i) {
    if (keywords[i] != keywords[i - 1]) ++firstRequests;
    const auto& at = requests[firstRequest_ + i].received;
    const auto& before = requests[firstRequest_ + i - 1].received;
    EXPECT_GE(at - before, 200ms) << "request " << i << ": " << keywords[i] << " after "
                                  << keywords[i - 1];
  }
  EXPECT_EQ(firstRequests, 5);
}

TEST_F(BatchTest, FiveKeywordsInARowThatMeetNoMarketplaceStopTheRun) {
  const struct {
    const char* label;
    marketplace::Faults faults;
    std::string list;
    std::size_t rows;
    bool stopped;
  } cases[] = {
      {"an outage", {.closeWithoutAnswer = true}, "a\nb\nc\nd\ne\nf\ng\n", 5, true},
      {"refusals and lost first pages",
       {},
       "a~busy\nb~2~lost@1\nc~slider\nd~busy\ne~login\nf~1\n",
       5,
       true},
      {"a keyword found between failures",
       {},
       "a~busy\nb~2~lost@1\nc~slider\nd~busy\nf~1\ne~login\ng~busy\n",
       7,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TemporaryFolder folder;
    Program program = Batch("-", folder / "out");
    program.standardInput = c.list;
    server->SetFaults(c.faults);
    const Outcome outcome = RunToTheEnd(program);
    server->SetFaults({});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(SummaryRows(folder / "out").size(), c.rows);
    EXPECT_EQ(outcome.error.find("5 keywords in a row ended in network-error or unrecognised") !=
                  std::string::npos,
              c.stopped)
        << outcome.error;
  }
}

// --- Soak -----------------------------------------------------------------------------------

// A long list against a marketplace that fails now and then: cut connections, pages cut short,
// 503s and slow answers come and go at random, the first run is killed (SIGKILL) at a random
// moment, and the run is repeated until it ends with 0. The folder must then equal that of an
// undisturbed run. ZORVANE_SOAK_KEYWORDS sets the size (40 here; bench/soak runs 300) and
// ZORVANE_SOAK_SEED repeats a run; the figures are printed.
TEST_F(BatchTest, ALongRunThroughFaultsAndAKillEndsAsAnUndisturbedRun) {
  const char* size = std::getenv("ZORVANE_SOAK_KEYWORDS");
  const int keywords = size != nullptr ? std::atoi(size) : 40;
  const char* seedSetting = std::getenv("ZORVANE_SOAK_SEED");
  const unsigned seed = seedSetting != nullptr ? static_cast<unsigned>(std::atol(seedSetting))
                                               : std::random_device()();
  std::mt19937 random(seed);
  std::string list;
  int pages = 0;
  for (int i = 0; i < keywords; ++i) {
    if (i % 10 == 7) {
      list += "无结果 soak" + std::to_string(i) + "\n";
      continue;
    }
    const int count = 1 + static_cast<int>(random() % 5);
    pages += count;
    list += "soak" + std::to_string(i) + "~" + std::to_string(count);
    if (i % 6 == 1) list += "~cut@" + std::to_string(1 + random() % count);
    list += "\n";
  }

  TemporaryFolder undisturbed;
  Program calm = Batch("-", undisturbed / "out");
  calm.standardInput = list;
  ASSERT_EQ(RunToTheEnd(calm).exitCode, 0);

  // The faults: a new one (or none) every few milliseconds, until told to stop.
  std::atomic<bool> troubled{true};
  std::atomic<int> faultsSet{0};
  std::thread faults([&] {
    std::mt19937 draw(seed + 1);
    while (troubled) {
      marketplace::Faults fault;
      switch (draw() % 10) {
        case 0:
          fault.status = 503;
          break;
        case 1:
          fault.closeWithoutAnswer = true;
          break;
        case 2:
        case 3:  // pages are about 16 KB
          fault.cutAfter = 1 + draw() % 20000;
          break;
        case 4:
          fault.delayMs = 1 + static_cast<int>(draw() % 40);
          break;
        default:
          break;
      }
      if (fault.status != 0 || fault.closeWithoutAnswer || fault.cutAfter >= 0 ||
          fault.delayMs > 0) {
        ++faultsSet;
      }
      server->SetFaults(fault);
      std::this_thread::sleep_for(std::chrono::milliseconds(2 + draw() % 20));
    }
    server->SetFaults({});
  });

  TemporaryFolder folder;
  Program program = Batch("-", folder / "out");
  program.standardInput = list;
  const std::size_t before = server->Requests().size();
  const std::size_t killAt = 1 + random() % static_cast<std::size_t>(pages + keywords);
  {
    Child child(program);
    WaitFor([&] { return child.HasEnded() || server->Requests().size() >= before + killAt; });
    child.Signal(SIGKILL);
    child.Finish();
  }
  int reruns = 0;
  int failedRows = 0;
  int exitCode = -1;
  while (exitCode != 0 && reruns < 40) {
    ++reruns;
    if (reruns == 20) troubled = false;  // so that the soak ends, whatever the draws
    const Outcome outcome = RunToTheEnd(program);
    exitCode = outcome.exitCode;
    EXPECT_TRUE(exitCode == 0 || exitCode == 1) << outcome.error;
    for (const SummaryRow& row : SummaryRows(folder / "out")) {
      failedRows += row.status == "ok" || row.status == "no-result" ? 0 : 1;
    }
  }
  troubled = false;
  faults.join();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(FolderContents(folder / "out"), FolderContents(undisturbed / "out")) << "seed " << seed;
  std::printf(
      "soak: seed %u, keywords %d, pages %d, requests %zu, fault windows %d, killed after "
      "%zu requests, reruns %d, unfinished rows met %d, lost %s\n",
      seed, keywords, pages, server->Requests().size() - before, faultsSet.load(), killAt, reruns,
      failedRows,
      FolderContents(folder / "out") == FolderContents(undisturbed / "out") ? "nothing" : "SOME");
}

// --- Signals
// --------------------------------------------------------------------------------------

TEST_F(BatchTest, OneStopSignalEndsTheKeywordAsInterruptedAndARerunRedoesIt) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    TemporaryFolder folder;
    WriteFile(folder / "list.txt", "连衣裙~30\ndress~1\n");
    const std::size_t before = server->Requests().size();
    {
      Child child(Batch(folder / "list.txt", folder / "out", 20));
      ASSERT_TRUE(WaitFor([&] { return server->Requests().size() >= before + 4; }));
      child.Signal(signal);
      EXPECT_EQ(child.Finish(), 130);
      EXPECT_NE(child.Error().find("stopping; the ids found so far are kept"), std::string::npos)
          << child.Error();
    }
    std::vector<SummaryRow> rows = SummaryRows(folder / "out");
    ASSERT_EQ(rows.size(), 1u) << "the second keyword is not begun";
    EXPECT_EQ(rows[0].status, "interrupted");
    EXPECT_EQ(rows[0].pages, 30);
    EXPECT_GE(rows[0].pagesWalked, 3);
    EXPECT_LT(rows[0].pagesWalked, 30);
    // The ids of the pages walked: all of those before the last, and of the last those its
    // passes took before they saw the stop (none, some or all).
    const std::string file = ReadFile(folder / "out/连衣裙~30.txt");
    EXPECT_TRUE(ExpectedIds("连衣裙~30", rows[0].pagesWalked).starts_with(file));
    EXPECT_TRUE(file.starts_with(ExpectedIds("连衣裙~30", rows[0].pagesWalked - 1)));

    const std::size_t rerun = server->Requests().size();
    const Outcome outcome = RunToTheEnd(Batch(folder / "list.txt", folder / "out"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.error;
    const std::vector<int> offsets = Offsets(rerun);
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(offsets.front(), 0) << "an interrupted keyword is redone from its first page";
    rows = SummaryRows(folder / "out");
    ASSERT_EQ(rows.size(), 2u) << "its row is replaced";
    EXPECT_EQ(rows[0].keyword, "连衣裙~30");
    EXPECT_EQ(rows[0].status, "ok");
    EXPECT_EQ(rows[0].pagesWalked, 30);
    EXPECT_EQ(ReadFile(folder / "out/连衣裙~30.txt"), ExpectedIds("连衣裙~30", 30));
    EXPECT_EQ(rows[1].status, "ok");
  }
}

// One stop signal ends the run however long the marketplace keeps the page being fetched: that
// page is left out, the pages before it are kept. (The bound only catches a run that waits for
// the answer: without the stop it would wait for the 30 s receive time-out.)
TEST_F(BatchTest, OneStopSignalEndsTheRunWhileAnAnswerIsHeld) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    TemporaryFolder folder;
    WriteFile(folder / "list.txt", "连衣裙~5\n");
    server->HoldAnswers(80);  // the third page waits for its answer
    const std::size_t before = server->Requests().size();
    Child child(Batch(folder / "list.txt", folder / "out"));
    ASSERT_TRUE(WaitFor([&] { return Offsets(before).size() >= 4; })) << "held at page 3";
    child.Signal(signal);
    EXPECT_TRUE(WaitFor([&] { return child.HasEnded(); }, 10s)) << "still waiting for the answer";
    server->ReleaseHeldAnswers();
    EXPECT_EQ(child.Finish(), 130);
    const std::vector<SummaryRow> rows = SummaryRows(folder / "out");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "interrupted");
    EXPECT_EQ(rows[0].pagesWalked, 3);
    EXPECT_TRUE(rows[0].lostPages.empty()) << "a page left out at a stop is not lost";
    EXPECT_EQ(ReadFile(folder / "out/连衣裙~5.txt"), ExpectedIds("连衣裙~5", 2));
  }
}

TEST_F(BatchTest, ASecondSigintEndsTheRunAtOnceAndLeavesNoPartialFile) {
  TemporaryFolder folder;
  WriteFile(folder / "list.txt", "dress~1\n连衣裙~5\n");
  server->HoldAnswers(80);  // the third page of the second keyword waits for its answer
  const std::size_t before = server->Requests().size();
  Child child(Batch(folder / "list.txt", folder / "out"));
  ASSERT_TRUE(WaitFor([&] { return Offsets(before).size() >= 6; })) << "held at page 3";
  child.Signal(SIGINT);
  std::this_thread::sleep_for(100ms);
  child.Signal(SIGINT);
  const bool ended = WaitFor([&] { return child.HasEnded(); }, 10s);
  EXPECT_TRUE(ended) << "the run went on after the second SIGINT";
  EXPECT_EQ(server->Requests().size() - before, 6u) << "ended while the answer was held";
  server->ReleaseHeldAnswers();
  EXPECT_EQ(child.Finish(), 130);
  const auto contents = FolderContents(folder / "out");
  for (const auto& [name, bytes] : contents) EXPECT_FALSE(name.starts_with(kTemporaryPrefix));
  const std::vector<SummaryRow> rows = SummaryRows(folder / "out");
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0].keyword, "dress~1");
  EXPECT_EQ(contents.at("dress~1.txt"), ExpectedIds("dress~1", 1));
  // The first SIGINT ends the held page at once too, so the second may come before or after
  // the interrupted keyword was written: its row and its file are there together, or neither.
  if (rows.size() == 1) {
    EXPECT_EQ(contents.count("连衣裙~5.txt"), 0u);
  } else {
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].status, "interrupted");
    EXPECT_EQ(contents.at("连衣裙~5.txt"), ExpectedIds("连衣裙~5", 2));
  }
}

// --- Bad input
// ------------------------------------------------------------------------------------

TEST_F(BatchTest, BadInputIsRefusedWithItsReasonBeforeAnyRequest) {
  TemporaryFolder folder;
  WriteFile(folder / "good.txt", "dress~1\n");
  WriteFile(folder / "binary.txt", std::string_view("dress\0\x01\x02", 8));
  WriteFile(folder / "gbk.txt", "dress\n" + Gbk("连衣裙") + "\n");
  WriteFile(folder / "emoji.txt", "dress\n裙子 😀\n");
  WriteFile(folder / "a-file", "");
  WriteFile(folder / "bad-cookies.txt", "t=secret-value-1; broken");
  ::mkdir((folder / "corrupt").c_str(), 0755);
  WriteFile(folder / "corrupt/summary.tsv", "name\tcount\n");
  // Rows whose file is not their keyword's own: a rerun of them must remove nothing.
  WriteFile(folder / "victim.txt", "not the run's");
  for (const char* file : {"../victim.txt", "summary.tsv"}) {
    const std::string name = file[0] == '.' ? "sly-outside" : "sly-summary";
    ::mkdir((folder / name).c_str(), 0755);
    SummaryRow row;
    row.keyword = "dress~1";
    row.status = "network-error";
    row.file = file;
    WriteFile(folder / (name + "/summary.tsv"), FormatSummary({row}));
  }
  const std::string good = folder / "good.txt";
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {"no list", {"--out", folder / "o1"}, "--batch LIST is missing"},
      {"no folder", {"--batch", good}, "--out DIR is missing"},
      {"an unknown option",
       {"--batch", good, "--out", folder / "o2", "--fast"},
       "unknown option --fast"},
      {"a list that is not there",
       {"--batch", folder / "missing.txt", "--out", folder / "o3"},
       "cannot read the keyword list " + folder / "missing.txt" + ": No such file or directory"},
      {"a folder as the list",
       {"--batch", folder.Path(), "--out", folder / "o4"},
       "Is a directory"},
      {"a binary list",
       {"--batch", folder / "binary.txt", "--out", folder / "o5"},
       "LIST is not text: line 1 holds a zero byte"},
      {"a line that is not UTF-8",
       {"--batch", folder / "gbk.txt", "--out", folder / "o6"},
       "line 2 is not UTF-8 text"},
      {"a character code page 936 lacks",
       {"--batch", folder / "emoji.txt", "--out", folder / "o7"},
       "line 2: code page 936 has no character U+1F600"},
      {"a folder that cannot be made",
       {"--batch", good, "--out", folder / "a-file/out"},
       "cannot make the folder " + folder / "a-file/out"},
      {"a folder that takes no file",
       {"--batch", good, "--out", "/proc/self"},
       "cannot write in the folder /proc/self"},
      {"a summary.tsv of something else",
       {"--batch", good, "--out", folder / "corrupt"},
       "is no summary of a batch run (line 1: not the header of a batch summary)"},
      {"a row that names a file outside the folder",
       {"--batch", good, "--out", folder / "sly-outside"},
       "(line 2 names a file that is not its keyword's own)"},
      {"a row that names summary.tsv",
       {"--batch", good, "--out", folder / "sly-summary"},
       "(line 2 names a file that is not its keyword's own)"},
      {"a cookies file that is not there",
       {"--batch", good, "--out", folder / "o8", "--cookies", folder / "none.txt"},
       "the cookies file " + folder / "none.txt" + ": "},
      {"a folder another run is writing",
       {"--batch", good, "--out", folder / "busy"},
       "the folder " + folder / "busy" + " is in use by another batch run"},
      {"a cookies file that is no cookie text",
       {"--batch", good, "--out", folder / "o9", "--cookies", folder / "bad-cookies.txt"},
       "the cookies file " + folder / "bad-cookies.txt" + ": "},
      {"cookie text given in place of a file's name",
       {"--batch", good, "--out", folder / "o10", "--cookies",
        "cookie2=secret-value-9; t=secret-2"},
       "--cookies takes the name of a file, and what was given is no readable file"},
  };
  // The other run's hold on its folder.
  ::mkdir((folder / "busy").c_str(), 0755);
  const int busy = ::open((folder / "busy").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Program program;
    program.arguments = c.arguments;
    const std::size_t before = server->Requests().size();
    const Outcome outcome = RunToTheEnd(program);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.error.find(c.message), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.find("secret"), std::string::npos) << "no cookie value shown";
    EXPECT_EQ(server->Requests().size(), before) << "no request";
  }
  EXPECT_EQ(ReadFile(folder / "corrupt/summary.tsv"), "name\tcount\n") << "left as it was";
  EXPECT_EQ(ReadFile(folder / "victim.txt"), "not the run's");
  EXPECT_TRUE(std::filesystem::exists(folder / "sly-summary/summary.tsv"));
  // --no-lock takes the risk of a folder that is locked (or cannot be).
  Program unlocked = Batch(good, folder / "busy");
  unlocked.arguments.push_back("--no-lock");
  const Outcome outcome = RunToTheEnd(unlocked);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.error;
  EXPECT_EQ(SummaryRows(folder / "busy").size(), 1u);
  for (const char* out : {"o8", "o9", "o10"}) {
    EXPECT_FALSE(std::filesystem::exists(folder / out)) << out << ": made before the cookies";
  }
  ::close(busy);
}

// --- Cookies
// ---------------------------------------------------------------------------------------

TEST_F(BatchTest, CookiesGoWithEveryRequestAndTheirValuesNowhereElse) {
  TemporaryFolder folder;
  WriteFile(folder / "cookies.txt", "Cookie: _tb_token_=secret-token-7; cookie2=secret-2");
  ::mkdir((folder / "config").c_str(), 0700);
  ::mkdir((folder / "config/zorvane").c_str(), 0700);
  WriteFile(folder / "config/zorvane/cookies.txt",
            ".taobao.com\tTRUE\t/\tFALSE\t0\tremembered\tsecret-saved-3\n");
  ::chmod((folder / "config/zorvane/cookies.txt").c_str(), 0600);
  Program program = Batch("-", folder / "out");
  program.standardInput = "dress~2\n";
  program.arguments.insert(program.arguments.end(), {"--cookies", folder / "cookies.txt"});
  program.configHome = folder / "config";
  const Outcome outcome = RunToTheEnd(program);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.error;
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size() - firstRequest_, 3u);
  for (std::size_t i = firstRequest_; i < requests.size(); ++i) {
    std::string cookie;
    for (const auto& [name, value] : requests[i].headers) {
      if (name == "Cookie") cookie = value;
    }
    for (const char* pair :
         {"_tb_token_=secret-token-7", "cookie2=secret-2", "remembered=secret-saved-3"}) {
      EXPECT_NE(cookie.find(pair), std::string::npos) << pair << " in " << cookie;
    }
  }
  for (const auto& [name, bytes] : FolderContents(folder / "out")) {
    EXPECT_EQ(bytes.find("secret"), std::string::npos) << name;
  }
  EXPECT_EQ(outcome.error.find("secret"), std::string::npos) << outcome.error;
}

TEST_F(BatchTest, CookiesFromABrowserProfileGoWithEveryRequestOrStopTheRunBeforeAny) {
  TemporaryFolder folder;
  const std::string profile = folder / "home/.mozilla/firefox/m.main";
  std::filesystem::create_directories(profile);
  WriteFile(folder / "home/.mozilla/firefox/profiles.ini", "[Profile0]\nName=main\nPath=m.main\n");
  testing_support::browser_profiles::MakeFirefoxDatabase(
      profile + "/cookies.sqlite", {{".taobao.com", "cookie2", "secret-browser-4"},
                                    {".example.com", "other", "secret-other-5"}});
  // A Chromium profile whose second value was encrypted with another key than Chromium's own.
  const std::string chromium = folder / "config/chromium/Default/Network";
  std::filesystem::create_directories(chromium);
  testing_support::browser_profiles::MakeChromiumDatabase(
      chromium + "/Cookies",
      {{".taobao.com", "cookie2", "",
        testing_support::browser_profiles::Encrypt("v10", "peanuts", "secret-browser-4")},
       {".taobao.com", "t", "",
        testing_support::browser_profiles::Encrypt("v10", "another-key", "secret-browser-6")}},
      20);
  const struct {
    const char* label;
    std::string option;
    int exitCode;
    std::string error;
  } cases[] = {
      {"the default profile", "firefox", 0, ""},
      {"a profile with a value that does not decrypt", "chromium", 0,
       "the cookies of chromium: left out 1 个无法解密"},
      {"a browser without a profile here", "chrome", 2,
       "the cookies of chrome: 找不到 Chrome 的配置（没有含Cookie数据库的配置文件夹）"},
      {"Brave, a value of an unknown format left out and named", "brave", 0,
       "the cookies of brave: left out 1 个的加密格式“v12”无法识别"},
  };
  namespace bp = testing_support::browser_profiles;
  // The Chromium family's folders are in the configuration folder ($XDG_CONFIG_HOME).
  const std::string brave = folder / "config/BraveSoftware/Brave-Browser/Default/Network";
  std::filesystem::create_directories(brave);
  bp::MakeChromiumDatabase(
      brave + "/Cookies",
      {{".taobao.com", "cookie2", "",
        bp::Encrypt("v10", "peanuts", bp::HostHash(".taobao.com") + "secret-browser-4")},
       {".taobao.com", "portal", "", bp::Encrypt("v12", "x", "secret-portal-6")}},
      24);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t first = server->Requests().size();
    Program program = Batch("-", folder / ("out-" + c.option));
    program.standardInput = "dress~2\n";
    program.arguments.insert(program.arguments.end(), {"--cookies-from-browser", c.option});
    program.home = folder / "home";
    program.configHome = folder / "config";
    const Outcome outcome = RunToTheEnd(program);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.error;
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.find("secret"), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.find("无法解密"), outcome.error.rfind("无法解密")) << "told once";
    const auto requests = server->Requests();
    EXPECT_EQ(requests.size() - first, c.exitCode == 0 ? 3u : 0u);
    for (std::size_t i = first; i < requests.size(); ++i) {
      std::string cookie;
      for (const auto& [name, value] : requests[i].headers) {
        if (name == "Cookie") cookie = value;
      }
      EXPECT_NE(cookie.find("cookie2=secret-browser-4"), std::string::npos) << cookie;
      EXPECT_EQ(cookie.find("secret-other-5"), std::string::npos) << cookie;
    }
  }
}

TEST_F(BatchTest, CookiesMarkedSecureGoWithTheSearchOverHttpsAndNeedNoNote) {
  TemporaryFolder folder;
  WriteFile(folder / "cookies.txt",
            ".taobao.com\tTRUE\t/\tTRUE\t0\tcookie2\tsecret-secure-1\n"
            ".taobao.com\tTRUE\t/\tFALSE\t0\tt\tsecret-plain-2\n");
  Program program = Batch("-", folder / "out");
  program.standardInput = "dress~1\n";
  program.arguments.insert(program.arguments.end(), {"--cookies", folder / "cookies.txt"});
  const Outcome outcome = RunToTheEnd(program);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.error;
  // The note on https-only cookies is for a search over plain http; this one goes over https.
  EXPECT_EQ(outcome.error.find("marked secure"), std::string::npos) << outcome.error;
  EXPECT_EQ(outcome.error.find("secret"), std::string::npos) << outcome.error;
  const auto requests = server->Requests();
  ASSERT_GT(requests.size(), firstRequest_);
  EXPECT_TRUE(marketplace::CarriesCookie(requests[firstRequest_], "t", "secret-plain-2"));
  EXPECT_TRUE(marketplace::CarriesCookie(requests[firstRequest_], "cookie2", "secret-secure-1"));
}

// --- Progress
// ---------------------------------------------------------------------------------------

TEST_F(BatchTest, ProgressIsOneUpdatingLineOnATerminalAndALineAKeywordElsewhere) {
  const struct {
    const char* label;
    bool terminal;
    bool quiet;
    std::string pattern;  // the whole of standard error
  } cases[] = {
      {"on a terminal", true, false,
       R"((\r\[1/2\] 连衣裙~4/40  page [-0-9/]+  ids \d+  elapsed 0:0\d  left ~\d+:\d\d\x1B\[K)+)"
       R"(\r\[1/2\] 连衣裙~4/40  ok  pages 4/4  ids 160 \(\d+ distinct\)  0:0\d\x1B\[K\r?\n)"
       R"((\r\[2/2\] 无结果 a  page -  ids 0  elapsed 0:0\d  left ~\d+:\d\d\x1B\[K)*)"
       R"(\r\[2/2\] 无结果 a  no-result  pages 0/0  ids 0 \(0 distinct\)  0:0\d\x1B\[K\r?\n)"},
      {"off a terminal", false, false,
       R"(\[1/2\] 连衣裙~4/40  ok  pages 4/4  ids 160 \(\d+ distinct\)  0:0\d\n)"
       R"(\[2/2\] 无结果 a  no-result  pages 0/0  ids 0 \(0 distinct\)  0:0\d\n)"},
      {"quiet on a terminal", true, true, ""},
      {"quiet off a terminal", false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TemporaryFolder folder;
    Program program = Batch("-", folder / "out", 200);
    program.standardInput = "连衣裙~4/40\n无结果 a\n";
    if (c.quiet) program.arguments.push_back("--quiet");
    program.terminal = c.terminal;
    const Outcome outcome = RunToTheEnd(program);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(std::regex_match(outcome.error, std::regex(c.pattern))) << outcome.error;
  }
}

// --- No window system
// -------------------------------------------------------------------------------

TEST_F(BatchTest, TheBatchProgramAndTheLauncherLoadNoWindowSystemAndZorvaneHandsOver) {
  const std::regex windowSystem(
      R"(libQt6|libX11|libEGL|libGL|libfontconfig|libfreetype|libharfbuzz|libxcb|libicu|\.tt[fc]|\.otf)");
  const std::regex windowSystemOnly(
      R"(libQt6|libX11|libEGL|libGL|libfontconfig|libfreetype|libharfbuzz|\.tt[fc]|\.otf)");
  const std::string libraries = Command("ldd " ZORVANE_BATCH_PROGRAM);
  EXPECT_FALSE(std::regex_search(libraries, windowSystemOnly)) << libraries;
  const std::string launcher = Command("ldd " ZORVANE_LAUNCHER);
  EXPECT_FALSE(std::regex_search(launcher, windowSystem)) << launcher;
  EXPECT_TRUE(
      std::regex_search(Command("ldd " ZORVANE_WINDOW_PROGRAM), std::regex("libQt6Widgets")));

  // zorvane --batch, with no display, while its second page waits for the answer.
  TemporaryFolder folder;
  server->HoldAnswers(40);
  Program program = Batch("-", folder / "out");
  program.path = ZORVANE_LAUNCHER;
  program.standardInput = "连衣裙~2\n";
  const std::size_t before = server->Requests().size();
  Child child(program);
  ASSERT_TRUE(WaitFor([&] { return Offsets(before).size() >= 3; }));
  const std::string maps = ReadFile("/proc/" + std::to_string(child.Pid()) + "/maps");
  EXPECT_NE(maps.find("zorvane-batch"), std::string::npos) << "handed over";
  EXPECT_FALSE(std::regex_search(maps, windowSystemOnly)) << maps;
  // A process that holds the user's cookies writes no core dump.
  const std::string limits = ReadFile("/proc/" + std::to_string(child.Pid()) + "/limits");
  EXPECT_TRUE(std::regex_search(limits, std::regex(R"(Max core file size +0 +0 )"))) << limits;
  server->ReleaseHeldAnswers();
  EXPECT_EQ(child.Finish(), 0) << child.Error();
  EXPECT_EQ(ReadFile(folder / "out/连衣裙~2.txt"), ExpectedIds("连衣裙~2", 2));

  // --help and --version are answered by the launcher itself.
  EXPECT_EQ(Command(ZORVANE_LAUNCHER " --help"), CommandLineHelp());
  EXPECT_EQ(Command(ZORVANE_LAUNCHER " --version"), CommandLineVersion());
}

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  zorvane::marketplace::Options options;
  options.pages = zorvane::kRules;
  return zorvane::testing_support::RunTestsAgainstSimulator(argc, argv, options, zorvane::server);
}
