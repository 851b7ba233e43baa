// Every operation an author can start from the window, one row each: how the author starts it (a
// click on an element, a key chord) and what in the window shows that it ran. A row stages the
// window first (a project open, a card in the editor, a panel shown) and gets a fresh window.
// Adding an operation is adding a row.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/analysis/analysis.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"

namespace tsm_studio_test {
namespace {

struct ReachWindow;

// How the author starts an operation: a left click on the element with this id, or this chord
// pressed where the keyboard is.
struct Start {
  std::optional<QString> click = std::nullopt;
  std::optional<QKeyCombination> chord = std::nullopt;
};

struct Row {
  const char* operation;
  std::function<void(ReachWindow&)> stage;
  Start start;
  std::function<bool(ReachWindow&)> ran;
};

struct ReachWindow : StudioTest {
  KeyDispatcher dispatcher;

  void SetUp() override {
    keys::install(dispatcher, [this] { return &app.keys(); });
    qApp->installEventFilter(&dispatcher);
    open_and_wait(make_book("\u4e66").string());
  }
  void TearDown() override {
    qApp->removeEventFilter(&dispatcher);
    tsm_desktop_test::finish_background_work();
  }
  void TestBody() override {}

  void settle() {
    tsm_desktop_test::finish_background_work();
    pass();
  }
  bool shown(const char* id) {
    QWidget* w = find(id);
    return w != nullptr && w->isVisible();
  }
  // A writing card in the editor, the keyboard in it.
  void writing(std::string_view title) {
    ASSERT_TRUE(app.studio().select(id(title)));
    app.studio().set_mode(StudioMode::body);
    settle();
  }
};

// Stages shared by several rows.
void card_in_editor(ReachWindow& w) { w.writing("\u7532"); }
void analysis_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.analysis().toggle();
  w.settle();
}

const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      // The statistics panel.
      {"open the statistics panel", card_in_editor, {.click = "aid-analysis"},
       [](ReachWindow& w) { return w.shown("analysis-panel") && w.shown("an-tab-0"); }},
      {"toggle the statistics panel by key", card_in_editor,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Slash)},
       [](ReachWindow& w) { return w.shown("analysis-panel"); }},
      {"close the statistics panel", analysis_open, {.click = "an-close"},
       [](ReachWindow& w) { return !w.shown("analysis-panel"); }},
      {"show the metadiscourse tab", analysis_open, {.click = "an-tab-4"},
       [](ReachWindow& w) { return w.shown("an-help-\u5143\u8bdd\u8bed"); }},
      {"close the floating statistics panel", analysis_open, {.click = "ana-scrim"},
       [](ReachWindow& w) { return !w.shown("analysis-panel"); }},
  };
  return all;
}

struct Reach : ::testing::TestWithParam<std::size_t> {};

TEST_P(Reach, TheAuthorStartsItFromTheWindowAndSeesItRun) {
  const Row& row = rows()[GetParam()];
  ReachWindow w;
  w.SetUp();
  row.stage(w);
  ASSERT_FALSE(row.ran(w)) << row.operation << ": shows as run before it was started";
  if (row.start.click) {
    QWidget* element = w.find(*row.start.click);
    ASSERT_NE(element, nullptr) << row.operation;
    ASSERT_TRUE(element->isVisible()) << row.operation;
    QTest::mouseClick(element, Qt::LeftButton, Qt::NoModifier, element->rect().center());
  } else {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &w.window;
    QTest::keyClick(target, row.start.chord->key(), row.start.chord->keyboardModifiers());
  }
  w.settle();
  EXPECT_TRUE(row.ran(w)) << row.operation;
  w.TearDown();
}

INSTANTIATE_TEST_SUITE_P(Window, Reach, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = rows()[info.param].operation;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tsm_studio_test
