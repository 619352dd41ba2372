// Digests from OpenSSL's libcrypto, the library libcurl's TLS is built on.
#pragma once

#include <string>
#include <string_view>

namespace zorvane::platform {

// The MD5 digest of `bytes` as 32 lower-case hexadecimal digits.
//   Md5Hex("") == "d41d8cd98f00b204e9800998ecf8427e"
//   Md5Hex("abc") == "900150983cd24fb0d6963f7d28e17f72"
[[nodiscard]] std::string Md5Hex(std::string_view bytes);

}  // namespace zorvane::platform
