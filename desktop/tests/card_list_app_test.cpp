// The card list of the window on a real project: reload, status, menus, context actions and undo.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/cards/node_action.h"
#include "desktop/cards/undo.h"
#include "desktop/frame/frame.h"
#include "desktop/library/library.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/wall.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"
#include "workspace/store.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::QtEnv;

// 甲.md, 卷一/ (乙.md, 丙.md), 丁.md
struct CardList : ::testing::Test {
  // The order of these members matters: root is built from env.tmp and app refers into w, so both
  // must be constructed first, and they are destroyed last.
  QtEnv env;
  AppOnWindow w;
  App& app = *w.app;
  std::filesystem::path root = env.tmp / "书";

  void SetUp() override { open_project(false); }

  // Puts a project into the session directly instead of going through the app's own opening path.
  // A second call reuses the files on disk, which is how tests reopen the same project read-only
  // to make writes fail.
  void open_project(bool read_only) {
    if (!std::filesystem::exists(root)) {
      ASSERT_TRUE(Project::write_scaffold(root, "书"));
      tsm_test::write_file(root / "甲.md", "甲的正文\n");
      std::filesystem::create_directories(root / "卷一");
      tsm_test::write_file(root / "卷一" / "乙.md", "乙\n");
      tsm_test::write_file(root / "卷一" / "丙.md", "丙\n");
      tsm_test::write_file(root / "丁.md", "丁\n");
    }
    // Must be read before the project is replaced below: only the first opening sets the order,
    // since set_order would fail the setup on a read-only project.
    const bool fresh = !app.session().project();
    auto p = Project::open_impl(root, read_only);
    ASSERT_TRUE(p) << p.error().to_string();
    tsm_desktop_test::state_of(app.session()).project.emplace(std::move(p).value());
    // The session's list is filled by reload(), not by placing the project, so id() finds nothing
    // before this call.
    app.session().reload();
    if (fresh) {
      // Folders count as cards: four files and 卷一 make five.
      ASSERT_EQ(app.session().state().list.size(), 5u);
      // The order the tests read: 甲, 卷一 (乙, 丙), 丁.
      ASSERT_TRUE(app.session().project()->set_order(std::nullopt, {id("甲"), id("卷一"), id("丁")}));
      ASSERT_TRUE(app.session().project()->set_order(id("卷一"), {id("乙"), id("丙")}));
      // The new order is on the project only; this second reload brings it into the list that the
      // tests read.
      app.session().reload();
    }
  }

  // Looks a card up by title in the session's current list, so a card that was trashed is no
  // longer found after a reload. A miss marks the test as failed but does not stop it, and returns
  // an empty id.
  std::string id(std::string_view title) const {
    for (const Card& c : app.session().state().list) {
      if (c.title == title) return c.id;
    }
    ADD_FAILURE() << "no card " << title;
    return {};
  }
  // Gives the titles of the direct children in list order; nullopt stands for the top level. With
  // the fixture's order, nullopt yields 甲, 卷一, 丁.
  std::vector<std::string> titles_under(const std::optional<std::string>& parent) const {
    std::vector<std::string> out;
    for (const Card& c : app.session().state().list) {
      if (c.parent == parent) out.push_back(c.title);
    }
    return out;
  }
  // The preference under which the folded folders of this project are saved; the path keeps
  // projects apart.
  std::string key_root() const { return "tree_collapsed:" + root.string(); }
};

