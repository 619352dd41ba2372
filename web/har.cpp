#include "web/har.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace zorvane {
namespace {

constexpr int kMaxDepth = 256;

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

// Anonymous memory of `size` bytes, in huge pages where the system grants them; `data` is null
// when none could be had.
struct Buffer {
  explicit Buffer(std::size_t bytes) : size(bytes) {
    if (size == 0) return;
    void* mapped =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    ::madvise(mapped, size, MADV_HUGEPAGE);
    data = static_cast<char*>(mapped);
  }
  ~Buffer() {
    if (data != nullptr) ::munmap(data, size);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  char* data = nullptr;
  std::size_t size;
};

// One JSON string as it stands in the file, between its quotes, escapes not yet undone.
struct RawString {
  std::string_view raw;
  bool present = false;
};

// The parts of one entry that are kept, as raw strings into the file.
struct RawEntry {
  RawString url;
  RawString mimeType;
  RawString text;
  RawString encoding;
  std::int32_t status = 0;
};

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `at` of `raw`; -1 when they are not there.
long Hex4(std::string_view raw, std::size_t at) {
  if (at + 4 > raw.size()) return -1;
  long value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = HexValue(raw[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The text of a raw JSON string, in UTF-8. The scanner has checked that every backslash starts
// an escape it knows; a lone surrogate becomes U+FFFD.
std::string Unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const void* found = std::memchr(raw.data() + i, '\\', raw.size() - i);
    const std::size_t slash =
        found == nullptr ? raw.size()
                         : static_cast<std::size_t>(static_cast<const char*>(found) - raw.data());
    out.append(raw.data() + i, slash - i);
    if (slash + 1 >= raw.size()) break;
    const char kind = raw[slash + 1];
    i = slash + 2;
    switch (kind) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        long code = Hex4(raw, i);
        if (code < 0) break;
        i += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
          const long low =
              i + 1 < raw.size() && raw[i] == '\\' && raw[i + 1] == 'u' ? Hex4(raw, i + 2) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          } else {
            code = 0xFFFD;
          }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          code = 0xFFFD;
        }
        AppendUtf8(out, static_cast<std::uint32_t>(code));
        break;
      }
      default:  // '"', '\\', '/'
        out += kind;
        break;
    }
  }
  return out;
}

