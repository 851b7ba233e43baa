/*
 * Converts the migration ledger between its records and JSON text, and builds the preference
 * record for an older word list. The state words written on the way out are the same ones accepted
 * on the way in, so a ledger survives the round trip. A record built here is not checked until it
 * goes through mark_pending, which notes a failed content check on the record instead of rejecting
 * it.
 */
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

// These words are stored data: changing one makes ledgers already written unreadable, because
// ledger_from_json refuses a word it does not know.
std::string_view state_text(LedgerState s) {
  switch (s) {
    case LedgerState::migrated: return "migrated";
    case LedgerState::skipped: return "skipped";
    case LedgerState::blocked: return "blocked";
  }
  return "migrated";
}

}  // namespace

std::string ledger_to_json(const std::vector<LedgerEntry>& ledger) {
  // The ordered variant keeps keys as inserted; the plain json type would sort them.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const LedgerEntry& e : ledger) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["键"] = e.key;
    item["摘要"] = e.digest;
    item["状态"] = state_text(e.state);
    item["说明"] = e.note;
    out.push_back(std::move(item));
  }
  // Text that is not UTF-8 (an odd key of an older table) is written with replacement characters
  // rather than failing the whole ledger.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// All or nothing: the first bad entry fails the whole read, so a caller never gets a partial
// ledger. An empty array is valid and gives no entries.
Result<std::vector<LedgerEntry>> ledger_from_json(std::string_view json) {
  Result<Value> v = tessomar_common::strict_json::parse(json);
  if (!v) return std::move(v).error();
  if (v->kind != Value::Kind::array) return tessomar_common::strict_json::wrong_type({}, *v, tessomar_common::Shape::list);
  std::vector<LedgerEntry> out;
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
    // Starts as migrated, so the chain below assigns only the other two states and its last branch
    // catches unknown words.
    LedgerEntry e{*key, *digest, LedgerState::migrated, *note};
    if (*state == "skipped") e.state = LedgerState::skipped;
    else if (*state == "blocked") e.state = LedgerState::blocked;
    else if (*state != "migrated")
      return tessomar_common::strict_json::unknown_word("状态", *r->get("状态"), *state, {"migrated", "skipped", "blocked"});
    out.push_back(std::move(e));
  }
  return out;
}

Preference term_list(std::string_view slug, std::string_view text, std::uint64_t ms) {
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

// The record is returned either way. A word list of 40001 characters, one over the limit for a
// reference, keeps its full content and gains the reason; a record that passes keeps any pending
// value it came with.
Preference mark_pending(Preference p) {
  tessomar_common::Status st = p.kind.check_content(p.content);
  if (!st) p.pending = st.error().message();
  return p;
}

}  // namespace tessomar_workspace::preferences_migrate
