// The card wall offscreen, by element id: columns and the kept place at several widths, only the
// tiles in view existing, tile contents per kind and status, clicks, and the empty wall.

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>

#include <vector>

#include "common/tests/support.h"
#include "desktop/cards/cards.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/drag_node.h"
#include "desktop/components/colours.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/wall.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/wall/card_wall.h"

namespace tsm_studio_test {
namespace {

struct CardWallTest : StudioTest {
  CardWallTest() { open_and_wait(make_book("墙").string()); }

  // Every label text of a tile, joined.
  QString tile_text(const QString& element) {
    QWidget* tile = find(element);
    if (tile == nullptr) return {};
    QStringList parts;
    for (QLabel* label : tile->findChildren<QLabel*>()) {
      if (label->isVisibleTo(tile)) parts << label->text();
    }
    return parts.join("|");
  }

  QString element_of(std::string_view title) {
    for (std::size_t i = 0; i < app.session().state().list.size(); ++i) {
      if (app.session().state().list[i].title == title) return "wall" + QString::number(i);
    }
    return {};
  }

  void click(std::string_view title, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* tile = find(element_of(title));
    ASSERT_NE(tile, nullptr) << title;
    QTest::mouseClick(tile, Qt::LeftButton, modifiers, QPoint(40, 40));
    pass();
  }
};

TEST_F(CardWallTest, ColumnsFollowTheWidthAndTheFirstTileSeenStaysInView) {
  // Thirty cards on the top level, listed as the tree would.
  std::vector<Card> cards;
  for (int i = 0; i < 30; ++i) {
    Card c;
    c.id = "c" + std::to_string(i);
    c.title = "卡" + std::to_string(i);
    c.format = "md";
    cards.push_back(c);
  }
  app.session().reload_with_cards(cards);
  app.frame().set_mode(StudioMode::wall);
  // The content area is the window less the rail (76) and the sidebar (248).
  window.resize(1044 + 324, 820);
  pass();
  auto* grid = find<WallGrid>("wall-grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(app.wall().state().columns, 3u);
  // Only the rows in view have tiles.
  ASSERT_NE(find("wall0"), nullptr);
  EXPECT_EQ(find("wall29"), nullptr);
  // The first row stands a gap below the header, not under its edge.
  QWidget* header = find("studio-header");
  ASSERT_NE(header, nullptr);
  EXPECT_GE(find("wall0")->mapTo(&window, QPoint(0, 0)).y(), header->mapTo(&window, QPoint(0, header->height())).y() + 8);

  // Row 2 (tiles 6–8) at the top, then narrower: tile 6 is in row 3 of two columns. A row is a
  // tile, as tall as the window's fonts make it, and the gap below it.
  const int row = find("wall0")->height() + 14;
  EXPECT_GE(row, 154);
  grid->verticalScrollBar()->setValue(2 * row);
  window.resize(916 + 324, 820);
  pass();
  EXPECT_EQ(app.wall().state().columns, 2u);
  EXPECT_EQ(grid->verticalScrollBar()->value(), 3 * row);
  QWidget* anchor = find("wall6");
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->y(), 14);
  EXPECT_EQ(anchor->x(), 28);

  // Scrolling far down brings the last tiles and sends the first ones back to the pool.
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  pass();
  EXPECT_NE(find("wall29"), nullptr);
  EXPECT_EQ(find("wall0"), nullptr);

  // Narrower than one tile still shows one column.
  window.resize(300 + 324, 820);
  pass();
  EXPECT_EQ(app.wall().state().columns, 1u);
}

TEST_F(CardWallTest, TilesShowWhatEachCardIs) {
  ASSERT_TRUE(static_cast<bool>(app.session().project()->set_status(id("甲"), std::string("定稿"))));
  app.session().reload();
  app.cards().click_tree_root();
  pass();
  const QString folder = tile_text(element_of("卷一"));
  EXPECT_TRUE(folder.contains("卷一")) << folder.toStdString();
  EXPECT_TRUE(folder.contains(ui::trq("tag.folder"))) << folder.toStdString();
  EXPECT_TRUE(folder.contains(ui::qs(i18n::trf("count.items", {{"n", "2"}})))) << folder.toStdString();
  const QString card = tile_text(element_of("甲"));
  EXPECT_TRUE(card.contains("MD")) << card.toStdString();
  EXPECT_TRUE(card.contains("甲的正文")) << card.toStdString();
  EXPECT_TRUE(card.contains(ui::qs(i18n::status_label("定稿")))) << card.toStdString();
  EXPECT_TRUE(card.contains(ui::qs(i18n::trf("count.words", {{"n", "4"}})))) << card.toStdString();
  // The header counts the tiles; the buttons are named after their labels.
  EXPECT_NE(find("wall-new-" + ui::trq("wall.new_card_btn")), nullptr);
  EXPECT_NE(find("wall-new-" + ui::trq("wall.new_folder_btn")), nullptr);

  // The excerpt shows the words, not the Markdown marks around them.
  tsm_test::write_file(app.session().project()->root() / "甲.md", "- **重点**在 `这里` 和 *那里*\n");
  app.session().reload();
  // The card's text is read after the list, off the UI thread.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    pass();
    return tile_text(element_of("甲")).contains("重点");
  }, 20000));
  const QString marked = tile_text(element_of("甲"));
  EXPECT_TRUE(marked.contains("重点在 这里 和 那里")) << marked.toStdString();
  for (const char* mark : {"**", "- ", "`", "*"}) EXPECT_FALSE(marked.contains(mark)) << mark << " in " << marked.toStdString();

  // A status filter keeps the cards of that status; a card without one counts as a draft.
  app.cards().pick_status_chip(std::string("草稿"));
  pass();
  EXPECT_EQ(app.wall().ids(), (std::vector<std::string>{id("卷一"), id("卷二")}));
}

