/*
 * Supplies the data behind the grid of preference cards: the built-in examples, the author's own
 * items as cells, their paging, and the companion calls that list, add, withdraw and remove them.
 * A cell carries the slug and index of what it stands for, and find_item and rule_at use such a
 * pair to find the asset again in the loaded groups. Rules differ from the other kinds in that one
 * stored item holds several and each gets its own card. The author's own rule set may be stored in
 * several items, which are shown and numbered as one.
 */
#include "desktop/settings/pref_grid.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "workspace/preferences.h"

namespace tessomar_desktop::settings::prefs {

namespace {

namespace utf8 = tessomar_common::utf8;
namespace list = tessomar_workspace::preference_list;
namespace preferences = tessomar_workspace::preferences;

// Cards per page, with the "new" card taking one of them on the first page.
constexpr std::uint64_t kSlots = 9;
// Counted in characters, not bytes, so a cut never falls inside a multibyte character.
constexpr std::size_t kPreviewChars = 22;

// An example by the keys of its title and its note in the text tables.
struct Example {
  std::string_view title_key;
  std::string_view body_key;
};

// The examples of rules, prompts and references are the same in both interface languages.
constexpr Example kRuleExamples[] = {
    {"prefs.example_rule_1", "prefs.example_rule_1_why"},
    {"prefs.example_rule_2", "prefs.example_rule_2_why"},
    {"prefs.example_rule_3", "prefs.example_rule_3_why"},
};
constexpr Example kPromptExamples[] = {
    {"prefs.example_prompt_1", "prefs.example_prompt_why"},
    {"prefs.example_prompt_2", "prefs.example_prompt_why"},
    {"prefs.example_prompt_3", "prefs.example_prompt_why"},
};
constexpr Example kReferenceExamples[] = {
    {"prefs.example_ref_1", "prefs.example_ref_1_why"},
};
// The typesetting templates, whose texts follow the interface language.
constexpr std::string_view kTemplates[] = {"book", "manuscript", "academic", "essay"};

// An example's title is its key in the grid as well.
Cell example(const Example& e) {
  const std::string title(i18n::tr(e.title_key));
  return {title, std::string(i18n::tr(e.body_key)), std::string(i18n::tr("prefs.builtin")), title, 0};
}

Cell rule_cell(const RuleItem& rule) {
  // The slug of the set and the rule's index together identify the card, as several rules share
  // one slug.
  return {list::rule_label(rule), rule.why,
          std::string(i18n::tr(rule.from_ignore ? "prefs.from_ignore" : "prefs.from_manual")), rule.slug, rule.index};
}

Cell item_cell(const PreferenceItem& item) {
  // The preview comes from the note, or from the content when the note is blank. The index is 0
  // because such an item is a single card.
  return {title_of(item), head_line(item.why, item.content), std::string(i18n::tr("prefs.custom")), item.slug, 0};
}

}  // namespace

const KindInfo kKinds[4] = {
    {"rule", "icons/file-text.svg", "prefs.rule", "prefs.rule_sub", "prefs.rule_head", "prefs.empty_rule", KindGroup::write},
    {"prompt", "icons/tessomar-sparkles.svg", "prefs.prompt", "prefs.prompt_sub", "prefs.prompt_head", "prefs.empty_prompt", KindGroup::write},
    {"reference", "icons/reference-panel.svg", "prefs.ref", "prefs.ref_sub", "prefs.ref_head", "prefs.empty_ref", KindGroup::write},
    {"style", "icons/newspaper.svg", "prefs.style", "prefs.style_sub", "prefs.style_head", "prefs.empty_style", KindGroup::exporting},
};

// The pointer leads into a static table and stays valid for the whole run; null means an unknown
// kind, which offers_new relies on.
const KindInfo* find_kind(std::string_view kind) {
  for (const KindInfo& k : kKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

bool offers_new(std::string_view kind) { return find_kind(kind) != nullptr; }

std::vector<Cell> builtin_cells(std::string_view kind) {
  std::vector<Cell> out;
  const auto add_all = [&out](const auto& examples) {
    for (const Example& e : examples) out.push_back(example(e));
  };
  if (kind == "rule") add_all(kRuleExamples);
  if (kind == "prompt") add_all(kPromptExamples);
  if (kind == "reference") add_all(kReferenceExamples);
  if (kind == "style") {
    for (std::string_view key : kTemplates) {
      // The text keys are composed: "book" gives "settings.tmpl_book" for the title and
      // "settings.tmpl_book_hint" for the note. The cell's slug stays the plain key, unlike the
      // examples, which use their title.
      const std::string title_key = "settings.tmpl_" + std::string(key);
      out.push_back({std::string(i18n::tr(title_key)), std::string(i18n::tr(title_key + "_hint")),
                     std::string(i18n::tr("prefs.builtin")), std::string(key), 0});
    }
  }
  return out;
}

std::string head_line(std::string_view primary, std::string_view fallback) {
  std::string text(utf8::is_blank(primary) ? fallback : primary);
  // Line breaks become spaces before trimming, so the preview is one line and breaks at either end
  // vanish. A text of exactly 22 characters is kept whole; one of 30 becomes its first 22 and an
  // ellipsis.
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  const std::string_view trimmed = utf8::trim(text);
  if (utf8::count_chars(trimmed) <= kPreviewChars) return std::string(trimmed);
  return std::string(utf8::take_chars(trimmed, kPreviewChars)) + "…";
}

std::string title_of(const PreferenceItem& item) { return utf8::is_blank(item.name) ? item.slug : item.name; }

// The result points into `kinds` and is valid only while that vector is unchanged.
const std::vector<PreferenceItem>* items_of(const std::vector<PreferenceGroup>& kinds, std::string_view kind) {
  for (const PreferenceGroup& g : kinds) {
    if (g.kind == kind) return &g.items;
  }
  return nullptr;
}

const PreferenceItem* find_item(const std::vector<PreferenceGroup>& kinds, std::string_view kind, std::string_view slug) {
  for (const PreferenceGroup& g : kinds) {
    for (const PreferenceItem& item : g.items) {
      // The item's own kind is compared, not that of the group it stands in.
      if (item.kind == kind && item.slug == slug) return &item;
    }
  }
  return nullptr;
}

std::vector<Cell> mine_cells(const std::vector<PreferenceGroup>& kinds, std::string_view kind) {
  std::vector<Cell> out;
  const std::vector<PreferenceItem>* items = items_of(kinds, kind);
  if (items == nullptr) return out;
  bool own_shown = false;
  for (const PreferenceItem& item : *items) {
    if (kind == "rule") {
      // The author's own rules are one set, shown where the first of its stored sets stands.
      const bool own = own_rule_set(item.slug);
      // The exchange returns the old flag and sets it, so the first own set passes and later ones
      // are skipped. With stored sets own, other, own, the rules of both own sets appear first,
      // then those of the other.
      if (own && std::exchange(own_shown, true)) continue;
      for (const RuleItem& rule : own ? rules_of(kinds, item.slug) : list::split_rules(item.slug, item.content))
        out.push_back(rule_cell(rule));
    } else {
      out.push_back(item_cell(item));
    }
  }
  return out;
}

std::size_t kind_count(const std::vector<PreferenceGroup>& kinds, std::string_view kind) {
  const std::vector<PreferenceItem>* items = items_of(kinds, kind);
  if (items == nullptr) return 0;
  if (kind != "rule") return items->size();
  std::size_t n = 0;
  // Each stored set is split and counted on its own, so own sets need no merging here: sets of 2
  // and 3 rules add up to 5 either way.
  for (const PreferenceItem& item : *items) n += list::split_rules(item.slug, item.content).size();
  return n;
}

// Works out which of n items a page shows, with the "new" card counted as one more slot at the
// front. For n = 20 with that card, pages is (20 + 1 + 8) / 9 = 3, and the pages hold items 0 to
// 7, 8 to 16 and 17 to 19.
PageSlice page_slice(std::size_t n, bool new_card, std::uint64_t stored) {
  const std::uint64_t extra = new_card ? 1 : 0;
  PageSlice s;
  s.pages = (n + extra + kSlots - 1) / kSlots;
  // An empty grid has 0 pages but still a total of 1, so total - 1 below can't wrap around.
  s.total = std::max<std::uint64_t>(s.pages, 1);
  // A stored page past the end, as after deletions, falls back to the last one: 5 becomes 2 when
  // there are 3 pages.
  s.shown = std::min(stored, s.total - 1);
  // Later pages start one item earlier when the "new" card has used a slot: page 1 starts at 9 - 1
  // = 8.
  s.start = s.shown == 0 ? 0 : static_cast<std::size_t>(kSlots * s.shown - extra);
  const std::uint64_t room = s.shown == 0 ? kSlots - extra : kSlots;
  s.end = static_cast<std::size_t>(std::min<std::uint64_t>(n, s.start + room));
  return s;
}

// Only the sign of `step` counts: below zero goes back one page, anything else goes on by one.
// Both ends are held so the unsigned number can't wrap; the real last page isn't known here, and
// page_slice clamps to it.
std::uint64_t step_page(std::uint64_t shown, int step) {
  if (step < 0) return shown == 0 ? 0 : shown - 1;
  return shown == std::numeric_limits<std::uint64_t>::max() ? shown : shown + 1;
}

bool own_rule_set(std::string_view slug) { return slug == preferences::kOwnRuleSet; }

std::vector<RuleItem> rules_of(const std::vector<PreferenceGroup>& kinds, std::string_view slug) {
  std::vector<RuleItem> out;
  const std::vector<PreferenceItem>* items = items_of(kinds, "rule");
  if (items == nullptr) return out;
  for (const PreferenceItem& item : *items) {
    if (item.kind != "rule" || item.slug != slug) continue;
    for (RuleItem& rule : list::split_rules(item.slug, item.content)) {
      // Numbers run on across the own sets, so sets of 2 and 3 rules give 0 to 4. rule_at uses the
      // same numbers as positions.
      rule.index = out.size();
      // The book is known only to the stored set; it is copied onto each rule because
      // withdraw_args needs it.
      rule.scope = item.scope;
      out.push_back(std::move(rule));
    }
    // For other slugs the first matching set is the whole answer; only the own set goes on
    // gathering.
    if (!own_rule_set(slug)) break;
  }
  return out;
}

std::optional<RuleItem> rule_at(const std::vector<PreferenceGroup>& kinds, std::string_view slug, std::uint64_t n) {
  std::vector<RuleItem> rules = rules_of(kinds, slug);
  // The range is checked on the 64-bit number before it is narrowed to an index.
  if (n >= rules.size()) return std::nullopt;
  return std::move(rules[static_cast<std::size_t>(n)]);
}

jobs::Args list_args() { return {"--json", "prefs", "list"}; }

std::optional<jobs::Args> add_args(std::string_view kind, std::string_view slug, std::string_view name,
                                   const std::optional<std::string>& scope) {
  // Kind, slug and book are checked before anything is built, and a failed check gives no
  // arguments, so no half-formed call can be made.
  if (!preferences::Kind::from_name(kind) || !preferences::check_slug(slug)) return std::nullopt;
  if (scope && !preferences::check_scope(*scope)) return std::nullopt;
  jobs::Args args{"--json", "prefs", "add", "--name=" + std::string(name), "--force"};
  if (scope) args.push_back("--work=" + *scope);
  args.push_back("--");
  args.emplace_back(kind);
  args.emplace_back(slug);
  return args;
}

// Builds the call that takes back one rule, identified by its `when` text, its `never` text if it
// has one, and its book. A rule with when "A" and never "B" ends in --becomes=B -- A. The `when`
// text is free, so it goes after "--", where a leading dash can't make it a flag.
std::optional<jobs::Args> withdraw_args(const tessomar_workspace::preference_list::RuleItem& rule) {
  if (rule.scope && !preferences::check_scope(*rule.scope)) return std::nullopt;
  jobs::Args args{"--json", "prefs", "never", "--undo", "--yes"};
  if (rule.scope) args.push_back("--work=" + *rule.scope);
  if (rule.never) args.push_back("--becomes=" + *rule.never);
  args.emplace_back("--");
  args.push_back(rule.when);
  return args;
}

std::optional<jobs::Args> remove_args(std::string_view kind, std::string_view slug) {
  if (!preferences::Kind::from_name(kind) || !preferences::check_slug(slug)) return std::nullopt;
  return jobs::Args{"--json", "prefs", "remove", "--", std::string(kind), std::string(slug)};
}

}  // namespace tessomar_desktop::settings::prefs
