// What a browser received, as its developer tools save it: a HAR file ("Save all as HAR"), read
// entry by entry into the request address and the response body, so that the result pages the
// user's own browser was given can be read as if Zorvane had fetched them.
//
// The reader holds no more than the file and the one body it hands over: it walks the JSON once
// and decodes only the bodies of the entries the caller wants.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

struct HarEntry {
  std::string url;          // the request's address, as the browser sent it
  std::int32_t status = 0;  // the response's status code; 0 when the file gives none
  std::string mimeType;     // the response content's MIME type, e.g. "text/html; charset=gbk"
  // The response body. From "encoding": "base64", the bytes the server sent; otherwise the text
  // the browser decoded (browsers store a page in any charset as Unicode), here in UTF-8.
  std::string body;
  bool base64 = false;  // the body came base64-encoded: the server's own bytes
};

struct HarRead {
  std::int32_t entries = 0;      // entries in the file
  std::int32_t taken = 0;        // entries handed to the caller
  std::int32_t undecodable = 0;  // wanted entries whose base64 body is broken, left out
  std::vector<std::string> undecodableUrls;  // their addresses, the first 100
  std::string error;             // empty when the file is a HAR; otherwise why it is none
  bool unreadable = false;       // ReadHarFile: the file itself could not be read (see error)
};

// Reads the HAR text `bytes` (UTF-8 JSON, a byte order mark before it skipped: {"log": {"entries": [{"request": {"url": ...},
// "response": {"status": ..., "content": {"mimeType": ..., "text": ..., "encoding": ...}}}]}}),
// walking it once. For each entry, in file order, whose request address `wanted` accepts (every
// entry when `wanted` is empty), `take` gets the entry with its body decoded (JSON escapes, and
// base64 where the entry says so); an entry without a body gets an empty one. Keys may come in
// any order; other keys are skipped.
// Refused, with `error` set (UTF-8, one line, naming the byte offset): text that is not JSON,
// JSON nested more than 256 deep, and JSON without log.entries. Entries already handed over
// stay handed over.
//   ReadHar(R"({"log":{"entries":[{"request":{"url":"http://a/"}}]}})", {}, take)
//     -> take({"http://a/", 0, "", "", false}); entries 1, taken 1
[[nodiscard]] HarRead ReadHar(std::string_view bytes,
                              const std::function<bool(std::string_view url)>& wanted,
                              const std::function<void(HarEntry&&)>& take);

// ReadHar over the file at `path`, read whole (the file is never changed; one that is still
// being written is read as far as it goes). `error` also when the file cannot be opened or read,
// or is no regular file.
[[nodiscard]] HarRead ReadHarFile(const std::string& path,
                                  const std::function<bool(std::string_view url)>& wanted,
                                  const std::function<void(HarEntry&&)>& take);

// The bytes of base64 text (standard alphabet, "=" padding optional; spaces and line ends are
// skipped); nullopt when any other byte is met or the length cannot be base64's.
//   DecodeBase64("aGk=") == "hi"
[[nodiscard]] std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace zorvane