TEST_F(CardList, ReloadWithTheSameListKeepsStateButStalesTheBook) {
  const std::string folder = id("卷一"), yi = id("乙");
  // The state of each part is written directly, so whatever differs after the reload was done by
  // the reload itself and not by an action of the app.
  tsm_desktop_test::state_of(app.save()).editing_id = yi;
  tsm_desktop_test::state_of(app.cards()).selected_id = yi;
  tsm_desktop_test::state_of(app.wall()).folder_id = folder;
  tsm_desktop_test::state_of(app.studio()).ref_card_id = id("甲");
  tsm_desktop_test::state_of(app.cards()).collapsed_ids = {folder};
  tsm_desktop_test::state_of(app.shell()).menus.open = StatusMenu{{1, 2}, yi};
  tsm_desktop_test::state_of(app.exports()).preview.book_pages = {"/tmp/p1.png"};
  tsm_desktop_test::state_of(app.save()).dirty = true;
  // Kept before the reload, because the check below is for a step of exactly one.
  const Generation gen = app.exports().preview().book_preview_generation;

  app.session().reload();
  EXPECT_EQ(app.save().state().editing_id, yi);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).selected_id, yi);
  EXPECT_EQ(app.wall().state().folder_id, folder);
  // Only the id of the reference card was set above, so this text was read by the reload.
  EXPECT_EQ(app.studio().state().ref_card_text, "甲的正文\n");
  EXPECT_TRUE(app.shell().menus().is_open<StatusMenu>());
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).collapsed_ids.size(), 1u);
  EXPECT_TRUE(app.save().state().dirty);
  EXPECT_TRUE(app.exports().preview().book_preview_stale);
  EXPECT_EQ(app.exports().preview().book_preview_generation, gen + 1);
  EXPECT_TRUE(app.exports().preview().book_pages.empty());
  // The page image is not forgotten when the pages are cleared: its path moves to the stale list.
  EXPECT_EQ(app.exports().preview().stale_page_images, std::vector<std::string>{"/tmp/p1.png"});
  // Nothing folded vanished: the tree state is not saved.
  EXPECT_EQ(tessomar_workspace::pref_get(key_root()), std::nullopt);
}

