// A small HTTP server on 127.0.0.1 for the tests of the HTTP client and the fetch routine. It
// reads each request whole (head, then as many body bytes as its Content-Length says), keeps
// its exact bytes, and lets the test answer it with raw bytes over the socket. Connections are
// served one after the other on one thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zorvane::testing {

// Writes all of `bytes`; false when the peer has gone.
inline bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Waits until the peer closes its side (or `fd` fails), throwing away what it sends.
inline void WaitForClose(int fd) {
  char sink[4096];
  while (::recv(fd, sink, sizeof sink, 0) > 0) {
  }
}

// A loopback port on which nothing listens (taken and given back at once).
// ZORVANE_CONNECT_TO entries that send port 80 of each of `hosts` to 127.0.0.1:`port`, comma
// separated: ConnectEntries({"a.test", "b.test"}, 5000) is
// "a.test:80:127.0.0.1:5000,b.test:80:127.0.0.1:5000".
inline std::string ConnectEntries(std::initializer_list<const char*> hosts, int port) {
  std::string entries;
  for (const char* host : hosts) {
    if (!entries.empty()) entries += ',';
    entries += std::string(host) + ":80:127.0.0.1:" + std::to_string(port);
  }
  return entries;
}

inline int UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline std::string Response(std::string_view status, std::string_view headers,
                            std::string_view body) {
  return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(body);
}

// A handler (see LocalServer) for a loop of redirects that never ends: "GET /loop?n=<hop>" is
// answered by a redirect to /loop?n=<hop + 1> whose body is "hop <hop>".
inline bool AnswerWithRedirectLoop(int fd, const std::string& request) {
  const int hop = std::stoi(request.substr(request.find('=') + 1));
  SendAll(fd, Response("302 Found", "Location: /loop?n=" + std::to_string(hop + 1) + "\r\n",
                       "hop " + std::to_string(hop)));
  return false;
}

class LocalServer {
 public:
  // Answers one request; `request` holds its exact bytes. Returns whether to keep the
  // connection open for another request.
  using Handler = std::function<bool(int fd, const std::string& request)>;

  LocalServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
      std::abort();
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LocalServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  [[nodiscard]] int Port() const { return port_; }

  void SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    requests_.clear();
    raw_.clear();
  }
  // Every request received since the last SetHandler, in order.
  [[nodiscard]] std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Every byte received since the last SetHandler, also bytes that made no request.
  [[nodiscard]] std::string Raw() {
    std::lock_guard lock(mutex_);
    return raw_;
  }

 private:
  void Serve() {
    while (!stopping_) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string buffer;
      for (;;) {
        std::string request;
        if (!ReadRequest(fd, buffer, request)) break;
        Handler handler;
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
          handler = handler_;
        }
        if (!handler || !handler(fd, request)) break;
      }
      ::close(fd);
    }
  }

  bool ReadRequest(int fd, std::string& buffer, std::string& request) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!Receive(fd, buffer)) return false;
      if (buffer[0] == '\x16') return false;  // a TLS handshake: this server speaks plain HTTP
    }
    std::size_t length = 0;
    std::string head = buffer.substr(0, end + 2);
    for (std::size_t at = 0; at < head.size();) {
      std::size_t eol = head.find("\r\n", at);
      std::string line = head.substr(at, eol - at);
      at = eol + 2;
      std::string lower;
      for (char c : line) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.rfind("content-length:", 0) == 0) length = std::stoul(line.substr(15));
    }
    while (buffer.size() < end + 4 + length) {
      if (!Receive(fd, buffer)) return false;
    }
    request = buffer.substr(0, end + 4 + length);
    buffer.erase(0, end + 4 + length);
    return true;
  }

  bool Receive(int fd, std::string& buffer) {
    char chunk[4096];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::lock_guard lock(mutex_);
    raw_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  Handler handler_;
  std::vector<std::string> requests_;
  std::string raw_;
  std::thread thread_;
};

// A handler that answers each request with `response`, exactly these bytes, then closes the
// connection.
inline LocalServer::Handler Answer(std::string response) {
  return [response = std::move(response)](int fd, const std::string&) {
    SendAll(fd, response);
    return false;
  };
}

// A one-shot signal between the test and a handler.
class Signal {
 public:
  void Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    condition_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool set_ = false;
};

}  // namespace zorvane::testing
