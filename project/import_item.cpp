/*
 * Turns parsed JSON into import records, one member at a time, and stops at the first member that
 * does not fit. A list goes through read_import_items, which applies read_import_item to its
 * elements; that in turn leaves the status member to read_import_status. Reading a status word and
 * writing one go through the same table, so the two directions stay in step.
 */
#include "project/import_item.h"

#include <array>
#include <string_view>


namespace tessomar_project::model {

namespace sj = tessomar_common::strict_json;
using tessomar_common::Result;

namespace {

constexpr std::array<std::pair<std::string_view, ImportStatus>, 3> kStatusWords{{
    {"imported", ImportStatus::imported},
    {"converted", ImportStatus::converted},
    {"skipped", ImportStatus::skipped},
}};

std::optional<ImportStatus> status_of(std::string_view word) {
  for (const auto& [w, status] : kStatusWords)
    if (w == word) return status;
  return std::nullopt;
}

}  // namespace

const char* import_status_word(ImportStatus status) {
  // data() can serve as a C string because each view in the table covers a whole string literal,
  // which ends in a null byte.
  for (const auto& [w, s] : kStatusWords)
    if (s == status) return w.data();
  // Reached only by a value outside the three enumerators, such as one cast from the byte 7.
  return "skipped";
}

Result<ImportStatus> read_import_status(const sj::Value& value) {
  // Built up front because both error paths list the accepted words; at most one of them runs, so
  // each may move the vector.
  std::vector<std::string> words;
  for (const auto& [w, status] : kStatusWords) words.emplace_back(w);
  if (value.kind == sj::Value::Kind::string) {
    if (auto status = status_of(value.text)) return *status;
    return sj::unknown_word("status", value, value.text, std::move(words));
  }
  // {"converted": null} reads as converted. A second member, or a value other than null, falls
  // through to the wrong-type error even when the key is a known word. The size test comes first
  // to keep front() off an empty object.
  if (value.kind == sj::Value::Kind::object && value.keys.size() == 1 &&
      value.items.front().kind == sj::Value::Kind::null) {
    if (auto status = status_of(value.keys.front())) return *status;
    return sj::unknown_word("status", value, value.keys.front(), std::move(words));
  }
  return sj::wrong_type("status", value, tessomar_common::Shape::word);
}

Result<ImportItem> read_import_item(const sj::Value& value) {
  static constexpr std::array<std::string_view, 7> kFields{"src",    "dest",   "id",             "status",
                                                           "reason", "folder", "needs_attention"};
  // Only an array is held to a length: an object may leave out optional members or bring unknown
  // ones.
  if (value.kind == sj::Value::Kind::array && value.items.size() != kFields.size())
    return sj::wrong_length({}, value, kFields.size());
  Result<sj::Record> r = sj::Record::read(
      value, "ImportItem", std::vector<std::string_view>(kFields.begin(), kFields.end()), sj::Unknown::skip);
  if (!r) return std::move(r).error();
  ImportItem item;
  Result<std::string> src = r->required_string("src");
  if (!src) return std::move(src).error();
  item.src = std::move(*src);
  // `reason` is read before `status` although it follows it in kFields, so when both are bad the
  // error returned is the one for `reason`.
  for (auto [field, out] : {std::pair{"dest", &item.dest}, {"id", &item.id}, {"reason", &item.reason}}) {
    Result<std::optional<std::string>> text = r->optional_string(field);
    if (!text) return std::move(text).error();
    *out = std::move(*text);
  }
  const sj::Value* status = r->get("status");
  if (!status) return r->missing("status");
  Result<ImportStatus> read = read_import_status(*status);
  if (!read) return std::move(read).error();
  item.status = *read;
  for (auto [field, out] : {std::pair{"folder", &item.folder}, {"needs_attention", &item.needs_attention}}) {
    Result<bool> flag = r->required_bool(field);
    if (!flag) return std::move(flag).error();
    *out = *flag;
  }
  return item;
}

Result<std::vector<ImportItem>> read_import_items(const sj::Value& value) {
  return sj::read_list(value, read_import_item);
}

}  // namespace tessomar_project::model
