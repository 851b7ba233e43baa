// The studio's overlays offscreen: the find panel's states, scopes and stale answers, the jump
// list's filtering and opening, the outline following the caret, the reference card, and copying
// a search hit per copy scope.

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>

#include "desktop/analysis/analysis.h"
#include "desktop/app/clipboard.h"
#include "desktop/cards/cards.h"
#include "common/utf8.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/escape.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/save/save.h"
#include "desktop/search/search.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {
namespace {

struct OverlaysTest : StudioTest {
  std::vector<std::function<void()>> pauses;
  std::unordered_map<std::string, std::string> prefs;

  OverlaysTest() {
    app.search().search_timer = [this](int, std::function<void()> fire) { pauses.push_back(std::move(fire)); };
    open_and_wait(make_book("书").string());
  }

  QString text_of(const QString& element) {
    auto* label = find<QLabel>(element);
    return label ? label->text() : QString("<missing>");
  }

  CorpusHit hit(std::string_view title, std::uint64_t at) {
    CorpusHit h;
    h.card_id = id(title);
    h.title = std::string(title);
    h.snippet = std::string(title) + "的正文";
    h.match_span = std::make_pair(0, 1);
    h.body_span = std::make_pair(at, at + 1);
    return h;
  }

  Generation find_generation() const { return app.search().state().generations[static_cast<std::size_t>(SearchSlot::find)]; }
};

TEST_F(OverlaysTest, FindPanelStatesScopesAndStaleAnswers) {
  app.studio().open_find();
  pass();
  ASSERT_EQ(app.frame().state().overlay, studio::kFindPanel);
  EXPECT_TRUE(find("find-box")->isVisible());
  EXPECT_EQ(text_of("find-status"), QString());

  app.studio().find_input()->replace_all_as_one_edit("正文");
  pass();
  EXPECT_EQ(text_of("find-status"), ui::trq("find.searching"));
  const Generation older = find_generation();
  // A scope step starts a newer search; the older answer is dropped when it comes.
  QTest::keyClick(app.studio().find_input()->editor_widget(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(app.studio().state().find_scope, 0);
  app.search().take_hits(SearchSlot::find, older, "", std::vector<CorpusHit>{hit("甲", 0)});
  EXPECT_TRUE(app.studio().state().find_hits.empty());

  app.search().take_hits(SearchSlot::find, find_generation(), "", std::vector<CorpusHit>{hit("甲", 0), hit("乙", 2)});
  pass();
  EXPECT_EQ(text_of("find-status"), ui::qs(i18n::trf("find.many", {{"n", "2"}})));
  EXPECT_TRUE(find("find-hit-1")->isVisible());
  EXPECT_TRUE(text_of("find-hit-1").contains("乙"));
  // Down stops on the last row, Up on the first.
  for (int i = 0; i < 3; ++i) QTest::keyClick(app.studio().find_input()->editor_widget(), Qt::Key_Down);
  EXPECT_EQ(app.studio().state().find_cursor, 1u);
  for (int i = 0; i < 3; ++i) QTest::keyClick(app.studio().find_input()->editor_widget(), Qt::Key_Up);
  EXPECT_EQ(app.studio().state().find_cursor, 0u);

  // The scope chips: Alt+Left walks back; a click picks.
  QTest::keyClick(app.studio().find_input()->editor_widget(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(app.studio().state().find_scope, 1);
  QTest::mouseClick(find("find-scope-2"), Qt::LeftButton);
  EXPECT_EQ(app.studio().state().find_scope, 2);
  app.search().take_hits(SearchSlot::find, find_generation(), "", std::nullopt);
  pass();
  EXPECT_EQ(text_of("find-status"), ui::trq("find.failed"));

  // Return with no hits does nothing and keeps the panel.
  QTest::keyClick(app.studio().find_input()->editor_widget(), Qt::Key_Return);
  EXPECT_EQ(app.frame().state().overlay, studio::kFindPanel);
}

// The scope chips show whole from the panel's first opening, in either language.
TEST_F(OverlaysTest, FindPanelScopeChipsShowWholeFromTheFirstOpening) {
  for (const bool en : {false, true}) {
    app.shell().set_lang(en);
    app.studio().open_find();
    pass();
    for (const char* element : {"find-scope-0", "find-scope-1", "find-scope-2"}) {
      auto* chip = find<QLabel>(element);
      ASSERT_NE(chip, nullptr) << element;
      SCOPED_TRACE(chip->text().toStdString() + (en ? " en" : " zh"));
      EXPECT_TRUE(chip->isVisible());
      EXPECT_GE(chip->width(), chip->sizeHint().width());
      EXPECT_GE(chip->height(), chip->sizeHint().height());
      QWidget* box = find("find-box");
      EXPECT_TRUE(box->rect().contains(QRect(chip->mapTo(box, QPoint(0, 0)), chip->size())));
    }
    app.frame().close_overlay_return_keyboard();
    pass();
  }
}

TEST_F(OverlaysTest, FindPanelSaysHowManyItFoundAndNamesOtherProjects) {
  app.studio().open_find();
  app.studio().find_input()->replace_all_as_one_edit("正文");
  pass();
  // More hits than the panel lists, the first of this project, the rest of another.
  std::vector<CorpusHit> hits(kFindRows + 2, hit("乙", 2));
  hits[0].project = "书";
  hits[0].project_path = app.session().project()->root().string() + "/";
  for (std::size_t i = 1; i < hits.size(); ++i) {
    hits[i].project = "别的书";
    hits[i].project_path = "/别处/别的书";
  }
  app.search().take_hits(SearchSlot::find, find_generation(), "", hits);
  pass();
  EXPECT_EQ(text_of("find-status"),
            ui::qs(i18n::trf("find.some", {{"shown", std::to_string(kFindRows)}, {"n", std::to_string(kFindRows + 2)}})));
  EXPECT_FALSE(text_of("find-hit-0").contains(ui::qs(i18n::trf("find.project", {{"p", "书"}}))));
  EXPECT_TRUE(text_of("find-hit-1").contains(ui::qs(i18n::trf("find.project", {{"p", "别的书"}}))));
  const std::string last = "find-hit-" + std::to_string(kFindRows - 1);
  EXPECT_TRUE(find(QString::fromStdString(last))->isVisible());
  EXPECT_EQ(find(QString::fromStdString("find-hit-" + std::to_string(kFindRows))), nullptr);
  // The cursor stops on the last listed row.
  for (std::size_t i = 0; i < kFindRows + 2; ++i) QTest::keyClick(app.studio().find_input()->editor_widget(), Qt::Key_Down);
  EXPECT_EQ(app.studio().state().find_cursor, kFindRows - 1);
}

TEST_F(OverlaysTest, FindOpensAHitWithTheCaretOnItAndTakesTheSelection) {
  ASSERT_TRUE(app.studio().select(id("乙")));
  pass();
  // A selection of blanks keeps the last query; a real one becomes the query.
  tsm_desktop_test::state_of(app.studio()).find_query = "旧的";
  app.editor()->set_text("乙的  正文");
  auto* edit = app.editor()->plain_editor();
  QTextCursor cursor = edit->textCursor();
  cursor.setPosition(2);
  cursor.setPosition(4, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
  app.studio().open_find();
  EXPECT_EQ(app.studio().state().find_query, "旧的");
  app.frame().close_overlay();
  cursor.setPosition(0);
  cursor.setPosition(2, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
  app.studio().open_find();
  EXPECT_EQ(app.studio().state().find_query, "乙的");

  // A hit in the open card moves the caret there and closes the panel; one in another card opens it.
  app.studio().open_hit(hit("乙", 4));
  EXPECT_EQ(app.editor()->caret_char(), 4u);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  app.studio().open_find();
  app.studio().open_hit(hit("丙", 2));
  EXPECT_EQ(app.save().state().editing_id, id("丙"));
  EXPECT_EQ(app.editor()->caret_char(), 2u);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
}

TEST_F(OverlaysTest, JumpListFiltersOpensAndHandsOffToFind) {
  // Before any card was opened there is nothing recent to list, and no "no such card" either.
  tsm_desktop_test::state_of(app.cards()).nav.recent_ids.clear();
  app.palette().toggle_jump();
  pass();
  EXPECT_TRUE(app.palette().jump_groups().empty());
  EXPECT_FALSE(find("cmd-empty")->isVisible());
  app.palette().toggle_jump();
  ASSERT_TRUE(app.studio().select(id("乙")));
  ASSERT_TRUE(app.studio().select(id("甲")));
  tsm_desktop_test::state_of(app.palette()).jump_tab = 2;
  app.palette().toggle_jump();
  pass();
  ASSERT_EQ(app.frame().state().overlay, palette::kJumpList);
  EXPECT_EQ(app.palette().state().jump_tab, 0);
  // An empty query lists the recent cards, the last one first, but never the open one.
  ASSERT_EQ(app.palette().jump_groups().size(), 1u);
  const std::vector<std::string> recent = app.palette().jump_groups()[0].ids;
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent.front(), id("乙"));
  EXPECT_EQ(std::count(recent.begin(), recent.end(), id("甲")), 0);
  EXPECT_EQ(text_of("jump-total"), ui::qs(i18n::trf("jump.total", {{"n", "4"}})));

  app.palette().cmdk_input()->replace_all_as_one_edit("丁");
  pass();
  ASSERT_EQ(app.palette().jump_groups().size(), 1u);
  EXPECT_EQ(app.palette().jump_groups()[0].title_key, "jump.group_title");
  // Alt+Right goes to the recent tab, which 丁 is not on: the hand-off row shows.
  QTest::keyClick(app.palette().cmdk_input()->editor_widget(), Qt::Key_Right, Qt::AltModifier);
  // The hand-off waits for the cards' texts, matched on the pool, to have found nothing either.
  settle();
  EXPECT_EQ(app.palette().state().jump_tab, 1);
  EXPECT_TRUE(app.palette().jump_groups().empty());
  EXPECT_TRUE(find("jump-find-exit")->isVisible());
  // Right without Alt is the input's own key.
  QTest::keyClick(app.palette().cmdk_input()->editor_widget(), Qt::Key_Right);
  EXPECT_EQ(app.palette().state().jump_tab, 1);
  QTest::keyClick(app.palette().cmdk_input()->editor_widget(), Qt::Key_Left, Qt::AltModifier);
  pass();
  QTest::keyClick(app.palette().cmdk_input()->editor_widget(), Qt::Key_Return);
  pass();
  EXPECT_EQ(app.save().state().editing_id, id("丁"));
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});

  // The hand-off row carries the query to the find panel.
  app.palette().toggle_jump();
  app.palette().cmdk_input()->replace_all_as_one_edit("没有这张");
  settle();
  QTest::mouseClick(find("jump-find-exit"), Qt::LeftButton);
  EXPECT_EQ(app.frame().state().overlay, studio::kFindPanel);
  EXPECT_EQ(app.studio().state().find_query, "没有这张");
  EXPECT_EQ(app.studio().find_input()->text(), "没有这张");
}

TEST_F(OverlaysTest, OutlineFollowsTheCaretAndJumps) {
  // A card without headings gives a toast and no overlay.
  ASSERT_TRUE(app.studio().select(id("甲")));
  app.studio().toggle_outline();
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("outline.none_yet")));

  app.editor()->replace_all_as_one_edit("开头\n# 一\n正文\n## 二\n更多\n");
  app.editor()->move_caret_to_char(12);
  app.studio().toggle_outline();
  pass();
  ASSERT_EQ(app.frame().state().overlay, studio::kOutline);
  EXPECT_EQ(app.studio().state().outline_cursor, 1u);
  EXPECT_TRUE(text_of("outline-row-1").startsWith("✓"));
  EXPECT_FALSE(text_of("outline-row-0").startsWith("✓"));
  // The editor keeps the keyboard; Up goes to the first heading, Up again stays, Return goes there.
  QTest::keyClick(app.editor()->editor_widget(), Qt::Key_Up);
  QTest::keyClick(app.editor()->editor_widget(), Qt::Key_Up);
  EXPECT_EQ(app.studio().state().outline_cursor, 0u);
  // A key with a modifier is not the outline's.
  EXPECT_FALSE(app.studio().outline_key(Qt::Key_Down, Qt::ShiftModifier));
  QTest::keyClick(app.editor()->editor_widget(), Qt::Key_Return);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_EQ(app.editor()->caret_char(), 3u);

  // With the caret before the first heading nothing is ticked and the first row is highlighted.
  app.editor()->move_caret_to_char(0);
  app.studio().toggle_outline();
  pass();
  EXPECT_EQ(app.studio().state().outline_cursor, 0u);
  EXPECT_FALSE(text_of("outline-row-0").startsWith("✓"));
  QTest::mouseClick(find("outline-row-1"), Qt::LeftButton);
  EXPECT_EQ(app.editor()->caret_char(), 10u);
}

TEST_F(OverlaysTest, ReferenceCardOpensSwitchesAndCloses) {
  ASSERT_TRUE(app.studio().select(id("甲")));
  app.studio().open_ref_card(id("甲"));
  EXPECT_FALSE(app.studio().state().ref_card_id);
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("ref.is_current")));
  app.studio().open_ref_card(id("卷一"));
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("ref.unavailable")));

  tsm_desktop_test::state_of(app.analysis()).open = true;
  app.studio().open_ref_card(id("乙"));
  pass();
  EXPECT_FALSE(app.analysis().state().open);
  ASSERT_NE(find("ref-card-panel"), nullptr);
  EXPECT_TRUE(find("ref-card-panel")->isVisible());
  EXPECT_TRUE(find("ref-card-md")->isVisible());

  // The picker: a prose match shows its snippet; Escape closes the picker, then the panel.
  QTest::mouseClick(find("ref-switch"), Qt::LeftButton);
  app.studio().ref_switch_input()->replace_all_as_one_edit("正文");
  // The cards found by their text come in once the texts are searched, off the window's thread.
  settle();
  ASSERT_GE(app.studio().ref_candidates().size(), 2u);
  EXPECT_TRUE(app.studio().ref_candidates()[0].second.has_value());
  EXPECT_TRUE(close_topmost(app));
  EXPECT_FALSE(app.studio().state().ref_switch_open);
  EXPECT_TRUE(app.studio().state().ref_card_id);
  EXPECT_TRUE(close_topmost(app));
  EXPECT_FALSE(app.studio().state().ref_card_id);
  pass();
  EXPECT_FALSE(find("ref-card-panel")->isVisible());

  // Choosing the reference card itself in the editor drops the reference.
  app.studio().open_ref_card(id("丙"));
  ASSERT_TRUE(app.studio().select(id("丙")));
  EXPECT_FALSE(app.studio().state().ref_card_id);
}

