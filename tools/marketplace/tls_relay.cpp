#include "tools/marketplace/tls_relay.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zorvane::marketplace {
namespace {

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// OpenSSL's reason for the last failure on this thread, or `fallback`.
std::string LastTlsError(std::string fallback) {
  char text[256];
  const unsigned long code = ERR_get_error();
  if (code == 0) return fallback;
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// Waits until `fd` is ready for `events`; false on stop, time-out or error.
bool Wait(int fd, short events, int stopFd, int idleMs) {
  while (true) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, idleMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && fds[1].revents == 0;
  }
}

// Repeats `step` (an SSL_* call on the non-blocking `client`) while OpenSSL waits for the
// socket; its result once it has done something, or 0 when it failed or the wait ended.
template <typename Step>
int Drive(SSL* ssl, int client, int stopFd, int idleMs, Step step) {
  while (true) {
    const int result = step();
    if (result > 0) return result;
    switch (SSL_get_error(ssl, result)) {
      case SSL_ERROR_WANT_READ:
        if (!Wait(client, POLLIN, stopFd, idleMs)) return 0;
        break;
      case SSL_ERROR_WANT_WRITE:
        if (!Wait(client, POLLOUT, stopFd, idleMs)) return 0;
        break;
      default:
        ERR_clear_error();
        return 0;
    }
  }
}

bool SendPlain(int fd, std::string_view bytes, int stopFd, int idleMs) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (!Wait(fd, POLLOUT, stopFd, idleMs)) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void TlsContextFree::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }

TlsContext MakeTlsContext(const std::string& certFile, const std::string& keyFile,
                          std::string* error) {
  TlsContext context(SSL_CTX_new(TLS_server_method()));
  auto fail = [&](std::string reason) {
    if (error) *error = std::move(reason);
    return TlsContext();
  };
  if (!context) return fail(LastTlsError("cannot make a TLS context"));
  if (SSL_CTX_use_certificate_chain_file(context.get(), certFile.c_str()) != 1) {
    return fail("cannot read the certificate " + certFile + ": " + LastTlsError("no PEM"));
  }
  if (SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    return fail("cannot read the key " + keyFile + ": " + LastTlsError("no PEM"));
  }
  if (SSL_CTX_check_private_key(context.get()) != 1) {
    return fail("the key " + keyFile + " is not the certificate's");
  }
  return context;
}

void RelayTls(ssl_ctx_st* context, int client, int plain, int stopFd, int idleMs) {
  // OpenSSL writes to the client's socket with write(), which raises SIGPIPE once the client has
  // gone (a program killed mid-answer): held back on this thread, the write fails with EPIPE
  // instead and the relay ends, rather than the whole process.
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(context));
  ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
  ::fcntl(plain, F_SETFL, ::fcntl(plain, F_GETFL) | O_NONBLOCK);
  SSL* s = ssl.get();
  if (s && SSL_set_fd(s, client) == 1 &&
      Drive(s, client, stopFd, idleMs, [s] { return SSL_accept(s); }) > 0) {
    char chunk[16384];
    bool open = true;
    while (open) {
      pollfd fds[3] = {{client, POLLIN, 0}, {plain, POLLIN, 0}, {stopFd, POLLIN, 0}};
      // Records OpenSSL has already read wait in its buffer, not in the socket.
      const int n = SSL_pending(s) > 0 ? 1 : ::poll(fds, 3, idleMs);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || fds[2].revents != 0) break;
      if (SSL_pending(s) > 0 || fds[0].revents != 0) {
        const int got = SSL_read(s, chunk, sizeof chunk);
        if (got > 0) {
          open = SendPlain(plain, std::string_view(chunk, static_cast<std::size_t>(got)), stopFd,
                           idleMs);
        } else {
          const int reason = SSL_get_error(s, got);
          ERR_clear_error();
          open = reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE;
        }
      }
      if (open && fds[1].revents != 0) {
        const ssize_t got = ::recv(plain, chunk, sizeof chunk, 0);
        if (got > 0) {
          open = Drive(s, client, stopFd, idleMs,
                       [&] { return SSL_write(s, chunk, static_cast<int>(got)); }) > 0;
        } else {
          open = got < 0 && (errno == EINTR || errno == EAGAIN);
          if (!open) SSL_shutdown(s);  // the answer has ended: close_notify, as a server does
        }
      }
    }
  }
  ERR_clear_error();
  ::close(plain);
  ::close(client);
}

}  // namespace zorvane::marketplace
