// The interface preferences of the session: what each choice changes at once, what it stores, and
// that widths and the prose layout are stored once after a run of changes.

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/export/exports.h"
#include "desktop/pool/work_pool.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/theme.h"
#include "desktop/session/tests/session_fixture.h"
#include "desktop/cards/cards.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "project/copy_scope.h"
#include "workspace/store.h"

namespace tessomar_desktop {
namespace {

using tsm_session_test::SessionTest;

// Holds the delayed writes until the test fires them.
struct ManualTimer {
  // Callbacks in the order they were asked for; none is dropped when a newer one arrives, so a
  // test can count them and also fire the outdated ones.
  std::vector<std::function<void()>> due;
  void install(App& app) {
    app.shell().pref_timer = [this](int ms, std::function<void()> fire) {
      // Every delayed preference write asks for the same 400 ms. A different delay fails the test
      // but the callback is still queued.
      EXPECT_EQ(ms, 400);
      due.push_back(std::move(fire));
    };
  }
  void fire_all() {
    // The list is emptied before the first callback runs, so one that asks for another delay adds
    // to a fresh list instead of the one being walked, and a second call repeats nothing.
    for (auto& f : std::exchange(due, {})) f();
  }
};

std::string text(const QString& s) { return s.toStdString(); }

// 1.7f is really about 1.70000005, yet "1.7" is enough to get the same float back. 1e21f shows the
// other end: it is written out in full, without an exponent.
TEST(FloatPrefText, TheShortestDecimalThatReadsBack) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{248, "248"}, {312.5f, "312.5"}, {1.7f, "1.7"}, {0.1f, "0.1"}, {660, "660"}, {1e21f, "1000000020040877342720"}};
  for (const auto& c : cases) {
    EXPECT_EQ(float_pref_text(c.value), c.text);
    // Compared exactly, with no tolerance: a width or size must not drift by being stored and
    // loaded again.
    EXPECT_EQ(finite_float_from_pref(float_pref_text(c.value)), c.value) << c.text;
  }
}

// The steps are 15, 17, 19, 21 for the size, 1.5, 1.7, 2.0 for the line height and 560, 660, 780
// for the width. Size 18 lies midway between 17 and 19 and gives 17; width 9999 is clamped to 780.
// Missing, unreadable and non-finite values take the defaults 17, 1.7 and 660, so "-inf" gives 660
// and not the smallest width.
TEST(ProseLayoutFromPrefs, ClampedSnappedToTheNearerStepTheSmallerOnATie) {
  const struct {
    const char* size;
    const char* line;
    const char* width;
    ProseLayout want;
  } cases[] = {
      {nullptr, nullptr, nullptr, {17, 1.7f, 660}},
      {"16", "1.6", "720", {15, 1.5f, 660}},
      {"100", "1.85", "610", {21, 1.7f, 560}},
      {"abc", "inf", "nan", {17, 1.7f, 660}},
      {"18", "0", "9999", {17, 1.5f, 780}},
      {"20", "2", "-inf", {19, 2.0f, 660}},
  };
  for (const auto& c : cases) {
    // A null pointer stands for a preference that was never stored; it has to become an empty
    // optional, as a string cannot be built from null.
    auto read = [](const char* text) { return finite_float_from_pref(text ? std::optional<std::string>(text) : std::nullopt); };
    const ProseLayout got = ProseLayout::from_prefs(read(c.size), read(c.line), read(c.width));
    EXPECT_EQ(got.font_size, c.want.font_size) << (c.size ? c.size : "-");
    EXPECT_EQ(got.line_height, c.want.line_height) << (c.line ? c.line : "-");
    EXPECT_EQ(got.max_width, c.want.max_width) << (c.width ? c.width : "-");
  }
}

