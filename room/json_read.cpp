/*
 * Turns nodes of a parsed JSON tree into typed values, or into errors carrying the node's line and
 * column. A record's reader calls `fields` with a table of callbacks, and those callbacks call the
 * scalar readers, `each`, or `fields` again for nested records. The walk shares `path_`: `fields`
 * and `each` extend it before a callback and cut it back afterwards, so a fault raised inside
 * names the full path. The first failure ends the walk and is handed up unchanged.
 */
#include "room/json_read.h"

#include <tuple>

#include "common/fill.h"
#include "common/record_fault.h"

namespace tessomar_room::json {

using tessomar_common::FaultKind;
using tessomar_common::fill;
using tessomar_common::RecordFault;
using tessomar_common::Shape;

namespace {

constexpr std::size_t kMaxVecBytes = 65536;

}  // namespace

Error Reader::error(const Node& at, std::string message) const {
  return Error::msg(fill("第 {} 行第 {} 列：{}", at.line, at.column, message));
}

// Joins with a dot only when both sides have text: path "members[2]" and field "public" give
// "members[2].public", while an empty `field` leaves the path as it stands. Callers inside a
// field's callback pass none, because `fields` has already added the name.
RecordFault Reader::fault(FaultKind kind, const Node& at, std::string_view field) const {
  RecordFault f;
  f.kind = kind;
  f.field = path_.empty() || field.empty() ? path_ + std::string(field) : path_ + "." + std::string(field);
  f.line = at.line;
  f.column = at.column;
  return f;
}

Error Reader::type_error(const Node& got, std::string_view expected, FaultKind kind) const {
  return type_error(got, tessomar_common::shape_named(expected), kind);
}

Error Reader::type_error(const Node& got, Shape expected, FaultKind kind) const {
  RecordFault f = fault(kind, got);
  f.expected = expected;
  std::tie(f.found, f.found_text) = tessomar_common::strict_json::found_in(got);
  return Error::record(std::move(f));
}

Error Reader::unknown_word(const Node& at, std::string word, std::vector<std::string> allowed) const {
  RecordFault f = fault(FaultKind::unknown_word, at);
  f.found = Shape::word;
  f.found_text = std::move(word);
  f.allowed = std::move(allowed);
  return Error::record(std::move(f));
}

// Values that fit the node's own integer member are taken from there; wider ones survive only as
// digits in the node's text and are parsed from it. A number too big for 128 bits is out_of_range,
// other kinds are wrong_type.
Result<U128> Reader::u128(const Node& n) const {
  if (n.kind == Kind::unsigned_integer) return U128{n.unsigned_integer};
  if (n.kind != Kind::wide_integer) return type_error(n, "u128");
  std::string_view digits(n.text.data(), n.text.size());
  auto v = tessomar_common::parse_u128(digits);
  if (!v) return type_error(n, "u128", FaultKind::out_of_range);
  return *v;
}

// 4294967295 is accepted and 4294967296 is out_of_range. A wide integer is also out_of_range
// rather than wrong_type, so the message speaks of size, not kind.
Result<std::uint32_t> Reader::u32(const Node& n) const {
  if (n.kind == Kind::unsigned_integer && n.unsigned_integer <= 0xFFFFFFFFu)
    return static_cast<std::uint32_t>(n.unsigned_integer);
  if (n.kind == Kind::unsigned_integer || n.kind == Kind::wide_integer)
    return type_error(n, "u32", FaultKind::out_of_range);
  return type_error(n, "u32");
}

Result<bool> Reader::boolean(const Node& n) const {
  if (n.kind != Kind::boolean) return type_error(n, "a boolean");
  return n.boolean;
}

Result<std::string> Reader::string(const Node& n) const {
  if (n.kind != Kind::string) return type_error(n, "a string");
  return std::string(n.text.data(), n.text.size());
}

// Null succeeds with an empty optional; an empty string stays a present value.
Result<std::optional<std::string>> Reader::opt_string(const Node& n) const {
  if (n.kind == Kind::null) return std::optional<std::string>();
  auto s = string(n);
  if (!s) return std::move(s).error();
  return std::optional<std::string>(std::move(*s));
}

Result<std::optional<U128>> Reader::opt_u128(const Node& n) const {
  if (n.kind == Kind::null) return std::optional<U128>();
  auto v = u128(n);
  if (!v) return std::move(v).error();
  return std::optional<U128>(*v);
}

Result<std::array<std::uint8_t, 32>> Reader::b64_fixed(const Node& n) const {
  if (n.kind != Kind::string) return type_error(n, "a base64url string");
  SecretBytes raw;
  if (!base64url::decode(std::string_view(n.text.data(), n.text.size()), raw))
    return error(n, "不是合法的 base64url");
  // The length must be settled before the loop below, which reads 32 bytes of `raw` without
  // checking.
  if (raw.size() != 32) return error(n, fill("字节数不对（应为 {}，实为 {}）", 32, raw.size()));
  std::array<std::uint8_t, 32> out;
  for (std::size_t i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(raw[i]);
  return out;
}

Result<SymKey> Reader::b64_secret(Node& n) const {
  if (n.kind != Kind::string) return type_error(n, "a base64url string");
  SecretBytes raw;
  bool decoded = base64url::decode(std::string_view(n.text.data(), n.text.size()), raw);
  // Wiped before the decode result is looked at, so the failure returns are covered too. The
  // errors below need only the node's position, but the node's text cannot be read a second time.
  wipe_text(n.text);
  if (!decoded) return error(n, "不是合法的 base64url");
  if (raw.size() != SymKey::size) return error(n, fill("字节数不对（应为 {}，实为 {}）", 32, raw.size()));
  return SymKey(reinterpret_cast<const unsigned char*>(raw.data()));
}

Result<SecretBytes> Reader::b64_vec(const Node& n) const {
  if (n.kind != Kind::string) return type_error(n, "a base64url string");
  SecretBytes raw;
  if (!base64url::decode(std::string_view(n.text.data(), n.text.size()), raw))
    return error(n, "不是合法的 base64url");
  // The limit applies to decoded bytes, not to the longer base64url text: 65536 pass, 65537 are
  // refused.
  if (raw.size() > kMaxVecBytes)
    return error(n, fill("这段二进制异常地大（{} 字节，上限 {}）", raw.size(), kMaxVecBytes));
  return raw;
}

// For the third element under "members" the path reads "members[2]" while `read` runs. It is cut
// back before the status is checked, so a failure leaves `path_` as it was; the fault already
// holds its own copy.
Status Reader::each(Node& n, const std::function<Status(Node&)>& read) const {
  if (n.kind != Kind::array) return type_error(n, "a sequence");
  const std::size_t depth = path_.size();
  for (std::size_t i = 0; i < n.items.size(); ++i) {
    path_ += fill("[{}]", i);
    Status st = read(n.items[i]);
    path_.resize(depth);
    if (!st) return st;
  }
  return {};
}

// Relies on `keys` and `items` running in parallel, so index i names both a key and its value.
// Callbacks run in file order, not table order, and must not count on another field having been
// read already. A key that matches no entry falls out of the inner loop and is skipped.
Status Reader::fields(Node& n, std::span<const Field> fields) const {
  if (n.kind != Kind::object) return type_error(n, Shape::record);
  std::vector<bool> seen(fields.size(), false);
  for (std::size_t i = 0; i < n.keys.size(); ++i) {
    std::string_view key(n.keys[i].data(), n.keys[i].size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].name != key) continue;
      // Tested before the path is extended, since `fault` adds the name itself. The position is
      // that of the second value, whose callback never runs.
      if (seen[f]) return Error::record(fault(FaultKind::duplicate_field, n.items[i], fields[f].name));
      seen[f] = true;
      const std::size_t depth = path_.size();
      path_ += (path_.empty() ? "" : ".") + std::string(fields[f].name);
      Status st = fields[f].read(n.items[i]);
      path_.resize(depth);
      if (!st) return st;
      break;
    }
  }
  // Runs after the present fields were read, so a bad value is reported ahead of a missing one.
  // With several missing, the first in table order is named, at the position of the object itself.
  for (std::size_t f = 0; f < fields.size(); ++f)
    if (fields[f].required && !seen[f]) return Error::record(fault(FaultKind::missing_field, n, fields[f].name));
  return {};
}

}  // namespace tessomar_room::json
