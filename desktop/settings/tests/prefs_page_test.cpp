// The preferences category against the stand-in companion: the overview's counts, a kind's pages,
// tabs and New card, and the detail, editor and delete confirmation of one asset; listings that
// fail or answer late.

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/components/text_input.h"
#include "desktop/settings/pref_grid.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/library_window.h"

namespace {

using namespace tessomar_desktop;
using namespace std::chrono_literals;

struct PrefsWindow : tsm_desktop_test::LibraryWindow {
  PrefsWindow() : LibraryWindow(tsm_desktop_test::prefs_from({}), 900) {
    app.set_toast_timer([](int, std::function<void()>) {});
  }
  const PrefsState& prefs() { return app.settings().state().prefs; }
  // An asset stored through the companion, as the other roads that make them do.
  void add(const std::string& kind, const std::string& slug, const std::string& name, const std::string& content) {
    auto out = jobs::call({"--json", "prefs", "add", "--name=" + name, "--", kind, slug}, {.limit = 20s, .input = content, .feed = jobs::Feed::exact});
    ASSERT_TRUE(out) << out.error().message;
  }
  // A never-again rule stored as the proofreader's button and `tessomar prefs never` store one.
  void never(std::vector<std::string> words) {
    jobs::Args args{"--json", "prefs", "never"};
    args.insert(args.end(), words.begin(), words.end());
    auto out = jobs::call(args, {.limit = 20s});
    ASSERT_TRUE(out) << out.error().message;
  }
  void open_category() {
    app.shell().navigate(Screen::settings);
    app.settings().pick_category(SettingsCategory::prefs);
    ASSERT_TRUE(wait([&] { return prefs().loaded; }));
  }
  // A body built in a pass is shown by its layout on the event loop's next turn.
  bool shown(const char* id) {
    pass();
    QCoreApplication::processEvents();
    return visible(id);
  }
  void click(const char* id) {
    // A body built in the last pass is shown by its layout on the event loop's next turn.
    ASSERT_TRUE(wait([&] { return find(id) != nullptr && find(id)->isVisible(); })) << id;
    QWidget* w = find(id);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    pass();
  }
  std::string text(const char* id) { return find<QLabel>(id)->text().toStdString(); }
};

const std::string kTwoRules =
    R"({"entries":[{"when":"a","never":"b","why":"w","from":"ignore"},{"when":"c","never_any":true}]})";

TEST(PrefsPage, TheOverviewCountsAndAKindPagesThroughTheAuthorsCards) {
  PrefsWindow w;
  w.add("rule", "mine", "", kTwoRules);
  for (int i = 1; i <= 9; ++i) w.add("prompt", "p" + std::to_string(i), "P" + std::to_string(i), "ask " + std::to_string(i));
  w.open_category();
  EXPECT_FALSE(w.shown("prefs-loading"));
  EXPECT_EQ(w.text("rule-count"), "2");
  EXPECT_EQ(w.text("prompt-count"), "9");
  EXPECT_EQ(w.text("style-count"), "0");

  w.click("prompt");
  // Page 1 holds New and eight cards; page 2 the ninth.
  EXPECT_TRUE(w.shown("prefs-new") && w.shown("pc-p8-0"));
  EXPECT_FALSE(w.find("pc-p9-0"));
  EXPECT_EQ(w.text("prefs-tab-mine"), "Mine (9)");
  EXPECT_EQ(w.text("prefs-page"), "1 / 2");
  EXPECT_FALSE(w.find("prefs-prev")->isEnabled());
  w.click("prefs-next");
  EXPECT_TRUE(w.shown("pc-p9-0"));
  EXPECT_FALSE(w.find("prefs-new"));
  EXPECT_EQ(w.text("prefs-page"), "2 / 2");
  EXPECT_FALSE(w.find("prefs-next")->isEnabled());

  // A stored page past the end shows the last one, and Previous steps from the page shown.
  tsm_desktop_test::state_of(w.app.settings()).prefs.page = 5;
  w.pass();
  EXPECT_EQ(w.text("prefs-page"), "2 / 2");
  w.click("prefs-prev");
  EXPECT_EQ(w.text("prefs-page"), "1 / 2");

  // New on a kind made elsewhere says where its assets come from.
  w.click("prefs-new");
  EXPECT_EQ(w.app.toast().text, i18n::tr("prefs.empty_prompt"));

  // The built-in examples: no New card, and a click opens nothing.
  w.click("prefs-tab-builtin");
  EXPECT_EQ(w.text("prefs-tab-builtin"), "Built-in (3)");
  EXPECT_FALSE(w.find("prefs-new"));
  EXPECT_FALSE(w.find("prefs-page"));
  w.click("pc-\xe6\xaf\x8f\xe7\xab\xa0\xe5\x8f\xa6\xe8\xb5\xb7\xe4\xb8\x80\xe9\xa1\xb5-0");  // 每章另起一页
  EXPECT_FALSE(w.prefs().detail);

  // A style's New card opens the new-style dialog.
  w.click("prefs-back");
  w.click("style");
  w.click("prefs-new");
  EXPECT_TRUE(w.app.settings().state().paper.new_style);
  EXPECT_TRUE(w.shown("paper-new-save"));
  w.click("paper-new-close");
  EXPECT_FALSE(w.app.settings().state().paper.new_style);
  // Leaving the page and coming back keeps the kind open.
  w.app.shell().navigate(Screen::home);
  w.open_category();
  // The listing read again on the way back may land after the first pass.
  EXPECT_TRUE(w.wait([&] { return w.shown("prefs-back"); }));
}

TEST(PrefsPage, AnAssetIsShownEditedAndDeletedThroughTheCompanion) {
  PrefsWindow w;
  w.add("prompt", "tone", "Tone", "keep it plain");
  w.add("rule", "house", "", kTwoRules);
  // The author's own rules: two from the proofreader in one work, one from the command line.
  w.never({"--work=w1", "--becomes=\u597d", "--", "\u574f"});
  w.never({"--work=w1", "--becomes=\u5bf9", "--", "\u9519"});
  w.never({"--becomes=\u7532", "--", "\u4e59"});
  w.open_category();
  w.click("prompt");
  w.click("pc-tone-0");
  ASSERT_TRUE(w.shown("pd-title"));
  EXPECT_EQ(w.text("pd-title"), "Tone");
  EXPECT_FALSE(w.shown("pd-why"));
  EXPECT_FALSE(w.shown("pd-from"));

  w.click("pd-edit");
  EXPECT_FALSE(w.prefs().detail);
  ASSERT_TRUE(w.shown("pref-edit-save"));
  EXPECT_EQ(w.app.settings().pref_name_input()->text(), "Tone");
  EXPECT_EQ(w.app.settings().pref_content_input()->text(), "keep it plain");
  // The name is a whole dialog field, its text clear of the border.
  EXPECT_EQ(tsm_desktop_test::drawn_full_height(w.app.settings().pref_name_input(), 32), "");
  // Empty content is refused before any call.
  w.app.settings().pref_content_input()->set_text(" \n ");
  w.click("pref-edit-save");
  EXPECT_EQ(w.prefs().notice, i18n::Phrase::of("prefs.err_empty"));
  EXPECT_TRUE(w.shown("pref-edit-notice"));
  w.app.settings().pref_name_input()->set_text("  Voice ");
  w.app.settings().pref_content_input()->set_text("warmer\n");
  w.click("pref-edit-save");
  ASSERT_TRUE(w.wait_settled([&] { return !w.prefs().busy && !w.prefs().edit_target; }));
  const PreferenceItem* saved = settings::prefs::find_item(w.prefs().kinds, "prompt", "tone");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->name, "Voice");
  EXPECT_EQ(saved->content, "warmer\n");
  EXPECT_FALSE(w.prefs().notice);

