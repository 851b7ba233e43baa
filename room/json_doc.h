#pragma once
// A JSON text read into a tree that keeps what the room files need and a plain parser drops: every
// key of an object in order (so a key given twice can be refused), the decimal text of every
// integer (so values up to 128 bits survive), and the byte offset of every value (so messages can
// name the line and column). Every text in the tree is wiped when the tree goes, because string
// values may hold key material.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "room/secret.h"

namespace tessomar_room::json {

using tessomar_common::Error;
using tessomar_common::Status;

enum class Kind { null, boolean, unsigned_int, negative_int, floating, string, array, object };

struct Node {
  Kind kind = Kind::null;
  bool flag = false;
  // A string's value, or a number's text as written (integers in decimal).
  SecretText text;
  // An array's elements, or an object's values in the order of `keys`.
  std::vector<Node, WipingAllocator<Node>> items;
  std::vector<SecretText, WipingAllocator<SecretText>> keys;
  // For each key, the byte offset just past it.
  std::vector<std::size_t> key_ends;
  // The byte offset just past the value.
  std::size_t end = 0;

  Node() = default;
  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();
};

// Reads exactly one JSON value from `text` into `root` (which must be fresh); only white space may
// follow it. Nesting deeper than 128 levels is refused. Errors name the line and column.
Status parse(std::string_view text, Node& root);

// "{message} at line {l} column {c}" for the byte offset `at` of `text`.
Error error_at(std::string_view text, std::size_t at, std::string message);

}  // namespace tessomar_room::json