// An excerpt longer than two lines, Chinese or English, in either language of the window: the
// tile shows two whole lines of it, the second ending in "…", both above the age line and inside
// the face; every tile is as tall as that.
TEST_F(CardWallTest, ATileShowsTwoWholeLinesOfItsExcerpt) {
  const std::string bodies[] = {
      "砚舟是为中文和英文作者做的写作系统。一部作品就是一个项目：一个普通的文件夹，里面是一张张短小的卡片。\n",
      "Tessomar keeps each book as an ordinary folder of short cards, written and kept by you.\n"};
  for (const std::string& body : bodies) {
    for (bool english : {false, true}) {
      SCOPED_TRACE(testing::Message() << (english ? "en " : "zh ") << body);
      app.shell().set_lang(english);
      for (Card& c : tsm_desktop_test::state_of(app.session()).list) {
        if (c.title == "甲") c.body = body;
      }
      app.cards().click_tree_root();
      pass();
      QWidget* tile = find(element_of("甲"));
      ASSERT_NE(tile, nullptr);
      auto* face = tile->findChild<QWidget*>("wall-face");
      QLabel* excerpt = nullptr;
      QLabel* edited = nullptr;
      for (QLabel* label : face->findChildren<QLabel*>()) {
        if (label->property("wall").toString() == "excerpt") excerpt = label;
        if (label->property("wall").toString() == "edited") edited = label;
      }
      ASSERT_TRUE(excerpt != nullptr && edited != nullptr);
      const QStringList lines = excerpt->text().split('\n');
      ASSERT_EQ(lines.size(), 2) << excerpt->text().toStdString();
      EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << excerpt->text().toStdString();
      const QRect drawn = excerpt->fontMetrics().boundingRect(QRect(0, 0, excerpt->width(), 100000), Qt::TextWordWrap,
                                                              excerpt->text());
      EXPECT_LE(drawn.width(), excerpt->width());
      EXPECT_LE(drawn.height(), excerpt->height());
      const int second_line_bottom = excerpt->mapTo(face, QPoint(0, drawn.height())).y();
      EXPECT_LE(second_line_bottom, face->height() - face->layout()->contentsMargins().bottom());
      if (edited->isVisibleTo(face)) {
        EXPECT_LE(second_line_bottom, edited->mapTo(face, QPoint(0, 0)).y());
      }
      for (QWidget* other : find("wall-grid")->findChildren<QWidget*>(QRegularExpression("^wall[0-9]+$"))) {
        EXPECT_EQ(other->height(), tile->height()) << other->objectName().toStdString();
      }
    }
  }
  app.shell().set_lang(false);
}