// The language flag is global to the process, so the test sets it first and ends with it back on
// Chinese.
TEST_F(SessionTest, ALanguageSwitchRelabelsTheWindowAndIsStored) {
  i18n::EN = false;
  app.shell().set_lang(false);  // the language in use: nothing at all
  EXPECT_FALSE(app.toast().text.has_value());
  EXPECT_FALSE(tessomar_workspace::pref_get("lang").has_value());

  app.shell().set_lang(true);
  EXPECT_TRUE(i18n::EN);
  EXPECT_EQ(tessomar_workspace::pref_get("lang"), "en");
  // The expected texts are looked up after the switch, so they are the English ones: a title or
  // placeholder left in Chinese would not match.
  EXPECT_EQ(text(window->windowTitle()), std::string(i18n::tr("brand.title")));
  EXPECT_EQ(text(app.editor()->placeholder()), std::string(i18n::tr("editor.placeholder")));
  EXPECT_EQ(app.toast().text, i18n::trf("toast.lang_set", {{"k", std::string(i18n::tr("settings.lang_en"))}}));
  EXPECT_FALSE(app.toast().is_error);
  // The chat history's search keeps the language it was built in.
  i18n::EN = false;
  // The flag is flipped by hand around this lookup to get the Chinese wording without `set_lang`,
  // which would relabel the window and store the choice.
  const std::string chinese_search(i18n::tr("chat.search_placeholder"));
  i18n::EN = true;
  EXPECT_EQ(text(app.chat().chat_search_input()->placeholder()), chinese_search);

  app.shell().set_lang(false);
  EXPECT_FALSE(i18n::EN);
  EXPECT_EQ(tessomar_workspace::pref_get("lang"), "zh");
}

TEST_F(SessionTest, AThemeSwitchIsAppliedStoredAndToldEvenWhenUnchanged) {
  // Night comes twice in a row, so the second round covers choosing the theme already in use. The
  // toast is dismissed before each round, or the one left from the first would satisfy the check.
  for (ThemeKind kind : {ThemeKind::night, ThemeKind::night, ThemeKind::paper}) {
    app.dismiss_toast();
    app.shell().set_theme(kind);
    EXPECT_EQ(app.shell().look().theme, kind);
    EXPECT_EQ(tessomar_workspace::pref_get("theme"), std::string(theme::stored_name(kind)));
    EXPECT_EQ(app.toast().text,
              i18n::trf("toast.theme_set", {{"k", std::string(i18n::tr(theme::text_key(kind)))}}));
  }
}

TEST_F(SessionTest, AStoreThatCannotBeWrittenKeepsTheChoiceAndSaysSo) {
  // A file where the profile's store folder should be.
  std::filesystem::remove_all(env.tmp / "root");
  // With a plain file in the folder's place, nothing can be created beneath it, so every store
  // write from here on fails.
  tsm_test::write_file(env.tmp / "root", "not a folder");
  app.shell().set_lang(true);
  // The switch stays in effect although it could not be stored: a failed write is reported, not
  // rolled back.
  EXPECT_TRUE(i18n::EN);
  EXPECT_TRUE(app.toast().is_error);
  EXPECT_EQ(app.toast().text, i18n::trf("toast.lang_set_no_persist", {{"k", std::string(i18n::tr("settings.lang_en"))}}));
  // Put back by hand, since `set_lang` would try to store again and raise a toast of its own. The
  // texts expected below are then looked up in Chinese, the language they will be shown in.
  i18n::EN = false;

  app.shell().toggle_sidebar_collapsed();
  EXPECT_TRUE(app.shell().look().sidebar_collapsed);
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.pref_write_failed")));

  // Every other choice says so the same way, in its own words where its toast names it; the body
  // layout also when its write is the one made before the window goes.
  const std::string unstored(i18n::tr("toast.pref_write_failed"));
  const struct {
    const char* name;
    std::function<void()> choose;
    std::string told;
  } choices[] = {
      {"file name extensions", [&] { app.settings().set_show_file_ext(true); }, unstored},
      {"copy scope", [&] { app.settings().set_copy_scope(tessomar_project::copy_scope::CopyScope::card); }, unstored},
      {"prose font", [&] { app.shell().set_prose_font(std::string("Noto Serif CJK SC")); }, unstored},
      {"PDF template", [&] { app.exports().pick_pdf_template("novel"); }, unstored},
      {"theme", [&] { app.shell().set_theme(ThemeKind::night); },
       i18n::trf("toast.theme_set_no_persist", {{"k", std::string(i18n::tr(theme::text_key(ThemeKind::night)))}})},
      {"body layout",
       [&] {
         // Starts from the layout in use and changes the width alone, so the call is a real
         // change; an unchanged layout would schedule no write and there would be nothing to fail.
         ProseLayout wider = app.shell().look().prose;
         wider.max_width += 40;
         app.shell().set_prose(wider);
         // Makes the waiting write now instead of after its delay, so its failure is already told
         // when the loop checks the toast.
         app.shell().write_pending_prose();
       },
       unstored},
  };
  for (const auto& c : choices) {
    // Several choices share the same wording, so a toast left standing from the one before could
    // hide a choice that said nothing.
    app.dismiss_toast();
    c.choose();
    EXPECT_TRUE(app.toast().is_error) << c.name;
    EXPECT_EQ(app.toast().text, c.told) << c.name;
  }
}

