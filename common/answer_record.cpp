/*
 * Checks that an answer is an object and reads it into a Record, from which the other functions
 * take single fields by comparing the value's kind, without converting text or reporting an error.
 */
#include "common/answer_record.h"

#include <utility>


namespace tessomar_common::strict_json {

Result<Record> answer_record(const Value& value, std::string_view struct_name, std::vector<std::string_view> fields) {
  if (value.kind != Value::Kind::object) return wrong_type({}, value, Shape::record);
  return Record::read(value, struct_name, std::move(fields), Unknown::skip);
}

// Returns a copy, so the text does not depend on the record's lifetime.
std::optional<std::string> text_if(const Record& record, std::string_view field) {
  const Value* v = record.get(field);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->text;
}

// Only the unsigned kind passes: a negative number gives none rather than wrapping round.
std::optional<std::uint64_t> count_if(const Record& record, std::string_view field) {
  const Value* v = record.get(field);
  if (v == nullptr || v->kind != Value::Kind::unsigned_integer) return std::nullopt;
  return v->unsigned_integer;
}

// Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992. Use count_if
// where each unit matters.
std::optional<double> number_if(const Record& record, std::string_view field) {
  const Value* v = record.get(field);
  if (v == nullptr) return std::nullopt;
  switch (v->kind) {
    case Value::Kind::unsigned_integer: return static_cast<double>(v->unsigned_integer);
    case Value::Kind::integer: return static_cast<double>(v->integer);
    case Value::Kind::floating: return v->floating;
    default: return std::nullopt;
  }
}

std::optional<bool> flag_if(const Record& record, std::string_view field) {
  const Value* v = record.get(field);
  if (v == nullptr || v->kind != Value::Kind::boolean) return std::nullopt;
  return v->boolean;
}

// The pointer is the one the record gave, with no copy made; an empty array is still returned, so
// nullptr does not mean empty.
const Value* array_if(const Record& record, std::string_view field) {
  const Value* v = record.get(field);
  return v != nullptr && v->kind == Value::Kind::array ? v : nullptr;
}

const Value* object_if(const Record& record, std::string_view field) {
  const Value* v = record.get(field);
  return v != nullptr && v->kind == Value::Kind::object ? v : nullptr;
}

}  // namespace tessomar_common::strict_json