// A tile drawn in one theme takes the next one's colours: its format chip too, which it keeps
// across passes.
TEST_F(CardWallTest, ATilesFormatChipFollowsTheTheme) {
  app.cards().click_tree_root();
  for (ThemeKind kind : {ThemeKind::paper, ThemeKind::night}) {
    app.shell().set_theme(kind);
    pass();
    QLabel* chip = nullptr;
    for (QLabel* label : find(element_of("甲"))->findChildren<QLabel*>()) {
      if (label->text() == "MD") chip = label;
    }
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->grab().toImage().pixelColor(2, chip->height() / 2).name(),
              ui::qcolor(theme::pal(kind).bg_muted).name())
        << theme::stored_name(kind);
  }
}

TEST_F(CardWallTest, ClicksOpenSelectAndReference) {
  app.cards().click_tree_root();
  pass();
  // A folder tile shows its cards on the wall.
  click("卷一");
  EXPECT_EQ(app.wall().state().folder_id, id("卷一"));
  EXPECT_EQ(app.frame().state().mode, StudioMode::wall);
  // Ctrl and Shift build the multi-selection in the wall's order and open nothing.
  const std::optional<std::string> open_before = app.save().state().editing_id;
  click("乙", Qt::ControlModifier);
  click("丙", Qt::ControlModifier);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (std::vector<std::string>{id("乙"), id("丙")}));
  EXPECT_EQ(app.save().state().editing_id, open_before);
  click("乙", Qt::ControlModifier);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (std::vector<std::string>{id("丙")}));
  // Shift from the anchor (乙) takes the range in the wall's order onto the held selection.
  click("丙", Qt::ShiftModifier);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (std::vector<std::string>{id("丙"), id("乙")}));
  // A plain click opens the card in the editor.
  click("乙");
  EXPECT_EQ(app.save().state().editing_id, id("乙"));
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).multi_selected_ids.empty());
  // Alt on another card keeps it beside the editor.
  app.frame().set_mode(StudioMode::wall);
  pass();
  click("丙", Qt::AltModifier);
  EXPECT_EQ(app.studio().state().ref_card_id, id("丙"));
  EXPECT_EQ(app.save().state().editing_id, id("乙"));
}

TEST_F(CardWallTest, TilesTakeTheKeyboardAndEnterOrSpaceActsAsAClick) {
  app.cards().click_tree_root();
  pass();
  const auto focused = [&] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
  QWidget* first = find("wall0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  first->setFocus(Qt::TabFocusReason);
  const QString folder = element_of("卷一");
  // The arrows walk the wall's order; past its ends they do nothing.
  struct Step {
    int key;
    QString lands_on;
  };
  const std::vector<std::size_t> order = app.wall().positions();
  ASSERT_GE(order.size(), 2u);
  const QString second = "wall" + QString::number(order[1]);
  const QString head = "wall" + QString::number(order[0]);
  ASSERT_TRUE(app.wall().state().columns.has_value());
  const std::size_t columns = *app.wall().state().columns;
  const QString below = order.size() > columns ? "wall" + QString::number(order[columns]) : head;
  for (const Step& step : {Step{Qt::Key_Left, head}, Step{Qt::Key_Right, second}, Step{Qt::Key_Left, head},
                           Step{Qt::Key_Up, head}, Step{Qt::Key_Down, below}}) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(step.key));
    EXPECT_EQ(focused(), step.lands_on) << step.key;
  }
  // Enter on a folder tile shows its cards, Space on a card opens it, as clicks do.
  find(folder)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  pass();
  EXPECT_EQ(app.wall().state().folder_id, id("卷一"));
  QWidget* card = find(element_of("乙"));
  ASSERT_NE(card, nullptr);
  card->setFocus(Qt::TabFocusReason);
  QTest::keyClick(card, Qt::Key_Space);
  pass();
  EXPECT_EQ(app.save().state().editing_id, id("乙"));
}