TEST_F(SessionTest, BookkeepingThatCannotBeStoredIsToldOnceUntilAWriteSucceeds) {
  open_and_wait(make_book("记账"), AfterOpen::studio());
  const std::filesystem::path store_root = env.tmp / "root";
  // Removes the whole store, with whatever was written so far, and blocks its path with a file.
  const auto break_store = [&] {
    std::filesystem::remove_all(store_root);
    tsm_test::write_file(store_root, "not a folder");
  };
  // Clears only the blocking file and leaves the path free for the next write to make the folder.
  // A store that is already a folder is kept as it is.
  const auto mend_store = [&] {
    if (!std::filesystem::is_directory(store_root)) std::filesystem::remove(store_root);
  };
  const std::string unstored(i18n::tr("toast.pref_write_failed"));
  // Each is a different write every time it runs.
  int turn = 0;
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"settings page", [&] { app.settings().pick_category(++turn % 2 ? SettingsCategory::prefs : SettingsCategory::ai); }},
      {"folded folder", [&] { app.cards().toggle_collapse(id("卷一")); }},
      {"card last open", [&] { ASSERT_TRUE(app.studio().select(id(++turn % 2 ? "乙" : "丙"))); }},
  };
  for (const auto& [name, write] : writes) {
    mend_store();
    // This write succeeds and so re-arms the warning that an earlier round used up; without it the
    // failing write below would stay silent from the second round on. Called twice in a row, the
    // settings page and the card get one odd and one even turn, so the second call has something
    // new to store.
    write();
    break_store();
    app.dismiss_toast();
    write();
    EXPECT_TRUE(app.toast().is_error) << name;
    EXPECT_EQ(app.toast().text, unstored) << name;
    // Told once: the next clicks of the same kind, and of any other bookkeeping, say nothing more.
    app.dismiss_toast();
    // Runs the failing kind again together with the other two: the warning is shared by all
    // bookkeeping, not kept for each kind.
    for (const auto& [other, again] : writes) again();
    EXPECT_FALSE(app.toast().text) << name;
  }
  // Once the store takes writes again, bookkeeping is stored as before, without a word.
  mend_store();
  // A category the loop never picked, so finding it in the store proves that this very write went
  // through.
  app.settings().pick_category(SettingsCategory::about);
  EXPECT_EQ(tessomar_workspace::pref_get("settings_cat"), "about");
  EXPECT_FALSE(app.toast().text);
}

// The sidebar is held between 200 and 480: 100 becomes 200 and 999 becomes 480, while 312.5 is
// kept with its fraction.
TEST_F(SessionTest, WidthsAreClampedAndStoredOnceAfterTheLastChange) {
  ManualTimer timer;
  timer.install(app);
  app.shell().set_sidebar_width(100);
  EXPECT_EQ(app.shell().look().sidebar_width, 200);
  app.shell().set_sidebar_width(999);
  EXPECT_EQ(app.shell().look().sidebar_width, 480);
  app.shell().set_sidebar_width(312.5f);
  app.shell().set_chat_side_width(300);
  // Each change asks for its own delayed write, three for the sidebar and one for the chat side.
  // All four are fired, and what is stored must still be the final width of each.
  ASSERT_EQ(timer.due.size(), 4u);
  timer.fire_all();
  EXPECT_EQ(tessomar_workspace::pref_get("sidebar_width"), "312.5");
  EXPECT_EQ(tessomar_workspace::pref_get("chat_side_width"), "300");

  // A drag keeps the edge under the pointer: the offset is taken on the first move after a press.
  app.shell().press_width_handle();
  // The pointer is at 300 and the edge at 312.5, so this move only fixes the offset at 12.5 and
  // the width stays. The next move to 310 then gives 310 + 12.5 = 322.5.
  app.shell().drag_sidebar_width(300);
  EXPECT_EQ(app.shell().look().sidebar_width, 312.5f);
  app.shell().drag_sidebar_width(310);
  EXPECT_EQ(app.shell().look().sidebar_width, 322.5f);

  app.shell().reset_sidebar_width();
  app.shell().reset_sidebar_width();
  // Whatever the drags queued fires together with the resets, and the default of 248 still has to
  // be what ends up stored.
  timer.fire_all();
  EXPECT_EQ(app.shell().look().sidebar_width, 248);
  EXPECT_EQ(tessomar_workspace::pref_get("sidebar_width"), "248");
}