TEST_F(OverlaysTest, CopyingAHitTakesTheScopeAroundTheMatch) {
  const std::string body = "第一句。第二句有雨。\n\n另一段。";
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::string snippet;
    std::optional<std::size_t> match_start;
    std::string matched;
    std::string copied;
    const char* scope_label;
  };
  const Case cases[] = {
      {"sentence", "sentence", "…  第二句有雨", 7, "雨", "第二句有雨。", "settings.copy_scope_sentence"},
      {"paragraph", std::nullopt, "另一段", 0, "另", "另一段。", "settings.copy_scope_paragraph"},
      {"card", "card", "第一句", 0, "第", "第一句。第二句有雨。\n\n另一段。", "settings.copy_scope_card"},
      {"unknown word is a paragraph", "word", "第一句", 0, "第", "第一句。第二句有雨。", "settings.copy_scope_paragraph"},
      // The card changed since the search and the match is not unique: the whole card.
      {"no anchor", "sentence", "旧文字", 0, "句", "第一句。第二句有雨。\n\n另一段。", "settings.copy_scope_card"},
  };
  for (const Case& c : cases) {
    app.set_prefs([&c](std::string_view key) -> std::optional<std::string> {
      return key == "copy_scope" ? c.stored : std::nullopt;
    });
    app.studio().finish_copy_hit(body, c.snippet, c.match_start, c.matched, app.shell().copy_scope());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.copied) << c.name;
    EXPECT_EQ(app.toast().text, i18n::trf("chat.copied_scope", {{"scope", std::string(i18n::tr(c.scope_label))}})) << c.name;
  }
  app.studio().finish_copy_hit(std::string(" \n "), "x", std::nullopt, "", app.shell().copy_scope());
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("chat.copy_empty")));
  app.studio().finish_copy_hit(std::nullopt, "x", std::nullopt, "", app.shell().copy_scope());
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("chat.copy_no_body")));
}

