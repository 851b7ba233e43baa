// The project menu, the project settings dialog and moving projects to the trash on an offscreen
// window: the menu's placement and rows, the settings' checks and what they write, moving the open
// project (saved, moved, unloaded) with the refusals, and the batch's selection, run and retry.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/elided.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/tests/trash_window.h"
#include "desktop/main/escape.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/state_access.h"
#include "project/setup.h"
#include "workspace/project_trash.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;

struct ProjectMenuTest : tsm_desktop_test::TrashWindow {
  void register_rows(const std::vector<std::pair<fs::path, std::string>>& books) {
    tsm_desktop_test::state_of(app.library()).rows.clear();
    for (const auto& [root, title] : books) {
      ProjectMeta row;
      row.root = root.string();
      row.title = title;
      tsm_desktop_test::state_of(app.library()).rows.push_back(row);
    }
  }
  void type(const std::string& text) {
    app.editor()->set_text(text);
    app.save().on_editor_changed();
  }
  // Whether some card file under `folder` holds `text`.
  static bool holds(const fs::path& folder, const std::string& text) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.path().extension() == ".md" && tsm_test::read_file(e.path()).find(text) != std::string::npos) return true;
    }
    return false;
  }
  void open_settings(const fs::path& root) {
    app.library().open_project_settings(root.string());
    wait_for([&] { return app.library().state().project_settings_form.has_value(); });
  }
};

TEST_F(ProjectMenuTest, TheMenuStaysInsideTheWindowAndOffersItsSixRows) {
  window.resize(1000, 700);
  pass();
  const fs::path root = make_book("书");
  register_rows({{root, "书"}});
  // Near the far corner the box keeps 8 px inside the window, as wide as its longest row asks
  // (at least 240 px).
  struct Case {
    float x, y;
    bool far;
  };
  for (const Case& c : {Case{990, 690, true}, Case{2, 3, false}}) {
    app.shell().open_project_menu(root.string(), c.x, c.y);
    pass();
    QWidget* box = find("project-menu");
    EXPECT_GE(box->width(), 240);
    EXPECT_EQ(box->pos(), c.far ? QPoint(1000 - box->width() - 8, 472) : QPoint(8, 8)) << c.x;
  }
  int above = -1;
  for (const char* id : {"mi-Show in File Manager", "mi-Project settings", "mi-Share…", "mi-Back up to cloud…",
                         "mi-Stop managing with Tessomar…", "mi-Delete safely…"}) {
    EXPECT_TRUE(shown(id)) << id;
    // The share's and the backup's rows, added by their own features, stand between the
    // project's settings and taking it out.
    const int y = find(id)->y();
    EXPECT_GT(y, above) << id;
    above = y;
  }
  // Every row whole in either language: "Stop managing with Tessomar…" was cut.
  for (const bool en : {true, false}) {
    i18n::EN = en;
    app.shell().open_project_menu(root.string(), 2, 3);
    pass();
    for (auto* label : find("project-menu")->findChildren<ui::ElidedLabel*>()) {
      EXPECT_EQ(label->text(), label->full_text()) << en;
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width()) << en;
    }
  }
  EXPECT_TRUE(shown("mi-项目设置"));
  i18n::EN = true;
  // Escape leaves it; a press beside the box closes it and runs nothing.
  EXPECT_FALSE(close_topmost(app));
  EXPECT_TRUE(app.shell().menus().is_open<ProjectMenu>());
  QTest::mousePress(find("proj-menu-scrim"), Qt::LeftButton, {}, QPoint(400, 300));
  pass();
  EXPECT_FALSE(app.shell().menus().is_open<ProjectMenu>());
  EXPECT_FALSE(app.library().state().delete_project_confirm);

  // The delete row hands on the library's title, or the empty text for an unlisted folder.
  app.shell().open_project_menu(root.string(), 10, 10);
  pass();
  click("mi-Delete safely…");
  ASSERT_TRUE(app.library().state().delete_project_confirm);
  EXPECT_EQ(app.library().state().delete_project_confirm->title, "书");
  EXPECT_FALSE(app.shell().menus().is_open<ProjectMenu>());
  app.library().cancel_project_delete();
  tsm_desktop_test::state_of(app.library()).rows.clear();
  app.shell().open_project_menu(root.string(), 10, 10);
  pass();
  click("mi-Delete safely…");
  EXPECT_EQ(app.library().state().delete_project_confirm->title, "");
}