TEST_F(CardList, TrashingCardsClearsEveryReferenceToThem) {
  // Only 甲 lies outside the folder. It is the survivor that shows that lists are filtered rather
  // than simply emptied.
  const std::string folder = id("卷一"), yi = id("乙"), bing = id("丙"), jia = id("甲");
  tsm_desktop_test::state_of(app.save()).editing_id = yi;
  tsm_desktop_test::state_of(app.save()).dirty = true;
  tsm_desktop_test::state_of(app.save()).baseline_sha = "b";
  tsm_desktop_test::state_of(app.save()).save_note = "c";
  tsm_desktop_test::state_of(app.save()).conflict_disk_text = "t";
  tsm_desktop_test::state_of(app.save()).save_state = SaveState::changed_on_disk;
  tsm_desktop_test::state_of(app.exports()).preview.body_preview_open = true;
  tsm_desktop_test::state_of(app.cards()).selected_id = bing;
  tsm_desktop_test::state_of(app.wall()).folder_id = folder;
  tsm_desktop_test::state_of(app.cards()).tree_cursor_id = yi;
  tsm_desktop_test::state_of(app.studio()).ref_card_id = bing;
  tsm_desktop_test::state_of(app.studio()).ref_card_text = "丙\n";
  tsm_desktop_test::state_of(app.studio()).ref_switch_open = true;
  tsm_desktop_test::state_of(app.cards()).renaming = std::make_pair(folder, false);
  tsm_desktop_test::state_of(app.exports()).preview.book_scope_id = folder;
  tsm_desktop_test::state_of(app.shell()).menus.open = CardMenu{{}, yi, std::nullopt};
  // One id belongs to the folder about to be trashed and the other never matched a card; both have
  // to be dropped.
  tsm_desktop_test::state_of(app.cards()).collapsed_ids = {folder, "gone-already"};
  tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {bing, jia, yi};
  // The anchor itself survives here while one of its held cards does not, so the anchor must stay
  // with a shorter held list.
  tsm_desktop_test::state_of(app.cards()).range_anchor = RangeAnchor{jia, {yi, jia}};

  // One call removes three cards, as 乙 and 丙 go with their folder. The references set above are
  // only cleaned up by the reload that follows.
  ASSERT_TRUE(app.session().project()->move_to_trash(folder));
  app.session().reload();
  // The fields are gathered as pointers so that one loop can check them all; each pointed at the
  // folder or at one of its two children.
  const std::optional<std::string>* const fields[] = {
      &app.save().state().editing_id, &tsm_desktop_test::state_of(app.cards()).selected_id, &app.wall().state().folder_id, &tsm_desktop_test::state_of(app.cards()).tree_cursor_id,
      &app.studio().state().ref_card_id, &app.exports().preview().book_scope_id};
  for (const std::optional<std::string>* field : fields) {
    EXPECT_EQ(*field, std::nullopt);
  }
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).renaming);
  EXPECT_FALSE(app.shell().menus().open);
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).collapsed_ids.empty());
  // Of 丙, 甲 and 乙 only 甲 is left.
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, std::vector<std::string>{jia});
  ASSERT_TRUE(tsm_desktop_test::state_of(app.cards()).range_anchor);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).range_anchor->held, std::vector<std::string>{jia});
  EXPECT_TRUE(app.studio().state().ref_card_text.empty());
  EXPECT_FALSE(app.studio().state().ref_switch_open);
  // The edited card is gone: the editor state is reset and the preview closed.
  EXPECT_FALSE(app.save().state().dirty);
  EXPECT_FALSE(app.save().state().baseline_sha || app.save().state().save_note || app.save().state().conflict_disk_text);
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
  EXPECT_FALSE(app.exports().preview().body_preview_open);
  // The folded folders that vanished were saved, once.
  EXPECT_EQ(tessomar_workspace::pref_get(key_root()), std::optional<std::string>(""));
  // The marker would be overwritten if the next reload saved again. Nothing folded vanishes in
  // that reload, so it has to survive.
  ASSERT_TRUE(tessomar_workspace::pref_set(key_root(), "marker"));
  app.session().reload();
  EXPECT_EQ(tessomar_workspace::pref_get(key_root()), std::optional<std::string>("marker"));
  // An anchor whose card is gone goes too.
  tsm_desktop_test::state_of(app.cards()).range_anchor = RangeAnchor{yi, {}};
  // This time the anchor is 乙, which is in the trash, so the whole range anchor goes and not just
  // its held cards.
  app.session().reload();
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).range_anchor);
  // So does the status menu of a card that is gone; the menu of the project itself stays.
  tsm_desktop_test::state_of(app.shell()).menus.open = StatusMenu{{}, bing};
  app.session().reload();
  EXPECT_FALSE(app.shell().menus().open);
  // A card menu without a target refers to no card, so no reload can make it outdated.
  tsm_desktop_test::state_of(app.shell()).menus.open = CardMenu{};
  app.session().reload();
  EXPECT_TRUE(app.shell().menus().is_open<CardMenu>());
}

TEST_F(CardList, LookupsAndActiveParent) {
  const std::string folder = id("卷一"), yi = id("乙");
  EXPECT_EQ(app.session().card(yi)->title, "乙");
  EXPECT_EQ(app.session().card("nope"), nullptr);
  // In wall mode the active parent follows the folder shown on the wall, and at the top level
  // there is none.
  tsm_desktop_test::state_of(app.frame()).mode = StudioMode::wall;
  EXPECT_EQ(app.cards().active_parent(), std::nullopt);
  tsm_desktop_test::state_of(app.wall()).folder_id = folder;
  EXPECT_EQ(app.cards().active_parent(), folder);
  // The wall's folder is still set, but body mode ignores it and looks at the edited card, of
  // which there is none yet.
  tsm_desktop_test::state_of(app.frame()).mode = StudioMode::body;
  EXPECT_EQ(app.cards().active_parent(), std::nullopt);
  tsm_desktop_test::state_of(app.save()).editing_id = yi;
  // In body mode the answer is the parent of the edited card: 乙 lies in 卷一.
  EXPECT_EQ(app.cards().active_parent(), folder);
  EXPECT_TRUE(app.cards().editing_is_file());
  tsm_desktop_test::state_of(app.save()).editing_id = folder;
  EXPECT_FALSE(app.cards().editing_is_file());
  // The key pairs the project root with the card id, so it needs an open project; the last check
  // of this test shows it missing without one.
  EXPECT_EQ(app.cards().cursor_memory_key(yi), std::make_optional(std::make_pair(root.string(), yi)));

  tsm_desktop_test::state_of(app.session()).project.reset();
  std::vector<Card> before = app.session().state().list;
  // Without a project the call must leave the list alone; an empty argument would otherwise wipe
  // all five cards.
  app.session().reload_with_cards({});
  EXPECT_EQ(app.session().state().list, before);
  EXPECT_EQ(app.cards().cursor_memory_key(yi), std::nullopt);
}