// A single pass over the JSON text. Every step checks its bytes; the first fault stops the walk
// with its offset.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  [[nodiscard]] bool Failed() const { return !error_.empty(); }
  [[nodiscard]] const std::string& Error() const { return error_; }
  [[nodiscard]] std::size_t Offset() const { return at_; }

  void Fail(const char* what) {
    if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(at_);
  }

  void SkipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  // Takes `c` after any space; false (not failed) when another byte is there.
  bool Take(char c) {
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  [[nodiscard]] bool AtEnd() {
    SkipSpace();
    return at_ >= text_.size();
  }

  // A string, its raw text between the quotes. Control bytes are refused, as JSON has it; the
  // escapes are checked here so that Unescape need not.
  bool String(std::string_view* raw) {
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != '"') {
      Fail("a string is expected");
      return false;
    }
    const std::size_t start = ++at_;
    for (;;) {
      // The quote or backslash that ends the run of plain bytes.
      const char* base = text_.data();
      std::size_t next = at_;
      while (next < text_.size()) {
        const char c = base[next];
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) break;
        ++next;
      }
      at_ = next;
      if (at_ >= text_.size()) {
        Fail("a string does not end");
        return false;
      }
      const char c = base[at_];
      if (c == '"') break;
      if (c != '\\') {
        Fail("a control byte in a string");
        return false;
      }
      if (at_ + 1 >= text_.size()) {
        Fail("a string does not end");
        return false;
      }
      const char kind = base[at_ + 1];
      if (kind == 'u') {
        if (Hex4(text_, at_ + 2) < 0) {
          Fail("a broken \\u escape");
          return false;
        }
        at_ += 6;
      } else if (std::strchr("\"\\/bfnrt", kind) != nullptr && kind != '\0') {
        at_ += 2;
      } else {
        Fail("an unknown escape");
        return false;
      }
    }
    if (raw != nullptr) *raw = text_.substr(start, at_ - start);
    ++at_;
    return true;
  }

  // A number, kept when it is a whole one that fits (a status code); nullopt otherwise.
  std::optional<std::int32_t> Number() {
    SkipSpace();
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ == digits) {
      Fail("a value is expected");
      return std::nullopt;
    }
    const std::size_t wholeEnd = at_;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      const std::size_t fraction = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == fraction) {
        Fail("a broken number");
        return std::nullopt;
      }
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      const std::size_t exponent = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == exponent) {
        Fail("a broken number");
        return std::nullopt;
      }
    }
    if (wholeEnd != at_ || text_[start] == '-' || wholeEnd - start > 9) return std::nullopt;
    std::int32_t value = 0;
    for (std::size_t i = start; i < wholeEnd; ++i) value = value * 10 + (text_[i] - '0');
    return value;
  }

  // Any value, skipped.
  void SkipValue(int depth) {
    if (depth > kMaxDepth) {
      Fail("JSON nested too deep");
      return;
    }
    SkipSpace();
    if (at_ >= text_.size()) {
      Fail("a value is expected");
      return;
    }
    switch (text_[at_]) {
      case '"':
        String(nullptr);
        return;
      case '{':
        Object(depth, [this, depth](std::string_view) { SkipValue(depth + 1); });
        return;
      case '[':
        Array(depth, [this, depth] { SkipValue(depth + 1); });
        return;
      case 't':
        Literal("true");
        return;
      case 'f':
        Literal("false");
        return;
      case 'n':
        Literal("null");
        return;
      default:
        static_cast<void>(Number());
        return;
    }
  }

  // An object: `member` reads each value, given its raw key.
  template <typename Member>
  void Object(int depth, const Member& member) {
    if (depth > kMaxDepth) {
      Fail("JSON nested too deep");
      return;
    }
    if (!Take('{')) {
      Fail("an object is expected");
      return;
    }
    if (Take('}')) return;
    do {
      std::string_view key;
      if (!String(&key)) return;
      if (!Take(':')) {
        Fail("\":\" is expected");
        return;
      }
      member(key);
      if (Failed()) return;
    } while (Take(','));
    if (!Take('}')) Fail("\",\" or \"}\" is expected");
  }

  // An array: `element` reads each element.
  template <typename Element>
  void Array(int depth, const Element& element) {
    if (depth > kMaxDepth) {
      Fail("JSON nested too deep");
      return;
    }
    if (!Take('[')) {
      Fail("an array is expected");
      return;
    }
    if (Take(']')) return;
    do {
      element();
      if (Failed()) return;
    } while (Take(','));
    if (!Take(']')) Fail("\",\" or \"]\" is expected");
  }

  // A string member kept raw; any other value there is skipped.
  void KeepString(RawString& kept, int depth) {
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == '"') {
      kept.present = String(&kept.raw);
    } else {
      SkipValue(depth);
    }
  }

 private:
  void Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) {
      Fail("a value is expected");
      return;
    }
    at_ += word.size();
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

RawEntry ReadEntry(Scanner& scanner, int depth) {
  RawEntry entry;
  scanner.Object(depth, [&](std::string_view key) {
    if (key == "request") {
      scanner.Object(depth + 1, [&](std::string_view inner) {
        if (inner == "url") {
          scanner.KeepString(entry.url, depth + 2);
        } else {
          scanner.SkipValue(depth + 2);
        }
      });
    } else if (key == "response") {
      scanner.Object(depth + 1, [&](std::string_view inner) {
        if (inner == "status") {
          scanner.SkipSpace();
          const std::optional<std::int32_t> status = scanner.Number();
          entry.status = status.value_or(0);
        } else if (inner == "content") {
          scanner.Object(depth + 2, [&](std::string_view part) {
            if (part == "text") {
              scanner.KeepString(entry.text, depth + 3);
            } else if (part == "encoding") {
              scanner.KeepString(entry.encoding, depth + 3);
            } else if (part == "mimeType") {
              scanner.KeepString(entry.mimeType, depth + 3);
            } else {
              scanner.SkipValue(depth + 3);
            }
          });
        } else {
          scanner.SkipValue(depth + 2);
        }
      });
    } else {
      scanner.SkipValue(depth + 1);
    }
  });
  return entry;
}

