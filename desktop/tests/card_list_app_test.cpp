// The card list of the window on a real project: reload, status, menus, context actions and undo.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/cards/node_action.h"
#include "desktop/tests/fixture.h"
#include "workspace/store.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::QtEnv;

// 甲.md, 卷一/ (乙.md, 丙.md), 丁.md
struct CardList : ::testing::Test {
  QtEnv env;
  AppOnWindow w;
  App& app = *w.app;
  std::filesystem::path root = env.tmp / "书";

  void SetUp() override { open_project(false); }

  void open_project(bool read_only) {
    if (!std::filesystem::exists(root)) {
      ASSERT_TRUE(Project::write_scaffold(root, "书"));
      tsm_test::write_file(root / "甲.md", "甲的正文\n");
      std::filesystem::create_directories(root / "卷一");
      tsm_test::write_file(root / "卷一" / "乙.md", "乙\n");
      tsm_test::write_file(root / "卷一" / "丙.md", "丙\n");
      tsm_test::write_file(root / "丁.md", "丁\n");
    }
    const bool fresh = !app.project;
    auto p = Project::open_impl(root, read_only);
    ASSERT_TRUE(p) << p.error().to_string();
    app.project.emplace(std::move(p).value());
    app.reload();
    if (fresh) {
      ASSERT_EQ(app.cards.size(), 5u);
      // The order the tests read: 甲, 卷一 (乙, 丙), 丁.
      ASSERT_TRUE(app.project->set_order(std::nullopt, {id("甲"), id("卷一"), id("丁")}));
      ASSERT_TRUE(app.project->set_order(id("卷一"), {id("乙"), id("丙")}));
      app.reload();
    }
  }

  std::string id(std::string_view title) const {
    for (const Card& c : app.cards) {
      if (c.title == title) return c.id;
    }
    ADD_FAILURE() << "no card " << title;
    return {};
  }
  std::vector<std::string> titles_under(const std::optional<std::string>& parent) const {
    std::vector<std::string> out;
    for (const Card& c : app.cards) {
      if (c.parent == parent) out.push_back(c.title);
    }
    return out;
  }
  std::string key_root() const { return "tree_collapsed:" + root.string(); }
};

TEST_F(CardList, ReloadWithTheSameListKeepsStateButStalesTheBook) {
  const std::string folder = id("卷一"), yi = id("乙");
  app.editing_id = yi;
  app.selected_id = yi;
  app.wall_folder_id = folder;
  app.ref_card_id = id("甲");
  app.collapsed_ids = {folder};
  app.card_menu = MenuAnchor{true, yi, 1, 2};
  app.status_menu = MenuAnchor{true, yi, 1, 2};
  app.book_page_images = {"/tmp/p1.png"};
  app.dirty = true;
  const Generation gen = app.book_preview_generation;

  app.reload();
  EXPECT_EQ(app.editing_id, yi);
  EXPECT_EQ(app.selected_id, yi);
  EXPECT_EQ(app.wall_folder_id, folder);
  EXPECT_EQ(app.ref_card_text, "甲的正文\n");
  EXPECT_TRUE(app.card_menu.open);
  EXPECT_TRUE(app.status_menu.open);
  EXPECT_EQ(app.collapsed_ids.size(), 1u);
  EXPECT_TRUE(app.dirty);
  EXPECT_TRUE(app.book_preview_stale);
  EXPECT_EQ(app.book_preview_generation, gen + 1);
  EXPECT_TRUE(app.book_page_images.empty());
  EXPECT_EQ(app.stale_page_images, std::vector<std::string>{"/tmp/p1.png"});
  EXPECT_EQ(app.nav_known.size(), 4u);
  // Nothing folded vanished: the tree state is not saved.
  EXPECT_EQ(tessomar_workspace::pref_get(key_root()), std::nullopt);
}

