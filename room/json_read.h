#pragma once
// Typed reading of a room file's JSON tree (common/strict_json.h, read in its secret mode, since
// string values may hold key material) into records. Every error names the line and column of the
// value at fault; a value of the wrong kind, a field given twice or missing and a word of no use
// are record faults (common/record_fault.h) naming the field's path. Records are read field by
// field in file order: a known field given twice is refused, a required one missing is refused,
// unknown ones are skipped.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/record_fault.h"
#include "common/strict_json.h"
#include "common/u128.h"
#include "room/ids.h"
#include "room/secret.h"

namespace tessomar_room::json {

using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;
using tessomar_common::strict_json::Kind;
using Node = tessomar_common::strict_json::SecretValue;

using tessomar_common::U128;
using tessomar_common::u128_text;

struct Field {
  std::string_view name;
  bool required;
  std::function<Status(Node&)> read;
};

class Reader {
 public:
  // A fault of `at` told in the libraries' words, with its place.
  Error error(const Node& at, std::string message) const;
  // The value `got` of the field being read is not what it takes (named as the readers name it in
  // English, "a string", "u32"), or (out_of_range) a number beyond it.
  Error type_error(const Node& got, std::string_view expected,
                   tessomar_common::FaultKind kind = tessomar_common::FaultKind::wrong_type) const;
  Error type_error(const Node& got, tessomar_common::Shape expected,
                   tessomar_common::FaultKind kind = tessomar_common::FaultKind::wrong_type) const;
  // A word of the field being read that is none of `allowed`.
  Error unknown_word(const Node& at, std::string word, std::vector<std::string> allowed) const;

  Result<std::uint32_t> u32(const Node& n) const;
  Result<U128> u128(const Node& n) const;
  Result<bool> boolean(const Node& n) const;
  Result<std::string> string(const Node& n) const;
  // A string, or nothing for null.
  Result<std::optional<std::string>> opt_string(const Node& n) const;
  Result<std::optional<U128>> opt_u128(const Node& n) const;

  // A string decoded with decode_id under the identifier's label.
  template <class IdT>
  Result<IdT> id(const Node& n) const {
    if (n.kind != Kind::string) return type_error(n, "a 22-character identifier");
    auto bytes = decode_id(std::string_view(n.text.data(), n.text.size()), IdT::label);
    if (!bytes) return error(n, bytes.error().message());
    return IdT(*bytes);
  }

  // Exactly 32 bytes of base64url (a public key).
  Result<std::array<std::uint8_t, 32>> b64_fixed(const Node& n) const;
  // Exactly 32 bytes of secret key material. The string in the tree and every decoded byte are
  // wiped before this returns, on success and on failure.
  Result<SymKey> b64_secret(Node& n) const;
  // Any byte string up to 65,536 bytes.
  Result<SecretBytes> b64_vec(const Node& n) const;

  // Calls `read` for each element of an array.
  Status each(Node& n, const std::function<Status(Node&)>& read) const;
  // Reads an object's fields as the header describes.
  Status fields(Node& n, std::span<const Field> fields) const;

 private:
  tessomar_common::RecordFault fault(tessomar_common::FaultKind kind, const Node& at, std::string_view field = {}) const;
  // The path of the field being read, from the top of the file ("members[2].public").
  mutable std::string path_;
};

}  // namespace tessomar_room::json