constexpr std::array<signed char, 256> kBase64Values = [] {
  std::array<signed char, 256> values{};
  for (auto& value : values) value = -1;
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  }
  return values;
}();

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;  // six-bit groups gathered, 0 to 3
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = kBase64Values[static_cast<unsigned char>(c)];
    if (value < 0 || padding > 0) return std::nullopt;  // a byte after "=" is no base64 either
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  if (count == 1 || padding > 2 || (padding > 0 && (count + padding) % 4 != 0)) return std::nullopt;
  if (count == 2) out += static_cast<char>((bits >> 4) & 0xFF);
  if (count == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

HarRead ReadHar(std::string_view bytes, const std::function<bool(std::string_view url)>& wanted,
                const std::function<void(HarEntry&&)>& take) {
  HarRead read;
  // HAR 1.2 asks readers to skip a byte order mark that a writer may put first.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  Scanner scanner(bytes);
  bool sawEntries = false;
  scanner.Object(0, [&](std::string_view key) {
    if (key != "log") {
      scanner.SkipValue(1);
      return;
    }
    scanner.Object(1, [&](std::string_view logKey) {
      if (logKey != "entries") {
        scanner.SkipValue(2);
        return;
      }
      sawEntries = true;
      scanner.Array(2, [&] {
        const RawEntry raw = ReadEntry(scanner, 3);
        if (scanner.Failed()) return;
        ++read.entries;
        HarEntry entry;
        entry.url = Unescape(raw.url.raw);
        if (wanted && !wanted(entry.url)) return;
        entry.status = raw.status;
        entry.mimeType = Unescape(raw.mimeType.raw);
        entry.base64 = raw.encoding.present && Unescape(raw.encoding.raw) == "base64";
        if (entry.base64) {
          std::optional<std::string> body = DecodeBase64(Unescape(raw.text.raw));
          if (!body) {
            ++read.undecodable;
            if (read.undecodableUrls.size() < 100) read.undecodableUrls.push_back(entry.url);
            return;
          }
          entry.body = std::move(*body);
        } else {
          entry.body = Unescape(raw.text.raw);
        }
        ++read.taken;
        take(std::move(entry));
      });
    });
  });
  if (!scanner.Failed() && !scanner.AtEnd()) scanner.Fail("bytes after the JSON");
  if (scanner.Failed()) {
    read.error = "no HAR file: " + scanner.Error();
  } else if (!sawEntries) {
    read.error = "no HAR file: it has no log.entries";
  }
  return read;
}

HarRead ReadHarFile(const std::string& path,
                    const std::function<bool(std::string_view url)>& wanted,
                    const std::function<void(HarEntry&&)>& take) {
  HarRead read;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    read.error = "cannot open " + path + ": " + std::strerror(errno);
    read.unreadable = true;
    return read;
  }
  const FileCloser closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    read.error = path + " is no regular file";
    read.unreadable = true;
    return read;
  }
  // Read whole into memory of its own, at most the size the file had when opened: a mapping of
  // the file would end the process (SIGBUS) if the browser were still writing it and cut it
  // short. The memory is asked for in huge pages where the system has them, since faulting in
  // hundreds of megabytes 4 KB at a time costs more than the reading itself.
  const auto size = static_cast<std::size_t>(status.st_size);
  const Buffer buffer(size);
  if (size > 0 && buffer.data == nullptr) {
    read.error = "not enough memory to read " + path;
      read.unreadable = true;
    return read;
  }
  std::size_t got = 0;
  while (got < size) {
    const std::size_t want = std::min<std::size_t>(size - got, 1 << 24);
    const ssize_t piece = ::read(fd, buffer.data + got, want);
    if (piece < 0 && errno == EINTR) continue;
    if (piece < 0) {
      read.error = "cannot read " + path + ": " + std::strerror(errno);
      read.unreadable = true;
      return read;
    }
    if (piece == 0) break;  // the file got shorter: what there is, is read
    got += static_cast<std::size_t>(piece);
  }
  const std::string_view bytes(buffer.data, got);
  return ReadHar(bytes, wanted, take);
}

}  // namespace zorvane
