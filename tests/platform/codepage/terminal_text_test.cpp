// Code page 936 text written for the terminal: in the encoding of the locale the environment
// names, whether or not that locale is installed, and escaped where no conversion is ready.
#include "platform/codepage/terminal_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace zorvane::platform {
namespace {

// Everything WriteTerminalText writes for `text`, read back through a pipe.
std::string Written(std::string_view text) {
  int ends[2];
  if (::pipe(ends) != 0) return "(no pipe)";
  std::string read;
  // The reader drains the pipe on its own thread, so a text larger than the pipe's buffer cannot
  // block WriteTerminalText. It stops once read gives 0 or an error.
  std::thread reader([&read, in = ends[0]] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;) read.append(buffer, got);
  });
  // Only after the write end is closed does the reader's read return 0, so the join below can end.
  WriteTerminalText(ends[1], text);
  ::close(ends[1]);
  // Joining before returning means `read` is no longer touched by the reader thread.
  reader.join();
  ::close(ends[0]);
  return read;
}

// The locale variables as a case sets them, put back afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* lcAll, const char* lcCtype, const char* lang) {
    for (int i = 0; i < 3; ++i) {
      // A variable that is unset is kept apart from one set to "", so the destructor can unset it
      // again rather than leave it empty.
      const char* old = std::getenv(kNames[i]);
      saved_[i] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    // A null value unsets the variable, so each case starts from exactly the three values it
    // names.
    Set(kNames[0], lcAll);
    Set(kNames[1], lcCtype);
    Set(kNames[2], lang);
  }
  ~LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    // This reads the restored environment again, so later tests are not left with the last case's
    // encoding.
    PrepareTerminalText();
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // The order matches the constructor's parameters: LC_ALL, LC_CTYPE, LANG.
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved_[3];
};

// Every case writes this same input. Its ASCII tail ": x" comes out unchanged in every
// expectation.
const std::string kGbk =
    "\xD4\xD8\xC8\xEB\xD6\xF7\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC: x";  // 载入主窗口失败
const std::string kUtf8 = "载入主窗口失败: x";
// Each byte above 0x7F of kGbk is spelled as a backslash, "x" and two upper-case hex digits.
const std::string kEscaped =
    "\\xD4\\xD8\\xC8\\xEB\\xD6\\xF7\\xB4\\xB0\\xBF\\xDA\\xCA\\xA7\\xB0\\xDC: x";

TEST(WriteTerminalText, WritesInTheEncodingOfTheLocaleTheEnvironmentNames) {
  struct Case {
    const char* label;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    std::string expected;
  };
  const Case cases[] = {
      {"a UTF-8 locale that is installed", "C.UTF-8", nullptr, nullptr, kUtf8},
      {"a UTF-8 locale named but perhaps not installed", "zh_CN.UTF-8", nullptr, nullptr, kUtf8},
      {"a lower-case codeset name", nullptr, nullptr, "zh_CN.utf8", kUtf8},
      {"GB18030 gives the code page 936 bytes back", "zh_CN.GB18030", nullptr, nullptr, kGbk},
      {"LC_CTYPE when LC_ALL is empty", "", "zh_CN.GB18030", "C.UTF-8", kGbk},
      {"LANG when the others are unset", nullptr, nullptr, "zh_CN.GBK@modifier", kGbk},
      {"the C locale is taken as UTF-8", "C", nullptr, nullptr, kUtf8},
      {"no locale at all is taken as UTF-8", nullptr, nullptr, nullptr, kUtf8},
      {"Latin-1 lacks the characters", "en_US.ISO-8859-1", nullptr, nullptr, "???????: x"},
      {"an unknown codeset leaves the bytes escaped", "xx_XX.NO-SUCH-CODESET", nullptr, nullptr,
       kEscaped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const LocaleEnvironment environment(c.lcAll, c.lcCtype, c.lang);
    // This is called after the case's variables are set, so the encoding is chosen from them.
    PrepareTerminalText();
    EXPECT_EQ(Written(kGbk), c.expected);
  }
}

TEST(WriteTerminalText, LongTextIsWrittenWholeInPieces) {
  const LocaleEnvironment environment("C.UTF-8", nullptr, nullptr);
  PrepareTerminalText();
  std::string gbk;
  std::string utf8;
  // Each round adds three input bytes, 9000 in all, so the output cannot be produced in one piece.
  for (int i = 0; i < 3000; ++i) {
    gbk +=
        "\xD6\xD0"
        "a";  // 中a: 9000 bytes of UTF-8 in all, many times the writer's buffer
    utf8 += "中a";
  }
  EXPECT_EQ(Written(gbk), utf8);
  // An empty text writes nothing, and the reader still ends with an empty result.
  EXPECT_EQ(Written(""), "");
}

TEST(WriteTerminalText, BadCodePageBytesDoNotStopTheRest) {
  const LocaleEnvironment environment("C.UTF-8", nullptr, nullptr);
  PrepareTerminalText();
  // 0xD6 before a newline and a lone 0xFF are not whole two-byte characters. The checks ask only
  // that the ASCII around them survives, not how the bad bytes are shown.
  const std::string written = Written(
      "a\xD6\x0A"
      "b\xFF"
      "c");
  EXPECT_EQ(written.front(), 'a');
  EXPECT_EQ(written.back(), 'c');
  // The newline after the cut-off lead byte must still come out, directly before the "b".
  EXPECT_NE(written.find("\nb"), std::string::npos) << written;
}

}  // namespace
}  // namespace zorvane::platform
