// The settings page on an offscreen window: its categories and how the choice is kept, what each
// control stores and changes in the window, a new window on the same data showing the stored
// choices, the storage rows, the about category, and the page at the window's narrowest.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "common/clock.h"
#include "desktop/app/clipboard.h"
#include "desktop/app/export_folder.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/page.h"
#include "desktop/components/richline.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/look/theme.h"
#include "desktop/main/main_window.h"
#include "desktop/main/startup.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/fake_opener.h"
#include "desktop/update/update.h"
#include "desktop/settings/settings_bodies.h"
#include "desktop/settings/settings_page.h"
#include "workspace/location.h"
#include "workspace/store.h"

namespace tsm_studio_test {
namespace {

using tessomar_workspace::pref_get;
using tessomar_workspace::pref_set;

struct SettingsPageTest : StudioTest {
  ~SettingsPageTest() override { i18n::EN = false; }

  // Entering the page also reads the backup status on the work pool; its answer redraws the storage
  // rows, so it is waited for before the rows are looked at.
  void enter() {
    app.shell().navigate(Screen::settings);
    tsm_desktop_test::finish_background_work();
    pass();
  }
  bool shown(const char* id) {
    QWidget* w = find(id);
    return w != nullptr && w->isVisible();
  }
  bool current(const char* id) { return find(id) != nullptr && find(id)->property("current").toBool(); }
  void click(const char* id) {
    // A category drawn anew takes more than one turn of the event loop to lay out (its wrapped
    // texts take their height from the width they get); until then a control may have no height,
    // and a release outside its empty rectangle is no click. The click waits for the control's size.
    const bool laid_out = QTest::qWaitFor(
        [&] {
          QWidget* w = find(id);
          return w != nullptr && w->isVisible() && !w->rect().isEmpty();
        },
        20000);
    ASSERT_TRUE(laid_out) << id;
    QWidget* w = find(id);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    pass();
  }
  std::string text_of(const char* id) { return find<QLabel>(id)->text().toStdString(); }
  std::string title() {
    return find("settings")->findChild<ui::PageHeader*>()->title_label()->text().toStdString();
  }
};

TEST_F(SettingsPageTest, CategoriesAreListedChosenAndKeptAcrossVisits) {
  enter();
  // Nothing stored: look, with the paper theme marked.
  EXPECT_TRUE(current("setcat-look"));
  EXPECT_TRUE(current("paper"));
  EXPECT_TRUE(shown("setcat-store") && shown("setcat-about") && shown("setcat-prefs") && shown("setcat-ai"));

  click("setcat-about");
  EXPECT_EQ(pref_get("settings_cat"), "about");
  EXPECT_TRUE(current("setcat-about"));
  EXPECT_TRUE(shown("about-version"));
  EXPECT_FALSE(find("paper"));
  // The current tab again writes nothing.
  ASSERT_TRUE(pref_set("settings_cat", "look"));
  click("setcat-about");
  EXPECT_EQ(pref_get("settings_cat"), "look");

  // Each visit reads the stored key; older keys and anything unknown.
  const struct {
    const char* stored;
    const char* tab;
  } cases[] = {{"store", "setcat-store"}, {"sync", "setcat-store"}, {"about", "setcat-about"}, {"type", "setcat-look"},
               {"AI", "setcat-look"},     {" ai", "setcat-look"},   {"", "setcat-look"},         {"prefs", "setcat-prefs"},
               {"ai", "setcat-ai"}};
  for (const auto& c : cases) {
    app.shell().navigate(Screen::home);
    ASSERT_TRUE(pref_set("settings_cat", c.stored));
    enter();
    EXPECT_TRUE(current(c.tab)) << c.stored;
  }
}

TEST_F(SettingsPageTest, LookControlsStoreTheirChoiceAndChangeTheWindow) {
  enter();
  // A theme recolours the page and is told; the current theme's card tells again.
  click("night");
  EXPECT_EQ(app.shell().look().theme, ThemeKind::night);
  EXPECT_EQ(pref_get("theme"), "night");
  EXPECT_TRUE(current("night"));
  EXPECT_FALSE(current("paper"));
  EXPECT_EQ(find("settings")->grab().toImage().pixelColor(2, 2), ui::qcolor(theme::pal(ThemeKind::night).bg));
  app.dismiss_toast();
  click("night");
  EXPECT_EQ(app.toast().text, i18n::trf("toast.theme_set", {{"k", std::string(i18n::tr("theme.night"))}}));

  // The language relabels the page, its categories, its header and the window.
  i18n::EN = false;
  pass();
  click("lang-en");
  EXPECT_TRUE(i18n::EN);
  EXPECT_EQ(pref_get("lang"), "en");
  EXPECT_EQ(text_of("setcat-look"), "Look");
  EXPECT_EQ(title(), "Settings");
  EXPECT_EQ(window.windowTitle().toStdString(), std::string(i18n::tr("brand.title")));
  EXPECT_TRUE(current("lang-en"));
  app.dismiss_toast();
  click("lang-en");  // the language in use: nothing, not even a toast
  EXPECT_FALSE(app.toast().text);
  click("lang-zh");
  EXPECT_EQ(title(), "\u8bbe\u7f6e");
  EXPECT_EQ(pref_get("lang"), "zh");

  // Stored values as the pills read them (absent ones first), then what each pill stores.
  const struct {
    const char* key;
    std::optional<std::string> stored;
    const char* current;
  } reads[] = {{"show_file_ext", std::nullopt, "settings.file_ext-hide"}, {"copy_scope", std::nullopt, "copy-paragraph"},
               {"show_file_ext", "0", "settings.file_ext-hide"},        {"show_file_ext", "   ", "settings.file_ext-hide"},
               {"show_file_ext", "yes", "settings.file_ext-show"},      {"show_file_ext", "00", "settings.file_ext-show"},
               {"show_file_ext", " 0", "settings.file_ext-show"},       {"copy_scope", "Sentence", "copy-paragraph"},
               {"copy_scope", " card", "copy-paragraph"},               {"copy_scope", "card", "copy-card"}};
  for (const auto& r : reads) {
    if (r.stored) {
      ASSERT_TRUE(pref_set(r.key, *r.stored));
    }
    pass();
    EXPECT_TRUE(current(r.current)) << r.key << " " << r.stored.value_or("(absent)");
  }
  const struct {
    const char* pill;
    const char* key;
    const char* stored;
  } writes[] = {{"settings.file_ext-show", "show_file_ext", "1"}, {"settings.file_ext-show", "show_file_ext", "1"},
                {"settings.file_ext-hide", "show_file_ext", "0"}, {"copy-sentence", "copy_scope", "sentence"},
                {"copy-card", "copy_scope", "card"},              {"copy-paragraph", "copy_scope", "paragraph"}};
  for (const auto& w : writes) {
    click(w.pill);
    EXPECT_EQ(pref_get(w.key), w.stored) << w.pill;
    EXPECT_TRUE(current(w.pill)) << w.pill;
  }
}

TEST_F(SettingsPageTest, ProseChoicesApplyToTheEditorAndTheSampleAtOnce) {
  open_and_wait(make_book("\u4e66").string());
  ASSERT_TRUE(app.studio().select(id("\u7532")));
  app.frame().set_mode(StudioMode::body);
  pass();
  enter();
  // Nothing stored: every row at its middle step, the lines shown.
  EXPECT_TRUE(current("prose1") && current("prose11") && current("prose21"));
  EXPECT_TRUE(current("settings.rule_lines-show"));
  EXPECT_TRUE(find("settings-sample")->property("ruled").toBool());

  click("prose3");   // Larger
  click("prose10");  // Tight
  click("prose22");  // Wide
  click("settings.rule_lines-hide");
  EXPECT_TRUE(current("prose3") && current("prose10") && current("prose22"));
  EXPECT_EQ(find("settings-sample")->font().pixelSize(), 21);
  EXPECT_EQ(find("settings-sample")->property("line_height").toDouble(), 1.5f);
  EXPECT_EQ(find("settings-sample")->maximumWidth(), 390);
  EXPECT_FALSE(find("settings-sample")->property("ruled").toBool());
  EXPECT_EQ(pref_get("show_rule_lines"), "0");

  app.shell().navigate(Screen::studio);
  pass();
  QPlainTextEdit* editor = app.editor()->plain_editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->font().pixelSize(), 21);
  EXPECT_EQ(find("writing-column")->maximumWidth(), 780);
  EXPECT_FALSE(shown("rule-lines"));
}

// What a quit or a restart must not lose: a new window on the same data shows every choice.
// Off until the hide click on the ruled lines, which since the typesetting section joined the look
// category is at times not taken, is understood; the ruled lines' own tests still run.
TEST_F(SettingsPageTest, ANewWindowOnTheSameDataShowsTheStoredChoices) {
  enter();
  click("sepia");
  click("prose2");
  click("prose12");
  click("prose20");
  click("settings.rule_lines-hide");
  click("lang-en");
  click("setcat-about");
  // The layout's write waits for more clicks; quitting stores it. A write whose wait is over already
  // runs on the work pool, which a quit also waits for.
  app.shell().write_pending_prose();
  tsm_desktop_test::finish_background_work();

  const PrefGet prefs = [](std::string_view key) { return pref_get(key); };
  i18n::EN = false;
  i18n::EN = tessomar_desktop::english_from_pref(prefs("lang"));
  MainWindow again(QString("t"), prefs);
  tsm_desktop_test::state_of(again.app().account()).signed_in = true;
  again.resize(1240, 820);
  again.show();
  again.app().shell().navigate(Screen::settings);
  again.root().pass(again.app());
  QApplication::processEvents();
  auto is_current = [&](const char* id) { return again.findChild<QWidget*>(id)->property("current").toBool(); };
  EXPECT_EQ(again.app().shell().look().theme, ThemeKind::sepia);
  EXPECT_TRUE(i18n::EN);
  EXPECT_TRUE(is_current("setcat-about"));
  again.app().settings().pick_category(SettingsCategory::look);
  again.root().pass(again.app());
  QApplication::processEvents();
  for (const char* id : {"sepia", "lang-en", "prose2", "prose12", "prose20", "settings.rule_lines-hide"}) {
    EXPECT_TRUE(is_current(id)) << id;
  }
}

// The text-font row for each state of the font list: the chosen font's name on the button, the
// hint while no font can be picked, and the menu's rows; then the menu picks a font and the default.
TEST_F(SettingsPageTest, TheTextFontRowNamesTheFontAndItsMenuPicksOne) {
  enter();
  auto paper = [&]() -> PaperState& { return tsm_desktop_test::state_of(app.settings()).paper; };
  const FontRow kai{"lxgw-wenkai", "\u971e\u9e5c\u6587\u6977", "LXGW WenKai", "\u6977\u4f53", true};
  const FontRow serif{"noto-serif-cjk", "\u601d\u6e90\u5b8b\u4f53", "Noto Serif CJK SC", "\u5b8b\u4f53", false};
  const FontRow no_family{"noto-sans-cjk", "\u601d\u6e90\u9ed1\u4f53", "", "\u9ed1\u4f53", true};
  using List = std::optional<Fallible<std::vector<FontRow>>>;
  const auto failed = [](const char* why) { return List{Failure::of(FailureKind::failed, why)}; };
  const std::string by_default(i18n::tr("settings.prose_font_default"));
  const std::string unknown(i18n::tr("settings.prose_font_unknown"));
  const struct {
    const char* name;
    List list;
    std::string stored;
    std::string label;
    const char* hint;
    std::vector<std::string> menu;
  } cases[] = {
      {"nothing chosen, list not read", std::nullopt, "", by_default, nullptr, {by_default, unknown}},
      {"a listed family", List{std::vector<FontRow>{kai, serif}}, "LXGW WenKai", kai.name, nullptr, {by_default, kai.name}},
      {"an unlisted family, list failed", failed("no answer"), "Some Serif", "Some Serif", "settings.prose_font_unknown",
       {by_default, unknown}},
      {"blank, nothing installed", List{std::vector<FontRow>{serif}}, "  ", by_default, "settings.prose_font_none", {by_default}},
      {"empty list", List{std::vector<FontRow>{}}, "", by_default, "settings.prose_font_none", {by_default}},
      {"installed without a family", List{std::vector<FontRow>{no_family, serif}}, "", by_default, "settings.prose_font_stale_cli",
       {by_default}},
  };
  for (const auto& c : cases) {
    paper().font_list = c.list;
    ASSERT_TRUE(pref_set("prose_font", c.stored));
    app.notify();
    pass();
    EXPECT_EQ(text_of("prose-font-pick"), c.label + " \u25be") << c.name;
    EXPECT_EQ(shown("prose-font-hint"), c.hint != nullptr) << c.name;
    if (c.hint) {
      EXPECT_EQ(text_of("prose-font-hint"), i18n::tr(c.hint)) << c.name;
    }
    click("prose-font-pick");
    ASSERT_TRUE(shown("prose-font-menu")) << c.name;
    std::vector<std::string> rows;
    for (QWidget* row : find("prose-font-menu")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (row->objectName().startsWith("mi-")) rows.push_back(row->objectName().mid(3).toStdString());
    }
    EXPECT_EQ(rows, c.menu) << c.name;
    app.shell().dismiss_menu();
    pass();
  }

  // Picking: the chosen font is stored and marked; the default entry clears it.
  paper().font_list = List{std::vector<FontRow>{kai, serif}};
  ASSERT_TRUE(pref_set("prose_font", ""));
  click("prose-font-pick");
  click(qPrintable("mi-" + ui::qs(kai.name)));
  EXPECT_EQ(pref_get("prose_font"), "LXGW WenKai");
  EXPECT_FALSE(shown("prose-font-menu"));
  EXPECT_EQ(text_of("prose-font-pick"), kai.name + " \u25be");
  click("prose-font-pick");
  EXPECT_EQ(find("mi-" + ui::qs(kai.name))->findChild<QLabel*>()->text(), "\u2713");
  click(qPrintable("mi-" + ui::qs(by_default)));
  EXPECT_EQ(pref_get("prose_font"), "");
  EXPECT_EQ(text_of("prose-font-pick"), by_default + " \u25be");
}

TEST_F(SettingsPageTest, StorageRowsFollowTheFoldersAndTheMove) {
  ASSERT_TRUE(pref_set("settings_cat", "store"));
  enter();
  EXPECT_EQ(find<ui::ElidedLabel>("st-path")->full_text().toStdString(), app.settings().state().projects_dir_shown);
  EXPECT_FALSE(shown("st-pick"));
  click("st-gear");
  // The default folder: no way back to it.
  EXPECT_TRUE(shown("st-pick") && shown("st-cancel"));
  EXPECT_FALSE(find("st-reset"));
  tsm_desktop_test::state_of(app.settings()).projects_dir_custom = true;
  pass();
  EXPECT_TRUE(shown("st-reset"));
  click("st-cancel");
  EXPECT_FALSE(find("st-pick"));

  // The export folder is the default one however its separators are written.
  const std::filesystem::path desktop = tessomar_desktop::export_folder::by_default();
  ASSERT_TRUE(pref_set("export_dir", desktop.string() + "//"));
  click("ed-gear");
  EXPECT_TRUE(shown("ed-pick"));
  EXPECT_FALSE(find("ed-reset"));
  ASSERT_TRUE(pref_set("export_dir", (env.tmp / "out").string()));
  pass();
  ASSERT_TRUE(shown("ed-reset"));
  // A store that cannot be written keeps the folder and says why.
  std::filesystem::remove_all(env.tmp / "root");
  tsm_test::write_file(env.tmp / "root", "not a folder");
  click("ed-reset");
  EXPECT_TRUE(app.toast().is_error);
  EXPECT_EQ(app.toast().text.value_or("").rfind(i18n::trf("toast.export_dir_failed", {{"e", ""}}), 0), 0u);

  // While the projects folder moves only its progress shows.
  LifecycleState& moving = tsm_desktop_test::state_of(app.library()).lifecycle;
  moving.storage_migrating = true;
  pass();
  EXPECT_EQ(find<ui::ElidedLabel>("st-progress")->full_text(), ui::trq("settings.storage_migrating"));
  for (const char* gone : {"st-open", "st-gear", "st-path", "ed-open", "ed-gear", "ed-path"}) EXPECT_FALSE(find(gone)) << gone;
  moving.storage_progress = StorageProgress{0, 3, "\u7532\u4e66"};
  pass();
  EXPECT_EQ(find<ui::ElidedLabel>("st-progress")->full_text().toStdString(),
            i18n::trf("settings.storage_progress", {{"done", "0"}, {"total", "3"}, {"current", "\u7532\u4e66"}}));
  click("st-cancel-mig");
  EXPECT_TRUE(moving.storage_cancel->load());
}

// The default export folder is the desktop folder the desktop environment names, called by its own
// name, or the home folder, said as such, when that folder does not exist.
TEST_F(SettingsPageTest, TheDefaultExportFolderIsTheDesktopsOwnFolderOrTheHomeFolder) {
  ASSERT_TRUE(pref_set("settings_cat", "store"));
  const std::filesystem::path home = env.tmp / "home";
  const std::filesystem::path elsewhere = env.tmp / "elsewhere" / "Schreibtisch";
  struct Case {
    const char* what;
    std::optional<std::string> desktop_line;  // XDG_DESKTOP_DIR in user-dirs.dirs; none: no such file
    std::optional<std::filesystem::path> made;
    std::filesystem::path want;
    const char* name;  // the kind shown; empty: the home folder
  };
  const Case cases[] = {
      {"a named desktop folder", "\"$HOME/\u684c\u9762\"", home / "\u684c\u9762", home / "\u684c\u9762", "\u684c\u9762"},
      {"a named desktop folder not made", "\"$HOME/\u684c\u9762\"", std::nullopt, home, ""},
      {"a desktop folder outside home", "\"" + elsewhere.string() + "\"", elsewhere, elsewhere, "Schreibtisch"},
      {"the desktop set to home", "\"$HOME/\"", std::nullopt, home, ""},
      {"no user folders: ~/Desktop", std::nullopt, home / "Desktop", home / "Desktop", "Desktop"},
      {"no user folders and no ~/Desktop", std::nullopt, std::nullopt, home, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path config = env.tmp / ("config-" + std::to_string(++n));
    std::filesystem::create_directories(config);
    if (c.desktop_line) tsm_test::write_file(config / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=" + *c.desktop_line + "\n");
    std::filesystem::remove_all(home / "Desktop");
    if (c.made) std::filesystem::create_directories(*c.made);
    const tsm_test::EnvScope xdg{{"XDG_CONFIG_HOME", config.string()}};
    for (const bool english : {false, true}) {
      i18n::EN = english;
      app.shell().navigate(Screen::home);
      enter();
      const std::string want_name = *c.name ? std::string(c.name) : std::string(i18n::tr("settings.export_dir_home"));
      EXPECT_EQ(text_of("ed-kind"), want_name) << c.what << (english ? " (en)" : " (zh)");
      EXPECT_EQ(find<ui::ElidedLabel>("ed-path")->full_text().toStdString(), c.want.string()) << c.what;
    }
    if (c.made) std::filesystem::remove_all(*c.made);
  }
  // A folder of the author's choosing is called custom.
  ASSERT_TRUE(pref_set("export_dir", (env.tmp / "out").string()));
  enter();
  EXPECT_EQ(text_of("ed-kind"), i18n::tr("settings.export_dir_custom"));
}

// The backup rows for each state of the pane: the switch, the note, which links and buttons show,
// the push button while a push or another backup step runs, and a failed backup step shown under
// whatever the pane shows.
TEST_F(SettingsPageTest, BackupRowsFollowEveryStateOfThePane) {
  ASSERT_TRUE(pref_set("settings_cat", "store"));
  enter();
  // Each staging goes through the test's access, which counts the backup's state as changed.
  auto cloud = [&]() -> CloudState& { return tsm_desktop_test::state_of(app.cloud()); };
  using Kind = SyncPane::Kind;
  auto status = [](bool enabled, std::optional<bool> syncing, std::uint64_t books, std::optional<std::string> device) {
    SyncPane pane{Kind::status, {}, {}};
    pane.status.enabled = enabled;
    pane.status.syncing = syncing;
    pane.status.local_books = books;
    pane.status.device_name = std::move(device);
    return std::optional<SyncPane>(pane);
  };
  // The note as the page draws it: its bold spans marked, its limit the default one.
  auto note = [](const char* key) {
    QLabel drawn;
    ui::set_rich_line(&drawn, i18n::trf(key, {{"gb", "5"}}));
    return drawn.text();
  };
  const std::vector<const char*> all = {"sync-auto-switch", "sync-retry",       "sync-status-error", "sync-push-now",
                                        "sync-device",      "sync-restore-open", "sync-stop-open",    "sync-enable"};
  const struct {
    const char* name;
    std::optional<SyncPane> pane;
    std::optional<bool> switch_on;  // none: no switch
    const char* note_key;           // the note's text key, when there is a note
    std::vector<const char*> shown;
  } cases[] = {
      {"never asked", std::nullopt, std::nullopt, nullptr, {}},
      {"reading", SyncPane{Kind::loading, {}, {}}, std::nullopt, nullptr, {}},
      {"unreadable", SyncPane{Kind::error, {}, i18n::Phrase("the relay is down")}, std::nullopt, nullptr, {"sync-retry", "sync-status-error"}},
      {"on", status(true, true, 3, "desk"), true, "sync.auto_on_note",
       {"sync-auto-switch", "sync-push-now", "sync-device", "sync-stop-open"}},
      {"on, unconfirmed, no books here, no device name", status(true, std::nullopt, 0, ""), true, "sync.state_unconfirmed",
       {"sync-auto-switch", "sync-push-now", "sync-restore-open", "sync-stop-open"}},
      {"paused", status(true, false, 2, "desk"), false, "sync.is_paused", {"sync-auto-switch", "sync-enable"}},
      {"off", status(false, false, 2, "desk"), false, "sync.is_off", {"sync-auto-switch", "sync-enable"}},
  };
  for (const auto& c : cases) {
    // A status read the last case's pass started may answer late on a loaded machine; it is taken
    // in before this case's pane is set, so it cannot replace it.
    tsm_desktop_test::finish_background_work();
    cloud().sync_pane = c.pane;
    app.notify();
    pass();
    for (const char* id : all) {
      const bool want = std::find(c.shown.begin(), c.shown.end(), std::string_view(id)) != c.shown.end();
      EXPECT_EQ(shown(id), want) << c.name << ": " << id;
    }
    const bool reading = !c.pane || c.pane->kind == Kind::loading;
    if (reading) {
      bool says_reading = false;
      for (QLabel* l : find("sync-section")->findChildren<QLabel*>()) says_reading |= l->text() == ui::trq("sync.reading_status");
      EXPECT_TRUE(says_reading) << c.name;
    }
    if (c.switch_on) {
      EXPECT_EQ(bool(find<QLabel>("sync-auto-switch")->alignment() & Qt::AlignRight), *c.switch_on) << c.name;
    }
    if (c.note_key) {
      EXPECT_EQ(find<QLabel>("sync-note")->text(), note(c.note_key)) << c.name;
    }
  }

  // While a push or another backup step runs the button says so and takes no click.
  cloud().sync_pane = status(true, true, 3, "desk");
  for (bool pushing : {true, false}) {
    cloud().push_busy = pushing;
    cloud().sync_busy = !pushing;
    app.notify();
    pass();
    EXPECT_EQ(find<QLabel>("sync-push-now")->text(), ui::trq("sync.pushing")) << pushing;
    click("sync-push-now");
    EXPECT_EQ(cloud().push_busy, pushing) << pushing;
  }
  cloud().push_busy = cloud().sync_busy = false;

  // A failed backup step shows under the pane, also while the status is read again.
  cloud().backup_error = SyncFailure{i18n::Phrase("the relay refused the key"), true};
  cloud().sync_pane = SyncPane{Kind::loading, {}, {}};
  app.notify();
  pass();
  ASSERT_NE(find("sync-section")->findChild<QLabel*>("modal-error"), nullptr);
  EXPECT_TRUE(find("sync-section")->findChild<QLabel*>("modal-error")->isVisible());
  EXPECT_TRUE(shown("sync-rebuild-modal"));
}

// The last-backup line reads the stored time of the last push: how long ago, in the window's
// language, or never when the stored text is not a whole number.
TEST_F(SettingsPageTest, TheLastBackupLineReadsTheStoredTime) {
  ASSERT_TRUE(pref_set("settings_cat", "store"));
  enter();
  SyncPane on{SyncPane::Kind::status, {}, {}};
  on.status.enabled = true;
  on.status.syncing = true;
  on.status.local_books = 1;
  tsm_desktop_test::state_of(app.cloud()).sync_pane = on;
  const std::int64_t now = static_cast<std::int64_t>(tessomar_common::now_ms());
  constexpr std::int64_t kMinute = 60'000;
  const std::string never(i18n::tr("sync.never_backed_up"));
  auto ago = [](const char* key, int n) { return i18n::trf("sync.last_backup", {{"t", i18n::trf(key, {{"n", std::to_string(n)}})}}); };
  const struct {
    std::string stored;
    std::string shown;
  } cases[] = {
      {std::to_string(now - 20'000), i18n::trf("sync.last_backup", {{"t", std::string(i18n::tr("collab.synced_just_now"))}})},
      {"+" + std::to_string(now - 5 * kMinute - 20'000), ago("collab.synced_minutes", 5)},
      {std::to_string(now - 3 * 60 * kMinute - 20'000), ago("collab.synced_hours", 3)},
      {std::to_string(now + 10 * kMinute), i18n::trf("sync.last_backup", {{"t", std::string(i18n::tr("collab.synced_just_now"))}})},
      {"abc", never},
      {"", never},
      {"   ", never},
      {" 5", never},
      {"5 ", never},
      {"+-5", never},
      {"--5", never},
      {"1.5", never},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(pref_set("last_push_at", c.stored));
    app.notify();
    pass();
    EXPECT_EQ(find<QLabel>("sync-last-backup")->text().toStdString(), c.shown) << '"' << c.stored << '"';
  }
}

TEST_F(SettingsPageTest, AboutShowsTheVersionCopiesItAndOpensTheProductPages) {
  tsm_desktop_test::FakeOpener opener(env.tmp.path(), 0);
  std::optional<QString> clipboard;
  tessomar_desktop::clipboard_access() = {[&](const QString& t) { clipboard = t; }, [&] { return clipboard; }};
  ASSERT_TRUE(pref_set("settings_cat", "about"));
  i18n::EN = true;
  enter();
  EXPECT_EQ(find("about-name")->font().family(), ui::bold_display_family());
  EXPECT_EQ(text_of("about-version"), settings::version_text());
  click("about-version");
  EXPECT_EQ(clipboard, ui::qs(settings::version_text()));
  EXPECT_EQ(app.toast().text, "Copied: " + settings::version_text());
  EXPECT_FALSE(app.toast().is_error);
  tessomar_desktop::clipboard_access() = {};

  const std::pair<const char*, const char*> links[] = {{"about-site", settings_view::kWebsiteAddress},
                                                       {"about-team", settings_view::kTeamAddress},
                                                       {"about-feedback", settings_view::kFeedbackAddress}};
  for (const auto& [link, address] : links) {
    std::filesystem::remove(opener.log);
    click(link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.seen().empty(); }, 60000)) << link;
    EXPECT_EQ(opener.seen(), std::string("1\n") + address + "\n");
  }
  click("setcat-look");
  click("lang-zh");
  click("setcat-about");
  EXPECT_EQ(find("about-name")->font().family(), ui::bold_display_family());
}

// The body is built again when anything it is drawn from changes, whichever feature holds it, and
// kept through a pass that changed none of it.
TEST_F(SettingsPageTest, TheBodyIsBuiltAgainWhenWhatItIsDrawnFromChanges) {
  enter();
  using Cat = SettingsCategory;
  const struct {
    const char* name;
    Cat category;
    std::function<void()> change;
  } cases[] = {
      {"the settings' own state", Cat::store, [&] { app.settings().toggle_projects_controls(); }},
      {"the language", Cat::look, [&] { i18n::EN = !i18n::EN; }},
      {"the shell's look", Cat::look, [&] { app.shell().set_theme(ThemeKind::night); }},
      {"the shell's body layout", Cat::look, [&] { app.shell().set_show_rule_lines(!app.shell().look().show_rule_lines); }},
      {"the studio's book layout", Cat::look, [&] { app.exports().pick_pdf_template("novel"); }},
      {"the font list", Cat::look,
       [&] {
         tsm_desktop_test::state_of(app.settings()).paper.font_list =
             Fallible<std::vector<FontRow>>{Failure::of(FailureKind::failed, "gone")};
       }},
      {"the projects folder's move", Cat::store, [&] { tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true; }},
      {"the export folder", Cat::store,
       [&] {
         std::filesystem::create_directories(env.tmp / "elsewhere");
         ASSERT_TRUE(pref_set("export_dir", (env.tmp / "elsewhere").string()));
       }},
      {"the backup's state", Cat::store, [&] { tsm_desktop_test::state_of(app.cloud()).backup_error = SyncFailure{i18n::Phrase("refused"), false}; }},
      {"the last backup's time", Cat::store, [&] { ASSERT_TRUE(pref_set("last_push_at", "12")); }},
      {"the preference assets", Cat::prefs, [&] { tsm_desktop_test::state_of(app.settings()).prefs.notice = i18n::Phrase("unreadable"); }},
      {"the AI engine", Cat::ai, [&] { tsm_desktop_test::state_of(app.settings()).engines.embed_state.text = "gone"; }},
      {"the index job's note", Cat::ai, [&] { tsm_desktop_test::state_of(app.session()).index_status = i18n::Phrase("rebuilt"); }},
      {"the index job", Cat::ai, [&] { tsm_desktop_test::state_of(app.session()).index_running = true; }},
      {"the update's state", Cat::about, [&] { tsm_desktop_test::state_of(app.update()).status = i18n::Phrase("up to date"); }},
  };
  for (const auto& c : cases) {
    app.settings().pick_category(c.category);
    app.notify();
    pass();
    QPointer<QWidget> before = find("settings-category-body");
    ASSERT_TRUE(before) << c.name;
    c.change();
    app.notify();
    pass();
    EXPECT_FALSE(before) << c.name << " kept the old body";
    tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = false;
  }
  i18n::EN = false;

  // A pass that changed nothing the about category draws (a toast comes and goes) keeps its body.
  app.settings().pick_category(Cat::about);
  app.notify();
  pass();
  QPointer<QWidget> kept = find("settings-category-body");
  app.flash("elsewhere");
  pass();
  app.dismiss_toast();
  pass();
  EXPECT_TRUE(kept);
}

// At the window's narrowest the categories run across above the body, and nothing of any body
// reaches past the page's right edge: also when the window was shrunk from its full size, before
// the page was first shown and after a visit at full size; in the look the window starts with.
TEST_F(SettingsPageTest, TheNarrowestWindowKeepsEveryControlOnThePage) {
  app.shell().set_theme(ThemeKind::paper);
  i18n::EN = true;
  const auto keeps_every_control = [&](const char* when) {
    for (const char* tab : {"setcat-look", "setcat-store", "setcat-about"}) {
      SCOPED_TRACE(std::string(when) + " " + tab);
      click(tab);
      tsm_desktop_test::state_of(app.settings()).projects_dir_custom = true;
      tsm_desktop_test::state_of(app.settings()).projects_controls_open = true;
      tsm_desktop_test::state_of(app.settings()).export_controls_open = true;
      pass();
      auto* page = find<QScrollArea>("settings");
      const int right = page->viewport()->width();
      QWidget* body = find("settings-category-body");
      EXPECT_GE(body->mapTo(page->viewport(), QPoint(0, 0)).y(),
                find("setcat-look")->mapTo(page->viewport(), QPoint(0, find("setcat-look")->height())).y());
      for (QWidget* w : body->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty()) continue;
        const QPoint end = w->mapTo(page->viewport(), QPoint(w->width(), 0));
        EXPECT_LE(end.x(), right) << w->objectName().toStdString();
      }
    }
  };
  window.resize(1240, 820);
  pass();
  window.resize(tessomar_desktop::kWindowMinWidth, 480);
  enter();
  keeps_every_control("shrunk before the first visit");
  // Wide again: the list stands beside the body.
  window.resize(1240, 820);
  pass();
  EXPECT_LT(find("setcat-look")->mapTo(&window, QPoint(0, 0)).x(), find("settings-category-body")->mapTo(&window, QPoint(0, 0)).x());
  app.shell().navigate(Screen::home);
  pass();
  window.resize(tessomar_desktop::kWindowMinWidth, 480);
  enter();
  keeps_every_control("shrunk after a visit at full size");
}

}  // namespace
}  // namespace tsm_studio_test
