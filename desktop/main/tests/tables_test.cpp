#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/i18n/i18n.h"
#include "desktop/i18n/table.h"
#include "desktop/i18n/tests/lang.h"
#include "desktop/main/window_texts.h"

namespace {

using i18n::Entry;
using i18n::Table;

using tsm_i18n_test::Lang;

// The placeholder names of a text, read the way trf reads them (a count's choice of words names
// its count).
std::set<std::string> placeholders(std::string_view text) {
  std::set<std::string> names;
  for (std::size_t pos = 0;;) {
    std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) return names;
    std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) return names;
    std::string_view name = text.substr(open + 1, close - open - 1);
    names.emplace(name.substr(0, name.find(':')));
    pos = close + 1;
  }
}

// Two or three dot-separated parts of lowercase letters, digits and underscores.
bool well_formed_key(std::string_view key) {
  int parts = 1;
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

TEST(Tables, AreAskedInTheFixedOrderAndHoldEveryKey) {
  // The built-in tables, then the window's.
  const std::vector<std::pair<std::string_view, std::size_t>> expected = {
      {"table_nav", 60},           {"table_settings", 7},        {"table_shelf", 2},
      {"table_ai", 4},             {"table_studio", 52},         {"table_cmdk", 6},
      {"table_collab", 6},         {"table_toast", 63},          {"table_toast_ops", 65},
      {"tr_card_ops", 50},         {"tr_palette", 1},            {"table_editor", 13},
      {"table_body", 28},          {"table_said", 118},          {"table_errors", 39},
      {"table_account", 23},       {"tr_shortcuts", 65},         {"table_import", 21},
      {"table_newproj", 25},       {"table_project", 58},        {"table_recovery", 19},
      {"table_sidebar", 33},       {"table_analysis", 96},       {"table_tray", 25},
      {"table_update", 40},        {"table_start", 12},          {"table_settings_page", 282},
      {"table_cloud", 176},        {"table_library", 69},        {"table_assistant", 167},
      {"table_chat", 91},          {"table_palette", 58},        {"table_studio_screens", 49},
      {"table_rooms", 136},        {"table_timeline", 48},       {"table_export", 23},
      {"table_wall", 9},
  };
  auto tables = i18n::tables_in_lookup_order();
  ASSERT_EQ(tables.size(), expected.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i].name, expected[i].first);
    EXPECT_EQ(tables[i].entries.size(), expected[i].second) << tables[i].name;
    total += tables[i].entries.size();
  }
  EXPECT_EQ(total, 2039u);
  auto window = tessomar_desktop::window_tables();
  ASSERT_LE(window.size(), tables.size());
  for (std::size_t i = 0; i < window.size(); ++i) {
    EXPECT_EQ(tables[tables.size() - window.size() + i].entries.data(), window[i].entries.data());
  }
}

TEST(Tables, WindowTextsChooseTheirWordsByTheCount) {
  Lang en(true);
  EXPECT_EQ(i18n::trf("toast.storage_leftover_suffix", {{"n", "1"}}),
            " (1 old copy not removed — clean up manually)");
  EXPECT_EQ(i18n::trf("toast.storage_leftover_suffix", {{"n", "2"}}),
            " (2 old copies not removed — clean up manually)");
}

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
      SCOPED_TRACE(std::string(table.name) + " " + std::string(e.key));
      EXPECT_TRUE(well_formed_key(e.key));
      EXPECT_FALSE(e.zh.empty());
      EXPECT_FALSE(e.en.empty());
      EXPECT_EQ(placeholders(e.zh), placeholders(e.en));
      EXPECT_EQ(e.zh == e.en, same_in_both.count(e.key) == 1);
    }
  }
}

TEST(Tables, KeysAreSortedAndUniqueAcrossTables) {
  std::map<std::string_view, std::string_view> owner;
  for (const Table& table : i18n::tables_in_lookup_order()) {
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      const Entry& e = table.entries[i];
      if (i > 0) {
        EXPECT_TRUE(i18n::key_less(table.entries[i - 1].key, e.key))
            << table.name << ": " << table.entries[i - 1].key << " before " << e.key;
      }
      auto [it, added] = owner.emplace(e.key, table.name);
      EXPECT_TRUE(added) << e.key << " is in " << it->second << " and " << table.name;
    }
  }
}

TEST(Tables, LookupResolvesEveryKeyToTheTableThatOwnsIt) {
  auto tables = i18n::tables_in_lookup_order();
  for (const Table& owner : tables) {
    for (const Entry& e : owner.entries) {
      const Table* first = nullptr;
      for (const Table& t : tables) {
        const Entry* found = i18n::find(t.entries, e.key);
        if (found) {
          EXPECT_EQ(found, &e);
          first = &t;
          break;
        }
      }
      EXPECT_EQ(first, &owner) << e.key;
      std::string key(e.key);  // a copy, so an answer that is the key itself shows
      {
        Lang zh(false);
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
        EXPECT_EQ(e.zh.find(word), std::string_view::npos) << e.key << " has " << word;
        EXPECT_EQ(e.en.find(word), std::string_view::npos) << e.key << " has " << word;
      }
    }
  }
}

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
      EXPECT_EQ(i18n::tr(c.key), c.zh) << c.key;
    }
    Lang en(true);
    EXPECT_EQ(i18n::tr(c.key), c.en) << c.key;
  }
  EXPECT_NE(i18n::tr("join.err_not_ours").find("tessomar://join/"), std::string_view::npos);
}

}  // namespace