TEST_F(CardList, StatusTable) {
  const std::string jia = id("甲");
  // 草稿 on a card without status: only closes the menu.
  app.shell().open_status_menu(jia, 10, 10);
  app.cards().set_card_status(jia, std::string("草稿"));
  EXPECT_FALSE(app.shell().menus().is_open<StatusMenu>());
  EXPECT_FALSE(app.toast().text);
  // The status stays absent: choosing 草稿 for a card without one does not write it out.
  EXPECT_EQ(app.session().card(jia)->status, std::nullopt);

  app.shell().open_status_menu(jia, 10, 10);
  app.cards().set_card_status(jia, std::string("定稿"));
  EXPECT_FALSE(app.shell().menus().is_open<StatusMenu>());
  // The card is fetched again after the call, since a changed status shows in the session's list
  // and an earlier pointer might not survive the refresh.
  EXPECT_EQ(app.session().card(jia)->status, std::optional<std::string>("定稿"));
  EXPECT_EQ(app.toast().text, i18n::trf("toast.status_set", {{"s", i18n::status_label("定稿")}}));

  // The same status again: no toast, nothing written.
  app.dismiss_toast();
  // The menu is opened again because the earlier change closed it; otherwise the closing check
  // below would prove nothing.
  app.shell().open_status_menu(jia, 10, 10);
  app.cards().set_card_status(jia, std::string("定稿"));
  EXPECT_FALSE(app.shell().menus().is_open<StatusMenu>());
  EXPECT_FALSE(app.toast().text);

  // 草稿 on a final card is written as 草稿.
  app.cards().set_card_status(jia, std::string("草稿"));
  EXPECT_EQ(app.session().card(jia)->status, std::optional<std::string>("草稿"));
  EXPECT_EQ(app.toast().text, i18n::trf("toast.status_set", {{"s", i18n::status_label("草稿")}}));
  app.cards().set_card_status(jia, std::string("待写"));
  // No value removes the status altogether, which differs from setting 草稿 and has its own toast.
  // The step through 待写 makes sure there is something to remove.
  app.cards().set_card_status(jia, std::nullopt);
  EXPECT_EQ(app.session().card(jia)->status, std::nullopt);
  EXPECT_EQ(app.toast().text, i18n::tr("toast.status_cleared"));
}

TEST_F(CardList, AFailedStatusWriteKeepsTheMenuOpen) {
  // Reopening read-only makes the write fail while the list can still be read.
  open_project(true);
  const std::string jia = id("甲");
  app.shell().open_status_menu(jia, 10, 10);
  app.cards().set_card_status(jia, std::string("归档"));
  // A successful change closes the menu; after a failure it stays, so the user can choose again.
  EXPECT_TRUE(app.shell().menus().is_open<StatusMenu>());
  EXPECT_TRUE(app.toast().is_error);
  ASSERT_TRUE(app.toast().text);
  // The message is compared by its beginning only, because the error text that fills the
  // placeholder is not fixed here. Filling it with nothing gives the expected start, which works
  // as long as the placeholder comes last in the translation.
  EXPECT_EQ(app.toast().text->rfind(i18n::trf("toast.status_set_failed", {{"e", ""}}), 0), 0u);
  EXPECT_EQ(app.session().card(jia)->status, std::nullopt);
}

