// The typesetting styles' and font pack's answers read strictly, the calls built so that nothing
// the author typed can become a flag, and the name the default layout shows.

#include <gtest/gtest.h>

#include "common/strict_json.h"
#include "common/tests/support.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/paper_calls.h"

namespace tessomar_desktop::paper {
namespace {

// Checks the helpers between the settings page and the companion by calling them directly on
// literal values. The readers turn a parsed answer into rows, the builders turn typed text into an
// argument list or refuse it, and layout_name picks what the page shows. The reader tests loop
// over tables and print the raw answer when a case fails. The two list readers give up the whole
// list for one bad required field, while the AI answer's reader falls back to defaults.
TEST(PaperCalls, StyleListingsReadFromTheFirstStyleGroupOnly) {
  const struct {
    const char* answer;
    // No value means the answer was unreadable; an empty vector means it was read and holds no
    // styles.
    std::optional<std::vector<StyleRow>> rows;
  } cases[] = {
      {R"({"kinds":[{"kind":"prompt","items":[]},{"kind":"style","items":[{"slug":"warm","name":"Warm","extra":1}]},)"
       R"({"kind":"style","items":[{"slug":"no","name":"No"}]}]})",
       std::vector<StyleRow>{{"warm", "Warm", "", std::nullopt}}},
      // The rules and the book come along for the edit dialog; of another type they are not given.
      {R"j({"kinds":[{"kind":"style","items":[{"slug":"warm","name":"Warm","content":"#set text(size: 11pt)","\u8303\u56f4":"w1"},)j"
       R"j({"slug":"cool","name":"Cool","content":7,"\u8303\u56f4":null}]}]})j",
       std::vector<StyleRow>{{"warm", "Warm", "#set text(size: 11pt)", "w1"}, {"cool", "Cool", "", std::nullopt}}},
      {R"({"kinds":[{"kind":"style","items":[]}]})", std::vector<StyleRow>{}},
      // Another kind only is not an empty list, it is unreadable.
      {R"({"kinds":[{"kind":"prompt","items":[]}]})", std::nullopt},
      {R"({"kinds":[{"kind":"style"}]})", std::nullopt},
      {R"({"kinds":[{"kind":"style","items":[{"slug":"a"}]}]})", std::nullopt},
      {R"({"kinds":[{"kind":"style","items":[{"slug":"a","name":7}]}]})", std::nullopt},
      {R"({"kinds":{}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([])", std::nullopt},
  };
  // In the first case the prompt group is skipped, "warm" is taken with its unknown field ignored,
  // and "no" in the second style group never shows up.
  for (const auto& c : cases) EXPECT_EQ(pick_styles(tsm_test::parse_json(c.answer)), c.rows) << c.answer;
}

// A missing family or category becomes empty text, but one of the wrong type, such as family 3,
// makes the whole list unreadable. The text "yes" does not count as a boolean for installed.
TEST(PaperCalls, FontListsNeedIdNameAndInstalledAndDefaultTheRest) {
  const struct {
    const char* answer;
    std::optional<std::vector<FontRow>> rows;
  } cases[] = {
      {R"([{"id":"k","name":"Kai","family":"LXGW WenKai","category":"kai","installed":true},{"id":"s","name":"Song","installed":false}])",
       std::vector<FontRow>{{"k", "Kai", "LXGW WenKai", "kai", true}, {"s", "Song", "", "", false}}},
      {R"([])", std::vector<FontRow>{}},
      {R"([{"id":"s","name":"Song"}])", std::nullopt},
      {R"([{"id":"s","name":"Song","installed":"yes"}])", std::nullopt},
      {R"([{"id":"s","name":"Song","installed":true,"family":3}])", std::nullopt},
      {R"([{"name":"Song","installed":true}])", std::nullopt},
      {R"({"fonts":[]})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_fonts(tsm_test::parse_json(c.answer)), c.rows) << c.answer;
}

// Fields are judged one by one: "yes" is not a boolean, so fallback stays false, and the number 5
// leaves the name empty. The caller gets a usable answer even from an empty object.
TEST(PaperCalls, AnAiStyleAnswerReadsLeniently) {
  const struct {
    const char* answer;
    bool fallback;
    const char* name;
  } cases[] = {
      {R"({"slug":"ai-1","name":"AI·warm","fallback":true})", true, "AI·warm"},
      {R"({"fallback":"yes","name":5})", false, ""},
      {R"({})", false, ""},
  };
  for (const auto& c : cases) {
    const AiStyleAnswer read = read_ai_style(tsm_test::parse_json(c.answer));
    EXPECT_EQ(read.fallback, c.fallback) << c.answer;
    EXPECT_EQ(read.name, c.name) << c.answer;
  }
}

TEST(PaperCalls, WhatTheAuthorTypedNeverBecomesAFlag) {
  // Joined to --name= in one argument, the typed --force can only be read as the name's value.
  EXPECT_EQ(add_style_args("warm-2", "--force"),
            (jobs::Args{"--json", "prefs", "add", "--name=--force", "--", "style", "warm-2"}));
  EXPECT_EQ(remove_style_args("warm"), (jobs::Args{"--json", "prefs", "remove", "--", "style", "warm"}));
  // Each key breaks one rule: a leading dash, a capital, a leading digit, a space, no text, a
  // slash. The last has only allowed characters but is 33 long, 26 letters and 7 digits.
  for (const char* key : {"-x", "--force", "Warm", "2warm", "warm style", "", "a/b", "abcdefghijklmnopqrstuvwxyz0123456"}) {
    EXPECT_FALSE(add_style_args(key, "n")) << key;
    // Removal refuses the same keys as adding, so a bad key yields no call at all.
    EXPECT_FALSE(remove_style_args(key)) << key;
  }
  // A sentence is free text and cannot be refused like a key, so it goes behind the -- that ends
  // the flags.
  EXPECT_EQ(ai_style_args("--based-on essay", std::nullopt), (jobs::Args{"--json", "prefs", "ai", "--", "--based-on essay"}));
  EXPECT_EQ(ai_style_args("warm", std::string("book")), (jobs::Args{"--json", "prefs", "ai", "--based-on", "book", "--", "warm"}));
  // A base that could read as a flag is dropped and the rest of the call still goes out.
  EXPECT_EQ(ai_style_args("warm", std::string("-x")), (jobs::Args{"--json", "prefs", "ai", "--", "warm"}));
  EXPECT_EQ(download_fonts_args(false), (jobs::Args{"--json", "font", "download", "--all"}));
  EXPECT_EQ(download_fonts_args(true), (jobs::Args{"--json", "font", "download", "--all", "--force"}));
}

TEST(PaperCalls, TheDefaultLayoutShowsItsNameOrItsKey) {
  // The language is a global switch and the built-in names expected below are the English ones.
  i18n::EN = true;
  const std::vector<StyleRow> styles{{"warm", "Warm paper", "", std::nullopt}};
  // A built-in layout is named without being in the author's list, and on the next line without
  // any list.
  EXPECT_EQ(layout_name("essay", &styles), "Essay");
  EXPECT_EQ(layout_name("follow-editor", nullptr), "Match the editor");
  EXPECT_EQ(layout_name("warm", &styles), "Warm paper");
  // A deleted style, or one while the list is not read, shows its key.
  EXPECT_EQ(layout_name("gone", &styles), "gone");
  EXPECT_EQ(layout_name("warm", nullptr), "warm");
  // Put back for later tests in the same process; EXPECT does not return early, so a failed check
  // above still reaches this.
  i18n::EN = false;
}

}  // namespace
}  // namespace tessomar_desktop::paper
