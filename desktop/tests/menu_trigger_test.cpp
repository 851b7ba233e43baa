// The hover "⋯" trigger, the empty-state block and the drag ghost.

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/components/menu_trigger.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/i18n/i18n.h"
#include "desktop/tests/fixture.h"

namespace tessomar_desktop::ui {
namespace {

// Both triggers carry the id c1 and differ only in prefix, so the test shows that names and hover
// state come from prefix and id together.
TEST(MenuTrigger, GroupsKeepRowsApartAndTheTriggerKeepsItsPlace) {
  tsm_desktop_test::QtEnv env;
  QWidget window;
  auto* row = new QWidget(&window);
  auto* tile = new QWidget(&window);
  int pressed = 0;
  DotsTrigger* a = dots_trigger(row, "row", "c1", [&pressed] { ++pressed; });
  DotsTrigger* b = dots_trigger(tile, "wall", "c1", [] {});
  EXPECT_EQ(dots_group("row", "c1"), "row-dotsgrp-c1");
  EXPECT_NE(dots_group("row", "c1"), dots_group("wall", "c1"));
  EXPECT_EQ(a->objectName(), "row-dots-c1");
  EXPECT_EQ(b->objectName(), "wall-dots-c1");
  EXPECT_EQ(row->property("hover_group").toString(), "row-dotsgrp-c1");
  EXPECT_EQ(tooltip_text_of(a), trq("common.more"));

  window.show();
  // Invisible but laid out until its own row is hovered.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(a->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  // The trigger is hidden through opacity 0 rather than hide(), so it keeps its space in the row
  // and nothing shifts when it appears.
  EXPECT_TRUE(a->isVisible());
  EXPECT_EQ(effect->opacity(), 0.0);
  // The events go to the row, not the trigger. sendEvent delivers them before it returns, so the
  // opacity can be read on the next line and has to change at once.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(row, &enter);
  EXPECT_EQ(effect->opacity(), 1.0);
  EXPECT_FALSE(b->group_hovered());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row, &leave);
  EXPECT_EQ(effect->opacity(), 0.0);

  // A press without a release is enough to run the callback, and only the left button does so.
  QTest::mousePress(a, Qt::RightButton);
  EXPECT_EQ(pressed, 0);
  QTest::mousePress(a, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
}

TEST(MenuTrigger, EmptyStateAndGhost) {
  tsm_desktop_test::QtEnv env;
  // Without a parent the box belongs to the test, which deletes it below.
  QWidget* box = empty_state(nullptr, "没有卡片", "");
  const auto labels = box->findChildren<QLabel*>();
  // An empty second text still gets its own label.
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), "没有卡片");
  EXPECT_EQ(labels[1]->text(), "");
  EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
  delete box;

  DragGhost ghost("<b>标题</b>");
  EXPECT_EQ(ghost.text(), "<b>标题</b>");
  // Plain text keeps markup in a title as literal characters instead of rendering it as bold.
  EXPECT_EQ(ghost.textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace tessomar_desktop::ui