// Drops as the tiles receive them: the card's payload let go over the middle of a tile.
TEST_F(CardWallTest, DropsMoveIntoFoldersAndBeforeCards) {
  const auto drop = [&](std::string_view dragged, std::string_view onto) {
    QWidget* tile = find(element_of(onto));
    ASSERT_NE(tile, nullptr) << onto;
    std::unique_ptr<QMimeData> payload(drag_payload(DragNode{id(dragged)}));
    const QPoint at = tile->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &enter);
    QDropEvent dropped(QPointF(at), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &dropped);
    pass();
  };
  const auto parent_of = [&](std::string_view title) { return app.session().card(id(title))->parent; };
  app.cards().click_tree_root();
  pass();
  // The combine button belongs to folders only.
  EXPECT_FALSE(find("wall-merge")->isVisible());

  // 甲 dropped on the folder 卷二 goes into it.
  drop("甲", "卷二");
  EXPECT_EQ(parent_of("甲"), id("卷二"));

  // Inside 卷一, 乙 dropped on 丙 goes before 丙.
  app.studio().select(id("卷一"));
  pass();
  EXPECT_TRUE(find("wall-merge")->isVisible());
  const std::vector<std::string> before = app.wall().ids();
  ASSERT_EQ(before.size(), 2u);
  const std::string first_title = app.session().card(before[0])->title;
  const std::string second_title = app.session().card(before[1])->title;
  drop(second_title, first_title);
  EXPECT_EQ(app.wall().ids(), (std::vector<std::string>{before[1], before[0]}));

  // Under a status filter the tiles take no drops.
  app.cards().pick_status_chip(std::string("草稿"));
  pass();
  drop(first_title, second_title);
  EXPECT_EQ(app.wall().ids(), (std::vector<std::string>{before[1], before[0]}));
}

TEST_F(CardWallTest, HeaderButtonsShowTheirWholeLabelsAfterALanguageSwitchInTheEditor) {
  app.cards().click_tree_root();
  pass();
  click("卷一");
  for (bool en : {true, false}) {
    app.frame().set_mode(StudioMode::body);
    pass();
    app.shell().set_lang(en);
    pass();
    app.frame().set_mode(StudioMode::wall);
    pass();
    const auto clipped = [&] {
      std::vector<QPushButton*> out;
      for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (b->objectName().startsWith("wall-") && b->isVisible() && b->width() < b->sizeHint().width()) out.push_back(b);
      }
      return out;
    };
    // The header's row is laid out once the window has taken in the pass.
    (void)QTest::qWaitFor([&] { return clipped().empty(); }, 20000);
    for (QPushButton* b : clipped()) {
      ADD_FAILURE() << b->text().toStdString() << (en ? " en" : " zh") << ": " << b->width() << " < " << b->sizeHint().width();
    }
  }
}

TEST_F(CardWallTest, EmptyFolderShowsTheEmptyWall) {
  app.cards().new_node_at(NodePlace{}, true);
  pass();
  std::string empty_folder;
  for (const Card& c : app.session().state().list) {
    if (c.kind == tessomar_project::NodeKind::folder && data::child_counts(app.session().state().list).count(c.id) == 0) empty_folder = c.id;
  }
  ASSERT_FALSE(empty_folder.empty());
  app.studio().select(empty_folder);
  tsm_desktop_test::state_of(app.cards()).renaming.reset();
  pass();
  auto* button = find<QPushButton>("wall-empty-new");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_FALSE(find("wall-grid")->isVisible());
  button->click();
  pass();
  EXPECT_EQ(data::child_counts(app.session().state().list).count(empty_folder), 1u);
}

}  // namespace
}  // namespace tsm_studio_test
