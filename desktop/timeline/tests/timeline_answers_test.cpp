/*
 * Gives hand-written JSON answers to the functions that read the companion's replies, and checks
 * the argument lists, sentences and notes built for the timeline. No window or companion is
 * started. The readers share one rule: a field that is missing or of the wrong type counts as
 * absent and does not make the whole answer fail. Tests that switch the interface language set it
 * back at their end, because the switch is global.
 */
#include "desktop/timeline/timeline_answers.h"

#include <gtest/gtest.h>

#include "desktop/i18n/i18n.h"

namespace {

using namespace tessomar_desktop;
using namespace tessomar_desktop::timeline;

// The text must be valid JSON, as the result is taken without a check. A repeated field gets
// through here, and the log test relies on that to show that `read_log` drops such an item.
Value parse(const char* text) { return tessomar_common::strict_json::parse(text).value(); }

// An `enabled` that is missing or not a boolean stays unknown and is not read as off, while
// `needs_consent` falls back to false. The last answer is an array, which has no fields at all.
TEST(TimelineAnswers, StatusReadsOnlyBooleans) {
  const struct {
    const char* answer;
    std::optional<bool> enabled;
    bool consent;
  } cases[] = {
      {R"({"enabled":true,"needs_consent":false})", true, false},
      {R"({"enabled":false})", false, false},
      {R"({"enabled":true,"needs_consent":true})", true, true},
      {R"({"needs_consent":true})", std::nullopt, true},
      {R"({"enabled":"yes","needs_consent":1})", std::nullopt, false},
      {R"([true])", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const StatusAnswer got = read_status(parse(c.answer));
    EXPECT_EQ(got.enabled, c.enabled) << c.answer;
    EXPECT_EQ(got.needs_consent, c.consent) << c.answer;
  }
}

// Of the eleven items four are kept, in their order. A bad id, message or `at` drops the whole
// item, but a missing or non-boolean `explicit` only reads as false. The item with two ids is
// dropped, as neither can be preferred.
TEST(TimelineAnswers, LogKeepsOnlyWellFormedMomentsInOrder) {
  const LogAnswer got = read_log(parse(R"({"truncated":true,"items":[
      {"id":"a","message":"one","at":10,"explicit":true},
      {"id":7,"message":"bad id","at":1},
      {"id":"b","message":null,"at":1},
      {"id":"c","message":"fraction","at":1.5},
      {"id":"d","message":"above the range","at":9223372036854775808},
      {"id":"e","message":"top of the range","at":9223372036854775807},
      {"id":"f","message":"","at":-5},
      {"id":"g","message":"no at"},
      "not an object",
      {"id":"i","id":"j","message":"a repeated field","at":2},
      {"id":"h","message":"explicit not boolean","at":3,"explicit":"yes"}]})"));
  // The negative time and the greatest 64-bit one come through unchanged; fitting them into a
  // range is left to the step that makes milliseconds of them.
  const std::vector<Moment> want = {
      {"a", "one", 10, true},
      {"e", "top of the range", 9223372036854775807, false},
      {"f", "", -5, false},
      {"h", "explicit not boolean", 3, false},
  };
  EXPECT_EQ(got.moments, want);
  EXPECT_TRUE(got.truncated);
}

// An `items` that is an object, a `truncated` that is a text and an answer that is null all read
// like an empty log.
TEST(TimelineAnswers, LogWithoutItemsOrTruncatedIsEmptyAndWhole) {
  for (const char* answer : {R"({})", R"({"items":{},"truncated":"yes"})", R"(null)"}) {
    const LogAnswer got = read_log(parse(answer));
    EXPECT_TRUE(got.moments.empty()) << answer;
    EXPECT_FALSE(got.truncated) << answer;
  }
}

// Notes, card paths and moment ids that start with dashes stay values of their option.
TEST(TimelineAnswers, OutsideValuesNeverStandAsOptions) {
  // The value is joined to its option with `=`. As an argument of its own, a card named
  // `--auto.md` would be taken for an option.
  EXPECT_EQ(log_args("/b", std::string("--auto.md")),
            (Args{"--json", "--project", "/b", "version", "log", "--page-size", "50", "--path=--auto.md"}));
  // Without a card path the filter is left out, so the log covers the whole book.
  EXPECT_EQ(log_args("/b", std::nullopt), (Args{"--json", "--project", "/b", "version", "log", "--page-size", "50"}));
  EXPECT_EQ(restore_args("/b", "--at", "-x.md"),
            (Args{"--json", "--project", "/b", "version", "restore", "--at=--at", "--path=-x.md"}));
  // The last field tells a manual save, true here, from an automatic one, which adds `--auto`.
  // Without a path the save names no card.
  EXPECT_EQ(save_args({"/b", "/b", "--path x", std::nullopt, std::nullopt, true}),
            (Args{"--json", "--project", "/b", "version", "save", "-m=--path x"}));
  // The card's text is not among the arguments: `--stdin` announces it.
  EXPECT_EQ(save_args({"/b", "/b", "写到这儿", std::string("-x.md"), std::string("text"), false}),
            (Args{"--json", "--project", "/b", "version", "save", "-m=写到这儿", "--path=-x.md", "--stdin", "--auto"}));
  EXPECT_EQ(enable_args("/b", true), (Args{"--json", "--project", "/b", "version", "enable", "--accept-outer"}));
  EXPECT_EQ(enable_args("/b", false), (Args{"--json", "--project", "/b", "version", "enable"}));
}

// Six of the seven elements give rows. 10485760 bytes divided by 1048576 is shown as 10.0, a
// missing size leaves the number empty, an unknown reason is shown as it came, and a missing one
// gives an empty explanation. `kept_previous` adds its sentence after the reason's own.
TEST(TimelineAnswers, SkippedRowsAndTheirExplanations) {
  i18n::EN = true;
  const SaveAnswer answer = read_save(parse(R"({"outcome":"saved","skipped":[
      {"path":"a.md","reason":"ignored","by":".gitignore"},
      {"path":"b.bin","reason":"too_large","bytes":10485760},
      {"path":"c.bin","reason":"too_large"},
      {"path":"d.md","reason":"hard_link","kept_previous":true},
      {"path":"e.md","reason":"something_new"},
      {"path":"f.md"},
      {"reason":"ignored"}]})"));
  const std::vector<MilestoneSkip>& rows = answer.rows;
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].explanation, i18n::trf("skip.ignored", {{"by", ".gitignore"}}));
  EXPECT_EQ(rows[1].explanation, i18n::trf("skip.too_large", {{"mib", "10.0"}}));
  EXPECT_EQ(rows[2].explanation, i18n::trf("skip.too_large", {{"mib", ""}}));
  EXPECT_EQ(rows[3].explanation, std::string(i18n::tr("skip.hardlink")) + std::string(i18n::tr("skip.kept_previous")));
  EXPECT_EQ(rows[4].explanation, "something_new");
  EXPECT_EQ(rows[5].explanation, "");
  // The element without a path gives no row but is counted.
  EXPECT_EQ(summarize_save(answer), i18n::trf("timeline.saved_with_skips", {{"n", "7"}}));
  i18n::EN = false;
}

