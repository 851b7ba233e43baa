#pragma once
// Reading an answer of another program through the strict reader (common/strict_json.h). Such an
// answer may grow fields this reader does not know, and its record often says that a field that is
// absent, or of another type, is simply not given. `answer_record` reads the record strictly where
// it matters (an object, no field repeated); the `_if` readers then take each field leniently.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tessomar_common::strict_json {

// The record of an answer: an object only (an array is a type error), unknown fields skipped, a
// repeated field refused.
Result<Record> answer_record(const Value& value, std::string_view struct_name, std::vector<std::string_view> fields);

// The field's value when it is of the kind named, none when it is absent or of another kind. A
// count is a non-negative integer (a fraction such as 3.0 is none); a number is any JSON number.
std::optional<std::string> text_if(const Record& record, std::string_view field);
std::optional<std::uint64_t> count_if(const Record& record, std::string_view field);
std::optional<double> number_if(const Record& record, std::string_view field);
std::optional<bool> flag_if(const Record& record, std::string_view field);
// The field's array or object, nullptr when it is absent or of another kind.
const Value* array_if(const Record& record, std::string_view field);
const Value* object_if(const Record& record, std::string_view field);

}  // namespace tessomar_common::strict_json