TEST_F(CardList, TrashingCardsClearsEveryReferenceToThem) {
  const std::string folder = id("卷一"), yi = id("乙"), bing = id("丙"), jia = id("甲");
  app.editing_id = yi;
  app.dirty = true;
  app.baseline_sha = "b";
  app.conflict_disk_sha = "c";
  app.conflict_disk_text = "t";
  app.save_state = SaveState::changed_on_disk;
  app.body_preview_open = true;
  app.selected_id = bing;
  app.wall_folder_id = folder;
  app.tree_cursor_id = yi;
  app.ref_card_id = bing;
  app.ref_card_text = "丙\n";
  app.ref_switch_open = true;
  app.renaming = std::make_pair(folder, false);
  app.book_scope_id = folder;
  app.card_menu = MenuAnchor{true, yi, 0, 0};
  app.status_menu = MenuAnchor{true, std::nullopt, 0, 0};  // open without a card: stays
  app.collapsed_ids = {folder, "gone-already"};
  app.multi_selected_ids = {bing, jia, yi};
  app.range_anchor = RangeAnchor{jia, {yi, jia}};

  ASSERT_TRUE(app.project->move_to_trash(folder));
  app.reload();
  for (const auto* field : {&app.editing_id, &app.selected_id, &app.wall_folder_id, &app.tree_cursor_id,
                            &app.ref_card_id, &app.book_scope_id}) {
    EXPECT_EQ(*field, std::nullopt);
  }
  EXPECT_FALSE(app.renaming);
  EXPECT_FALSE(app.card_menu.open);
  EXPECT_TRUE(app.status_menu.open);
  EXPECT_TRUE(app.collapsed_ids.empty());
  EXPECT_EQ(app.multi_selected_ids, std::vector<std::string>{jia});
  ASSERT_TRUE(app.range_anchor);
  EXPECT_EQ(app.range_anchor->held, std::vector<std::string>{jia});
  EXPECT_TRUE(app.ref_card_text.empty());
  EXPECT_FALSE(app.ref_switch_open);
  // The edited card is gone: the editor state is reset and the preview closed.
  EXPECT_FALSE(app.dirty);
  EXPECT_FALSE(app.baseline_sha || app.conflict_disk_sha || app.conflict_disk_text);
  EXPECT_EQ(app.save_state, SaveState::clean);
  EXPECT_FALSE(app.body_preview_open);
  // The folded folders that vanished were saved, once.
  EXPECT_EQ(tessomar_workspace::pref_get(key_root()), std::optional<std::string>(""));
  ASSERT_TRUE(tessomar_workspace::pref_set(key_root(), "marker"));
  app.reload();
  EXPECT_EQ(tessomar_workspace::pref_get(key_root()), std::optional<std::string>("marker"));
  // An anchor whose card is gone goes too.
  app.range_anchor = RangeAnchor{yi, {}};
  app.reload();
  EXPECT_FALSE(app.range_anchor);
}

TEST_F(CardList, LookupsAndActiveParent) {
  const std::string folder = id("卷一"), yi = id("乙");
  EXPECT_EQ(app.card(yi)->title, "乙");
  EXPECT_EQ(app.card("nope"), nullptr);
  app.studio_mode = StudioMode::wall;
  EXPECT_EQ(app.active_parent(), std::nullopt);
  app.wall_folder_id = folder;
  EXPECT_EQ(app.active_parent(), folder);
  app.studio_mode = StudioMode::body;
  EXPECT_EQ(app.active_parent(), std::nullopt);
  app.editing_id = yi;
  EXPECT_EQ(app.active_parent(), folder);
  EXPECT_TRUE(app.editing_is_file());
  app.editing_id = folder;
  EXPECT_FALSE(app.editing_is_file());
  EXPECT_EQ(app.cursor_memory_key(yi), std::make_optional(std::make_pair(root.string(), yi)));

  app.project.reset();
  std::vector<Card> before = app.cards;
  app.reload_with_cards({});
  EXPECT_EQ(app.cards, before);
  EXPECT_EQ(app.cursor_memory_key(yi), std::nullopt);
}

