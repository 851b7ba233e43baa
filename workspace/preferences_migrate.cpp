#include "workspace/preferences_migrate.h"

#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/strict_json.h"

namespace tessomar_workspace::preferences_migrate {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::strict_json::Record;
using tessomar_common::strict_json::Unknown;
using tessomar_common::strict_json::Value;

namespace {

std::string_view state_text(账目状态 s) {
  switch (s) {
    case 账目状态::migrated: return "migrated";
    case 账目状态::skipped: return "skipped";
    case 账目状态::blocked: return "blocked";
  }
  return "migrated";
}

}  // namespace

std::string ledger_to_json(const std::vector<账目>& ledger) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const 账目& e : ledger) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["键"] = e.键;
    item["摘要"] = e.摘要;
    item["状态"] = state_text(e.状态);
    item["说明"] = e.说明;
    out.push_back(std::move(item));
  }
  // Text that is not UTF-8 (an odd key of an older table) is written with replacement characters
  // rather than failing the whole ledger.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<std::vector<账目>> ledger_from_json(std::string_view json) {
  Result<Value> v = tessomar_common::strict_json::parse(json);
  if (!v) return std::move(v).error();
  if (v->kind != Value::Kind::array)
    return Error::msg(fill("invalid type: {}, expected a sequence{}", v->describe(), tessomar_common::strict_json::where(*v)));
  std::vector<账目> out;
  for (const Value& item : v->items) {
    Result<Record> r = Record::read(item, "账目", {"键", "摘要", "状态", "说明"}, Unknown::skip);
    if (!r) return std::move(r).error();
    Result<std::string> key = r->required_string("键");
    if (!key) return std::move(key).error();
    Result<std::string> digest = r->required_string("摘要");
    if (!digest) return std::move(digest).error();
    Result<std::string> state = r->required_string("状态");
    if (!state) return std::move(state).error();
    Result<std::string> note = r->string_or("说明", "");
    if (!note) return std::move(note).error();
    账目 e{*key, *digest, 账目状态::migrated, *note};
    if (*state == "skipped") e.状态 = 账目状态::skipped;
    else if (*state == "blocked") e.状态 = 账目状态::blocked;
    else if (*state != "migrated")
      return Error::msg(fill("unknown variant `{}`, expected one of `migrated`, `skipped`, `blocked`{}", *state,
                             tessomar_common::strict_json::where(*r->get("状态"))));
    out.push_back(std::move(e));
  }
  return out;
}

Preference 术语表(std::string_view slug, std::string_view text, std::uint64_t ms) {
  Preference p;
  p.kind = preferences::Kind::reference;
  p.slug = slug;
  p.name = "术语表";
  p.origin = "migrated";
  p.content = text;
  p.why = "从旧版的用词表迁过来";
  p.created_ms = ms;
  p.updated_ms = ms;
  return p;
}

Preference 定待处理(Preference p) {
  tessomar_common::Status st = p.kind.校验内容(p.content);
  if (!st) p.pending = st.error().message();
  return p;
}

}  // namespace tessomar_workspace::preferences_migrate
