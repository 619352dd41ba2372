// The simulator's TLS port: each connection's handshake and records are OpenSSL's; the plain
// bytes inside go to and from a socket that the simulator serves as if they had come to its
// plain port, so both ports answer, log and fail alike.
#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;  // OpenSSL's SSL_CTX

namespace zorvane::marketplace {

struct TlsContextFree {
  void operator()(ssl_ctx_st* context) const;
};
using TlsContext = std::unique_ptr<ssl_ctx_st, TlsContextFree>;

// A server context for the certificate chain in `certFile` (PEM, the leaf first) and its key in
// `keyFile` (PEM). nullptr with the reason in `error` when either cannot be read or they do not
// belong together.
[[nodiscard]] TlsContext MakeTlsContext(const std::string& certFile, const std::string& keyFile,
                                        std::string* error);

// Serves one accepted connection `client`: the TLS handshake, then every plain byte the client
// sends written to `plain`, and every byte read from `plain` sent to the client, until either
// side closes, a wait passes `idleMs`, or `stopFd` becomes readable. Closes both sockets.
void RelayTls(ssl_ctx_st* context, int client, int plain, int stopFd, int idleMs);

}  // namespace zorvane::marketplace
