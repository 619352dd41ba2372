// Browser profiles' cookie databases as the browsers write them, built with SQLite for tests and
// benchmarks: Firefox's moz_cookies and Chromium's cookies and meta tables, Chromium's values
// encrypted with libcrypto as the browser encrypts them on Linux. Values are the caller's
// made-up ones.
#pragma once

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvane::testing_support::browser_profiles {

inline constexpr std::int64_t kLater = 1'900'000'000;  // an expiry far ahead (seconds)

// --- Databases --------------------------------------------------------------------------------

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

// A step that failed stops the caller (a test fails with the message).
inline void Require(bool done, const std::string& what) {
  if (!done) throw std::runtime_error("could not build the profile: " + what);
}

// Taking ownership before Require means that if sqlite3_open fails and still hands back a handle,
// that handle is closed when Require throws.
inline Db OpenForWriting(const std::string& path) {
  sqlite3* db = nullptr;
  const int code = sqlite3_open(path.c_str(), &db);
  Db owned(db);
  Require(code == SQLITE_OK, path);
  return owned;
}

inline void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The error text is copied into a std::string before sqlite3_free releases SQLite's buffer; with
  // no error text, the message is just " in " plus the SQL.
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  Require(code == SQLITE_OK, message + " in " + sql);
}

struct FirefoxRow {
  std::string host, name, value, path = "/";
  std::int64_t expiry = kLater;  // seconds, or milliseconds from schema 16
  int secure = 0;
  std::string originAttributes = "";
};

// A cookies.sqlite as Firefox keeps it (in WAL mode), of the schema `userVersion`.
inline Db MakeFirefoxDatabase(const std::string& path, const std::vector<FirefoxRow>& rows,
                              int userVersion = 12) {
  Db db = OpenForWriting(path);
  // user_version records the schema number the caller asked for, which decides how expiry values
  // are read; nothing here converts them.
  Exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA user_version=" + std::to_string(userVersion));
  Exec(db.get(),
       "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT "
       "'', name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, "
       "creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db.get(),
                     "INSERT INTO moz_cookies (originAttributes, name, value, host, path, expiry, "
                     "isSecure) VALUES (?, ?, ?, ?, ?, ?, ?)",
                     -1, &insert, nullptr);
  // All rows are inserted inside one transaction, so the COMMIT writes them together instead of
  // one commit per row.
  Exec(db.get(), "BEGIN");
  for (const FirefoxRow& row : rows) {
    sqlite3_bind_text(insert, 1, row.originAttributes.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, row.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, row.value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, row.host.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, row.path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 6, row.expiry);
    sqlite3_bind_int(insert, 7, row.secure);
    // Each row must run to SQLITE_DONE; otherwise the build stops with SQLite's latest error text
    // for this connection.
    Require(sqlite3_step(insert) == SQLITE_DONE, sqlite3_errmsg(db.get()));
    // Reset rewinds the prepared statement so it can run again; the next row's binds replace every
    // parameter.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db.get(), "COMMIT");
  // The handle is returned still open, so the caller holds the connection, and the database closes
  // through DbCloser when the Db goes away.
  return db;
}

// Chromium's encryption on Linux, written out here: PBKDF2-HMAC-SHA1 (salt "saltysalt", one
// iteration, 16 bytes), AES-128-CBC with an IV of 16 spaces, PKCS#7 padding.
inline std::string Encrypt(const std::string& prefix, const std::string& password,
                           const std::string& plain) {
  // The 16-byte AES key comes only from the password and the fixed salt and iteration count, so
  // equal passwords always give equal keys.
  unsigned char key[16];
  PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                         reinterpret_cast<const unsigned char*>("saltysalt"), 9, 1, 16, key);
  unsigned char iv[16];
  std::fill(std::begin(iv), std::end(iv), ' ');
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // CBC padding adds between 1 and 16 bytes, so plain.size() + 32 leaves room; for example, 5
  // bytes encrypt to 16 and 16 bytes to 32.
  std::string out(plain.size() + 32, '\0');
  int written = 0;
  int last = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key, iv);
  EVP_EncryptUpdate(context, bytes, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  // Final encrypts the held-back tail together with its PKCS#7 padding, writing it after the bytes
  // already produced.
  EVP_EncryptFinal_ex(context, bytes + written, &last);
  EVP_CIPHER_CTX_free(context);
  // Trims the spare room so only the ciphertext remains; for 5 plain bytes, written + last is 16.
  out.resize(static_cast<std::size_t>(written + last));
  // The prefix is prepended unencrypted, ahead of the ciphertext.
  return prefix + out;
}

// Returns the raw 32-byte SHA-256 digest, not a hex string, so the result can contain any byte,
// including NUL.
inline std::string HostHash(const std::string& host) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(host.data()), host.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

struct ChromiumRow {
  std::string host, name, value, encrypted = "", path = "/";
  std::int64_t expiresUtc = 0;  // microseconds since 1601; 0 for the session
  int secure = 0;
};

inline void MakeChromiumDatabase(const std::string& path, const std::vector<ChromiumRow>& rows,
                                 int metaVersion) {
  Db db = OpenForWriting(path);
  // The version is stored as text in meta; columns not bound below, such as is_httponly and
  // top_frame_site_key, take their declared defaults.
  Exec(db.get(),
       "CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);"
       "INSERT INTO meta VALUES ('version', '" +
           std::to_string(metaVersion) +
           "');"
           "CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, "
           "top_frame_site_key TEXT NOT NULL DEFAULT '', name TEXT NOT NULL, value TEXT NOT NULL, "
           "encrypted_value BLOB NOT NULL DEFAULT '', path TEXT NOT NULL, expires_utc INTEGER NOT "
           "NULL, is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL DEFAULT 0)");
  sqlite3_stmt* insert = nullptr;
  // creation_utc is fixed at 0 for every row; only the seven placeholders vary.
  sqlite3_prepare_v2(db.get(),
                     "INSERT INTO cookies (creation_utc, host_key, name, value, encrypted_value, "
                     "path, expires_utc, is_secure) VALUES (0, ?, ?, ?, ?, ?, ?, ?)",
                     -1, &insert, nullptr);
  Exec(db.get(), "BEGIN");
  for (const ChromiumRow& row : rows) {
    sqlite3_bind_text(insert, 1, row.host.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, row.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, row.value.c_str(), -1, SQLITE_TRANSIENT);
    // Bound as a blob with an explicit size because ciphertext can contain NUL bytes; an empty
    // encrypted string stores a zero-length blob.
    sqlite3_bind_blob(insert, 4, row.encrypted.data(), static_cast<int>(row.encrypted.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, row.path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 6, row.expiresUtc);
    sqlite3_bind_int(insert, 7, row.secure);
    Require(sqlite3_step(insert) == SQLITE_DONE, sqlite3_errmsg(db.get()));
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // Unlike MakeFirefoxDatabase, nothing is returned, so the database closes when db leaves scope.
  Exec(db.get(), "COMMIT");
}

}  // namespace zorvane::testing_support::browser_profiles
