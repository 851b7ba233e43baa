#pragma once
// Identity of text and fresh identifiers.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

struct evp_md_ctx_st;  // OpenSSL's hash state, kept out of every includer

namespace tessomar_common {

// The bytes in lowercase hex, two digits each.
std::string hex_of(const unsigned char* bytes, std::size_t len);
// hex_of appended to `out`.
void append_hex(std::string& out, const unsigned char* bytes, std::size_t len);
// The value of one hexadecimal digit of either case, or -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The SHA-256 of the bytes as they are.
std::array<unsigned char, 32> sha256_digest(std::string_view bytes);
// Lowercase hex SHA-256 of the bytes as they are.
std::string sha256_hex(std::string_view bytes);
// SHA-256 of bytes handed over in parts, for a text that is never held whole or a record framed
// from several parts. One owner at a time.
class Sha256 {
 public:
  Sha256();
  // Hashes `bytes` after everything added before.
  void add(std::string_view bytes);
  // Hashes `n` as eight little-endian bytes.
  void add_number(std::uint64_t n);
  // Hashes the length of `bytes` (as add_number does), then the bytes: parts added this way can
  // never run into each other.
  void add_sized(std::string_view bytes);
  // The digest of everything added; the hash is spent after it (as after `hex`).
  std::array<unsigned char, 32> digest();
  // The same in lowercase hex.
  std::string hex();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};
// Lowercase hex SHA-256 of a file's bytes, read in pieces (never through a symbolic link); the
// system's error when it cannot be opened or read.
Result<std::string> sha256_file(const std::filesystem::path& path);
// Identity of a text: the lowercase hex SHA-256 of its UTF-8 bytes.
inline std::string fingerprint_text(std::string_view text) { return sha256_hex(text); }
// A random UUID, version 4, in its lowercase 8-4-4-4-12 form.
std::string uuid_v4();
// `n` such UUIDs from one draw of the random source, handed to `take` in increasing order, each
// with the index of its draw (0 to n - 1, each once), for a caller that puts many new ids into an
// ordered map: the draws are ordered as bytes, not as texts.
void uuids_v4_in_order(std::size_t n, const std::function<void(std::size_t draw, std::string id)>& take);
// `n` bytes from the system's secure random source.
std::string random_bytes(std::size_t n);

}  // namespace tessomar_common