TEST_F(OverlaysTest, CopyingAHitReadsTheCardThroughTheCompanion) {
  app.set_prefs([](std::string_view key) -> std::optional<std::string> {
    return key == "copy_scope" ? std::optional<std::string>("card") : std::nullopt;
  });
  const std::string root = tessomar_common::utf8::lossy(app.session().project()->root().native());
  app.studio().copy_hit(root, id("丁"), "…丁的", 1, "丁");
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.toast().text.has_value(); }, 20000));
  EXPECT_EQ(QApplication::clipboard()->text(), QString("丁的正文"));
  app.studio().copy_hit(root, "no-such-card", "x", std::nullopt, "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.toast().text == std::string(i18n::tr("chat.copy_no_body")); }, 20000));
}

// The insert palette over 甲 being written, its input holding `query`.
struct InsertPaletteTest : OverlaysTest {
  InsertPaletteTest() {
    EXPECT_TRUE(app.studio().select(id("甲")));
    app.frame().set_mode(StudioMode::body);
    app.palette().open_palette();
    pass();
  }
  // Types `query` and lets the cards found by their text come in.
  void type(const std::string& query) {
    app.palette().palette_input()->replace_all_as_one_edit(query);
    pass();
    settle();
  }
  // Types `query` and answers the rows at once, before anything worked out elsewhere can come in.
  std::vector<std::string> type_and_look(const std::string& query) {
    app.palette().palette_input()->replace_all_as_one_edit(query);
    return titles();
  }
  // The titles of the book's cards among the rows, in their order.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    const tessomar_desktop::palette::InsertRows& rows = app.palette().palette_targets();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const tessomar_desktop::palette::InsertTarget target = rows[i];
      if (const Card* c = target.kind == tessomar_desktop::palette::InsertTarget::Kind::local ? app.session().card(target.card_id)
                                                                                             : nullptr) {
        out.push_back(c->title);
      }
    }
    return out;
  }
  Generation palette_generation() const {
    return app.search().state().generations[static_cast<std::size_t>(SearchSlot::palette)];
  }
  // A hit of the project at `root` named 别处.
  CorpusHit far_hit(const std::string& root, int n) {
    CorpusHit h;
    h.project = "别处";
    h.project_path = root;
    h.card_id = "far-" + std::to_string(n);
    h.title = "远方" + std::to_string(n);
    h.snippet = "远方的第一句";
    return h;
  }
  std::string open_root() const { return tessomar_common::utf8::lossy(app.session().project()->root().native()); }
  bool shown(const QString& element) {
    QWidget* w = find(element);
    return w != nullptr && w->isVisible();
  }
  void key(Qt::Key k, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(app.palette().palette_input()->editor_widget(), k);
    pass();
  }
};