TEST_F(CardList, OpeningAMenuReplacesTheOpenOneAndAnchorsIt) {
  // Two things are open at the start, a menu and the project switcher, and opening the card menu
  // has to end both.
  tsm_desktop_test::state_of(app.shell()).menus.open = TrashMenu{};
  tsm_desktop_test::state_of(app.shell()).menus.switcher_open = true;
  app.shell().open_card_menu(std::string("x"), 790, 580);
  const CardMenu* card_menu = app.shell().menus().get<CardMenu>();
  ASSERT_TRUE(card_menu);
  // No card has the id "x"; opening a menu stores its target without looking it up.
  EXPECT_EQ(card_menu->target, std::optional<std::string>("x"));
  EXPECT_EQ(card_menu->x, 790);
  EXPECT_FALSE(app.shell().menus().switcher_open);
  app.shell().open_status_menu("x", 5, 6);
  const StatusMenu* status_menu = app.shell().menus().get<StatusMenu>();
  ASSERT_TRUE(status_menu);
  // Menus of cards keep the position of the click as it is, unlike those opened by page controls
  // below.
  EXPECT_EQ(status_menu->y, 6);

  // Menus opened by page controls sit 16 px below the click.
  app.shell().open_sort_menu(10, 100);
  ASSERT_TRUE(app.shell().menus().get<SortMenu>());
  // The click was at 100, so the menu is at 100 + 16 = 116.
  EXPECT_EQ(app.shell().menus().get<SortMenu>()->y, 116);
  app.shell().open_paper_tmpl_menu(0, 40);
  ASSERT_TRUE(app.shell().menus().get<TemplateMenu>());
  EXPECT_EQ(app.shell().menus().get<TemplateMenu>()->y, 56);
  app.shell().open_prose_font_menu(0, 0);
  ASSERT_TRUE(app.shell().menus().get<ProseFontMenu>());
  EXPECT_EQ(app.shell().menus().get<ProseFontMenu>()->y, 16);
  app.shell().open_cloud_menu(1, 2);
  ASSERT_TRUE(app.shell().menus().get<CloudMenu>());
  // The same distance applies from a small start: 2 + 16 = 18.
  EXPECT_EQ(app.shell().menus().get<CloudMenu>()->y, 18);

  tsm_desktop_test::state_of(app.library()).projects_page = 3;
  app.shell().open_sort_menu(0, 0);
  // Choosing the sort that is already set still counts as a choice: the page goes from 3 back to 0
  // and the menu closes.
  app.library().pick_sort(app.library().state().browser.sort);
  EXPECT_EQ(app.library().state().projects_page, 0u);
  EXPECT_FALSE(app.shell().menus().open);

  app.shell().open_paper_tmpl_menu(0, 0);
  // Choosing the current template only closes the menu. The preference is still missing
  // afterwards, which shows that nothing was saved.
  app.exports().pick_pdf_template(app.exports().preview().book_template);
  EXPECT_FALSE(app.shell().menus().open);
  EXPECT_EQ(tessomar_workspace::pref_get("pdf_template"), std::nullopt);
  // A different template changes the preview and is also stored as the preference.
  app.exports().pick_pdf_template("book");
  EXPECT_EQ(app.exports().preview().book_template, "book");
  EXPECT_EQ(tessomar_workspace::pref_get("pdf_template"), std::optional<std::string>("book"));
}

TEST_F(CardList, OpeningTheCardMenuTwiceKeepsTheEarlierFocus) {
  w.window->show();
  w.window->activateWindow();
  // Qt reports a focus widget only for an active window, so the focus checks would fail without
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
  auto* field = new QWidget(w.window.get());
  field->setFocusPolicy(Qt::StrongFocus);
  auto* menu = new QWidget(w.window.get());
  // The object name is the one the menu focus refers to, so that opening the menu moves the focus
  // to this widget. Both widgets belong to the window, which deletes them.
  menu->setObjectName(QString::fromStdString(app.shell().menus().menu_focus.name));
  menu->setFocusPolicy(Qt::StrongFocus);
  field->show();
  menu->show();
  field->setFocus();
  app.shell().open_card_menu(std::nullopt, 0, 0);
  EXPECT_EQ(app.shell().menus().focus_before_menu, field);
  EXPECT_EQ(QApplication::focusWidget(), menu);
  // The focus is now on the menu itself. Recording it again would lose the field that had the
  // focus before the first opening, so the earlier value has to stay.
  app.shell().open_card_menu(std::string("x"), 0, 0);
  EXPECT_EQ(app.shell().menus().focus_before_menu, field);
  app.shell().close_card_menu();
  EXPECT_FALSE(app.shell().menus().open);
}

