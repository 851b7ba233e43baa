/*
 * Turns parsed JSON into preference items, groups and prompt rows, and rule text into rule items
 * with a printable label. The readers differ in strictness: read_item and read_listing keep what
 * fits and leave defaults elsewhere, while read_prompt_rows rejects the whole list for one bad
 * row. No function keeps state or changes its input.
 */
#include "workspace/preference_list.h"

#include <algorithm>

#include "workspace/preferences_rule.h"

namespace tessomar_workspace::preference_list {

using tessomar_common::strict_json::Record;
using tessomar_common::strict_json::Unknown;

namespace {

// A missing key and a value that is not a string both give an empty text, so the caller cannot
// tell them from a stored "".
std::string text_of(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  return v && v->is_string() ? v->text : std::string();
}

// Keeps the difference text_of loses: a stored "" is returned as a text, a missing or wrongly
// typed value as nullopt.
std::optional<std::string> optional_text_of(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  if (v && v->is_string()) return v->text;
  return std::nullopt;
}

}  // namespace

PreferenceItem read_item(const Value& v) {
  PreferenceItem p;
  // Anything but an object gives an item with its default values, not an error.
  if (v.kind != Value::Kind::object) return p;
  p.kind = text_of(v, "kind");
  p.slug = text_of(v, "slug");
  p.name = text_of(v, "name");
  p.content = text_of(v, "content");
  if (const Value* targets = v.find("targets"); targets && targets->kind == Value::Kind::array)
    for (const Value& t : targets->items)
      if (t.is_string()) p.targets.push_back(t.text);
  p.why = text_of(v, "why");
  p.origin = text_of(v, "origin");
  p.pending = optional_text_of(v, "待处理");
  p.scope = optional_text_of(v, "范围");
  return p;
}

std::optional<std::vector<PreferenceGroup>> read_listing(const Value& answer) {
  const Value* kinds = answer.kind == Value::Kind::object ? answer.find("kinds") : nullptr;
  // No "kinds" array means no listing at all; an empty array gives an empty list instead.
  if (!kinds || kinds->kind != Value::Kind::array) return std::nullopt;
  std::vector<PreferenceGroup> out;
  for (const Value& k : kinds->items) {
    PreferenceGroup c;
    if (k.kind == Value::Kind::object) {
      c.kind = text_of(k, "kind");
      c.name = text_of(k, "name");
      if (const Value* items = k.find("items"); items && items->kind == Value::Kind::array)
        for (const Value& item : items->items) c.items.push_back(read_item(item));
      if (const Value* hard = k.find("hard"); hard && hard->kind == Value::Kind::boolean) c.hard = hard->boolean;
    }
    // Also reached for an element that is not an object, so the groups match the elements of
    // "kinds" in number and order.
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<std::vector<PromptRow>> read_prompt_rows(const Value& items) {
  if (items.kind != Value::Kind::array) return std::nullopt;
  std::vector<PromptRow> rows;
  for (const Value& item : items.items) {
    auto r = Record::read(item, "PromptRow", {"slug", "name", "content", "targets"}, Unknown::skip);
    if (!r) return std::nullopt;
    auto slug = r->required_string("slug");
    auto name = r->required_string("name");
    auto content = r->required_string("content");
    auto targets = r->strings_or_empty("targets");
    // One missing or wrongly typed field discards the rows already read too, so a caller never
    // works with a partial list.
    if (!slug || !name || !content || !targets) return std::nullopt;
    rows.push_back({*slug, *name, *content, *targets});
  }
  return rows;
}

std::vector<PromptRow> typeset_rows(const std::vector<PromptRow>& rows) {
  std::vector<PromptRow> out;
  for (const PromptRow& r : rows)
    if (std::find(r.targets.begin(), r.targets.end(), "typeset") != r.targets.end()) out.push_back(r);
  return out;
}

std::vector<RuleItem> split_rules(std::string_view slug, std::string_view content) {
  auto set = preferences_rule::read_rule_set(content);
  std::vector<RuleItem> out;
  // Content that cannot be read as a rule set gives the same empty list as one without entries.
  if (!set) return out;
  for (std::size_t i = 0; i < set->entries.size(); ++i) {
    const preferences_rule::RuleEntry& e = set->entries[i];
    // `never_any` overrides `never` and becomes nullopt, which rule_label prints as "任何改动". The
    // index `i` records the entry's place in the rule set.
    out.push_back({e.when, e.why, std::string(slug), e.never_any ? std::nullopt : e.never, i, e.from == "ignore", std::nullopt});
  }
  return out;
}

// With `when` "A" and `never` "B" the label is "A → B"; without `never` it is "A → 任何改动".
std::string rule_label(const RuleItem& rule) {
  return rule.when + (rule.never ? " → " + *rule.never : std::string(" → 任何改动"));
}

}  // namespace tessomar_workspace::preference_list
