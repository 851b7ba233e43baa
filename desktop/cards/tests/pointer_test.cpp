// Pointer input over tree rows and wall tiles that cannot misread: a press and a release within the
// platform's drag distance is a click on the card pressed (it opens, or with Ctrl or Shift changes
// the selection), whatever a tooltip or a pass between them does; a drag starts only past the
// distance with no selection modifier. A table over both surfaces, every gesture, every condition.

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <algorithm>

#include "desktop/cards/cards.h"
#include "desktop/cards/drag_node.h"
#include "desktop/frame/frame.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "project/project.h"

namespace tsm_studio_test {
namespace {

enum class Where { tree, wall };
enum class Before { nothing, tooltip_pending, right_after_typing, pass_adds_a_card_above };

struct Gesture {
  const char* name;
  Qt::KeyboardModifiers mods;
  int move_px;  // 0: no move between press and release
};

struct PointerTest : StudioTest {
  std::vector<std::string> dragged;

  PointerTest() {
    open_and_wait(make_book("书").string());
    tessomar_desktop::drag_runner = [this](const DragNode& node) { dragged.push_back(node.id); };
  }
  ~PointerTest() override { tessomar_desktop::drag_runner = nullptr; }

  std::vector<std::string> order() const {
    std::vector<std::string> ids;
    for (const Card& c : app.session().state().list) ids.push_back(c.id);
    return ids;
  }

  // The widget showing `title` now on `where`.
  QWidget* target(Where where, std::string_view title) {
    for (std::size_t i = 0; i < app.session().state().list.size(); ++i) {
      const Card& c = app.session().state().list[i];
      if (c.title != title) continue;
      return find(QString::fromStdString(where == Where::wall ? "wall" + std::to_string(i) : "leaf-" + std::to_string(i)));
    }
    return nullptr;
  }

  // The studio in body mode with 甲 open and the keyboard in its text, or on the wall of 卷一,
  // every folder of the tree unfolded.
  void start(Where where) {
    app.cards().clear_multi_select();
    tsm_desktop_test::state_of(app.cards()).range_anchor.reset();
    tsm_desktop_test::state_of(app.cards()).collapsed_ids.clear();
    ASSERT_TRUE(app.studio().select(id("甲")));
    app.frame().set_mode(StudioMode::body);
    pass();
    app.editor()->editor_widget()->setFocus(Qt::OtherFocusReason);
    if (where == Where::wall) {
      app.cards().click_tree_row(id("卷一"), false);
      app.frame().set_mode(StudioMode::wall);
    }
    pass();
    dragged.clear();
  }
};

TEST_F(PointerTest, APressAndReleaseIsReadAsTheAuthorMeantIt) {
  const int distance = QApplication::startDragDistance();
  const Gesture gestures[] = {
      {"click", Qt::NoModifier, 0},
      {"Ctrl+click", Qt::ControlModifier, 0},
      {"Shift+click", Qt::ShiftModifier, 0},
      {"press, move 1 px, release", Qt::NoModifier, 1},
      {"press, move 3 px, release", Qt::NoModifier, 3},
      {"press, move 10 px, release", Qt::NoModifier, 10},
      {"Ctrl, press, move 10 px, release", Qt::ControlModifier, 10},
  };
  int added = 0;
  for (Where where : {Where::tree, Where::wall}) {
    for (Before before : {Before::nothing, Before::tooltip_pending, Before::right_after_typing, Before::pass_adds_a_card_above}) {
      for (const Gesture& g : gestures) {
        SCOPED_TRACE(std::string(where == Where::tree ? "tree, " : "wall, ") + g.name + ", before " +
                     std::to_string(static_cast<int>(before)));
        start(where);
        // 乙 is the card the author points at; 甲 is open (the anchor of a Shift range).
        const std::string pointed = id("乙");
        const std::string open = id("甲");
        if (g.mods & Qt::ShiftModifier) {
          // The range's anchor: 丙, marked by a Ctrl+click.
          QWidget* anchor = target(where, "丙");
          ASSERT_NE(anchor, nullptr);
          QTest::mouseClick(anchor, Qt::LeftButton, Qt::ControlModifier, QPoint(anchor->width() / 2, anchor->height() / 2));
          pass();
        }
        const std::vector<std::string> order_before = order();
        QWidget* w = target(where, "乙");
        ASSERT_NE(w, nullptr);
        const QPoint at(w->width() / 2, w->height() / 2);
        if (before == Before::right_after_typing) {
          // The typed key's pass has not run yet when the press comes.
          QTest::keyClicks(app.editor()->editor_widget(), "x");
        }
        QTest::mousePress(w, Qt::LeftButton, g.mods, at);
        if (before == Before::tooltip_pending) {
          QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
          QApplication::sendEvent(w, &help);
        }
        if (before == Before::pass_adds_a_card_above) {
          // A card made meanwhile (elsewhere in the window) takes the place of the pressed one in
          // the list: the widget under the pointer now shows another card.
          ASSERT_TRUE(app.session().project()->add_card_after(open, "新" + std::to_string(added++), "", false, "md"));
          app.session().reload();
        }
        pass();
        if (g.move_px > 0) QTest::mouseMove(w, at + QPoint(g.move_px, 0));
        QTest::mouseRelease(w, Qt::LeftButton, g.mods, at + QPoint(g.move_px, 0));
        pass();
        QToolTip::hideText();

        const bool selection = (g.mods & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
        const bool drag = !selection && g.move_px >= distance;
        const auto& marked = tsm_desktop_test::state_of(app.cards()).multi_selected_ids;
        if (drag) {
          EXPECT_EQ(dragged, std::vector<std::string>{pointed});
          EXPECT_EQ(app.save().state().editing_id, open);
        } else if (selection) {
          EXPECT_TRUE(dragged.empty());
          EXPECT_NE(std::find(marked.begin(), marked.end(), pointed), marked.end());
          EXPECT_EQ(app.save().state().editing_id, open) << "a selection click opens nothing";
        } else {
          EXPECT_TRUE(dragged.empty());
          EXPECT_EQ(app.save().state().editing_id, pointed) << "the click opens the card pressed";
          EXPECT_TRUE(marked.empty());
        }
        if (before != Before::pass_adds_a_card_above) {
          EXPECT_EQ(order(), order_before) << "nothing was reordered";
        }
      }
    }
  }
}

}  // namespace
}  // namespace tsm_studio_test