TEST_F(CardList, ContextActionAvailability) {
  using A = NodeAction;
  const std::string root_id(kRootId), jia = id("甲"), folder = id("卷一"), yi = id("乙"), ding = id("丁");
  // Tries the action values 0 to 20 and collects those offered, so the expected lists below follow
  // the order of the enum. An action with a value above 20 would go unnoticed until this limit is
  // raised.
  auto offered = [this](const std::string& node) {
    std::vector<A> out;
    for (int i = 0; i <= 20; ++i) {
      if (node_action::available(static_cast<A>(i), app, node)) out.push_back(static_cast<A>(i));
    }
    return out;
  };
  // The project root can be named, sorted and exported, but it has no siblings and is no card, so
  // there is no moving, deleting or status.
  EXPECT_EQ(offered(root_id), (std::vector<A>{A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::Rename,
                                              A::SetAsWork, A::CopyPath, A::CopyRelPath, A::ExportHere,
                                              A::SortByName, A::SortByTime, A::ProjectSettings}));
  // The first top-level file: no move up, no promote, no demote (no folder before it).
  EXPECT_EQ(offered(jia), (std::vector<A>{A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::Rename, A::Split,
                                          A::MoveDown, A::CopyPath, A::CopyRelPath, A::ExportHere, A::Status,
                                          A::RefCard, A::SortByName, A::SortByTime, A::Delete}));
  // A folder offers Merge where a file offers Split, and has neither Status nor RefCard. It has no
  // Demote here because the card before it, 甲, is a file.
  EXPECT_EQ(offered(folder), (std::vector<A>{A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::Rename,
                                             A::Merge, A::MoveUp, A::MoveDown, A::SetAsWork, A::CopyPath,
                                             A::CopyRelPath, A::ExportHere, A::SortByName, A::SortByTime,
                                             A::Delete}));
  // The first child of a folder may move up (it leaves the folder) and be promoted.
  EXPECT_TRUE(node_action::available(A::MoveUp, app, yi));
  EXPECT_TRUE(node_action::available(A::Promote, app, yi));
  // 丁 comes right after 卷一, so there is a folder it can be moved into.
  EXPECT_TRUE(node_action::available(A::Demote, app, ding));
  tsm_desktop_test::state_of(app.save()).editing_id = yi;
  // A card cannot be its own reference while it is being edited; the other card still can.
  EXPECT_FALSE(node_action::available(A::RefCard, app, yi));
  EXPECT_TRUE(node_action::available(A::RefCard, app, jia));
  // An id that matches no card offers nothing at all, not even the actions that need no position.
  EXPECT_TRUE(offered("nope").empty());

  // A filtered tree offers no move, promote, demote or sort anywhere.
  tsm_desktop_test::state_of(app.cards()).tree_query = "  乙 ";
  // 乙 matches the query itself, yet it gets none of these actions either: the filter counts for
  // the whole tree, not for each card.
  for (const std::string& node : {root_id, jia, folder, yi, ding}) {
    for (A a : {A::MoveUp, A::MoveDown, A::Promote, A::Demote, A::SortByName, A::SortByTime}) {
      EXPECT_FALSE(node_action::available(a, app, node)) << node << " " << int(a);
    }
  }
  // A query of blanks counts as no filter, so the result below comes from the status filter alone.
  tsm_desktop_test::state_of(app.cards()).tree_query = " ";
  tsm_desktop_test::state_of(app.cards()).tree_status_filter = "草稿";
  EXPECT_FALSE(node_action::available(A::Demote, app, ding));
  tsm_desktop_test::state_of(app.cards()).tree_status_filter.reset();
  // The blank query is still set here, which confirms that it does not filter.
  EXPECT_TRUE(node_action::available(A::Demote, app, ding));

  // Status opens the status menu for the card.
  node_action::run(A::Status, app, jia);
  const StatusMenu* menu = app.shell().menus().get<StatusMenu>();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->card_id, jia);
  // The action is run without a click position, so the menu opens at a fixed x.
  EXPECT_EQ(menu->x, 320);
}

