// The strict JSON reader, which reads every record that comes from the companion, the store or a
// rule file. Whatever the bytes, it answers with a value or an error whose text is UTF-8 (messages
// quote the input, which may stop inside a character).

#include <string>

#include "common/strict_json.h"
#include "common/utf8.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace json = tessomar_common::strict_json;
namespace utf8 = tessomar_common::utf8;
using tsm_fuzz::require;

void message_is_text(const tessomar_common::Error& e) {
  require(utf8::is_valid(e.message()), "an error message is UTF-8");
}

// Reads the value as a record with a few fields of each kind, as the record readers do.
void read_as_record(const json::Value& v) {
  (void)v.describe();
  for (json::Unknown unknown : {json::Unknown::skip, json::Unknown::refuse}) {
    auto rec = json::Record::read(v, "Probe", {"a", "b", "c", "d"}, unknown);
    if (!rec) {
      message_is_text(rec.error());
      continue;
    }
    if (auto r = rec->required_string("a"); !r) message_is_text(r.error());
    if (auto r = rec->optional_u64("b"); !r) message_is_text(r.error());
    if (auto r = rec->strings_or_empty("c"); !r) message_is_text(r.error());
    if (auto r = rec->optional_u64_pair("d"); !r) message_is_text(r.error());
    if (auto r = rec->i64_or("a", 0); !r) message_is_text(r.error());
    if (auto r = rec->bool_or("b", false); !r) message_is_text(r.error());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json::parse(text);
  if (!value) {
    message_is_text(value.error());
    return 0;
  }
  read_as_record(*value);
  // An object's values sit in `items` as an array's elements do.
  for (const json::Value& item : value->items) read_as_record(item);
  return 0;
}
