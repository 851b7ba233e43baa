/*
 * Turns the companion's JSON report into a Precheck: the text entry parses and hands its value to
 * the object reader, which fills a local record member by member and returns the first error
 * instead of a partly filled result.
 */
#include "project/precheck.h"

#include "common/fill.h"

namespace tessomar_project::model {

namespace sj = tessomar_common::strict_json;
using tessomar_common::fill;
using tessomar_common::Result;

Result<Precheck> read_precheck(const sj::Value& value) {
  if (value.kind != sj::Value::Kind::object) return sj::wrong_type({}, value, tessomar_common::Shape::record);
  Result<sj::Record> r = sj::Record::read(
      value, "Precheck", {"files", "bytes", "folders", "formats", "cloud_placeholders", "already_project", "over_limit"},
      sj::Unknown::skip);
  if (!r) return std::move(r).error();
  Precheck p;
  // Only the first element spells out std::pair: the list's element type is deduced from it, and
  // the braced ones convert to it.
  for (auto [field, out] : {std::pair{"files", &p.files},
                            {"bytes", &p.bytes},
                            {"folders", &p.folders},
                            {"cloud_placeholders", &p.cloud_placeholders}}) {
    Result<std::uint64_t> n = r->required_u64(field);
    if (!n) return std::move(n).error();
    *out = *n;
  }
  for (auto [field, out] : {std::pair{"already_project", &p.already_project}, {"over_limit", &p.over_limit}}) {
    Result<bool> flag = r->required_bool(field);
    if (!flag) return std::move(flag).error();
    *out = *flag;
  }
  const sj::Value* formats = r->get("formats");
  if (!formats) return r->missing("formats");
  if (formats->kind != sj::Value::Kind::object) return r->type_error("formats", *formats, tessomar_common::Shape::map);
  for (std::size_t i = 0; i < formats->items.size(); ++i) {
    // keys[i] and items[i] describe the same member, so both are read at one index.
    const std::string name(formats->keys[i].data(), formats->keys[i].size());
    const sj::Value& count = formats->items[i];
    if (count.kind != sj::Value::Kind::unsigned_integer)
      return sj::wrong_type(fill("formats.{}", name), count, tessomar_common::Shape::count);
    // emplace keeps the first count and yields false for a repeated name, so a second "md" ends as
    // an error at formats.md.
    if (!p.formats.emplace(name, count.unsigned_integer).second) return sj::duplicate(fill("formats.{}", name), count);
  }
  return p;
}

Result<Precheck> read_precheck_text(std::string_view json) {
  Result<sj::Value> v = sj::parse(json);
  if (!v) return std::move(v).error();
  // The Precheck owns copies of its format names, so it may outlive both json and v.
  return read_precheck(*v);
}

}  // namespace tessomar_project::model
