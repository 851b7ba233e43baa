// The focus ring: every Tab stop of the studio and of its export dialog shows it around the
// control in every theme, in a colour that stands out from the window's backgrounds, and a control taken by the pointer, or a
// container holding the keyboard, shows none; the card header's tools take Tab in the order they
// are drawn.

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "desktop/components/colours.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/focus_ring.h"
#include "desktop/components/keyboard.h"
#include "desktop/export/exports.h"
#include "desktop/keys/keymap.h"
#include "desktop/look/theme.h"
#include "desktop/shell/shell.h"
#include "desktop/export/export_job.h"
#include "desktop/frame/frame.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"

namespace tsm_studio_test {
namespace {

double luminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 && std::abs(a.blue() - b.blue()) <= 24;
}

struct FocusRingTest : StudioTest {
  FocusRingTest() {
    open_and_wait(make_book("\u4e66").string());
    app.studio().select(id("\u7532"));
    app.frame().set_mode(StudioMode::body);
    pass();
  }
};

TEST_F(FocusRingTest, EveryTabStopShowsItInEveryTheme) {
  ui::FocusRing& ring = window.root().focus_ring();
  for (const ThemeKind kind : {ThemeKind::paper, ThemeKind::night, ThemeKind::sepia, ThemeKind::slate}) {
    SCOPED_TRACE(std::string(theme::stored_name(kind)));
    app.shell().set_theme(kind);
    pass();
    const Palette pal = theme::pal(kind);
    EXPECT_EQ(ring.colour(), ui::qcolor(pal.accent));
    for (const Rgba& behind : {pal.bg, pal.bg_raised, pal.surface}) EXPECT_GE(contrast(ring.colour(), ui::qcolor(behind)), 2.5);

    window.findChild<QWidget*>("seg0")->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> seen;
    std::size_t ringed = 0;
    for (int step = 0; step < 120; ++step) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      if (!seen.insert(focused).second) break;
      QWidget* target = ui::ring_target(focused);
      if (target != nullptr) {
        SCOPED_TRACE(focused->objectName().toStdString() + " " + focused->metaObject()->className());
        EXPECT_EQ(ring.ringed(), target);
        const QRect seen = target->visibleRegion().boundingRect();
        EXPECT_TRUE(ring.isVisible());
        EXPECT_EQ(ring.geometry(), QRect(target->mapTo(ring.parentWidget(), seen.topLeft()), seen.size()));
        const QImage picture = ring.grab().toImage();
        const QPoint edge(1, picture.height() / 2);
        EXPECT_TRUE(near(picture.pixelColor(edge), ring.colour()))
            << picture.pixelColor(edge).name().toStdString() << " where the ring is " << ring.colour().name().toStdString();
        ++ringed;
      } else {
        EXPECT_FALSE(ring.isVisible());
      }
      move_keyboard_focus(true);
      pass();
    }
    EXPECT_GT(ringed, 5u) << "the studio's stops were walked";
  }
}

// Tab walks every control of the export dialog, "More options" opened by the keyboard included,
// in both languages; each shows the ring in the accent colour and the keyboard never leaves the
// dialog.
TEST_F(FocusRingTest, EveryControlOfTheExportDialogShowsIt) {
  ui::FocusRing& ring = window.root().focus_ring();
  const std::string card = id("\u7532");
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "en" : "zh");
    app.shell().set_lang(english);
    app.exports().open_export(std::nullopt);
    pass();
    QWidget* dialog = window.findChild<QWidget*>("export-dialog");
    ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
    std::set<std::string> ringed;
    // Walks the dialog's stops once round from the focus it has now.
    const auto walk = [&] {
      std::set<QWidget*> seen;
      for (int step = 0; step < 60; ++step) {
        move_keyboard_focus(true);
        pass();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_TRUE(dialog->isAncestorOf(focused)) << focused->objectName().toStdString();
        if (!seen.insert(focused).second) return;
        SCOPED_TRACE(focused->objectName().toStdString());
        EXPECT_FALSE(focused->accessibleName().isEmpty());
        QWidget* target = ui::ring_target(focused);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(ring.ringed(), target);
        ASSERT_TRUE(ring.isVisible());
        const QRect shown = target->visibleRegion().boundingRect();
        EXPECT_EQ(ring.geometry(), QRect(target->mapTo(ring.parentWidget(), shown.topLeft()), shown.size()));
        const QImage picture = ring.grab().toImage();
        const QPoint edge(1, picture.height() / 2);
        EXPECT_TRUE(near(picture.pixelColor(edge), ring.colour())) << picture.pixelColor(edge).name().toStdString();
        ringed.insert(focused->objectName().toStdString());
      }
      ADD_FAILURE() << "Tab never came round";
    };
    walk();
    // "More options" opens from the keyboard, and its rows join the round.
    QWidget* more = window.findChild<QWidget*>("export-more");
    for (int step = 0; step < 60 && QApplication::focusWidget() != more; ++step) {
      move_keyboard_focus(true);
      pass();
    }
    ASSERT_EQ(QApplication::focusWidget(), more);
    QTest::keyClick(more, Qt::Key_Space);
    pass();
    ASSERT_TRUE(app.exports().dialog().more_open);
    walk();
    std::vector<std::string> wanted = {"export-more", "expscope-whole", "expscope-" + card, "exp-dest-pick",
                                       "export-cancel", "export-do"};
    for (const exports::ExportFormatInfo& format : exports::kExportFormats) wanted.push_back("expfmt-" + std::string(format.label));
    for (const exports::LayoutInfo& layout : exports::kBuiltInLayouts) wanted.push_back("exptmpl-" + std::string(layout.slug));
    for (const std::string& name : wanted) EXPECT_EQ(ringed.count(name), 1u) << name;
    app.exports().dismiss_export();
    pass();
  }
  app.shell().set_lang(false);
}