  // A rule's detail names where it came from and has no Edit; deleting from a set of the author's
  // making elsewhere asks for its whole set.
  w.click("prefs-back");
  w.click("rule");
  w.click("pc-house-0");
  EXPECT_EQ(w.text("pd-title"), "a \xe2\x86\x92 b");
  EXPECT_TRUE(w.shown("pd-from"));
  EXPECT_FALSE(w.shown("pd-edit"));
  w.click("pd-del");
  ASSERT_TRUE(w.shown("pref-del-go"));
  EXPECT_EQ(w.text("pref-del-blurb"), i18n::trf("prefs.del_blurb_set", {{"n", "2"}}));
  w.click("pref-del-cancel");

  // The author's own rules are one set, whichever way each was made; one of them goes alone and
  // the others stay, in its work and outside it.
  EXPECT_EQ(settings::prefs::rules_of(w.prefs().kinds, "never-again").size(), 3u);
  EXPECT_FALSE(w.find("pc-never-again-3"));
  w.click("pc-never-again-1");
  EXPECT_EQ(w.text("pd-title"), "\u574f \xe2\x86\x92 \u597d");
  w.click("pd-del");
  ASSERT_TRUE(w.shown("pref-del-go"));
  EXPECT_EQ(w.text("pref-del-blurb"), i18n::tr("prefs.del_blurb"));
  w.click("pref-del-go");
  ASSERT_TRUE(w.wait_settled([&] { return !w.prefs().busy; }));
  EXPECT_FALSE(w.prefs().notice);
  std::vector<std::string> left;
  for (const auto& rule : settings::prefs::rules_of(w.prefs().kinds, "never-again")) left.push_back(rule.when);
  EXPECT_EQ(left, (std::vector<std::string>{"\u4e59", "\u9519"}));
  EXPECT_EQ(settings::prefs::rules_of(w.prefs().kinds, "house").size(), 2u);
  // A rule the companion no longer holds is not reported as deleted.
  std::optional<settings::prefs::RuleItem> gone = settings::prefs::rule_at(w.prefs().kinds, "never-again", 1);
  ASSERT_TRUE(gone);
  gone->when = "\u65e0";
  w.app.settings().ask_delete_rule_entry(*gone);
  w.pass();
  w.click("pref-del-go");
  ASSERT_TRUE(w.wait_settled([&] { return !w.prefs().busy; }));
  EXPECT_EQ(w.prefs().notice, i18n::Phrase::of("prefs.delete_failed"));

