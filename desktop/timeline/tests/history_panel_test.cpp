// The history panel drawn from set timeline states: which body it shows, its rows and markers, the
// busy buttons and the skipped block.

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <chrono>

#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "desktop/timeline/overlays.h"
#include "desktop/timeline/timeline.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/load.h"
#include "desktop/studio/tests/studio_fixture.h"

namespace {

using namespace tsm_studio_test;

// A studio window with a book open, the card 甲 selected and the history overlay written into the
// frame's state. Tests write the timeline's state through `state_of` and call `pass()` to have the
// panel drawn from it. A failed select is a fatal failure in SetUp, so the test's body does not
// run.
struct HistoryPanelTest : StudioTest {
  void SetUp() override {
    open_and_wait(make_book("书").string());
    ASSERT_TRUE(app.studio().select(id("甲")));
    // Drawn straight from the state below, without a refresh replacing it.
    tsm_desktop_test::state_of(app.frame()).overlay = timeline::kHistory;
  }
  // Visibility is asked relative to the panel, so a hidden parent between the two counts as
  // hidden. A widget that does not exist also counts as not shown, which lets the tests ask for
  // rows that may never have been made.
  bool shown(const QString& id) {
    QWidget* w = find(id);
    return w != nullptr && w->isVisibleTo(find("history-panel"));
  }
  // The label must exist, as the pointer is used unchecked; ask `shown` first where it may be
  // missing.
  QString text(const QString& id) { return find<QLabel>(id)->text(); }
};

// Exactly one of the three buttons shows in each state. A needed consent wins whether the timeline
// is on or off, and an unknown `on` is drawn like off.
TEST_F(HistoryPanelTest, TheBodyFollowsTheTimelineState) {
  const struct {
    std::optional<bool> on;
    bool consent;
    const char* button;
  } cases[] = {
      {true, false, "timeline-keep-now"},
      {true, true, "timeline-accept-outer"},
      {false, true, "timeline-accept-outer"},
      {false, false, "timeline-enable"},
      {std::nullopt, false, "timeline-enable"},
  };
  for (const auto& c : cases) {
    tsm_desktop_test::state_of(app.timeline()).on = c.on;
    tsm_desktop_test::state_of(app.timeline()).needs_consent = c.consent;
    // One moment is present in every case, so a hidden list comes from the state and not from
    // having nothing to list.
    tsm_desktop_test::state_of(app.timeline()).moments = {{"m1", "", 1, false}};
    pass();
    ASSERT_TRUE(find("history-panel")->isVisible());
    for (const char* button : {"timeline-keep-now", "timeline-accept-outer", "timeline-enable"}) {
      EXPECT_EQ(shown(button), std::string_view(button) == c.button) << button << " for " << c.button;
    }
    EXPECT_EQ(shown("history-list"), std::string_view(c.button) == "timeline-keep-now");
  }
}

TEST_F(HistoryPanelTest, RowsCarryTheirTimesMarkersAndLatest) {
  // The expected texts below are English. The switch is shared by the whole process, so the end of
  // the test sets it back for the tests that follow.
  i18n::EN = true;
  tsm_desktop_test::state_of(app.timeline()).on = true;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  // 7200 seconds back gives the "2 hours ago" looked for below. The second moment lies before the
  // epoch and is counted as second 0.
  tsm_desktop_test::state_of(app.timeline()).moments = {{"a", "第二稿", now - 7200, true}, {"b", "", -5, false}};
  pass();
  EXPECT_TRUE(shown("rev0"));
  EXPECT_TRUE(shown("rev1"));
  EXPECT_FALSE(shown("history-empty"));
  EXPECT_TRUE(shown("history-revert-safe"));
  const auto labels = find("rev0")->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  // Only labels that show in the row are collected, since a hidden one could hold a text nobody
  // reads.
  QStringList texts;
  for (QLabel* l : labels) {
    if (l->isVisibleTo(find("rev0"))) texts << l->text();
  }
  EXPECT_TRUE(texts.contains("第二稿")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("2 hours ago · Latest")) << texts.join('|').toStdString();
  // The epoch moment shows its year; an empty note shows nothing beside the time.
  EXPECT_TRUE(text("rev-do1").startsWith("Revert to 1970-01-0")) << text("rev-do1").toStdString();
  EXPECT_EQ(find("rev-do1")->accessibleName(), text("rev-do1"));

  // The same panel is drawn again without moments: the row drawn before must go, and the footnote
  // about reverting gives way to the hint for an empty list.
  tsm_desktop_test::state_of(app.timeline()).moments.clear();
  pass();
  EXPECT_TRUE(shown("history-empty"));
  EXPECT_FALSE(shown("history-revert-safe"));
  EXPECT_FALSE(shown("rev0"));
  i18n::EN = false;
}

// Every revert button shows whole inside the panel, in either language, whatever the row beside it
// holds: a moment of another year, a long note, the latest moment.
TEST_F(HistoryPanelTest, RevertButtonsStayInsideThePanel) {
  tsm_desktop_test::state_of(app.timeline()).on = true;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  // The last moment is 400 days after the epoch, in February 1971, so its revert text is the long
  // form with the year.
  tsm_desktop_test::state_of(app.timeline()).moments = {
      {"a", "", now - 7200, true},
      {"b", "A note long enough to need the whole width of the row and more", now - 3 * 86400, true},
      {"c", "", 86400 * 400, false},
  };
  // The second turn draws the same window again, so rows first laid out for English texts must
  // also fit the Chinese ones.
  for (const bool en : {true, false}) {
    app.shell().set_lang(en);
    pass();
    QWidget* panel = find("history-panel");
    // The note box speaks the window's language too.
    EXPECT_EQ(app.timeline().moment_note_input()->placeholder(), ui::trq("timeline.note_placeholder"));
    for (const char* element : {"rev-do0", "rev-do1", "rev-do2"}) {
      auto* button = find<QLabel>(element);
      ASSERT_NE(button, nullptr) << element;
      SCOPED_TRACE(button->text().toStdString());
      // A label narrower than its size hint would cut its text, even while its edges lie inside
      // the panel.
      EXPECT_GE(button->width(), button->sizeHint().width());
      // The button is nested in a row inside the scrolled list, so its position is mapped to the
      // panel before the two are compared.
      const int left = button->mapTo(panel, QPoint(0, 0)).x();
      EXPECT_GE(left, 0);
      EXPECT_LE(left + button->width(), panel->width());
    }
  }
}

// Two versions kept in one minute read apart by their seconds, and a short note is read whole.
TEST_F(HistoryPanelTest, VersionsOfOneMinuteReadApartWithTheirNotesWhole) {
  tsm_desktop_test::state_of(app.timeline()).on = true;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  // Goes back to the start of the current minute, then two minutes further. With now = 1000000 the
  // remainder is 40, so this is 999840, and the moments at 999880 and 999845 share a minute and
  // both lie in the past.
  const std::int64_t minute = now - now % 60 - 120;
  // The notes are equal as well, so nothing but the seconds can tell the two rows apart.
  tsm_desktop_test::state_of(app.timeline()).moments = {{"b", "留存此刻", minute + 40, true}, {"a", "留存此刻", minute + 5, true}};
  for (const bool en : {false, true}) {
    app.shell().set_lang(en);
    pass();
    EXPECT_NE(text("rev-do0"), text("rev-do1"));
    for (const char* row : {"rev0", "rev1"}) {
      auto* note = find(row)->findChild<ui::ElidedLabel*>();
      ASSERT_NE(note, nullptr) << row;
      EXPECT_FALSE(note->full_text().isEmpty()) << row;
      // `text()` is what the label draws and `full_text()` what it was given; they differ once the
      // note is cut for width.
      EXPECT_EQ(note->text(), note->full_text()) << row;
    }
  }
}

// A version kept while the panel is open takes a row of its own: in the look the window starts
// with, every row shows whole inside the list, and the footnote under the list stands below the
// last row, also after the list grew.
TEST_F(HistoryPanelTest, AVersionKeptWhileOpenLeavesTheFootnoteBelowTheRows) {
  app.shell().set_theme(ThemeKind::paper);
  tsm_desktop_test::state_of(app.timeline()).on = true;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  // A reference into the timeline's state: inserting into it below changes what the next pass
  // draws.
  auto& moments = tsm_desktop_test::state_of(app.timeline()).moments;
  moments = {{"a", "", now - 600, true}};
  pass();
  for (const bool en : {false, true}) {
    app.shell().set_lang(en);
    // Each turn puts a newer moment in front, keeping the newest first: the list is b, a in the
    // first turn and c, b, a in the second, at now, now - 60 and now - 600.
    moments.insert(moments.begin(), {en ? "c" : "b", "\u7b2c\u4e8c\u7a3f", now - (en ? 0 : 60), true});
    pass();
    QWidget* panel = find("history-panel");
    QWidget* list = find<QScrollArea>("history-list")->viewport();
    QWidget* footnote = find("history-revert-safe");
    ASSERT_TRUE(footnote->isVisible());
    for (std::size_t i = 0; i < moments.size(); ++i) {
      QWidget* row = find(QString("rev%1").arg(i));
      SCOPED_TRACE(row->objectName().toStdString() + (en ? " en" : " zh"));
      ASSERT_TRUE(row->isVisible());
      // A row pressed below its size hint would still lie inside the list while its texts are
      // clipped, so the height is checked on its own.
      EXPECT_GE(row->height(), row->sizeHint().height());
      // The row's rectangle in the viewport's coordinates. A row scrolled partly out of view is
      // not contained, so this also shows that up to three rows need no scrolling.
      const QRect in_list(row->mapTo(list, QPoint(0, 0)), row->size());
      EXPECT_TRUE(list->rect().contains(in_list)) << in_list.y() << "+" << in_list.height() << " in " << list->height();
      // The row's lower edge against the footnote's upper edge, both in the panel's coordinates
      // because the two have different parents.
      EXPECT_LE(row->mapTo(panel, QPoint(0, row->height())).y(), footnote->mapTo(panel, QPoint(0, 0)).y());
    }
  }
}

// More moments than the panel's greatest height holds, with a skipped block under them: the list
// scrolls, and the hint and the skipped block under it show whole inside the panel, which ends
// inside the editor also in the shortest window.
TEST_F(HistoryPanelTest, AFullListScrollsAndLeavesTheSkippedBlockWhole) {
  app.shell().set_theme(ThemeKind::paper);
  auto& tl = tsm_desktop_test::state_of(app.timeline());
  tl.on = true;
  // Seconds 1000 to 1005 fall in one minute of a past year, so the rows carry both the year and
  // the seconds.
  for (int i = 0; i < 6; ++i) tl.moments.push_back({"m" + std::to_string(i), "\u7b2c\u4e8c\u7a3f", 1000 + i, true});
  tl.skipped = {{"\u7d20\u6750/\u5c01\u9762.psd", "too large (23.4 MiB; the per-file limit is 10 MiB)"}};
  for (const auto& [en, height] : {std::pair{false, 820}, std::pair{true, 820}, std::pair{true, 480}}) {
    SCOPED_TRACE(std::string(en ? "en " : "zh ") + std::to_string(height));
    app.shell().set_lang(en);
    window.resize(tessomar_desktop::kWindowMinWidth, height);
    pass();
    QWidget* panel = find("history-panel");
    // A widget's geometry is given in its parent's coordinates, so the bottom compares directly
    // with the parent's height.
    EXPECT_LE(panel->geometry().bottom(), panel->parentWidget()->height());
    auto* list = find<QScrollArea>("history-list");
    auto* skipped = find<QScrollArea>("timeline-skipped");
    ASSERT_TRUE(skipped->isVisible());
    EXPECT_LE(panel->height(), 420);
    // A scroll bar's maximum is above 0 only when the content is taller than the view. The list
    // must therefore be the part that gives way, while the skipped block, at 0, fits without
    // scrolling.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(skipped->verticalScrollBar()->maximum(), 0);
    const int list_bottom = list->mapTo(panel, QPoint(0, list->height())).y();
    EXPECT_LE(list_bottom, find("history-revert-safe")->mapTo(panel, QPoint(0, 0)).y());
    EXPECT_LE(skipped->mapTo(panel, QPoint(0, skipped->height())).y(), panel->height());
  }
}

TEST_F(HistoryPanelTest, ABusyButtonSaysSoAndLeavesTheTabOrder) {
  tsm_desktop_test::state_of(app.timeline()).on = true;
  // `saving` is keyed by book root, so the key is made from the open project's root, as it would
  // stand there while a save of this book runs.
  tsm_desktop_test::state_of(app.timeline()).saving.insert(tessomar_desktop::session::root_key(app.session().project()->root()));
  pass();
  EXPECT_EQ(text("timeline-keep-now").toStdString(), i18n::tr("timeline.busy"));
  // Only the Tab bit is tested, since a focus policy combines several ways to take focus.
  EXPECT_FALSE(find("timeline-keep-now")->focusPolicy() & Qt::TabFocus);
  // With the save over, the next pass has to restore the text and the Tab stop on the same button.
  tsm_desktop_test::state_of(app.timeline()).saving.clear();
  pass();
  EXPECT_EQ(text("timeline-keep-now").toStdString(), i18n::tr("history.keep_now"));
  EXPECT_TRUE(find("timeline-keep-now")->focusPolicy() & Qt::TabFocus);
}

// Checks both sides of the limit: 200 skipped files give 200 lines and no overflow line, while 201
// give the first 200 and a last line that counts the 1 left out.
TEST_F(HistoryPanelTest, TheSkippedBlockListsAtMostTwoHundredLines) {
  tsm_desktop_test::state_of(app.timeline()).on = true;
  for (std::size_t n : {std::size_t{200}, std::size_t{201}}) {
    tsm_desktop_test::state_of(app.timeline()).skipped.assign(n, {"a.bin", "too big"});
    pass();
    ASSERT_TRUE(shown("timeline-skipped"));
    // The block is one label with a line break between files, so splitting its text gives the
    // lines.
    const QStringList lines = text("timeline-skipped-list").split('\n');
    EXPECT_EQ(lines.size(), n == 200 ? 200 : 201);
    EXPECT_EQ(lines.front(), "a.bin \u2014\u2014 too big");
    if (n == 201) {
      EXPECT_EQ(lines.back().toStdString(), i18n::trf("milestone.skipped_overflow", {{"n", "1"}}));
    }
  }
}

TEST_F(HistoryPanelTest, TheHistoryButtonOpensAndClosesThePanel) {
  // SetUp left the overlay open; it is closed here so that the first click opens it.
  tsm_desktop_test::state_of(app.frame()).overlay = OverlayId{};
  pass();
  // Opening must ask for the timeline once, and closing must not ask again, so the count is taken
  // before the first click and compared after each.
  const auto asked = app.timeline().state().refresh_generation;
  QTest::mouseClick(find("aid-history"), Qt::LeftButton);
  EXPECT_EQ(app.frame().state().overlay, timeline::kHistory);
  EXPECT_EQ(app.timeline().state().refresh_generation, asked + 1);
  QTest::mouseClick(find("aid-history"), Qt::LeftButton);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_EQ(app.timeline().state().refresh_generation, asked + 1);
}

}  // namespace