// An answer with skips but no outcome is told as nothing saved, with the count of what was left
// out.
TEST(TimelineAnswers, SaveSummaries) {
  const struct {
    const char* answer;
    std::string want;
  } cases[] = {
      {R"({"outcome":"saved","skipped":[]})", std::string(i18n::tr("timeline.saved"))},
      {R"({"outcome":"unchanged"})", std::string(i18n::tr("timeline.already_there"))},
      {R"({"skipped":[{"path":"x"}]})", i18n::trf("timeline.nothing_with_skips", {{"n", "1"}})},
  };
  for (const auto& c : cases) EXPECT_EQ(summarize_save(read_save(parse(c.answer))), c.want) << c.answer;
  EXPECT_TRUE(read_save(parse(R"({"outcome":"saved"})")).new_moment);
  // The outcome is compared exactly, so a different letter case does not count as a new moment.
  EXPECT_FALSE(read_save(parse(R"({"outcome":"Saved"})")).new_moment);
}

TEST(TimelineAnswers, OnlyTheTwoRefusalCodesAreTold) {
  using tessomar_desktop::FailureKind;
  using tessomar_desktop::Failure;
  // The same failure is used three times with only its code changed, so the code alone makes the
  // difference.
  Failure f = Failure::of(FailureKind::refused, "");
  f.code = "version.not_enabled";
  EXPECT_EQ(save_refusal(f), SaveRefusal::not_enabled);
  f.code = "version.needs_consent";
  EXPECT_EQ(save_refusal(f), SaveRefusal::needs_consent);
  f.code = "version.busy";
  EXPECT_FALSE(save_refusal(f));
  // Here the code's text stands in the failure's message while `code` is not set, which must not
  // count as a refusal.
  EXPECT_FALSE(save_refusal(Failure::of(FailureKind::failed, "version.not_enabled")));
}