TEST_F(InsertPaletteTest, CardsOfTheBookThenOtherProjectsWithTheRowsInViewOnly) {
  ASSERT_EQ(app.frame().state().overlay, palette::kInsertPalette);
  EXPECT_EQ(QApplication::focusWidget(), app.palette().palette_input()->editor_widget());
  // Every other file card of the book in tree order; no search, no search line.
  std::vector<std::string> others;
  for (const Card& c : app.session().state().list) {
    if (c.kind == tessomar_project::NodeKind::file && c.title != "甲") others.push_back(c.title);
  }
  ASSERT_EQ(others.size(), 3u);
  for (std::size_t i = 0; i < others.size(); ++i) {
    const QString row = QString("pal-%1").arg(i);
    ASSERT_TRUE(shown(row)) << i;
    EXPECT_EQ(find(row)->findChildren<ui::ElidedLabel*>().front()->full_text(), QString::fromStdString(others[i])) << i;
  }
  EXPECT_FALSE(find("pal-3"));
  EXPECT_FALSE(shown("pal-search-state"));
  EXPECT_TRUE(pauses.empty());

  // A query lists the book's cards found by their text at once and searches elsewhere after a pause.
  type("的正文");
  EXPECT_FALSE(pauses.empty());
  EXPECT_TRUE(shown("pal-2"));
  EXPECT_TRUE(shown("pal-search-state"));
  EXPECT_EQ(text_of("pal-search-state"), ui::trq("corpus.loading"));

  // The book's own hits are its cards already; the other project's follow them, with its name,
  // one row for each card however many places of it were found.
  const std::string elsewhere = (env.tmp / "别处").string();
  std::vector<CorpusHit> hits{far_hit(open_root() + "/", 0)};
  for (int n = 1; n <= 8; ++n) hits.push_back(far_hit(elsewhere, n));
  hits.push_back(far_hit(elsewhere, 1));
  hits.back().snippet = "远方的第二句";
  hits.push_back(far_hit(app.session().state().canonical_root, 0));
  app.search().take_hits(SearchSlot::palette, palette_generation(), "", hits);
  pass();
  EXPECT_FALSE(shown("pal-search-state"));
  ASSERT_EQ(app.palette().palette_targets().size(), 11u);
  ASSERT_TRUE(shown("pal-corpus-3"));
  EXPECT_EQ(app.palette().palette_targets()[3].hit, 1u);
  bool named = false;
  for (QLabel* label : find("pal-corpus-3")->findChildren<QLabel*>()) named = named || label->text() == "别处";
  EXPECT_TRUE(named);
  // Only the rows in view are widgets: the eleventh row has none until the list is moved to it.
  EXPECT_FALSE(find("pal-corpus-10"));
  key(Qt::Key_Down, 15);
  EXPECT_EQ(app.palette().state().palette_cursor, 10u) << "Down stops on the last row";
  EXPECT_TRUE(shown("pal-corpus-10"));
  EXPECT_FALSE(find("pal-0"));
  key(Qt::Key_Up, 15);
  EXPECT_EQ(app.palette().state().palette_cursor, 0u);
  EXPECT_TRUE(shown("pal-0"));

  // Enter quotes the highlighted card at the caret of the card being written.
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  const std::string second = others[1];
  EXPECT_NE(app.editor()->text().find("> 引自《" + second + "》\n" + second + "的正文\n"), std::string::npos);
}

