#include "common/id_frame.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/ident.h"

namespace tessomar_common {

namespace {

constexpr std::size_t kDigest = 32;
constexpr std::size_t kMostNumberBytes = 10;

void put_number(std::string& out, std::uint64_t n) {
  while (n >= 0x80) {
    out += static_cast<char>((n & 0x7F) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
}

// The number at `at`, moving `at` past it; none when the bytes end first, it runs past ten bytes,
// or it does not fit 64 bits.
std::optional<std::uint64_t> take_number(std::string_view bytes, std::size_t& at) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < kMostNumberBytes && at < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    const std::uint64_t bits = byte & 0x7F;
    if (i == kMostNumberBytes - 1 && bits > 1) return std::nullopt;
    n |= bits << (7 * i);
    if ((byte & 0x80) == 0) return n;
  }
  return std::nullopt;
}

}  // namespace

std::string id_frame(const std::vector<std::string_view>& ids) {
  std::size_t size = kIdFrameMark.size() + kMostNumberBytes + kDigest;
  for (std::string_view id : ids) size += id.size() + 2;
  std::string out;
  out.reserve(size);
  out += kIdFrameMark;
  put_number(out, ids.size());
  for (std::string_view id : ids) {
    put_number(out, id.size());
    out += id;
  }
  const std::array<unsigned char, kDigest> digest = sha256_digest(out);
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  return out;
}

std::optional<std::vector<std::string>> read_id_frame(std::string_view bytes) {
  if (bytes.size() < kIdFrameMark.size() + 1 + kDigest || !bytes.starts_with(kIdFrameMark)) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - kDigest);
  const std::array<unsigned char, kDigest> digest = sha256_digest(body);
  if (std::memcmp(digest.data(), bytes.data() + body.size(), kDigest) != 0) return std::nullopt;
  std::size_t at = kIdFrameMark.size();
  const std::optional<std::uint64_t> count = take_number(body, at);
  // Each id takes at least its length's byte, so a count past the bytes left is a damaged frame,
  // refused before anything is reserved for it.
  if (!count || *count > body.size() - at) return std::nullopt;
  std::vector<std::string> ids;
  ids.reserve(*count);
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::optional<std::uint64_t> size = take_number(body, at);
    if (!size || *size > body.size() - at) return std::nullopt;
    ids.emplace_back(body.substr(at, *size));
    at += *size;
  }
  if (at != body.size()) return std::nullopt;
  return ids;
}

}  // namespace tessomar_common
