/*
 * Turns text keys into words of the current language by asking a row of sorted tables one after
 * the other. The built-in tables are in place from compile time, and use_window_tables appends the
 * window's behind them once, before the first lookup. After that the row is only read, which is
 * why lookups need no lock. tr finds a text and trf_with fills its placeholders; the status and
 * service labels at the end go through tr where a word has a key of its own.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <optional>
#include <utility>

#include "common/text_clean.h"
#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/table.h"
#include "desktop/i18n/table_ai.h"
#include "desktop/i18n/table_body.h"
#include "desktop/i18n/table_cmdk.h"
#include "desktop/i18n/table_collab.h"
#include "desktop/i18n/table_editor.h"
#include "desktop/i18n/table_errors.h"
#include "desktop/i18n/table_nav.h"
#include "desktop/i18n/table_said.h"
#include "desktop/i18n/table_settings.h"
#include "desktop/i18n/table_shelf.h"
#include "desktop/i18n/table_studio.h"
#include "desktop/i18n/table_toast.h"
#include "desktop/i18n/table_toast_ops.h"
#include "desktop/i18n/tr_card_ops.h"
#include "desktop/i18n/tr_palette.h"
#include "project/status.h"

namespace i18n {
namespace {

// The built-in tables in the order the lookup asks them. Every key is in exactly one table, so the
// order only decides how soon a key is found, never which text.
constexpr std::array<Table, 15> kBuiltIn{{
    {"table_nav", table_nav},
    {"table_settings", table_settings},
    {"table_shelf", table_shelf},
    {"table_ai", table_ai},
    {"table_studio", table_studio},
    {"table_cmdk", table_cmdk},
    {"table_collab", table_collab},
    {"table_toast", table_toast},
    {"table_toast_ops", table_toast_ops},
    {"tr_card_ops", tr_card_ops},
    {"tr_palette", tr_palette},
    {"table_editor", table_editor},
    {"table_body", table_body},
    // What the companion words for the author.
    {"table_said", table_said},
    // Failures the libraries report, by kind.
    {"table_errors", table_errors},
}};

// find searches by halving, so a table out of order would hide keys it does contain; with this
// check such a table does not compile.
static_assert(std::all_of(kBuiltIn.begin(), kBuiltIn.end(),
                          [](const Table& t) { return strictly_sorted(t.entries); }),
              "every text table is sorted by key_less with no key twice");

// The tables asked: the built-in ones, then the window's once they are handed over. Written only
// by use_window_tables, before any lookup and any thread of the window.
struct Asked {
  std::array<Table, kBuiltIn.size() + kMostWindowTables> tables;
  // Only the first `count` tables are in use; the slots behind them stay empty until the
  // hand-over.
  std::size_t count;
};

constexpr Asked built_in_only() {
  Asked out{};
  std::copy(kBuiltIn.begin(), kBuiltIn.end(), out.tables.begin());
  out.count = kBuiltIn.size();
  return out;
}

// constinit fills this at compile time, so even a lookup made while other globals are being
// constructed sees the built-in tables.
constinit Asked asked = built_in_only();
// Whether a lookup has read `asked` yet, so that a hand-over after one is caught.
std::atomic<bool> looked_up{false};
bool window_tables_handed = false;

std::span<const Table> asked_tables() noexcept {
  // Reading first spares a write to shared memory on every later lookup. Relaxed order is enough,
  // as the flag guards no data and only feeds the assert in use_window_tables.
  if (!looked_up.load(std::memory_order_relaxed)) looked_up.store(true, std::memory_order_relaxed);
  return {asked.tables.data(), asked.count};
}

}  // namespace

void use_window_tables(std::span<const Table> tables) noexcept {
  assert(!window_tables_handed && "the window's tables are handed over once");
  assert(!looked_up.load() && "the window's tables are handed over before any lookup");
  assert(tables.size() <= kMostWindowTables);
  window_tables_handed = true;
  // The asserts vanish in a release build; this bound still keeps the copy inside the array,
  // leaving out tables beyond the limit.
  const std::size_t count = std::min(tables.size(), kMostWindowTables);
  std::copy_n(tables.begin(), count, asked.tables.begin() + kBuiltIn.size());
  asked.count = kBuiltIn.size() + count;
}

const Entry* find(std::span<const Entry> table, std::string_view key) noexcept {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const Entry& e, std::string_view k) { return key_less(e.key, k); });
  // lower_bound gives the first entry not below the key, which may be the end or a different,
  // later key, so both are ruled out.
  return it != table.end() && it->key == key ? &*it : nullptr;
}

std::span<const Table> tables_in_lookup_order() noexcept { return asked_tables(); }

std::string_view tr(std::string_view key) noexcept {
  for (const Table& table : asked_tables()) {
    if (const Entry* e = find(table.entries, key)) {
      return EN.load(std::memory_order_relaxed) ? e->en : e->zh;
    }
  }
  return key;
}

std::string trf(std::string_view key, std::initializer_list<Fill> fills) {
  return trf_with(key, std::span<const Fill>(fills.begin(), fills.size()));
}

// Copies the text up to each brace, puts the value in and goes on behind the closing brace. For
// "{n} {n:card|cards}" with n = "3", the first pass appends "3", the second appends the space and
// then "cards". A key that no table has comes back from tr as itself and is filled like any other
// text.
std::string trf_with(std::string_view key, std::span<const Fill> fills) {
  std::string_view text = tr(key);
  std::string out;
  out.reserve(text.size());
  while (true) {
    std::size_t open = text.find('{');
    if (open == std::string_view::npos) {
      out.append(text);
      return out;
    }
    out.append(text.substr(0, open));
    std::size_t close = text.find('}', open + 1);
    // An opening brace that is never closed is kept, with everything after it, as plain text.
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      return out;
    }
    std::string_view name = text.substr(open + 1, close - open - 1);
    // Set only when the placeholder has both a colon and a bar after it. With a colon alone the
    // name stays whole, colon included, and must match a fill in that form.
    std::optional<std::pair<std::string_view, std::string_view>> forms;
    if (std::size_t colon = name.find(':'); colon != std::string_view::npos) {
      std::string_view choice = name.substr(colon + 1);
      if (std::size_t bar = choice.find('|'); bar != std::string_view::npos) {
        forms.emplace(choice.substr(0, bar), choice.substr(bar + 1));
        name = name.substr(0, colon);
      }
    }
    auto fill =
        std::find_if(fills.begin(), fills.end(), [&](const Fill& f) { return f.name == name; });
    // The comparison is with the string "1", so "01" or "1.0" takes the second form.
    if (fill != fills.end() && forms) {
      out.append(fill->value == "1" ? forms->first : forms->second);
    } else if (fill != fills.end()) {
      out.append(fill->value);
    } else {
      // The whole placeholder is copied back with its braces, so a missing fill shows in the text.
      out.append(text.substr(open, close - open + 1));
    }
    text.remove_prefix(close + 1);
  }
}

std::string status_label(std::string_view word) {
  using tessomar_project::CardStatus;
  std::optional<CardStatus> status = tessomar_project::status_from_word(word);
  if (!status) return std::string(word);
  switch (*status) {
    case CardStatus::to_write: return std::string(tr("status.todo"));
    case CardStatus::draft: return std::string(tr("status.draft"));
    case CardStatus::revising: return std::string(tr("status.wip"));
    case CardStatus::final: return std::string(tr("status.final"));
    case CardStatus::archived: return std::string(tr("status.archived"));
  }
  return std::string(word);
}

namespace {

bool invisible(char32_t c) {
  // U+200C and U+200D are left out of the range around them: they join or part letters and emoji
  // in ordinary writing, so they count as visible here.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F && c != 0x200C && c != 0x200D) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

}  // namespace

std::optional<std::string> ai_service_label(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name == "tessomar-cloud") return std::string(tr("ai.svc_cloud"));
  // The name comes from the companion; bytes that are not UTF-8 are shown as U+FFFD.
  std::string text = tessomar_common::utf8::is_valid(name) ? std::string(name)
                                                           : tessomar_common::utf8::lossy(name);
  // From here `name` views the local copy, so the steps below read the repaired bytes.
  name = text;
  bool any_visible = false;
  // The loop has no step of its own: utf8::next moves `pos` past the character it returns.
  for (std::size_t pos = 0; pos < name.size() && !any_visible;) {
    any_visible = !invisible(tessomar_common::utf8::next(name, pos));
  }
  // Must come before displayable, which turns invisible characters into dots: a name made only of
  // them would otherwise pass as a row of dots.
  if (!any_visible) return std::nullopt;
  std::string shown = tessomar_common::displayable(name);
  // Cut first and trimmed after, so a space left at the cut goes too: if the 48th character is a
  // space, 47 remain.
  std::string_view cut = tessomar_common::utf8::trim(tessomar_common::utf8::take_chars(shown, 48));
  if (cut.empty()) return std::nullopt;
  return std::string(cut);
}

}  // namespace i18n
