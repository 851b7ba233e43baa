// Every operation an author can start from the window, one row each: how the author starts it (a
// click on an element, a key chord) and what in the window shows that it ran. A row stages the
// window first (a project open, a card in the editor, a panel shown) and gets a fresh window.
// Adding an operation is adding a row to its feature's rows (<feature>/tests/reach_rows.cpp), which
// this test gathers; the harness and the stages several features share are in reach.h.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "desktop/studio/overlays.h"
#include "desktop/tests/reach.h"

namespace tsm_reach {

// The stages several features' rows share (their contracts are in reach.h).
void card_in_editor(ReachWindow& w) { w.writing("\u7532"); }
void on_storage(ReachWindow& w) { w.settings(SettingsCategory::store); }
void on_about(ReachWindow& w) { w.settings(SettingsCategory::about); }
// The overlay call is a toggle, so this stage counts on the shortcut overlay being closed. A
// second call on the same window would flip it back.
void shortcuts_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.frame().toggle_overlay(studio::kShortcuts);
  w.settle();
}
// Opens the dialog and settles the window before focusing the title input, so the row's keys go
// into that input. The focus is set explicitly rather than left to the dialog.
// TabStaysInsideAnOpenModal starts from this stage too.
void naming_new_project(ReachWindow& w) {
  w.app.shell().navigate(Screen::projects);
  w.app.library().open_new_project();
  w.settle();
  w.app.library().new_project_title_input()->editor_widget()->setFocus(Qt::MouseFocusReason);
  w.settle();
}
// A null widget gives false instead of a crash, so a row may ask before the element exists.
bool keyboard_in(QWidget* widget) { return widget != nullptr && QApplication::focusWidget() == widget; }
bool keyboard_in_editor(ReachWindow& w) { return keyboard_in(w.app.editor()->editor_widget()); }
// Gives an empty string both when nothing is being edited and when the edited id no longer finds a
// card, so an empty result can't tell those two from a card without a title.
std::string editing_title(ReachWindow& w) {
  const auto* card = w.app.save().state().editing_id ? w.app.session().card(*w.app.save().state().editing_id) : nullptr;
  return card != nullptr ? card->title : std::string();
}
// Sets the scope first, so the book is typeset for it. The faked result carries the page count in
// its JSON, for instance 3 pages gives {"pages":3,"words":9}. The first callback enters stitch
// mode and runs a pass to set the preview going, and the second tells where the preview folder is.
void stitched(ReachWindow& w, int pages, const std::optional<std::string>& scope) {
  w.app.exports().scope_book_to(scope);
  w.typeset("preview-book", "{\"pages\":" + std::to_string(pages) + ",\"words\":9}", pages,
            [&w] {
              w.app.frame().set_mode(StudioMode::stitch);
              w.pass();
            },
            [&w] { return w.app.exports().preview().book_preview_dir; });
}
bool export_shown(ReachWindow& w) { return w.shown("export-box"); }
// The answer is put in place before the panel opens, so a request made by opening it already meets
// this line.
void ai_open_answering(ReachWindow& w, const std::string& line) {
  w.writing("\u7532");
  w.answer("ai", line);
  w.app.ai().open_panel();
  w.settle();
}
void ai_open(ReachWindow& w) { ai_open_answering(w, R"({"data":{"spans":[{"start":0,"end":1,"advice":"x"}]}})"); }
void ai_typeset_tab(ReachWindow& w) {
  ai_open(w);
  w.app.ai().set_tab(tessomar_desktop::ai::AiTab::typeset);
  w.settle();
}
// The harness asks once before the start, when the evidence must still be absent, so that call
// answers at once instead of waiting out 20 seconds. Afterwards it polls for up to 20 seconds and
// settles the window, and returns what the poll found, not a fresh look after settling.
bool ai_eventually(ReachWindow& w, const std::function<bool()>& shows) {
  if (!w.started) return shows();
  const bool ok = QTest::qWaitFor(shows, 20000);
  w.settle();
  return ok;
}
// Expects a closed palette, since toggle would close an open one. The window settles once before
// the query is put in and once after it, so the row starts with the results of that query.
void palette_with(ReachWindow& w, const std::string& query) {
  w.app.palette().toggle();
  w.settle();
  w.app.palette().cmdk_input()->replace_all_as_one_edit(query);
  w.settle();
}
// Adds the asset through the companion's command line, with the content on its standard input. The
// "--" ends the options, so a slug that begins with a dash is still read as a plain argument. A
// failed assertion returns from this helper only, and the calling stage goes on.
void pref_asset(const std::string& kind, const std::string& slug, const std::string& content) {
  using namespace std::chrono_literals;
  auto out = tessomar_desktop::jobs::call({"--json", "prefs", "add", "--name=N", "--", kind, slug}, {.limit = 20s, .input = content, .feed = tessomar_desktop::jobs::Feed::exact});
  ASSERT_TRUE(out) << out.error().message;
}
// The selection is written straight into the card state before the wall is shown, so the wall's
// first drawing already has this folder selected.
void wall_of_folder(ReachWindow& w) {
  w.writing("\u7532");
  tsm_desktop_test::state_of(w.app.cards()).selected_id = w.id("\u5377\u4e00");
  w.app.frame().set_mode(StudioMode::wall);
  w.settle();
}
bool renamed_in_header(ReachWindow& w, std::string_view title) {
  return w.app.cards().state().renaming == std::optional(std::pair(w.id(title), true)) && w.shown("content-rename-slot");
}
// One fake serves the whole process, so what one row sets would still be there for the next.
// update_row therefore resets it before use.
tsm_update_test::FakeUpdate& update_fake() {
  static tsm_update_test::FakeUpdate fake;
  return fake;
}
tessomar_desktop::UpdateState& update_of(ReachWindow& w) { return tsm_desktop_test::state_of(w.app.update()); }
// The fake is reset, given its answer and installed before anything else is set up. The row's own
// changes come after the defaults, so they can override the install root, and before the About
// page is opened, so its first drawing shows them.
void update_row(ReachWindow& w, const std::function<void(tessomar_desktop::UpdateState&)>& set) {
  update_fake() = {};
  update_fake().check_answer = tessomar_desktop::updater::CheckOutcome{
      tessomar_desktop::updater::Available{tsm_update_test::FakeUpdate::release()}};
  update_fake().install_on(w.app.update());
  ASSERT_TRUE(tessomar_workspace::pref_set(tessomar_desktop::update::kServerPref, "https://updates.example"));
  update_of(w).install_root = w.env.tmp.path() / "opt" / "tessomar";
  set(update_of(w));
  on_about(w);
}
// Replaces the library's rows with a single project that really exists on disk, then refreshes the
// tray so its menu is built from that row. The path stays in w.other for the row to compare with.
void recent_in_tray(ReachWindow& w) {
  w.other = w.make_book("\u53e6");
  ProjectMeta row;
  row.root = w.other.string();
  row.title = "\u53e6";
  tsm_desktop_test::state_of(w.app.library()).rows = {row};
  w.app.tray().refresh();
}