  w.app.settings().ask_delete_pref("rule", "house");
  w.pass();
  w.click("pref-del-go");
  ASSERT_TRUE(w.wait_settled([&] { return !w.prefs().busy; }));
  EXPECT_EQ(settings::prefs::kind_count(w.prefs().kinds, "rule"), 2u);
  EXPECT_FALSE(w.shown("pc-house-0"));

  // The detail of an asset gone meanwhile is not drawn; editing it says it is gone.
  w.app.settings().open_pref_detail("rule", "house", 0);
  w.pass();
  EXPECT_FALSE(w.shown("pd-title"));
  w.app.settings().close_pref_detail();
  w.app.settings().open_pref_edit("prompt", "gone");
  EXPECT_EQ(w.prefs().notice, i18n::Phrase::of("prefs.gone"));
  EXPECT_FALSE(w.prefs().edit_target);
}

TEST(PrefsPage, FailedAndOvertakenListingsKeepWhatWasShown) {
  PrefsWindow w;
  w.add("prompt", "tone", "Tone", "keep it plain");
  w.open_category();
  ASSERT_EQ(settings::prefs::kind_count(w.prefs().kinds, "prompt"), 1u);

  // A listing overtaken by a newer one is dropped when it answers.
  w.add("prompt", "late", "Late", "text");
  w.app.settings().refresh_prefs();
  tsm_desktop_test::state_of(w.app.settings()).prefs.list_generation += 1;
  w.settle();
  EXPECT_EQ(settings::prefs::kind_count(w.prefs().kinds, "prompt"), 1u);

  // A failed listing keeps the last one and says so on the overview.
  w.script(R"([{"match":["--json","prefs","list"],"stderr":"no store","exit":1}])");
  w.app.settings().refresh_prefs();
  w.settle();
  EXPECT_EQ(settings::prefs::kind_count(w.prefs().kinds, "prompt"), 1u);
  ASSERT_TRUE(w.shown("prefs-notice"));
  EXPECT_EQ(w.text("prefs-notice"), i18n::tr("prefs.load_failed"));

  // A failed deletion stays on the line through the listing after it.
  w.script(R"([{"match":["--json","prefs","remove"],"stderr":"locked","exit":1}])");
  w.app.settings().ask_delete_pref("prompt", "tone");
  w.app.settings().confirm_delete_pref();
  w.settle();
  EXPECT_EQ(w.prefs().notice, i18n::Phrase::of("prefs.delete_failed"));
  EXPECT_EQ(settings::prefs::kind_count(w.prefs().kinds, "prompt"), 2u);
}

}  // namespace
