/*
 * Runs one request as a libcurl easy handle inside its own multi handle, on the caller's thread.
 * WatchTransfer points three callbacks at the Transfer. OnHeader keeps the newest response's
 * status line and headers. OnBody holds one body piece and pauses libcurl while that piece is
 * unread. OnConnected marks the connection as made. Pump alternates curl_multi_perform and
 * curl_multi_poll until Reached holds, the hop ends, or a time limit or `abandoned` stops it;
 * Resume lets a paused transfer go on.
 */
#include "platform/http/transfer.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string_view>

#include "text/fatal_error.h"

namespace zorvane::platform::http {
namespace {

// --- libcurl callbacks -----------------------------------------------------------------------
// No exception may cross libcurl: running out of storage in a callback is the fatal error.

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  Hop& hop = t.hop;
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  // Counted before the line end is trimmed, so every header byte counts as progress for Pump's
  // receive time-out.
  t.received += bytes;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (hop.newResponse) {
      // The status line of a new response (after a 1xx one, or at the next hop): only the
      // newest response counts.
      hop.rawHeaders.assign(line).append("\r\n");
      hop.newResponse = false;
      hop.headersComplete = false;
    } else if (hop.headersComplete) {
      // Trailers after a chunked body: not part of the response headers.
    } else if (line.empty()) {
      hop.rawHeaders.append("\r\n");
      long status = 0;
      curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
      hop.status = status;
      // A 1xx response is followed by another one; any other is the response.
      hop.headersComplete = status >= 200 || status < 100;
      hop.newResponse = !hop.headersComplete;
    } else {
      hop.rawHeaders.append(line).append("\r\n");
    }
  } catch (const std::bad_alloc&) {
    OutOfStorage(hop.rawHeaders.size() + bytes);
  }
  // Returning any other count than `bytes` would make libcurl fail the transfer.
  return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  Hop& hop = t.hop;
  const std::size_t bytes = size * count;
  if (hop.discarding) {
    t.received += bytes;
    return bytes;
  }
  if (hop.pieceRead < hop.piece.size()) {
    // The reader has not taken the last piece yet: libcurl keeps this one until Resume.
    hop.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t.received += bytes;
  try {
    // Replaces the previous piece, which the check above proves fully read.
    hop.piece.assign(data, bytes);
  } catch (const std::bad_alloc&) {
    OutOfStorage(bytes);
  }
  hop.pieceRead = 0;
  return bytes;
}

int OnConnected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->hop.connected = true;
  return CURL_PREREQFUNC_OK;
}

// The longest wait in Pump without a look at `abandoned` and the deadline.
constexpr long kLongestWaitMs = 250;

bool Reached(const Hop& hop, Until until) {
  switch (until) {
    case Until::kHeaders:
      return hop.headersComplete;
    case Until::kBodyPiece:
      // A kept-back piece also stops Pump, so the reader can Resume and take it.
      return hop.pieceRead < hop.piece.size() || hop.paused;
    case Until::kEnd:
      // kEnd is never reached; only hop.done ends Pump for it.
      break;
  }
  return false;
}

}  // namespace

std::atomic<bool> abandoned{false};

bool Append(Slist& list, const std::string& entry) {
  curl_slist* grown = curl_slist_append(list.get(), entry.c_str());
  if (!grown) return false;
  (void)list.release();  // the grown list includes the old nodes
  list.reset(grown);
  return true;
}

Transfer::~Transfer() {
  // The easy handle must leave the multi handle while both still exist.
  Detach(*this);
  easy.reset();
}

bool WatchTransfer(Transfer& t) {
  CURL* e = t.easy.get();
  return curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, OnConnected) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_PREREQDATA, &t) == CURLE_OK;
}

void Pump(Transfer& t, long receiveTimeoutMs, Until until) {
  using Clock = std::chrono::steady_clock;
  Hop& hop = t.hop;
  auto lastProgress = Clock::now();
  std::uint64_t lastReceived = t.received;
  curl_off_t lastSent = 0;
  while (!hop.done) {
    int running = 0;
    CURLMcode code = curl_multi_perform(t.multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(t.multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        hop.done = true;
        hop.result = message->data.result;
      }
    }
    if (code != CURLM_OK && !hop.done) {
      hop.done = true;
      hop.result = CURLE_OUT_OF_MEMORY;
    }
    if (hop.done || Reached(hop, until)) return;
    if (abandoned.load() || Clock::now() >= t.deadline) {
      hop.done = true;
      hop.result = abandoned.load() ? CURLE_ABORTED_BY_CALLBACK : CURLE_OPERATION_TIMEDOUT;
      return;
    }
    curl_off_t sent = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
    auto now = Clock::now();
    // Until the connection is made, every round counts as progress, so libcurl's connect time-out
    // applies and the receive time-out does not start.
    if (t.received != lastReceived || sent != lastSent || !hop.connected) {
      lastReceived = t.received;
      lastSent = sent;
      lastProgress = now;
    }
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastProgress);
    // With receiveTimeoutMs 30000 and 29900 ms idle, left is 100, and the poll below waits at most
    // 100 ms.
    long left = receiveTimeoutMs - static_cast<long>(waited.count());
    if (left <= 0) {
      hop.done = true;
      hop.result = CURLE_OPERATION_TIMEDOUT;
      return;
    }
    const auto untilDeadline =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.deadline - now).count() + 1;
    long wait = std::min(left, kLongestWaitMs);
    if (untilDeadline < wait) wait = static_cast<long>(untilDeadline);
    curl_multi_poll(t.multi.get(), nullptr, 0, static_cast<int>(wait), nullptr);
  }
}

void Resume(Transfer& t) {
  if (!t.hop.paused) return;
  // Cleared first: CURLPAUSE_CONT can call OnBody at once, and OnBody may set paused again.
  t.hop.paused = false;
  curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
}

void Detach(Transfer& t) {
  if (t.attached) curl_multi_remove_handle(t.multi.get(), t.easy.get());
  t.attached = false;
}

}  // namespace zorvane::platform::http
