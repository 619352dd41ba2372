#include "text/memory_text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

std::vector<std::string> ReadAllLines(const std::string& contents) {
  MemoryTextFile file;
  EXPECT_TRUE(WriteText(file, Text(contents)));
  EXPECT_TRUE(IsAtEnd(file)) << "the position stands after the written bytes";
  SeekToStart(file);
  std::vector<std::string> lines;
  while (!IsAtEnd(file)) {
    const std::size_t before = file.position;
    lines.emplace_back(ReadLine(file).View());
    EXPECT_GT(file.position, before) << "every read moves forward";
  }
  EXPECT_TRUE(ReadLine(file).IsEmpty());
  Close(file);
  return lines;
}

TEST(MemoryTextFile, CutsLines) {
  using Lines = std::vector<std::string>;
  const struct {
    const char* label;
    std::string contents;
    Lines lines;
  } cases[] = {
      {"header block", "HTTP/1.1 200 OK\r\nA: 1\r\nSet-Cookie: x=y\r\n\r\n",
       Lines{"HTTP/1.1 200 OK", "A: 1", "Set-Cookie: x=y", ""}},
      {"mixed endings", "a\r\nb\n\r\nc", Lines{"a", "b", "", "c"}},
      {"lone carriage return stays", "a\rb\n", Lines{"a\rb"}},
      {"only the last carriage return goes", "a\r\r\n", Lines{"a\r"}},
      {"line of one carriage return", "\r\nx", Lines{"", "x"}},
      {"no final line feed", "one\ntwo", Lines{"one", "two"}},
      {"line feed as a second byte", "\xB0\n\nz", Lines{"\xB0\n", "z"}},
      {"0x1A passes", "a\x1A" "b\n", Lines{"a\x1A" "b"}},
      {"lead byte at the end", "a\n\xB0", Lines{"a", "\xB0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAllLines(c.contents), c.lines) << c.label;
}

TEST(MemoryTextFile, EmptyFilesAndOverwrites) {
  MemoryTextFile file;
  EXPECT_TRUE(IsAtEnd(file));
  EXPECT_TRUE(WriteText(file, Text()));
  EXPECT_TRUE(IsAtEnd(file));
  WriteText(file, "hello\n");
  SeekToStart(file);
  WriteText(file, "J");
  EXPECT_FALSE(IsAtEnd(file));
  EXPECT_EQ(ReadLine(file), "ello");
  SeekToStart(file);
  EXPECT_EQ(ReadLine(file), "Jello");
  Close(file);
  EXPECT_TRUE(IsAtEnd(file));
}

}  // namespace
}  // namespace zorvane
