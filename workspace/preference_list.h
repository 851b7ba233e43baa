#pragma once
// The records through which the application sees the author's preference assets, as the
// companion's `--json prefs list` answer delivers them. The listing is read leniently (a value of
// the wrong JSON type takes the field's default); the prompt rows and the content of a rule asset
// are read strictly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/strict_json.h"

namespace tessomar_workspace::preference_list {

using tessomar_common::strict_json::Value;

// One asset of the listing; identified by (kind, slug).
struct PreferenceItem {
  std::string kind;
  std::string slug;
  std::string name;
  std::string content;  // for a rule: the JSON of its rule set
  std::vector<std::string> targets;
  std::string why;
  std::string origin;
  std::optional<std::string> pending;  // present: not in effect yet, with the reason
  std::optional<std::string> scope;    // the work the asset is scoped to
  bool operator==(const PreferenceItem&) const = default;
};

// One kind of asset with its items.
struct PreferenceGroup {
  std::string kind;
  std::string name;
  std::vector<PreferenceItem> items;
  bool hard = false;
  bool operator==(const PreferenceGroup&) const = default;
};

// One element of `items`; never fails (anything that is not an object gives the defaults).
PreferenceItem read_item(const Value& v);
// The categories of a listing answer; none when its `kinds` is not an array.
std::optional<std::vector<PreferenceGroup>> read_listing(const Value& answer);

// A prompt asset as the typesetting panel reads it.
struct PromptRow {
  std::string slug;
  std::string name;
  std::string content;
  std::vector<std::string> targets;
  bool operator==(const PromptRow&) const = default;
};
// The rows of the prompt category's `items`; none when any row lacks a required key or has a
// wrong type, or when `items` is not an array.
std::optional<std::vector<PromptRow>> read_prompt_rows(const Value& items);
// The rows whose targets hold exactly "typeset", in order.
std::vector<PromptRow> typeset_rows(const std::vector<PromptRow>& rows);

// One rule of a rule asset as the grid and the delete confirmation hold it.
struct RuleItem {
  std::string when;
  std::string why;
  std::string slug;
  std::optional<std::string> never;  // none with never_any or without never
  std::size_t index = 0;             // position in the rule set's entries
  bool from_ignore = false;          // the entry's `from` is "ignore"
  std::optional<std::string> scope;  // the work of the stored set that holds it
};

// The rules of a rule asset; empty when its content cannot be read.
std::vector<RuleItem> split_rules(std::string_view slug, std::string_view content);
// "when → never", or "when → 任何改动" without a never (the same in both interface languages).
std::string rule_label(const RuleItem& rule);

}  // namespace tessomar_workspace::preference_list
