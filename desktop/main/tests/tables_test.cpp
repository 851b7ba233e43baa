/*
 * Holds the interface texts to the rules that lookup and translation rest on, across the built-in
 * tables and the window's together. The cases walk the tables in lookup order and check the order
 * and size of the list, the form, sorting and uniqueness of keys, and that both languages carry
 * the same placeholders. Others look texts up through tr and trf under a chosen language. The
 * window's tables must have been handed over before the first case runs, or the list comes up
 * short.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/account/texts.h"
#include "desktop/ai/texts.h"
#include "desktop/analysis/texts.h"
#include "desktop/cards/texts.h"
#include "desktop/chat/texts.h"
#include "desktop/cloud/texts.h"
#include "desktop/export/texts.h"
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
#include "desktop/i18n/tests/lang.h"
#include "desktop/i18n/tr_card_ops.h"
#include "desktop/i18n/tr_palette.h"
#include "desktop/keys/texts.h"
#include "desktop/library/texts.h"
#include "desktop/library/texts_import.h"
#include "desktop/library/texts_new_project.h"
#include "desktop/library/texts_project.h"
#include "desktop/main/texts.h"
#include "desktop/main/window_texts.h"
#include "desktop/palette/texts.h"
#include "desktop/rooms/texts.h"
#include "desktop/save/texts.h"
#include "desktop/settings/texts.h"
#include "desktop/studio/texts.h"
#include "desktop/timeline/texts.h"
#include "desktop/tray/texts.h"
#include "desktop/update/texts.h"
#include "desktop/wall/texts.h"

namespace {

using i18n::Entry;
using i18n::Table;

using tsm_i18n_test::Lang;

// The placeholder names of a text, read the way trf reads them (a count's choice of words names
// its count).
std::set<std::string> placeholders(std::string_view text) {
  // A set, so order and repeats do not count: "({n} {n:item|items} inside)" gives just n, the same
  // as the Chinese text that names {n} once.
  std::set<std::string> names;
  for (std::size_t pos = 0;;) {
    std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) return names;
    std::size_t close = text.find('}', open + 1);
    // A brace left open ends the reading; the names found before it still count.
    if (close == std::string_view::npos) return names;
    std::string_view name = text.substr(open + 1, close - open - 1);
    // With no colon, find gives npos and substr keeps the whole name; "n:item|items" is cut to
    // "n".
    names.emplace(name.substr(0, name.find(':')));
    pos = close + 1;
  }
}

// Two or three dot-separated parts of lowercase letters, digits and underscores.
bool well_formed_key(std::string_view key) {
  // Parts are counted by their dots, starting from one: "brand.title" has one dot and so two
  // parts.
  int parts = 1;
  // True until the current part has a character, which catches a leading dot, two dots in a row
  // and, at the final return, a trailing dot or an empty key.
  bool part_empty = true;
  for (char c : key) {
    if (c == '.') {
      if (part_empty) return false;
      ++parts;
      part_empty = true;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      part_empty = false;
    } else {
      return false;
    }
  }
  return !part_empty && (parts == 2 || parts == 3);
}

// A table added, moved or dropped must be changed here as well, since names are compared position
// by position.
TEST(Tables, AreAskedInTheFixedOrderAndHoldEveryKey) {
  // The built-in tables, then the window's, each with the keys its header counts beside it.
  const std::vector<std::pair<std::string_view, std::size_t>> expected = {
      {"table_nav", i18n::table_nav_keys},
      {"table_settings", i18n::table_settings_keys},
      {"table_shelf", i18n::table_shelf_keys},
      {"table_ai", i18n::table_ai_keys},
      {"table_studio", i18n::table_studio_keys},
      {"table_cmdk", i18n::table_cmdk_keys},
      {"table_collab", i18n::table_collab_keys},
      {"table_toast", i18n::table_toast_keys},
      {"table_toast_ops", i18n::table_toast_ops_keys},
      {"tr_card_ops", i18n::tr_card_ops_keys},
      {"tr_palette", i18n::tr_palette_keys},
      {"table_editor", i18n::table_editor_keys},
      {"table_body", i18n::table_body_keys},
      {"table_said", i18n::table_said_keys},
      {"table_errors", i18n::table_errors_keys},
      {"table_account", i18n::table_account_keys},
      {"tr_shortcuts", i18n::tr_shortcuts_keys},
      {"table_import", i18n::table_import_keys},
      {"table_newproj", i18n::table_newproj_keys},
      {"table_project", i18n::table_project_keys},
      {"table_recovery", i18n::table_recovery_keys},
      {"table_sidebar", i18n::table_sidebar_keys},
      {"table_analysis", i18n::table_analysis_keys},
      {"table_tray", i18n::table_tray_keys},
      {"table_update", i18n::table_update_keys},
      {"table_start", i18n::table_start_keys},
      {"table_settings_page", i18n::table_settings_page_keys},
      {"table_cloud", i18n::table_cloud_keys},
      {"table_library", i18n::table_library_keys},
      {"table_assistant", i18n::table_assistant_keys},
      {"table_chat", i18n::table_chat_keys},
      {"table_palette", i18n::table_palette_keys},
      {"table_studio_screens", i18n::table_studio_screens_keys},
      {"table_rooms", i18n::table_rooms_keys},
      {"table_timeline", i18n::table_timeline_keys},
      {"table_export", i18n::table_export_keys},
      {"table_wall", i18n::table_wall_keys},
  };
  auto tables = i18n::tables_in_lookup_order();
  // An ASSERT, not an EXPECT: the loop below indexes both lists with one counter and would run
  // past the shorter one.
  ASSERT_EQ(tables.size(), expected.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i].name, expected[i].first);
    EXPECT_EQ(tables[i].entries.size(), expected[i].second) << tables[i].name;
  }
  auto window = tessomar_desktop::window_tables();
  // Keeps the subtraction below from wrapping round, as both sizes are unsigned.
  ASSERT_LE(window.size(), tables.size());
  for (std::size_t i = 0; i < window.size(); ++i) {
    // The window's tables are the tail of the list: with 37 in all and 22 from the window, the
    // window's first is compared with index 15. Comparing data pointers proves they are the same
    // arrays, not equal copies.
    EXPECT_EQ(tables[tables.size() - window.size() + i].entries.data(), window[i].entries.data());
  }
}

TEST(Tables, WindowTextsChooseTheirWordsByTheCount) {
  Lang en(true);
  // A count of 1 must pick "copy" and 2 "copies", while the number itself is filled in by the same
  // argument.
  EXPECT_EQ(i18n::trf("toast.storage_leftover_suffix", {{"n", "1"}}),
            " (1 old copy not removed — clean up manually)");
  EXPECT_EQ(i18n::trf("toast.storage_leftover_suffix", {{"n", "2"}}),
            " (2 old copies not removed — clean up manually)");
}

// The death is expected only in a debug build; with NDEBUG defined, gtest just runs the statement
// and expects nothing of it.
TEST(Tables, AreHandedOverOnlyOnce) {
  // This program handed them over before its first case.
  EXPECT_DEBUG_DEATH(tessomar_desktop::hand_window_texts(), "handed over once");
}

TEST(Tables, EveryEntryIsWellFormed) {
  // The only texts that read the same in both languages: language names shown in their own
  // language, format names, pure symbols and pure placeholders.
  const std::set<std::string_view> same_in_both = {
      "settings.lang_en",      "settings.lang_zh",  "setcat.ai",
      "psettings.fmt_md",      "psettings.fmt_typ", "chat.send_hint",
      "cmdk.reason_suffix",    "prefs.page",        "body.banner_save_failed_reason",
      "engine.mark_on",        "engine.mark_off",   "collab.invite_no_link",
      // The built-in examples of rules, prompts and references: Chinese writing, shown as written.
      "prefs.example_rule_1", "prefs.example_rule_1_why", "prefs.example_rule_2",
      "prefs.example_rule_2_why", "prefs.example_rule_3", "prefs.example_rule_3_why",
      "prefs.example_prompt_1", "prefs.example_prompt_2", "prefs.example_prompt_3",
      "prefs.example_prompt_why", "prefs.example_ref_1", "prefs.example_ref_1_why",
  };
  for (const Table& table : i18n::tables_in_lookup_order()) {
    for (const Entry& e : table.entries) {
      // Names the table and key in every failure below, as the checks themselves print neither.
      SCOPED_TRACE(std::string(table.name) + " " + std::string(e.key));
      EXPECT_TRUE(well_formed_key(e.key));
      EXPECT_FALSE(e.zh.empty());
      EXPECT_FALSE(e.en.empty());
      // A name present in one language alone would leave a value out of the other, or a
      // placeholder with nothing to fill it. The order may differ, since word order does.
      EXPECT_EQ(placeholders(e.zh), placeholders(e.en));
      // Works in both directions: an unlisted key with equal texts fails as probably untranslated,
      // and a listed key fails once its texts differ.
      EXPECT_EQ(e.zh == e.en, same_in_both.count(e.key) == 1);
    }
  }
}

TEST(Tables, KeysAreSortedAndUniqueAcrossTables) {
  // Maps each key to the table where it was first met, for the whole walk, so a repeat is found
  // even between tables far apart.
  std::map<std::string_view, std::string_view> owner;
  for (const Table& table : i18n::tables_in_lookup_order()) {
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      const Entry& e = table.entries[i];
      if (i > 0) {
        // Shorter keys come first, then byte order: "start.root_file" (15 characters) stands
        // before "start.no_display" (16), though the alphabet would turn them round. Two equal
        // neighbours fail too, as neither is less than the other.
        EXPECT_TRUE(i18n::key_less(table.entries[i - 1].key, e.key))
            << table.name << ": " << table.entries[i - 1].key << " before " << e.key;
      }
      // A second emplace of a key leaves the first entry in place, so on failure the iterator
      // still names the earlier table.
      auto [it, added] = owner.emplace(e.key, table.name);
      EXPECT_TRUE(added) << e.key << " is in " << it->second << " and " << table.name;
    }
  }
}

TEST(Tables, LookupResolvesEveryKeyToTheTableThatOwnsIt) {
  // Kept in one variable for both loops, because the addresses of its elements are compared below.
  auto tables = i18n::tables_in_lookup_order();
  for (const Table& owner : tables) {
    for (const Entry& e : owner.entries) {
      const Table* first = nullptr;
      for (const Table& t : tables) {
        const Entry* found = i18n::find(t.entries, e.key);
        if (found) {
          // Compared by address, so a different entry under an equal key does not pass.
          EXPECT_EQ(found, &e);
          first = &t;
          break;
        }
      }
      // Also fails when no table has the key, since the pointer then stays null.
      EXPECT_EQ(first, &owner) << e.key;
      std::string key(e.key);  // a copy, so an answer that is the key itself shows
      {
        // Lives in a block of its own, so it has ended before the English one begins.
        Lang zh(false);
        // Comparing data pointers shows that tr answers with the table's own text, where equal
        // words from elsewhere would pass a plain comparison.
        EXPECT_EQ(i18n::tr(key).data(), e.zh.data()) << e.key;
      }
      Lang en(true);
      EXPECT_EQ(i18n::tr(key).data(), e.en.data()) << e.key;
    }
  }
}

TEST(Tables, NameLinuxKeysAndToolsOnly) {
  // "Option" only as the key's name: the help's "Options:" heading is no key.
  const std::string_view mac_only[] = {"⌘",      "⌃",       "⌥",     "Finder", "访达",
                                       "iCloud", "hdiutil", "ditto", " .app",  "Option+", "Option key"};
  for (const Table& table : i18n::tables_in_lookup_order()) {
    for (const Entry& e : table.entries) {
      for (std::string_view word : mac_only) {
        // Both languages are searched for every word, as a key sign or a tool's name can stand in
        // a Chinese sentence too.
        EXPECT_EQ(e.zh.find(word), std::string_view::npos) << e.key << " has " << word;
        EXPECT_EQ(e.en.find(word), std::string_view::npos) << e.key << " has " << word;
      }
    }
  }
}

// Pins whole texts whose spaces, dots, quotes or line breaks are easily lost in an edit, such as
// the leading space of " · kept from the previous milestone".
TEST(Tables, KeepMarksLineBreaksAndQuotesExactly) {
  struct Case {
    std::string_view key, zh, en;
  };
  const Case cases[] = {
      {"brand.title", "砚舟", "Tessomar"},
      {"brand.badge", "砚", "T"},
      {"settings.lang_zh", "中文", "中文"},
      {"skip.kept_previous", "·已沿用上一版", " · kept from the previous milestone"},
      {"toast.delete_child_note_suffix", "（含 {n} 项）", " ({n} {n:item|items} inside)"},
      {"collab.synced_prefix", "本地改动已记录 · ", "Your changes recorded · "},
      {"work.scope_named", "「{t}」子树", "\"{t}\" subtree"},
      {"analysis.help_paras", "各段的字数。\n某段显著长于其余，通常宜拆分。",
       "How long each paragraph is.\nOne much longer than the rest usually wants splitting."},
      {"skip.too_large", "太大（{mib} MiB，单个文件上限 10 MiB）",
       "Too large ({mib} MiB; the per-file limit is 10 MiB)"},
      {"body.status_save_version_hint", "Ctrl+S 存为版本", "Ctrl+S to save a version"},
      {"toast.reveal_failed", "在文件管理器中显示失败", "Failed to show in the file manager"},
  };
  for (const Case& c : cases) {
    {
      Lang zh(false);
      // tr fills nothing in, so the expected texts keep {n}, {t} and {mib} as written in the
      // table.
      EXPECT_EQ(i18n::tr(c.key), c.zh) << c.key;
    }
    Lang en(true);
    EXPECT_EQ(i18n::tr(c.key), c.en) << c.key;
  }
  // Only the link's beginning is held here; the sentence round it may change.
  EXPECT_NE(i18n::tr("join.err_not_ours").find("tessomar://join/"), std::string_view::npos);
}

}  // namespace