TEST_F(InsertPaletteTest, AFailedSearchKeepsTheBookAndAnUnreadableProjectInsertsNothing) {
  // Nothing of the book: the list says the search runs, then that it failed.
  type("没有的词");
  QLabel* empty = nullptr;
  for (QLabel* label : find("pal-results")->findChildren<QLabel*>()) {
    if (label->isVisible() && label->text() == ui::trq("corpus.loading")) empty = label;
  }
  ASSERT_NE(empty, nullptr);
  app.search().take_hits(SearchSlot::palette, palette_generation(), "", std::nullopt);
  pass();
  EXPECT_EQ(empty->text(), ui::trq("corpus.failed"));
  // With cards of the book listed, the failure is a line above them.
  type("正文");
  app.search().take_hits(SearchSlot::palette, palette_generation(), "", std::nullopt);
  pass();
  EXPECT_FALSE(empty->isVisible());
  EXPECT_TRUE(shown("pal-2"));
  EXPECT_EQ(text_of("pal-search-state"), ui::trq("corpus.palette_failed"));

  // A hit whose project cannot be read closes the palette and inserts nothing.
  type("远方");
  app.search().take_hits(SearchSlot::palette, palette_generation(), "",
                         std::vector<CorpusHit>{far_hit((env.tmp / "不在了").string(), 1)});
  pass();
  const std::string before = app.editor()->text();
  ASSERT_TRUE(shown("pal-corpus-0"));
  QTest::mouseClick(find("pal-corpus-0"), Qt::LeftButton);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.toast().text == i18n::tr("toast.card_unreadable_short"); }, 20000));
  EXPECT_EQ(app.editor()->text(), before);
}