TEST_F(CardList, UndoADeletion) {
  const std::string yi = id("乙");
  auto entry = app.session().project()->move_to_trash(yi);
  ASSERT_TRUE(entry);
  app.session().reload();
  // The undo needs two things that a deletion in the app would leave behind: the trash entry and
  // the offer in the toast. The test deletes through the project, so it sets both by hand.
  tsm_desktop_test::state_of(app.cards()).last_trashed = *entry;
  tsm_desktop_test::toast_of(app).undo_offer = [this] { app.cards().undo_deletion(); };
  // Runs the offer held by the toast; the offer is used up, and the toast then shows the outcome.
  app.do_undo();
  EXPECT_FALSE(app.toast().undo_offer);
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).last_trashed);
  // Back at its place in the folder, before 丙.
  EXPECT_EQ(titles_under(id("卷一")), (std::vector<std::string>{"乙", "丙"}));
  EXPECT_EQ(app.toast().text, i18n::tr("toast.delete_undone"));
  // The id is looked up again by title, so the check does not depend on the restored card keeping
  // its old id.
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).selected_id, std::optional<std::string>(id("乙")));

  // The former folder is gone: the card comes back at the top level.
  entry = app.session().project()->move_to_trash(id("乙"));
  ASSERT_TRUE(entry);
  // The order matters: 乙 was trashed first and has its own entry, so trashing the folder
  // afterwards takes only 丙 along.
  ASSERT_TRUE(app.session().project()->move_to_trash(id("卷一")));
  app.session().reload();
  tsm_desktop_test::state_of(app.cards()).last_trashed = *entry;
  tsm_desktop_test::toast_of(app).undo_offer = [this] { app.cards().undo_deletion(); };
  app.do_undo();
  EXPECT_EQ(app.toast().text, i18n::tr("toast.restored_to_root"));
  // With no former place to return to, the card is put at the end: after 甲 and 丁.
  EXPECT_EQ(titles_under(std::nullopt), (std::vector<std::string>{"甲", "丁", "乙"}));

  // An entry that is no longer in the trash.
  tsm_desktop_test::state_of(app.cards()).last_trashed = "1-nothing.md";
  // The name matches no trash entry, so restoring must fail with an error toast instead of passing
  // silently.
  tsm_desktop_test::toast_of(app).undo_offer = [this] { app.cards().undo_deletion(); };
  app.do_undo();
  EXPECT_TRUE(app.toast().is_error);
  EXPECT_EQ(app.toast().text, i18n::tr("toast.undo_delete_failed"));
}