TEST_F(ProjectMenuTest, SettingsCheckTheNameAndWriteWhatTheDialogShows) {
  const fs::path root = make_book("书");
  tsm_test::write_file(root / ".tessomar/project.yaml",
                       tsm_test::read_file(root / ".tessomar/project.yaml") + "author: 某人\ndefault_card_format: docx\n");
  open_settings(root);
  EXPECT_EQ(app.library().psettings_title_input()->text(), "书");
  EXPECT_EQ(app.library().psettings_author_input()->text(), "某人");
  EXPECT_EQ(app.library().state().project_settings_form->fmt, tessomar_common::CardFormat::md) << "an unknown format opens as md";
  EXPECT_TRUE(find("psf-md")->property("chosen").toBool());
  for (TextInput* field : {app.library().psettings_title_input(), app.library().psettings_author_input()}) {
    EXPECT_EQ(tsm_desktop_test::drawn_full_height(field, 32), "") << field->objectName().toStdString();
  }

  // Clicks inside the box never close it: the inputs and the pills keep the edit.
  click("psettings_title_input");
  click("psf-txt");
  ASSERT_TRUE(app.library().state().project_settings_form);
  EXPECT_EQ(app.library().state().project_settings_form->fmt, tessomar_common::CardFormat::txt);

  std::string name40;
  for (int i = 0; i < 40; ++i) name40 += "字";
  struct Case {
    const char* name;
    std::string title;
    bool english;
    std::string toast;
    bool stays_open;
  };
  const Case cases[] = {
      {"only spaces", "   ", true, "Project name can’t be empty", true},
      {"41 characters", name40 + "字", false, "保存失败：项目名过长（41 字·上限 40 字）——请精简后重试", true},
      {"40 characters", "  " + name40 + " ", true, "Project settings saved", false},
  };
  app.library().psettings_author_input()->set_text("   ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    i18n::EN = c.english;
    app.library().psettings_title_input()->set_text(c.title);
    EXPECT_EQ(toast_after([&] { app.library().save_project_settings(); }), c.toast);
    EXPECT_EQ(app.library().state().project_settings_form.has_value(), c.stays_open);
  }
  i18n::EN = true;
  auto meta = tessomar_project::read_meta(root);
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->title, name40);
  EXPECT_FALSE(meta->author) << "an author of spaces is cleared";
  EXPECT_EQ(meta->default_card_format, "txt");

  // Cancelling a pill change writes nothing.
  open_settings(root);
  click("psf-typ");
  click("project.settings_cancel");
  EXPECT_FALSE(app.library().state().project_settings_form);
  EXPECT_EQ(tessomar_project::read_meta(root)->default_card_format, "txt");

  // Another project in the folder meanwhile: the save is refused by the project's own check.
  open_settings(root);
  fs::remove_all(root);
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(root, "别的书"));
  EXPECT_EQ(toast_after([&] { app.library().save_project_settings(); }).rfind("Save failed: ", 0), 0u);
  EXPECT_FALSE(app.library().state().project_settings_form);
  EXPECT_EQ(tessomar_project::read_meta(root)->title, "别的书");
}

