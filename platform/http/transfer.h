// One request of the HTTP client and its response, driven on the caller's thread: the owners of
// the libcurl resources it holds, the state of its current exchange, and the loop that runs it.
// The body is handed over as it arrives, with the transfer paused while a received piece waits
// to be read, so no more than one piece (at most CURL_MAX_WRITE_SIZE bytes, 16 KB) is held at a
// time.
//
// The HTTP client's own header: included only by wininet.cpp and transfer.cpp (libcurl's headers
// are visible to this folder alone), never by a header of another folder.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zorvane::platform::http {

// --- Owners of libcurl resources -------------------------------------------------------------
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, CurlFree>;

// Appends to a list that one owner holds; false when libcurl could not grow it.
[[nodiscard]] bool Append(Slist& list, const std::string& entry);

// One exchange of a send: the first request, or the request that follows one redirect. Each
// starts from a fresh Hop, which names where it goes; everything else starts as below.
struct Hop {
  std::string scheme, host;  // host as written in the URL (IPv6 in brackets)
  long port = 0;
  std::string target;  // what goes into the request line

  bool connected = false;
  bool newResponse = true;  // the next header line is a status line
  bool headersComplete = false;
  bool discarding = false;  // reading a redirect's body to the end, for nothing
  bool paused = false;      // libcurl keeps a body piece back until Resume
  bool done = false;
  CURLcode result = CURLE_OK;
  long status = 0;         // libcurl's CURLINFO_RESPONSE_CODE once the headers are complete
  std::string rawHeaders;  // of the newest response: "status\r\nline\r\n...\r\n"

  // The body piece that waits to be read.
  std::string piece;
  std::size_t pieceRead = 0;
};

// One request and its response.
struct Transfer {
  // What HttpOpenRequestA fixed.
  std::string verb;
  std::string target;  // the object, made safe for the request line
  long httpVersion = CURL_HTTP_VERSION_1_1;
  bool secure = false;
  bool followRedirects = true;
  bool cookies = true;

  // What HttpSendRequestA was given.
  std::vector<std::string> lines;  // the caller's header lines
  std::string body;

  // The curl side; the multi handle outlives the easy one (see ~Transfer).
  Multi multi;
  Easy easy;
  Slist headers;  // of the current hop: libcurl's own lines switched off, then the caller's
  Slist connectTo;
  bool attached = false;  // easy is in multi

  std::string firstScheme, firstHost;  // where the caller sent the request
  long firstPort = 0;
  Hop hop;
  bool sent = false;           // a response's headers are here, and its body can be read
  std::uint64_t received = 0;  // header and body bytes taken, for the receive time-out
  // When the whole request must be over, from its send on (the transfer deadline).
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();
};

// Points the easy handle's header, body and connection callbacks at `t`; false when libcurl
// refused an option.
[[nodiscard]] bool WatchTransfer(Transfer& t);

// What Pump runs the transfer until, besides its end.
enum class Until {
  kHeaders,    // the current response's headers are complete
  kBodyPiece,  // a body piece waits to be read, or libcurl keeps one back
  kEnd,
};

// Runs the transfer on this thread until `until` holds or it ends (t.hop.done, with its
// t.hop.result). The receive time-out counts only time spent here, waiting, after the connection
// is made and with nothing received; the connect time-out is libcurl's. Past t.deadline, or
// once `abandoned` is set, the transfer ends at once (CURLE_OPERATION_TIMEDOUT,
// CURLE_ABORTED_BY_CALLBACK); a wait here lasts no more than a quarter of a second at a time, so
// that `abandoned` is seen within it.
void Pump(Transfer& t, long receiveTimeoutMs, Until until);

// Set once, by AbandonAllRequests: every transfer ends.
extern std::atomic<bool> abandoned;

// Lets libcurl go on after OnBody paused the transfer: it hands over the piece it kept back, at
// once, through the body callback. Nothing when the transfer is not paused.
void Resume(Transfer& t);

// Takes the easy handle out of the multi handle, when it is in.
void Detach(Transfer& t);

}  // namespace zorvane::platform::http