TEST_F(CardList, UndoAMoveAndAReorder) {
  const std::string folder = id("卷一"), yi = id("乙"), bing = id("丙");
  // 丙 left the folder after 乙: it goes back right after 乙.
  ASSERT_TRUE(app.session().project()->reparent(bing, std::nullopt));
  app.session().reload();
  // The record holds the moved card, its former parent and the card that stood before it. It is
  // captured by value, because the offer runs later from the toast.
  tsm_desktop_test::toast_of(app).undo_offer = [this, undo = MoveUndo{bing, folder, yi}] { undo_move(app, undo); };
  app.do_undo();
  EXPECT_EQ(titles_under(folder), (std::vector<std::string>{"乙", "丙"}));
  EXPECT_EQ(app.toast().text, i18n::tr("toast.move_undone"));

  // 乙 was first: it goes back first.
  ASSERT_TRUE(app.session().project()->reparent(yi, std::nullopt));
  app.session().reload();
  // No former neighbour means the card was first in its folder. It therefore lands before 丙, not
  // at the end.
  tsm_desktop_test::toast_of(app).undo_offer = [this, undo = MoveUndo{yi, folder, std::nullopt}] { undo_move(app, undo); };
  app.do_undo();
  EXPECT_EQ(titles_under(folder), (std::vector<std::string>{"乙", "丙"}));

  // The former anchor was deleted meanwhile: first in the folder.
  ASSERT_TRUE(app.session().project()->reparent(bing, std::nullopt));
  // The neighbour recorded in the next offer is removed here, after the move and before the undo.
  ASSERT_TRUE(app.session().project()->move_to_trash(yi));
  app.session().reload();
  tsm_desktop_test::toast_of(app).undo_offer = [this, undo = MoveUndo{bing, folder, yi}] { undo_move(app, undo); };
  app.do_undo();
  // The move back still succeeds without its neighbour; 丙 is the only card left in the folder.
  EXPECT_EQ(titles_under(folder), (std::vector<std::string>{"丙"}));

  std::vector<std::string> before;
  for (const Card& c : app.session().state().list) {
    // Takes the ids of the top level in list order, here 甲, 卷一, 丁, as the order to restore.
    if (!c.parent) before.push_back(c.id);
  }
  auto former = app.session().project()->sort_children(std::nullopt, false, true);
  ASSERT_TRUE(former);
  app.session().reload();
  // Makes sure that sorting really changed the order; otherwise the undo would pass without doing
  // anything.
  ASSERT_NE(titles_under(std::nullopt), (std::vector<std::string>{"甲", "卷一", "丁"}));
  tsm_desktop_test::toast_of(app).undo_offer = [this, undo = OrderUndo{before, std::nullopt}] { undo_order(app, undo); };
  app.do_undo();
  EXPECT_EQ(titles_under(std::nullopt), (std::vector<std::string>{"甲", "卷一", "丁"}));
  EXPECT_EQ(app.toast().text, i18n::tr("toast.order_undone"));

  // A failing reorder reloads and says so.
  open_project(true);
  // The former order is still a valid list of ids, so the failure comes from the project now being
  // read-only.
  tsm_desktop_test::toast_of(app).undo_offer = [this, undo = OrderUndo{before, std::nullopt}] { undo_order(app, undo); };
  app.do_undo();
  EXPECT_TRUE(app.toast().is_error);
}

}  // namespace
}  // namespace tessomar_desktop

namespace tessomar_desktop {
namespace {

TEST_F(CardList, NavigationSkipsGoneCardsAndEndsWithAToast) {
  const std::string jia = id("甲"), ding = id("丁"), folder = id("卷一");
  // The open card is also the last entry of the history below, and going back must not land on the
  // card that is already open.
  tsm_desktop_test::state_of(app.save()).editing_id = ding;
  // A folder is no place to land either.
  tsm_desktop_test::state_of(app.cards()).nav.back = {"gone", folder, jia, ding};
  app.cards().nav_go(true);
  // The open card and then 甲 are taken; 甲 opens and the open card goes forward.
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).selected_id, jia);
  // Going back moves the card that was open to the forward list, so that the way can be retraced.
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).nav.forward, std::vector<std::string>{ding});
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).nav.back, (std::vector<std::string>{"gone", folder}));
  // The entries left are a missing card and a folder. Both are used up without landing anywhere,
  // so the list is empty and the toast says so.
  app.cards().nav_go(true);
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).nav.back.empty());
  EXPECT_EQ(app.toast().text, i18n::tr("toast.nav_no_back"));
  tsm_desktop_test::state_of(app.save()).editing_id = jia;  // as the opening of 甲 would have left it
  // Going forward mirrors going back: 丁 is taken from the forward list and 甲, now the open card,
  // is put on the back list.
  app.cards().nav_go(false);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).selected_id, ding);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).nav.back, std::vector<std::string>{jia});
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).nav.forward.empty());

  // Clearing covers the recent cards as well as both directions.
  app.cards().clear_nav_history();
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).nav.back.empty() && tsm_desktop_test::state_of(app.cards()).nav.forward.empty() && tsm_desktop_test::state_of(app.cards()).nav.recent_ids.empty());
}

}  // namespace
}  // namespace tessomar_desktop