namespace {

// Gathers the rows once and keeps them for the life of the process. Test parameters are indexes
// into this vector, so the name of a test and its body must see the same rows in the same order.
const std::vector<Row>& rows() {
  static const std::vector<Row> all = [] {
    std::vector<Row> gathered;
    // The braced list deduces a single element type, so a new feature's function needs the same
    // signature as the others here.
    for (const auto& rows_of : {palette_rows, analysis_rows, settings_rows, export_rows, chat_rows, cards_rows,
                                editor_rows, studio_rows, keys_rows, ai_rows, cloud_rows, account_rows, rooms_rows,
                                update_rows, tray_rows, timeline_rows}) {
      std::vector<Row> some = rows_of();
      gathered.insert(gathered.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    return gathered;
  }();
  return all;
}

struct Reach : ::testing::TestWithParam<std::size_t> {};

TEST_P(Reach, TheAuthorStartsItFromTheWindowAndSeesItRun) {
  const Row& row = rows()[GetParam()];
  ReachWindow w;
  w.SetUp();
  row.stage(w);
  // Evidence that already holds before the start would prove nothing, so such a row fails here.
  ASSERT_FALSE(row.ran(w)) << row.operation << ": shows as run before it was started";
  // The first start that is set wins, in the order tray item, hotkey, click. With none of them the
  // row is a keyboard one and must carry text or a chord, because the last branch reads the chord
  // without a check.
  if (row.start.tray_item) {
    w.tray_log->clicks.push_back(*row.start.tray_item);
    w.app.tray().tick();
  } else if (row.start.hotkey) {
    w.hotkey_log->events = {true, false};
    w.app.tray().tick();
  } else if (row.start.click) {
    QWidget* element = w.find(*row.start.click);
    ASSERT_NE(element, nullptr) << row.operation;
    ASSERT_TRUE(element->isVisible()) << row.operation;
    // Without a point of its own the click lands in the middle: an element of 100 by 40 is clicked
    // at (49, 19).
    const QPoint at = row.start.at.value_or(element->rect().center());
    if (row.start.twice) {
      QTest::mouseDClick(element, Qt::LeftButton, Qt::NoModifier, at);
    } else {
      QTest::mouseClick(element, Qt::LeftButton, Qt::NoModifier, at);
    }
  } else {
    // Keys go to whatever the stage left focused, and to the window itself when nothing is.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &w.window;
    if (row.start.type) {
      tsm_desktop_test::type_text(target, *row.start.type);
    } else {
      QTest::keyClick(target, row.start.chord->key(), row.start.chord->keyboardModifiers());
    }
  }
  // Set after the input has been sent, because evidence such as ai_eventually waits only once this
  // is true.
  w.started = true;
  // What shows that it ran may come from work of its own (a companion call, a thread): it is given
  // the time it takes, however loaded the machine.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    w.settle();
    return row.ran(w);
  }, 20000)) << row.operation;
  w.TearDown();
}

// Tab and Shift+Tab go round inside an open modal dialog and never reach the window behind it.
TEST(KeyboardFocus, TabStaysInsideAnOpenModal) {
  const struct {
    const char* modal;
    const char* first_stop;
    std::function<void(ReachWindow&)> open;
  } cases[] = {
      {"keymap-panel", "keymap-close", shortcuts_open},
      {"np-layer", "new_project_title_input", naming_new_project},
  };
  for (const auto& c : cases) {
    ReachWindow w;
    w.SetUp();
    c.open(w);
    QWidget* modal = w.find(c.modal);
    ASSERT_NE(modal, nullptr) << c.modal;
    QWidget* stop = w.find(c.first_stop);
    ASSERT_NE(stop, nullptr) << c.first_stop;
    stop->setFocus(Qt::TabFocusReason);
    w.settle();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      // The Shift+Tab round begins wherever the Tab round ended, and the focus is checked after
      // each press, so the failure names the first element outside the dialog.
      for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        w.settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused != nullptr && modal->isAncestorOf(focused))
            << c.modal << ": the keyboard left for " << (focused ? focused->objectName().toStdString() : "nothing");
      }
    }
    w.TearDown();
  }
}

// Test names may hold letters, digits and underscores and must differ. Only spaces are replaced
// here ("open export" becomes "open_export"), so an operation's text must keep to those characters
// and stay unique after the change.
INSTANTIATE_TEST_SUITE_P(Window, Reach, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = rows()[info.param].operation;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tsm_reach