// A control of the studio holding the keyboard's ring, then a dialog shown over it (the export
// dialog, the per-book cloud dialog): the ring is drawn only on the dialog, which owns the keys,
// never over it around the control behind; closed, the control the keyboard is on shows it again.
TEST_F(FocusRingTest, OnlyTheSurfaceThatHasTheKeyboardShowsTheRing) {
  ui::FocusRing& ring = window.root().focus_ring();
  const struct {
    const char* name;
    std::function<void()> open;
    std::function<void()> close;
  } dialogs[] = {
      {"export", [&] { app.exports().open_export(std::nullopt); }, [&] { app.exports().dismiss_export(); }},
      {"cloud", [&] { app.cloud().open_shelf(app.session().project()->root().string(), "\u4e66", false); },
       [&] { app.cloud().close_shelf(); }},
  };
  for (const auto& dialog : dialogs) {
    SCOPED_TRACE(dialog.name);
    QWidget* segment = window.findChild<QWidget*>("seg1");
    segment->setFocus(Qt::TabFocusReason);
    pass();
    ASSERT_EQ(ring.ringed(), segment);
    ASSERT_TRUE(ring.isVisible());
    dialog.open();
    pass();
    const QWidget* surface = ui::shown_modal(&window, QApplication::focusWidget());
    ASSERT_NE(surface, nullptr);
    // The keyboard stays behind, as when the dialog takes none of it; its ring goes all the same.
    segment->setFocus(Qt::TabFocusReason);
    pass();
    EXPECT_FALSE(ring.isVisible());
    // Tab into the dialog: its control shows the ring, over the dialog.
    move_keyboard_focus(true);
    pass();
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && surface->isAncestorOf(focused) && ui::ring_target(focused)) {
      EXPECT_TRUE(ring.isVisible());
      EXPECT_TRUE(surface->isAncestorOf(ring.ringed()));
    }
    dialog.close();
    pass();
    ASSERT_EQ(ui::shown_modal(&window, nullptr), nullptr);
    segment->clearFocus();
    segment->setFocus(Qt::TabFocusReason);
    pass();
    EXPECT_EQ(ring.ringed(), segment);
    EXPECT_TRUE(ring.isVisible());
  }
}

TEST_F(FocusRingTest, AControlTakenByThePointerShowsNone) {
  QWidget* segment = window.findChild<QWidget*>("seg1");
  segment->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(window.root().focus_ring().ringed(), segment);
  segment->clearFocus();
  window.findChild<QWidget*>("seg0")->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(window.root().focus_ring().ringed(), nullptr);
  EXPECT_FALSE(window.root().focus_ring().isVisible());
  // Nor does a control the window gives the focus to after a pointer press, while after a key it
  // does.
  QTest::mouseClick(window.findChild<QWidget*>("seg1"), Qt::LeftButton);
  window.findChild<QWidget*>("seg2")->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(window.root().focus_ring().ringed(), nullptr);
  QTest::keyClick(window.findChild<QWidget*>("seg2"), Qt::Key_Shift);
  window.findChild<QWidget*>("seg0")->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(window.root().focus_ring().ringed(), window.findChild<QWidget*>("seg0"));
  // Nor does the studio when it holds the keyboard for want of a control: it is no Tab stop.
  window.findChild<QWidget*>("seg1")->setFocus(Qt::TabFocusReason);
  window.findChild<QWidget*>("studio")->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(window.root().focus_ring().ringed(), nullptr);
  EXPECT_FALSE(window.root().focus_ring().isVisible());
}

// The toolkit passes the focus on from a control it hides with a Tab reason; no key was pressed, so
// the control it lands on (at start-up, the rail's first item) shows no ring, and the next Tab does.
TEST_F(FocusRingTest, TheFocusPassedOnFromAHiddenControlShowsNone) {
  ui::FocusRing& ring = window.root().focus_ring();
  QWidget* segment = window.findChild<QWidget*>("seg1");
  segment->setFocus(Qt::MouseFocusReason);
  segment->hide();
  QWidget* landed = QApplication::focusWidget();
  ASSERT_NE(landed, nullptr);
  ASSERT_NE(landed, segment);
  EXPECT_EQ(ring.ringed(), nullptr);
  EXPECT_FALSE(ring.isVisible());
  segment->show();
  pass();
  move_keyboard_focus(true);
  pass();
  EXPECT_EQ(ring.ringed(), ui::ring_target(QApplication::focusWidget()));
  EXPECT_NE(ring.ringed(), nullptr);
}

TEST_F(FocusRingTest, TheCardHeaderToolsTakeTabInTheOrderTheyAreDrawn) {
  QWidget* header = window.findChild<QWidget*>("body-header");
  ASSERT_NE(header, nullptr);
  window.findChild<QWidget*>("body-preview-toggle")->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> walked;
  for (QWidget* at = QApplication::focusWidget(); at != nullptr && header->isAncestorOf(at); at = QApplication::focusWidget()) {
    walked.push_back(at);
    move_keyboard_focus(true);
    pass();
  }
  std::string names;
  for (QWidget* w : walked) names += w->objectName().toStdString() + " ";
  ASSERT_GE(walked.size(), 3u) << names;
  for (std::size_t i = 1; i < walked.size(); ++i) {
    EXPECT_LT(walked[i - 1]->mapTo(header, QPoint()).x(), walked[i]->mapTo(header, QPoint()).x())
        << names;
  }
}

}  // namespace
}  // namespace tsm_studio_test