TEST_F(CardList, StatusTable) {
  const std::string jia = id("甲");
  // 草稿 on a card without status: only closes the menu.
  app.open_status_menu(jia, 10, 10);
  app.set_card_status(jia, std::string("草稿"));
  EXPECT_FALSE(app.status_menu.open);
  EXPECT_FALSE(app.toast_text);
  EXPECT_EQ(app.card(jia)->status, std::nullopt);

  app.open_status_menu(jia, 10, 10);
  app.set_card_status(jia, std::string("定稿"));
  EXPECT_FALSE(app.status_menu.open);
  EXPECT_EQ(app.card(jia)->status, std::optional<std::string>("定稿"));
  EXPECT_EQ(app.toast_text, i18n::trf("toast.status_set", {{"s", i18n::status_label("定稿")}}));

  // The same status again: no toast, nothing written.
  app.dismiss_toast();
  app.open_status_menu(jia, 10, 10);
  app.set_card_status(jia, std::string("定稿"));
  EXPECT_FALSE(app.status_menu.open);
  EXPECT_FALSE(app.toast_text);

  // 草稿 on a final card is written as 草稿.
  app.set_card_status(jia, std::string("草稿"));
  EXPECT_EQ(app.card(jia)->status, std::optional<std::string>("草稿"));
  EXPECT_EQ(app.toast_text, i18n::trf("toast.status_set", {{"s", i18n::status_label("草稿")}}));
  app.set_card_status(jia, std::string("待写"));
  app.set_card_status(jia, std::nullopt);
  EXPECT_EQ(app.card(jia)->status, std::nullopt);
  EXPECT_EQ(app.toast_text, i18n::tr("toast.status_cleared"));
}

TEST_F(CardList, AFailedStatusWriteKeepsTheMenuOpen) {
  open_project(true);
  const std::string jia = id("甲");
  app.open_status_menu(jia, 10, 10);
  app.set_card_status(jia, std::string("归档"));
  EXPECT_TRUE(app.status_menu.open);
  EXPECT_TRUE(app.toast_is_error);
  ASSERT_TRUE(app.toast_text);
  EXPECT_EQ(app.toast_text->rfind(i18n::trf("toast.status_set_failed", {{"e", ""}}), 0), 0u);
  EXPECT_EQ(app.card(jia)->status, std::nullopt);
}

TEST_F(CardList, MenusCloseFirstAndAnchor) {
  app.trash_menu.emplace();
  app.switcher_open = true;
  app.open_status_menu("x", 5, 6);
  app.open_menu(std::string("x"), 790, 580);
  // The card menu closes the trash menu and the switcher but not the status menu.
  EXPECT_TRUE(app.card_menu.open);
  EXPECT_EQ(app.card_menu.target, std::optional<std::string>("x"));
  EXPECT_EQ(app.card_menu.x, 790);
  EXPECT_TRUE(app.status_menu.open);
  EXPECT_FALSE(app.trash_menu);
  EXPECT_FALSE(app.switcher_open);
  app.open_status_menu("x", 5, 6);
  EXPECT_FALSE(app.card_menu.open);
  EXPECT_EQ(app.status_menu.y, 6);

  app.open_paper_tmpl_menu(0, 40);
  app.open_sort_menu(10, 100);
  EXPECT_EQ(app.sort_menu.y, 116);
  EXPECT_FALSE(app.status_menu.open);
  EXPECT_TRUE(app.paper_template_menu.open);  // the sort menu leaves the template menu open
  app.open_prose_font_menu(0, 0);
  EXPECT_FALSE(app.paper_template_menu.open);
  EXPECT_FALSE(app.sort_menu.open);
  EXPECT_TRUE(app.prose_font_menu.open);
  app.open_cloud_menu(1, 2);
  EXPECT_EQ(app.cloud_menu.y, 18);
  EXPECT_TRUE(app.prose_font_menu.open);

  app.projects_page = 3;
  app.open_sort_menu(0, 0);
  app.pick_sort(app.browser.sort);
  EXPECT_EQ(app.projects_page, 0u);
  EXPECT_FALSE(app.sort_menu.open);

  app.open_paper_tmpl_menu(0, 0);
  app.pick_pdf_template(app.book_template);
  EXPECT_FALSE(app.paper_template_menu.open);
  EXPECT_EQ(tessomar_workspace::pref_get("pdf_template"), std::nullopt);
  app.pick_pdf_template("book");
  EXPECT_EQ(app.book_template, "book");
  EXPECT_EQ(tessomar_workspace::pref_get("pdf_template"), std::optional<std::string>("book"));
}