TEST_F(InsertPaletteTest, TitlesAtOnceTextHitsAfterThemAndOnlyTheNewestQuery) {
  using Strings = std::vector<std::string>;
  ASSERT_TRUE(app.session().project()->add_card(std::nullopt, "正文之外", "别的\n", false));
  app.session().reload();
  pass();
  // The card found by its title is a row at once; those found by their text join after it, in
  // tree order, when their matching is in.
  Strings found{"正文之外"};
  for (const Card& c : app.session().state().list) {
    if (c.kind == tessomar_project::NodeKind::file && c.title != "甲" && c.title != "正文之外") found.push_back(c.title);
  }
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(type_and_look("正文"), Strings{"正文之外"});
  settle();
  EXPECT_EQ(titles(), found);

  // An older query's answer arriving after a newer query is dropped: only the newest one's cards.
  EXPECT_EQ(type_and_look("的正"), Strings{});
  EXPECT_EQ(type_and_look("丙的"), Strings{});
  settle();
  EXPECT_EQ(titles(), Strings{"丙"});

  // An answer found before is given again at once.
  EXPECT_EQ(type_and_look("正文"), found);

  // A highlight on another project's hit stays on that hit when the cards found by text come in
  // above it; one on a card found by title stays where it is.
  EXPECT_EQ(type_and_look("文"), Strings{"正文之外"});
  app.search().take_hits(SearchSlot::palette, palette_generation(), "",
                         std::vector<CorpusHit>{far_hit((env.tmp / "别处").string(), 1)});
  EXPECT_TRUE(app.palette().palette_key(Qt::Key_Down, Qt::NoModifier));
  ASSERT_EQ(app.palette().state().palette_cursor, 1u);
  settle();
  ASSERT_EQ(app.palette().palette_targets().size(), 5u);
  EXPECT_EQ(app.palette().state().palette_cursor, 4u);
  EXPECT_EQ(app.palette().palette_targets()[4].kind, tessomar_desktop::palette::InsertTarget::Kind::corpus);
  EXPECT_TRUE(shown("pal-corpus-4"));
  EXPECT_EQ(type_and_look("正"), Strings{"正文之外"});
  EXPECT_EQ(app.palette().state().palette_cursor, 0u);
  settle();
  EXPECT_EQ(app.palette().state().palette_cursor, 0u);
  // Enter on it quotes the card found by title.
  key(Qt::Key_Return);
  EXPECT_NE(app.editor()->text().find("> 引自《正文之外》\n别的\n"), std::string::npos);
}

}  // namespace
}  // namespace tsm_studio_test