TEST_F(ProjectMenuTest, DeletingTheOpenProjectSavesMovesAndUnloadsIt) {
  const fs::path open = make_book("书");
  const fs::path other = make_book("另一本");
  open_and_wait(open);

  // Refusals: nothing opens.
  struct Refusal {
    const char* name;
    std::function<void()> set;
    std::function<void()> reset;
    const char* toast_key;
  };
  const Refusal refusals[] = {
      {"a batch runs", [&] { tsm_desktop_test::state_of(app.library()).batch_running = true; }, [&] { tsm_desktop_test::state_of(app.library()).batch_running = false; }, "batch.running"},
      {"its backup runs", [&] { 
         ShelfState running;
         running.running = true;
         running.path = open.string();
         tsm_desktop_test::state_of(app.cloud()).shelf = std::move(running);
       },
       [&] { tsm_desktop_test::state_of(app.cloud()).shelf.reset(); }, "shelf.busy_other"},
      {"a release holds it", [&] { tsm_desktop_test::state_of(app.library()).lifecycle.deinit_target = open.string(); }, [&] { tsm_desktop_test::state_of(app.library()).lifecycle.deinit_target.reset(); },
       "toast.deinit_in_progress"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    r.set();
    app.library().open_project_delete(open.string(), "书");
    EXPECT_FALSE(app.library().state().delete_project_confirm);
    EXPECT_EQ(app.toast().text.value_or(""), i18n::tr(r.toast_key));
    r.reset();
  }

  // Another project goes without touching the open one.
  app.library().open_project_delete(other.string(), "另一本");
  pass();
  EXPECT_EQ(find<QLabel>("pm-danger-body")->text().toStdString(),
            "“另一本” will be moved to Tessomar's Trash. You can restore it anytime from Trash.");
  click("pm-danger-body");
  EXPECT_TRUE(app.library().state().delete_project_confirm) << "a click inside the box keeps it";
  close_topmost(app);
  EXPECT_TRUE(app.library().state().delete_project_confirm) << "Escape leaves it";
  EXPECT_EQ(toast_after([&] { click("pdelete-confirm"); }), "Moved to Trash: 另一本");
  EXPECT_FALSE(fs::exists(other));
  EXPECT_TRUE(app.session().project());

  // The open one: a save that cannot be made keeps the dialog and moves nothing.
  type("新写的一句");
  app.library().open_project_delete(open.string(), "书");
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true;
  app.library().confirm_project_delete();
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = false;
  EXPECT_TRUE(app.library().state().delete_project_confirm);
  EXPECT_TRUE(fs::exists(open));

  // Saved, moved, unloaded; the screen stays.
  type("新写的一句");
  const Screen screen = app.shell().state().screen;
  EXPECT_EQ(toast_after([&] {
              app.library().confirm_project_delete();
              EXPECT_FALSE(app.library().state().delete_project_confirm);
            }),
            "Moved to Trash: 书");
  EXPECT_FALSE(app.session().project());
  EXPECT_EQ(app.shell().state().screen, screen);
  EXPECT_FALSE(fs::exists(open));
  auto trashed = tessomar_workspace::project_trash_list();
  ASSERT_TRUE(trashed && trashed->size() == 2);
  EXPECT_TRUE(holds((*trashed)[0].trash_dir, "新写的一句") || holds((*trashed)[1].trash_dir, "新写的一句"));
}

TEST_F(ProjectMenuTest, ABatchSelectsByItsRulesMovesInByteOrderAndRetriesTheStillSelected) {
  const std::vector<std::string> order = {"/p/d", "/p/b", "/p/a", "/p/c"};
  struct Step {
    std::optional<std::string> root;
    bool toggle, range;
    bool taken;
    std::set<std::string> selected;
  };
  const Step steps[] = {
      {"/p/b", false, true, true, {"/p/b"}},          // no anchor: the clicked tile alone
      {"/p/b", true, false, true, {}},                // Ctrl twice: unselected, and the anchor
      {"/p/c", false, true, true, {"/p/b", "/p/a", "/p/c"}},
      {"/p/d", false, false, false, {"/p/b", "/p/a", "/p/c"}},  // a plain click opens
      {std::nullopt, true, true, false, {"/p/b", "/p/a", "/p/c"}},  // a cloud-only tile
  };
  for (const Step& s : steps) {
    EXPECT_EQ(app.library().select_tile(s.root, s.toggle, s.range, order), s.taken) << s.root.value_or("cloud");
    EXPECT_EQ(app.library().state().batch_selected, s.selected) << s.root.value_or("cloud");
  }
  app.library().clear_selection();

  // The open project among them: saved first, moved, unloaded; the receipt tells all went.
  const fs::path a = make_book("甲书");
  const fs::path b = make_book("乙书");
  open_and_wait(b);
  type("批量前写的");
  tsm_desktop_test::state_of(app.library()).batch_selected = {b.string(), a.string()};
  app.library().move_selection_to_trash();
  EXPECT_TRUE(app.library().state().batch_running);
  EXPECT_TRUE(app.library().select_tile(a.string(), true, false, order));
  EXPECT_EQ(app.library().state().batch_selected.size(), 2u) << "the selection is held while the batch runs";
  wait_for([&] { return !app.library().state().batch_running; });
  app.shell().show(Screen::projects);
  pass();
  ASSERT_TRUE(app.library().state().batch_receipt);
  const auto& done = app.library().state().batch_receipt->outcomes;
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].path, std::min(a.string(), b.string()));
  EXPECT_TRUE(shown("batch-summary"));
  EXPECT_EQ(find<QLabel>("batch-summary")->text().toStdString(), "All 2 moved to Trash.");
  EXPECT_TRUE(app.library().state().batch_selected.empty());
  EXPECT_FALSE(app.session().project());
  auto trashed = tessomar_workspace::project_trash_list();
  ASSERT_TRUE(trashed);
  bool saved = false;
  for (const TrashedProject& t : *trashed) saved |= holds(t.trash_dir, "批量前写的");
  EXPECT_TRUE(saved);

  // Every move fails: none moved, all stay selected, and the retry runs the still selected only.
  const fs::path c = make_book("丙书");
  const fs::path d = make_book("丁书");
  fs::remove(c / ".tessomar/project.yaml");
  fs::remove(d / ".tessomar/project.yaml");
  app.shell().navigate(Screen::projects);
  tsm_desktop_test::state_of(app.library()).batch_selected = {c.string(), d.string()};
  app.library().move_selection_to_trash();
  wait_for([&] { return !app.library().state().batch_running; });
  EXPECT_EQ(find<QLabel>("batch-summary")->text().toStdString(), "None of the 2 could be moved.");
  EXPECT_EQ(app.library().state().batch_selected.size(), 2u);
  EXPECT_TRUE(shown("batch-retry"));
  tsm_desktop_test::state_of(app.library()).batch_selected.erase(c.string());
  click("batch-retry");
  wait_for([&] { return !app.library().state().batch_running; });
  ASSERT_EQ(app.library().state().batch_receipt->outcomes.size(), 1u);
  EXPECT_EQ(app.library().state().batch_receipt->outcomes[0].path, d.string());
  EXPECT_TRUE(close_topmost(app));
  EXPECT_FALSE(app.library().state().batch_receipt);
}

}  // namespace
}  // namespace tessomar_desktop
