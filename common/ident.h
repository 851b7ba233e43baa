#pragma once
// Identity of text and fresh identifiers.

#include <string>
#include <string_view>

namespace tessomar_common {

// Lowercase hex SHA-256 of the bytes as they are.
std::string sha256_hex(std::string_view bytes);
// Identity of a text: the lowercase hex SHA-256 of its UTF-8 bytes.
inline std::string fingerprint_text(std::string_view text) { return sha256_hex(text); }
// A random UUID, version 4, in its lowercase 8-4-4-4-12 form.
std::string uuid_v4();
// `n` bytes from the system's secure random source.
std::string random_bytes(std::size_t n);

}  // namespace tessomar_common