TEST_F(SessionTest, OnlyTheLastOfTwoProseChangesIsStored) {
  ManualTimer timer;
  timer.install(app);
  app.shell().set_prose({19, 1.7f, 660});
  app.shell().set_prose({19, 2.0f, 780});
  app.shell().set_prose({19, 2.0f, 780});  // unchanged: no further write
  // Two callbacks for three calls: the third layout equals the one in use and schedules nothing.
  ASSERT_EQ(timer.due.size(), 2u);
  timer.fire_all();
  // The layout is written on the work pool, so the store may be read only once the pool has
  // finished.
  tessomar_desktop::work_pool().waitForDone();
  EXPECT_EQ(tessomar_workspace::pref_get("prose_font_size"), "19");
  EXPECT_EQ(tessomar_workspace::pref_get("prose_line_height"), "2");
  EXPECT_EQ(tessomar_workspace::pref_get("prose_max_width"), "780");
}

// A quit within the delay of the last prose change still stores it; the delayed write that comes
// after changes nothing.
TEST_F(SessionTest, AQuitBeforeTheDelayedWriteStoresTheLastProseLayout) {
  ManualTimer timer;
  timer.install(app);
  app.shell().set_prose({21, 1.5f, 560});
  // Posted instead of called directly, because a quit before the event loop runs has no effect.
  // The manual timer holds the delayed write back, so the values found afterwards can only come
  // from the quit itself.
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  EXPECT_EQ(tessomar_workspace::pref_get("prose_font_size"), "21");
  EXPECT_EQ(tessomar_workspace::pref_get("prose_line_height"), "1.5");
  EXPECT_EQ(tessomar_workspace::pref_get("prose_max_width"), "560");

  // Stored behind the window's back as a marker: if the outdated callback still wrote the layout,
  // it would put 21 back in place of 15.
  ASSERT_TRUE(tessomar_workspace::pref_set("prose_font_size", "15"));
  timer.fire_all();
  tessomar_desktop::work_pool().waitForDone();
  EXPECT_EQ(tessomar_workspace::pref_get("prose_font_size"), "15");
  // Nothing waits: a second flush writes nothing.
  app.shell().write_pending_prose();
  // Still the marker, so the flush found nothing pending and did not simply write the current
  // layout again.
  EXPECT_EQ(tessomar_workspace::pref_get("prose_font_size"), "15");
}

TEST_F(SessionTest, FlagsCategoryAndCopyScopeAreStoredAndReadStrictly) {
  app.shell().toggle_chat_side_collapsed();
  EXPECT_EQ(tessomar_workspace::pref_get("chat_side_collapsed"), "1");
  app.shell().set_show_rule_lines(false);
  EXPECT_EQ(tessomar_workspace::pref_get("show_rule_lines"), "0");
  app.settings().pick_category(SettingsCategory::ai);
  EXPECT_EQ(tessomar_workspace::pref_get("settings_cat"), "ai");
  // Entering the settings screen must keep the category picked before and not fall back to
  // another.
  app.shell().navigate(Screen::settings);
  EXPECT_EQ(app.settings().state().category, SettingsCategory::ai);

  using tessomar_project::copy_scope::CopyScope;
  // Names are matched exactly: a capital letter, a leading space or an empty value gives the
  // paragraph scope, just as the stored name "paragraph" does.
  const struct {
    const char* stored;
    CopyScope scope;
  } cases[] = {{"sentence", CopyScope::sentence}, {"card", CopyScope::card},         {"Card", CopyScope::paragraph},
               {" card", CopyScope::paragraph},   {"paragraph", CopyScope::paragraph}, {"", CopyScope::paragraph}};
  for (const auto& c : cases) {
    // Written straight to the store, without telling the window: `copy_scope()` has to follow each
    // new value, so it cannot answer from a copy taken earlier.
    ASSERT_TRUE(tessomar_workspace::pref_set("copy_scope", c.stored));
    EXPECT_EQ(app.shell().copy_scope(), c.scope) << c.stored;
  }
}

}  // namespace
}  // namespace tessomar_desktop