TEST_F(CardList, OpeningTheCardMenuTwiceKeepsTheEarlierFocus) {
  w.window->show();
  w.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
  auto* field = new QWidget(w.window.get());
  field->setFocusPolicy(Qt::StrongFocus);
  auto* menu = new QWidget(w.window.get());
  menu->setObjectName(QString::fromStdString(app.menu_focus.name));
  menu->setFocusPolicy(Qt::StrongFocus);
  field->show();
  menu->show();
  field->setFocus();
  app.open_menu(std::nullopt, 0, 0);
  EXPECT_EQ(app.focus_before_menu, field);
  EXPECT_EQ(QApplication::focusWidget(), menu);
  app.open_menu(std::string("x"), 0, 0);
  EXPECT_EQ(app.focus_before_menu, field);
  app.close_menu();
  EXPECT_FALSE(app.card_menu.open);
}

TEST_F(CardList, ContextActionAvailability) {
  using A = NodeAction;
  const std::string root_id(kRootId), jia = id("甲"), folder = id("卷一"), yi = id("乙"), ding = id("丁");
  auto offered = [this](const std::string& node) {
    std::vector<A> out;
    for (int i = 0; i <= 20; ++i) {
      if (node_action::available(static_cast<A>(i), app, node)) out.push_back(static_cast<A>(i));
    }
    return out;
  };
  EXPECT_EQ(offered(root_id), (std::vector<A>{A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::Rename,
                                              A::SetAsWork, A::CopyPath, A::CopyRelPath, A::ExportHere,
                                              A::SortByName, A::SortByTime, A::ProjectSettings}));
  // The first top-level file: no move up, no promote, no demote (no folder before it).
  EXPECT_EQ(offered(jia), (std::vector<A>{A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::Rename, A::Split,
                                          A::MoveDown, A::CopyPath, A::CopyRelPath, A::ExportHere, A::Status,
                                          A::RefCard, A::SortByName, A::SortByTime, A::Delete}));
  EXPECT_EQ(offered(folder), (std::vector<A>{A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::Rename,
                                             A::Merge, A::MoveUp, A::MoveDown, A::SetAsWork, A::CopyPath,
                                             A::CopyRelPath, A::ExportHere, A::SortByName, A::SortByTime,
                                             A::Delete}));
  // The first child of a folder may move up (it leaves the folder) and be promoted.
  EXPECT_TRUE(node_action::available(A::MoveUp, app, yi));
  EXPECT_TRUE(node_action::available(A::Promote, app, yi));
  EXPECT_TRUE(node_action::available(A::Demote, app, ding));
  app.editing_id = yi;
  EXPECT_FALSE(node_action::available(A::RefCard, app, yi));
  EXPECT_TRUE(node_action::available(A::RefCard, app, jia));
  EXPECT_TRUE(offered("nope").empty());

  // A filtered tree offers no move, promote, demote or sort anywhere.
  app.tree_query = "  乙 ";
  for (const std::string& node : {root_id, jia, folder, yi, ding}) {
    for (A a : {A::MoveUp, A::MoveDown, A::Promote, A::Demote, A::SortByName, A::SortByTime}) {
      EXPECT_FALSE(node_action::available(a, app, node)) << node << " " << int(a);
    }
  }
  app.tree_query = " ";
  app.tree_status_filter = "草稿";
  EXPECT_FALSE(node_action::available(A::Demote, app, ding));
  app.tree_status_filter.reset();
  EXPECT_TRUE(node_action::available(A::Demote, app, ding));

  // Status opens the status menu for the card.
  node_action::run(A::Status, app, jia);
  EXPECT_TRUE(app.status_menu.open);
  EXPECT_EQ(app.status_menu.target, jia);
  EXPECT_EQ(app.status_menu.x, 320);
}

TEST_F(CardList, UndoADeletion) {
  const std::string yi = id("乙");
  auto entry = app.project->move_to_trash(yi);
  ASSERT_TRUE(entry);
  app.reload();
  app.deleted_card_path = *entry;
  app.undo_offer = DeletionUndo{};
  app.do_undo();
  EXPECT_FALSE(app.undo_offer);
  EXPECT_FALSE(app.deleted_card_path);
  EXPECT_EQ(titles_under(id("卷一")), (std::vector<std::string>{"丙", "乙"}));
  EXPECT_EQ(app.toast_text, i18n::tr("toast.delete_undone"));
  EXPECT_EQ(app.selected_id, std::optional<std::string>(id("乙")));

  // The former folder is gone: the card comes back at the top level.
  entry = app.project->move_to_trash(id("乙"));
  ASSERT_TRUE(entry);
  ASSERT_TRUE(app.project->move_to_trash(id("卷一")));
  app.reload();
  app.deleted_card_path = *entry;
  app.undo_offer = DeletionUndo{};
  app.do_undo();
  EXPECT_EQ(app.toast_text, i18n::tr("toast.restored_to_root"));
  EXPECT_EQ(titles_under(std::nullopt), (std::vector<std::string>{"甲", "丁", "乙"}));

  // An entry that is no longer in the trash.
  app.deleted_card_path = "1-nothing.md";
  app.undo_offer = DeletionUndo{};
  app.do_undo();
  EXPECT_TRUE(app.toast_is_error);
  EXPECT_EQ(app.toast_text, i18n::tr("toast.undo_delete_failed"));
}

