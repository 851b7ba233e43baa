#pragma once
// The preferences category without widgets: the four kinds of preference asset with their texts and
// groups, the built-in examples of each kind, the cards the grid shows for the author's own assets
// (one per rule for rule sets), the slice of cards a page shows, and the companion arguments of the
// listing, the save and the removal. Texts come from the interface's tables in the current language.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/jobs/jobs.h"
#include "workspace/preference_list.h"

namespace tessomar_desktop::settings::prefs {

using tessomar_workspace::preference_list::PreferenceGroup;
using tessomar_workspace::preference_list::PreferenceItem;
using tessomar_workspace::preference_list::RuleItem;

// Where a kind is shown on the overview: while writing, or when exporting.
enum class KindGroup : std::uint8_t { write, exporting };

// A kind of asset: its key as the companion spells it and the text keys of its name, sub-heading,
// heading and empty note.
struct KindInfo {
  std::string_view kind;
  std::string_view icon;  // of the icon set
  std::string_view name_key;
  std::string_view sub_key;
  std::string_view head_key;
  std::string_view empty_key;
  KindGroup group;
};
// rule, prompt, reference (while writing), style (when exporting), in the order they are shown.
extern const KindInfo kKinds[4];

// The kind whose key is exactly `kind`; null for any other text.
const KindInfo* find_kind(std::string_view kind);

// One card of the grid. (`key`, `n`) names it: the asset's slug and, for a rule, its place in its
// rule set; for a built-in example its title (a style's template key) and 0.
struct Cell {
  std::string title;
  std::string body;
  std::string badge;
  std::string key;
  std::uint64_t n = 0;
  bool operator==(const Cell&) const = default;
};

// Whether a kind's page offers the New card: every kind (styles open their own dialog).
bool offers_new(std::string_view kind);

// The built-in examples of a kind, in their fixed order; none for an unknown kind.
std::vector<Cell> builtin_cells(std::string_view kind);
// The preview line: `primary` unless it is blank, else `fallback`, with line breaks as blanks,
// trimmed, and cut to 22 characters and "…".
std::string head_line(std::string_view primary, std::string_view fallback);
// The shown title of an asset: its name unless that is blank, else its slug.
std::string title_of(const PreferenceItem& item);

// The assets of `kind` in the listing (the first group of that kind); none when it is missing.
const std::vector<PreferenceItem>* items_of(const std::vector<PreferenceGroup>& kinds, std::string_view kind);
// The asset of (`kind`, `slug`): groups and items in order, the first match.
const PreferenceItem* find_item(const std::vector<PreferenceGroup>& kinds, std::string_view kind, std::string_view slug);
// The author's cards of `kind`: one per rule over every rule set for rules (an unreadable set adds
// none), one per asset otherwise.
std::vector<Cell> mine_cells(const std::vector<PreferenceGroup>& kinds, std::string_view kind);
// The count on a kind's tile: the rules of every rule set for rules, the assets otherwise.
std::size_t kind_count(const std::vector<PreferenceGroup>& kinds, std::string_view kind);

// The page a kind's grid shows of `n` cards, nine slots to a page, when the first slot of the first
// page holds the New card (`new_card`). `shown` is the stored page kept within range.
struct PageSlice {
  std::uint64_t pages = 0;  // pages the cards and the New card need (0 for neither)
  std::uint64_t total = 1;  // pages the pager names: at least 1
  std::uint64_t shown = 0;
  std::size_t start = 0;  // the cards [start, end) of the page
  std::size_t end = 0;
};
PageSlice page_slice(std::size_t n, bool new_card, std::uint64_t stored);
// The page a pager button goes to: one before or after the page shown, never below 0.
std::uint64_t step_page(std::uint64_t shown, int step);

// Whether the rule set `slug` is the author's own, whose rules are withdrawn one by one.
bool own_rule_set(std::string_view slug);
// The rules of the rule set `slug` as the grid shows them, each numbered by its place there: the
// author's own set is one set over every stored set of its name (one per work it was made in), each
// rule knowing the work of the set that holds it; any other set is its first asset of that slug.
std::vector<RuleItem> rules_of(const std::vector<PreferenceGroup>& kinds, std::string_view slug);
// The rule a detail shows: the rule at `n` of rules_of(`slug`); none when the set is gone, cannot be
// read or has no rule there.
std::optional<RuleItem> rule_at(const std::vector<PreferenceGroup>& kinds, std::string_view slug, std::uint64_t n);

// The companion's arguments. Kinds, slugs and scopes are checked against their rules first (none
// when one fails); the values go as "--name=" and "--work=" and the kind and slug after "--", so
// nothing the author typed can become a flag.
jobs::Args list_args();
std::optional<jobs::Args> add_args(std::string_view kind, std::string_view slug, std::string_view name,
                                   const std::optional<std::string>& scope);
std::optional<jobs::Args> remove_args(std::string_view kind, std::string_view slug);
// The companion's withdrawal of one rule from the set of its work: the wording it watches for after
// the "--", the replacement it forbids as "--becomes" when it names one; none for a work that fails
// its check.
std::optional<jobs::Args> withdraw_args(const tessomar_workspace::preference_list::RuleItem& rule);

}  // namespace tessomar_desktop::settings::prefs