// A refused history is read only from its own code with a `refused` object naming a text path and a
// known why; the sentence names the place under the book and never mixes the languages.
TEST(TimelineAnswers, ARefusedHistoryIsReadOnlyFromItsCodeAndWholeObject) {
  // Builds a failure as the companion's refusal would arrive: the code, a message in Chinese, and
  // the raw answer that holds the `refused` object.
  const auto failed = [](const char* code, const char* raw) -> Fallible<Value> {
    Failure f = Failure::of(FailureKind::refused, "这本书的历史现在打不开");
    f.code = code;
    f.raw = parse(raw);
    return f;
  };
  const char* kLink = R"({"error":{"code":"version.history_refused"},"refused":{"path":".tessomar","why":"link"}})";
  const std::optional<HistoryRefusal> link = refusal_of(failed("version.history_refused", kLink));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->path, ".tessomar");
  EXPECT_EQ(link->why, HistoryRefusal::Why::link);
  // Each case breaks one condition: a different code with a whole object, no object, an unknown
  // why, a path that is a number, and a text in place of the object.
  const struct {
    const char* code;
    const char* raw;
  } none[] = {
      {"version.store_failed", kLink},
      {"version.history_refused", R"({"error":{}})"},
      {"version.history_refused", R"({"refused":{"path":".tessomar","why":"swapped"}})"},
      {"version.history_refused", R"({"refused":{"path":7,"why":"link"}})"},
      {"version.history_refused", R"({"refused":"link"})"},
  };
  for (const auto& c : none) EXPECT_FALSE(refusal_of(failed(c.code, c.raw))) << c.raw;
  // The same JSON as a successful answer is no refusal, since only a failure is looked at.
  EXPECT_FALSE(refusal_of(Fallible<Value>(parse(kLink))));

  // The reason is kept as a phrase and put into words only when told, so this one object can be
  // checked in both languages below.
  const HistoryRefusal system{".tessomar/history", HistoryRefusal::Why::system,
                              i18n::Phrase::of("error.with_reason", {i18n::Phrase::arg("e", i18n::Phrase::of("error.other")),
                                                                     i18n::Phrase::arg("reason", i18n::Phrase::of("errno.disk_failed"))})};
  for (const bool english : {false, true}) {
    i18n::EN = english;
    for (const HistoryRefusal& r : {*link, system, HistoryRefusal{".tessomar/history", HistoryRefusal::Why::not_folder, {}}}) {
      const std::string told = tell_refused(r, "/书/甲");
      EXPECT_NE(told.find("/书/甲/" + r.path), std::string::npos) << told;
      EXPECT_NE(told.find(english ? "Try Again" : "再试一次"), std::string::npos) << told;
      // Only the path holds the other language's letters.
      const std::string rest = told.substr(0, told.find("/书/甲")) + told.substr(told.find("/书/甲") + std::string("/书/甲").size());
      // Looks for a word of the other language in what is left. For Chinese it is "history can"
      // and not "history", because the refused path `.tessomar/history` holds that word in either
      // language.
      EXPECT_EQ(rest.find(english ? "历史" : "history can"), std::string::npos) << told;
    }
    EXPECT_NE(tell_refused(system, "/b").find(english ? "the disk failed" : "磁盘读写出错"), std::string::npos);
  }
  i18n::EN = false;
}

// The wide space U+3000, common in Chinese text, is trimmed like the others, and a note of nothing
// but spaces becomes the default. Spaces inside a note are not touched on.
TEST(TimelineAnswers, ManualNoteIsTrimmedOrTheDefault) {
  EXPECT_EQ(manual_note(" \u3000 \t"), i18n::tr("timeline.default_note"));
  EXPECT_EQ(manual_note("\u3000 第三章写完 \n"), "第三章写完");
  EXPECT_EQ(automatic_note(CheckpointReason::book_closed), "合上这本书");
}

// The notes the program writes itself are stored in fixed Chinese words and translated only when
// shown, so a book reads right after the language changes. An author's own note, such as the last
// case, passes unchanged.
TEST(TimelineAnswers, FixedNotesShowInTheInterfaceLanguage) {
  i18n::EN = true;
  const struct {
    std::string stored;
    std::string shown;
  } cases[] = {
      {std::string(automatic_note(CheckpointReason::paused_writing)), "Paused writing here"},
      {std::string(automatic_note(CheckpointReason::card_switch)), "Switched cards"},
      {std::string(automatic_note(CheckpointReason::book_closed)), "Closed the book"},
      {std::string(automatic_note(CheckpointReason::before_ai_edit)), "Before the AI's edit"},
      {"还原前的文字", "The text before reverting"},
      {"留存此刻", "Kept this moment"},
      {"第三章写完", "第三章写完"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_note(c.stored), c.shown) << c.stored;
  i18n::EN = false;
  EXPECT_EQ(shown_note("写到这儿"), "写到这儿");
}

// Zero, a negative number, a fraction and a missing field all mean that nothing was migrated.
TEST(TimelineAnswers, MigratedCountsOnlyAPositiveWholeNumber) {
  EXPECT_TRUE(migrated_any(parse(R"({"migrated":3})")));
  for (const char* answer : {R"({"migrated":0})", R"({"migrated":-1})", R"({"migrated":2.5})", R"({})"}) {
    EXPECT_FALSE(migrated_any(parse(answer))) << answer;
  }
}

}  // namespace