TEST_F(CardList, UndoAMoveAndAReorder) {
  const std::string folder = id("卷一"), yi = id("乙"), bing = id("丙");
  // 丙 left the folder after 乙: it goes back right after 乙.
  ASSERT_TRUE(app.project->reparent(bing, std::nullopt));
  app.reload();
  app.undo_offer = MoveUndo{bing, folder, yi};
  app.do_undo();
  EXPECT_EQ(titles_under(folder), (std::vector<std::string>{"乙", "丙"}));
  EXPECT_EQ(app.toast_text, i18n::tr("toast.move_undone"));

  // 乙 was first: it goes back first.
  ASSERT_TRUE(app.project->reparent(yi, std::nullopt));
  app.reload();
  app.undo_offer = MoveUndo{yi, folder, std::nullopt};
  app.do_undo();
  EXPECT_EQ(titles_under(folder), (std::vector<std::string>{"乙", "丙"}));

  // The former anchor was deleted meanwhile: first in the folder.
  ASSERT_TRUE(app.project->reparent(bing, std::nullopt));
  ASSERT_TRUE(app.project->move_to_trash(yi));
  app.reload();
  app.undo_offer = MoveUndo{bing, folder, yi};
  app.do_undo();
  EXPECT_EQ(titles_under(folder), (std::vector<std::string>{"丙"}));

  std::vector<std::string> before;
  for (const Card& c : app.cards) {
    if (!c.parent) before.push_back(c.id);
  }
  auto former = app.project->sort_children(std::nullopt, false, true);
  ASSERT_TRUE(former);
  app.reload();
  ASSERT_NE(titles_under(std::nullopt), (std::vector<std::string>{"甲", "卷一", "丁"}));
  app.undo_offer = OrderUndo{before, std::nullopt};
  app.do_undo();
  EXPECT_EQ(titles_under(std::nullopt), (std::vector<std::string>{"甲", "卷一", "丁"}));
  EXPECT_EQ(app.toast_text, i18n::tr("toast.order_undone"));

  // A failing reorder reloads and says so.
  open_project(true);
  app.undo_offer = OrderUndo{before, std::nullopt};
  app.do_undo();
  EXPECT_TRUE(app.toast_is_error);
}

}  // namespace
}  // namespace tessomar_desktop

namespace tessomar_desktop {
namespace {

TEST_F(CardList, NavigationSkipsGoneCardsAndEndsWithAToast) {
  const std::string jia = id("甲"), ding = id("丁");
  app.editing_id = ding;
  app.nav_back = {"gone", jia, ding};
  app.nav_go(true);
  // The open card and then 甲 are taken; 甲 opens and the open card goes forward.
  EXPECT_EQ(app.selected_id, jia);
  EXPECT_EQ(app.nav_forward, std::vector<std::string>{ding});
  EXPECT_EQ(app.nav_back, std::vector<std::string>{"gone"});
  app.nav_go(true);
  EXPECT_TRUE(app.nav_back.empty());
  EXPECT_EQ(app.toast_text, i18n::tr("toast.nav_no_back"));
  app.editing_id = jia;  // as the opening of 甲 would have left it
  app.nav_go(false);
  EXPECT_EQ(app.selected_id, ding);
  EXPECT_EQ(app.nav_back, std::vector<std::string>{jia});
  EXPECT_TRUE(app.nav_forward.empty());

  app.clear_nav_history();
  EXPECT_TRUE(app.nav_back.empty() && app.nav_forward.empty() && app.recent_ids.empty());
}

}  // namespace
}  // namespace tessomar_desktop
