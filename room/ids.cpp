/*
 * Converts between bytes and base64url text, and turns identifier text into 16 bytes or an error
 * that quotes the rejected text through `echo`. Decoded bytes pass through a SecretBytes buffer
 * before they are copied into the fixed array.
 */
#include "room/ids.h"

#include "common/fill.h"
#include "common/utf8.h"

namespace tessomar_room {

using tessomar_common::fill;
namespace utf8 = tessomar_common::utf8;

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

namespace base64url {

std::string encode(std::string_view bytes) {
  std::string out;
  // Rounds up to the exact unpadded length: 16 bytes give 66 / 3 = 22 characters, 1 byte gives 2.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  // Goes through unsigned char first, since a negative char would sign-extend and spill ones over
  // the other bytes of `v`.
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = at(i) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
  } else if (rest == 2) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
  }
  return out;
}

bool decode(std::string_view text, SecretBytes& out) {
  out.clear();
  // A single leftover character would carry only six bits: no byte string encodes to it.
  if (text.size() % 4 == 1) return false;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value_of(c);
    if (v < 0) return false;
    // At most 6 bits wait from earlier characters, so 12 are live after the shift; the mask only
    // drops bits already written out.
    acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(acc >> bits & 0xFF));
    }
  }
  // The leftover bits of the last character must be zero, else two texts would give one value.
  bool canonical = (acc & ((1u << bits) - 1)) == 0;
  wipe(&acc, sizeof acc);
  return canonical;
}

}  // namespace base64url

std::string echo(std::string_view text) {
  // The loop below steps by code point, so invalid UTF-8 is converted before it is cut.
  std::string valid = utf8::is_valid(text) ? std::string(text) : utf8::lossy(text);
  std::string_view head = utf8::take_chars(valid, 24);
  std::string out;
  std::size_t pos = 0;
  while (pos < head.size()) {
    char32_t c = utf8::next(head, pos);
    if (utf8::is_control(c)) out += "·";
    else utf8::append(out, c);
  }
  // Compares the cut text with the uncut one, not with `out`, whose size changes when control
  // characters are replaced.
  if (head.size() < valid.size()) out += "…";
  return out;
}

Result<IdBytes> decode_id(std::string_view text, std::string_view label) {
  if (text.size() != 22)
    return Error::msg(fill("{}长度不对（应为 {} 个字符，实为 {}）：{}", label, 22, text.size(), echo(text)));
  SecretBytes raw;
  // 22 characters carry 132 bits: 16 bytes and 4 spare bits that `decode` requires to be zero, so
  // the last character can only be A, Q, g or w.
  if (!base64url::decode(text, raw) || raw.size() != 16)
    return Error::msg(fill("{}不是合法的 base64url：{}", label, echo(text)));
  IdBytes id;
  for (std::size_t i = 0; i < 16; ++i) id[i] = static_cast<std::uint8_t>(raw[i]);
  return id;
}

}  // namespace tessomar_room
