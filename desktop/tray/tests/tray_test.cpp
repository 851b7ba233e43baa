// The tray from the window: the menu against a stand-in status item (desktops without a tray host
// and the offscreen platform have none), the pump's clicks and hotkey presses, the quick-write
// window and the filing of its notes into the field-notes book.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "common/tests/support.h"
#include "desktop/app/globals.h"
#include "desktop/components/text_input.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/save/save.h"
#include "desktop/studio/studio.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tray/tests/fake_backends.h"
#include "desktop/tray/tray.h"
#include "desktop/update/update.h"
#include "project/project.h"
#include "workspace/corpus.h"

namespace tsm_studio_test {
namespace {

using namespace tsm_tray_test;
using tessomar_desktop::tray::Tray;

std::string tr(std::string_view key) { return std::string(i18n::tr(key)); }

struct TrayTest : StudioTest {
  std::shared_ptr<TrayLog> tray_log = std::make_shared<TrayLog>();
  std::shared_ptr<HotkeyLog> hotkey_log = std::make_shared<HotkeyLog>();
  int quits = 0;
  // The quick-write window's delayed closes, waiting to be fired by the test.
  std::vector<std::function<void()>> closes;

  TrayTest() {
    app.set_toast_timer([](int, std::function<void()>) {});
    tray().quit = [this] { quits += 1; };
    tray().close_timer = [this](int ms, std::function<void()> fire) {
      EXPECT_EQ(ms, 900);
      closes.push_back(std::move(fire));
    };
  }
  ~TrayTest() override {
    tsm_desktop_test::finish_background_work();
    tessomar_desktop::globals().tray_present = false;
  }

  Tray& tray() { return app.tray(); }
  TrayState& st() { return tsm_desktop_test::state_of(app.tray()); }
  void setup() { tray().setup(std::make_unique<FakeTray>(tray_log), std::make_unique<FakeHotkey>(hotkey_log)); }
  void library_of(int count) {
    auto& rows = tsm_desktop_test::state_of(app.library()).rows;
    rows.clear();
    for (int i = 0; i < count; ++i) {
      ProjectMeta row;
      row.root = (env.tmp / ("p" + std::to_string(i))).string();
      row.title = "\u4e66" + std::to_string(i);
      rows.push_back(row);
    }
  }
  void signed_in(bool on) { tsm_desktop_test::state_of(app.account()).signed_in = on; }
  // The labels and enabled states of a menu list, "-" for a separator.
  static std::vector<std::string> shape(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& item : items) {
      out.push_back(item.separator ? "-" : (item.id.empty() ? "" : item.id + " ") + item.label + (item.enabled ? "" : " (off)"));
    }
    return out;
  }
  void click(const std::string& id) {
    tray_log->clicks.push_back(id);
    tray().tick();
    pass();
  }

  fs::path book() const { return env.tmp / "home" / "tessomar" / "\u672d\u8bb0\u7c3f.tsm"; }
  QWidget* quick_window() { return find("quicknote-window"); }
  bool quick_shown() {
    QWidget* w = quick_window();
    return w != nullptr && w->isVisible();
  }
  TextInput* input() { return find<TextInput>("quicknote-input"); }
  std::string status() {
    auto* label = find<QLabel>("quicknote-status");
    return label != nullptr && label->isVisible() ? label->text().toStdString() : "";
  }
  void press_in_input(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(input()->editor_widget(), key, mods);
    pass();
  }
  void open_with(const std::string& text) {
    tray().open_quick_note();
    pass();
    ASSERT_TRUE(quick_shown());
    input()->set_text(text);
  }
  void settle() {
    tsm_desktop_test::finish_background_work();
    pass();
  }
  // The card 乙 of a small book open in the main window with the keyboard in it, the tray set up,
  // and every key going through `dispatcher` as in the running window.
  void write_in_a_card(KeyDispatcher& dispatcher) {
    keys::install(dispatcher, [this] { return &app.keys(); });
    qApp->installEventFilter(&dispatcher);
    open_and_wait(make_book("书").string());
    setup();
    ASSERT_TRUE(app.studio().select(id("乙")));
    app.frame().set_mode(StudioMode::body);
    pass();
    app.editor()->editor_widget()->setFocus(Qt::OtherFocusReason);
  }
  // Built by hand for a table's case as well as by TEST_F.
  void TestBody() override {}
};

TEST_F(TrayTest, TheMenuShowsEightPositionsAndFollowsTheAccount) {
  library_of(6);
  setup();
  ASSERT_TRUE(st().tray);
  EXPECT_TRUE(tessomar_desktop::globals().tray_present);
  EXPECT_EQ(tray_log->tooltip, tr("tray.tooltip"));
  const std::vector<std::string> top = {
      i18n::trf("tray.stats", {{"n", "0"}}) + " (off)", "-", "quicknote " + tr("tray.quicknote"), "open " + tr("tray.open"),
      tr("tray.recent"), "-", "update " + tr("tray.update"), "quit " + tr("tray.quit")};
  EXPECT_EQ(shape(tray_log->menu.top), top);
  // Six projects in the library: the first four, then the way to the rest.
  EXPECT_EQ(shape(tray_log->menu.recent),
            (std::vector<std::string>{"recent:0 \u4e660", "recent:1 \u4e661", "recent:2 \u4e662", "recent:3 \u4e663", "-",
                                      "recent_more " + tr("tray.recent_more")}));

  signed_in(false);
  tray().refresh();
  EXPECT_EQ(shape(tray_log->menu.top),
            (std::vector<std::string>{tr("tray.stats_guest") + " (off)", "-", "quicknote " + tr("tray.quicknote") + " (off)",
                                      "open " + tr("tray.open"), tr("tray.recent") + " (off)", "-", "update " + tr("tray.update"),
                                      "quit " + tr("tray.quit")}));
  for (const MenuItem& item : tray_log->menu.recent) EXPECT_FALSE(item.enabled) << item.label;

  library_of(0);
  signed_in(true);
  tray().refresh();
  EXPECT_EQ(shape(tray_log->menu.recent),
            (std::vector<std::string>{tr("tray.recent_empty") + " (off)", "-", "recent_more " + tr("tray.recent_more")}));
}

TEST_F(TrayTest, TheSubmenuIsRebuiltOnlyWhenItsRowsChange) {
  library_of(2);
  setup();
  EXPECT_EQ(tray_log->submenu_builds, 1);
  for (int i = 0; i < 3 * 7; ++i) tray().tick();
  // Every seventh tick refreshes the menu, the submenu stays.
  EXPECT_EQ(tray_log->updates, 1 + 3);
  EXPECT_EQ(tray_log->submenu_builds, 1);
  tsm_desktop_test::state_of(app.library()).rows[1].title = "\u65b0";
  tray().refresh();
  tray().refresh();
  EXPECT_EQ(tray_log->submenu_builds, 2);
  EXPECT_EQ(tray_log->menu.recent[1].label, "\u65b0");
}

TEST_F(TrayTest, TheUpdateItemSaysRestartWheneverABuildWaits) {
  setup();
  tsm_desktop_test::state_of(app.update()).installed = "0.9.0";
  tsm_desktop_test::state_of(app.update()).busy = true;
  tray().refresh();
  EXPECT_EQ(tray_log->menu.top[6].label, tr("settings.update_restart"));
}

TEST_F(TrayTest, ClicksBecomeActions) {
  library_of(4);
  setup();
  click("quit");
  EXPECT_EQ(quits, 1);

  window.hide();
  click("open");
  EXPECT_TRUE(window.isVisible());

  click("recent:9");
  click("recent:x");
  click("nonsense");
  EXPECT_FALSE(app.session().state().opening_path);

  const fs::path second = make_book("p1");
  click("recent:1");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return app.session().project() != nullptr && app.session().project()->root() == second;
  }, 20000));

  // Last of the recent rows: the projects page lists the library anew, in place of the rows staged.
  click("recent_more");
  EXPECT_EQ(app.shell().state().screen, Screen::projects);

  window.hide();
  click("update");
  EXPECT_EQ(app.shell().state().screen, Screen::settings);
  EXPECT_TRUE(window.isVisible());

  click("quicknote");
  EXPECT_TRUE(quick_shown());
}

TEST_F(TrayTest, SignedOutAClickOrThePressOnlyBringsTheWindowForward) {
  setup();
  signed_in(false);
  for (const char* id : {"quicknote", "recent:0", "recent_more", "hotkey"}) {
    window.hide();
    if (std::string_view(id) == "hotkey") {
      hotkey_log->events = {true, false};
      tray().tick();
      pass();
    } else {
      click(id);
    }
    EXPECT_TRUE(window.isVisible()) << id;
    EXPECT_FALSE(st().quick.open) << id;
  }
}

TEST_F(TrayTest, PressesOfOneTickOpenTheWindowOnceAndReleasesNothing) {
  setup();
  ASSERT_TRUE(hotkey_log->registered);
  hotkey_log->events = {false, false};
  tray().tick();
  EXPECT_FALSE(st().quick.open);
  hotkey_log->events = {true, false, true, false, true, false};
  tray().tick();
  pass();
  EXPECT_TRUE(quick_shown());
  EXPECT_EQ(st().quick.generation, 1u);
  input()->set_text("kept");
  // The press's activation token goes with the window as it comes forward; the menu has none.
  hotkey_log->events = {true};
  hotkey_log->activation_token = "token-1";
  tray().tick();
  pass();
  EXPECT_EQ(st().quick.generation, 1u);
  EXPECT_EQ(input()->text(), "kept");
  EXPECT_EQ(st().quick.activation_token, "token-1");
  click("quicknote");
  EXPECT_EQ(st().quick.activation_token, "");
}

TEST_F(TrayTest, WithoutATrayHostTheHotkeyStillOpensTheWindow) {
  tray_log->host = false;
  setup();
  EXPECT_FALSE(st().tray);
  EXPECT_FALSE(tessomar_desktop::globals().tray_present);
  EXPECT_TRUE(st().hotkey);
  hotkey_log->events = {true};
  tray().tick();
  pass();
  EXPECT_TRUE(quick_shown());
  EXPECT_EQ(tray_log->updates, 0);
}

TEST_F(TrayTest, WithATrayTheCloseButtonHidesTheWindow) {
  setup();
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(quits, 0);
}

TEST(TrayCases, AHotkeyThatCannotBeHadSaysSoOnce) {
  const struct {
    HotkeyBackend::Failure failure;
    // The refusal comes after the registration answered, as the desktop's portal sends it.
    bool late;
    std::string line;
  } cases[] = {
      {HotkeyBackend::Failure::taken, false, i18n::trf("tray.hotkey_taken", {{"e", "BadAccess"}})},
      {HotkeyBackend::Failure::no_manager, false, i18n::trf("tray.hotkey_failed", {{"e", "BadAccess"}})},
      {HotkeyBackend::Failure::taken, true, i18n::trf("tray.hotkey_taken", {{"e", "BadAccess"}})},
      {HotkeyBackend::Failure::no_manager, true, i18n::trf("tray.hotkey_failed", {{"e", "BadAccess"}})},
  };
  for (const auto& c : cases) {
    TrayTest t;
    (c.late ? t.hotkey_log->late_refusal : t.hotkey_log->refusal) = HotkeyBackend::Refusal{c.failure, "BadAccess"};
    ::testing::internal::CaptureStderr();
    t.setup();
    for (int i = 0; i < 3; ++i) t.tray().tick();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line + "\n");
    EXPECT_FALSE(t.st().hotkey);
    EXPECT_TRUE(t.st().tray);
    // The tray goes on without it.
    t.click("quicknote");
    EXPECT_TRUE(t.quick_shown());
  }
}

TEST_F(TrayTest, CtrlEnterFilesOnceInTheBackgroundAndTheWindowClosesLater) {
  open_with("\n  \u96e8\u591c  \u5bc4\u5317 \nsecond line\n");
  // Both presses before the filing can answer.
  QTest::keyClick(input()->editor_widget(), Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(input()->editor_widget(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(st().quick.status, tr("quicknote.saving"));
  settle();
  EXPECT_EQ(status(), tr("toast.quicknote_saved"));
  EXPECT_FALSE(input()->isEnabled());
  ASSERT_EQ(closes.size(), 1u);
  auto opened = tessomar_project::Project::open_impl(book(), true);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->title(), "\u672d\u8bb0\u7c3f");
  const auto cards = opened->list_cards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[1].title, "\u96e8\u591c  \u5bc4\u5317");
  EXPECT_EQ(cards[1].body, "\u96e8\u591c  \u5bc4\u5317 \nsecond line\n");
  closes.front()();
  pass();
  EXPECT_FALSE(quick_shown());
}

TEST_F(TrayTest, ANewerWindowOutlivesTheOlderOnesDelayedClose) {
  open_with("note");
  press_in_input(Qt::Key_Return, Qt::ControlModifier);
  settle();
  ASSERT_EQ(closes.size(), 1u);
  // The input is disabled once the note was filed: Esc reaches the window.
  QTest::keyClick(quick_window(), Qt::Key_Escape);
  pass();
  EXPECT_FALSE(quick_shown());
  tray().open_quick_note();
  pass();
  EXPECT_EQ(input()->text(), "");
  closes.front()();
  pass();
  EXPECT_TRUE(quick_shown());
  EXPECT_EQ(st().quick.generation, 2u);
}

// The note cards of the field-notes book, in tree order, as stored (with their closing line break).
std::vector<std::string> note_bodies(const fs::path& book) {
  std::vector<std::string> out;
  auto opened = tessomar_project::Project::open_impl(book, true);
  if (!opened.ok()) return out;
  for (const auto& card : opened->list_cards()) {
    if (card.kind == tessomar_project::NodeKind::file) out.push_back(card.body);
  }
  return out;
}

TEST_F(TrayTest, TheNextNoteGetsAWindowOfItsOwnWhileTheLastIsFiledOrClosing) {
  setup();
  open_with("first");
  // Filed in the background; the window is asked for again before the filing has answered.
  QTest::keyClick(input()->editor_widget(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(st().quick.saving);
  hotkey_log->events = {true, false};
  tray().tick();
  pass();
  EXPECT_EQ(st().quick.generation, 2u);
  EXPECT_EQ(input()->text(), "");
  ASSERT_TRUE(input()->editor_widget()->isEnabled());
  tsm_desktop_test::type_text(input()->editor_widget(), QStringLiteral("second \u7b2c\u4e8c"));
  press_in_input(Qt::Key_Return, Qt::ControlModifier);
  settle();
  EXPECT_EQ(status(), tr("toast.quicknote_saved"));
  ASSERT_EQ(closes.size(), 1u);

  // Within the filed moment: a fresh window, which the old window's close leaves open.
  hotkey_log->events = {true, false};
  tray().tick();
  pass();
  EXPECT_EQ(st().quick.generation, 3u);
  EXPECT_EQ(input()->text(), "");
  EXPECT_EQ(status(), "");
  ASSERT_TRUE(input()->editor_widget()->isEnabled());
  tsm_desktop_test::type_text(input()->editor_widget(), QStringLiteral("third"));
  closes.front()();
  pass();
  ASSERT_TRUE(quick_shown());
  EXPECT_EQ(input()->text(), "third");
  press_in_input(Qt::Key_Return, Qt::ControlModifier);
  settle();
  EXPECT_EQ(note_bodies(book()), (std::vector<std::string>{"first\n", "second \u7b2c\u4e8c\n", "third\n"}));
}

TEST_F(TrayTest, FiftyNotesInARowThroughTheHotkeyLandFiftyCards) {
  setup();
  // The delayed closes on the test's own clock: each fires once its time has come.
  std::int64_t now = 0;
  std::vector<std::pair<std::int64_t, std::function<void()>>> due;
  tray().close_timer = [&](int ms, std::function<void()> fire) { due.emplace_back(now + ms, std::move(fire)); };
  const auto advance = [&](int ms) {
    now += ms;
    std::vector<std::function<void()>> ready;
    for (auto it = due.begin(); it != due.end();) {
      if (it->first > now) {
        ++it;
        continue;
      }
      ready.push_back(std::move(it->second));
      it = due.erase(it);
    }
    for (const auto& fire : ready) {
      fire();
      pass();
    }
  };
  std::vector<std::string> typed;
  for (int i = 0; i < 50; ++i) {
    // Ctrl+Alt+N, a line, Ctrl+Enter, 400 ms apart; earlier filings answer whenever they do.
    hotkey_log->events = {true, false};
    tray().tick();
    pass();
    ASSERT_TRUE(quick_shown()) << i;
    ASSERT_TRUE(input()->editor_widget()->isEnabled()) << i;
    ASSERT_EQ(input()->text(), "") << i;
    const QString note = QStringLiteral("\u7b2c %1 \u6761 note %1").arg(i);  // 第 i 条
    tsm_desktop_test::type_text(input()->editor_widget(), note);
    QTest::keyClick(input()->editor_widget(), Qt::Key_Return, Qt::ControlModifier);
    pass();
    typed.push_back(note.toStdString() + "\n");
    advance(400);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return st().quick.filing.empty();
  }, 60000));
  advance(1000);
  EXPECT_EQ(note_bodies(book()), typed);
  EXPECT_EQ(st().quick.kept, "");
  EXPECT_FALSE(quick_shown());
}

// The hotkey pressed over a card open in the main window, and typing at once, before the
// quick-write window could show: every key is the note's, none the card's; and fifty notes typed
// with no pause at all, not even for a drawing, are fifty notes, each whole.
TEST_F(TrayTest, KeysTypedRightAfterTheHotkeyAreTheNotesNeverTheOpenCards) {
  KeyDispatcher dispatcher;
  write_in_a_card(dispatcher);
  const std::string card_text = app.editor()->text();
  // Where the keyboard is now, as the author's keys go.
  const auto keyboard = [&]() -> QWidget* {
    QWidget* at = QApplication::focusWidget();
    return at != nullptr ? at : static_cast<QWidget*>(&window);
  };

  hotkey_log->pressed();
  tsm_desktop_test::type_text(keyboard(), QStringLiteral("第一 first"));
  pass();
  ASSERT_TRUE(quick_shown());
  EXPECT_EQ(input()->text(), "第一 first");
  EXPECT_EQ(app.editor()->text(), card_text);
  tray().close_quick_note();
  pass();

  std::vector<std::string> typed;
  for (int i = 0; i < 50; ++i) {
    hotkey_log->pressed();
    const QString note = QStringLiteral("第 %1 条 note %1").arg(i);
    tsm_desktop_test::type_text(keyboard(), note);
    QTest::keyClick(keyboard(), Qt::Key_Return, Qt::ControlModifier);
    typed.push_back(note.toStdString() + "\n");
  }
  // Each drawing hands one note's keys to its window; the filings answer whenever they do.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return !app.keys().holding_keys() && st().quick.filing.empty();
  }, 60000));
  EXPECT_EQ(note_bodies(book()), typed);
  EXPECT_EQ(app.editor()->text(), card_text);
  qApp->removeEventFilter(&dispatcher);
}

// The window reads the keys of one turn after the hotkey's press was seen, and a press can be seen
// before the keys typed ahead of it: the X server's time of each key says whose it is. A key typed
// before the press goes where it was meant; every key after it is the note's, whichever window the
// server addressed it to, until the note is filed; a second press read before the first note's
// last keys leaves them to the first note.
TEST_F(TrayTest, KeysBelongToTheNoteByTheServersTimeNotByWhenTheyAreRead) {
  KeyDispatcher dispatcher;
  write_in_a_card(dispatcher);
  QWidget* card = app.editor()->editor_widget();
  const std::string card_text = app.editor()->text();
  // Every key as the server addressed it: to the card in the main window.
  const auto key_at = [&](std::uint32_t time, Qt::Key key, const QString& text, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    press.setTimestamp(time);
    QApplication::sendEvent(card, &press);
  };
  const auto press_at = [&](std::uint32_t time) {
    hotkey_log->press_time = time;
    hotkey_log->pressed();
  };

  press_at(1000);
  key_at(999, Qt::Key_A, "a");  // typed before the hotkey, read after it
  key_at(1001, Qt::Key_B, "b");
  pass();
  pass();
  ASSERT_TRUE(quick_shown());
  key_at(1002, Qt::Key_C, "c");
  press_at(1010);  // seen before the first note's last keys are read
  key_at(1003, Qt::Key_D, "d");
  key_at(1004, Qt::Key_Return, "", Qt::ControlModifier);
  key_at(1011, Qt::Key_E, "e");
  key_at(1012, Qt::Key_Return, "", Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return !app.keys().holding_keys() && st().quick.filing.empty() && note_bodies(book()).size() == 2;
  }, 60000));
  EXPECT_EQ(note_bodies(book()), (std::vector<std::string>{"bcd\n", "e\n"}));
  // The card gained the one key typed before the hotkey, and nothing else.
  std::string now = app.editor()->text();
  const std::size_t at = std::mismatch(card_text.begin(), card_text.end(), now.begin()).first - card_text.begin();
  ASSERT_LT(at, now.size());
  EXPECT_EQ(now[at], 'a');
  now.erase(at, 1);
  EXPECT_EQ(now, card_text);
  qApp->removeEventFilter(&dispatcher);
}

TEST_F(TrayTest, EnterBreaksTheLineEscClosesAndTheCloseButtonEndsTheWindow) {
  open_with("a");
  QTest::keyClick(input()->editor_widget(), Qt::Key_End);
  press_in_input(Qt::Key_Return);
  EXPECT_EQ(input()->text(), "a\n");
  EXPECT_FALSE(st().quick.saving);
  press_in_input(Qt::Key_Escape);
  EXPECT_FALSE(quick_shown());
  EXPECT_FALSE(fs::exists(book()));

  open_with("b");
  quick_window()->close();
  pass();
  EXPECT_FALSE(st().quick.open);
  tray().open_quick_note();
  pass();
  EXPECT_EQ(st().quick.generation, 3u);
  EXPECT_EQ(input()->text(), "");
}

TEST(TrayCases, RefusalsKeepTheNote) {
  const struct {
    const char* name;
    std::function<void(TrayTest&)> stage;
    std::string text;
    std::string status;
  } cases[] = {
      {"blank", [](TrayTest&) {}, " \n\t\u3000", tr("toast.quicknote_blank")},
      {"signed out", [](TrayTest& t) { t.signed_in(false); }, "note", tr("toast.quicknote_login_required")},
      {"projects folder moving",
       [](TrayTest& t) { tsm_desktop_test::state_of(t.app.library()).lifecycle.storage_migrating = true; }, "note",
       tr("toast.migrating_storage")},
      {"importing into the book",
       [](TrayTest& t) { tsm_desktop_test::state_of(t.app.library()).lifecycle.import_target = t.book().string(); }, "note",
       tr("toast.import_in_progress")},
  };
  for (const auto& c : cases) {
    TrayTest t;
    c.stage(t);
    t.open_with(c.text);
    t.press_in_input(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(t.status(), c.status) << c.name;
    EXPECT_EQ(t.input()->text(), c.text) << c.name;
    EXPECT_TRUE(t.input()->isEnabled()) << c.name;
    EXPECT_FALSE(fs::exists(t.book())) << c.name;
  }
}

TEST_F(TrayTest, AFailedFilingShowsTheProjectModelsWordsAndKeepsTheNote) {
  tsm_test::write_file(env.tmp / "home" / "tessomar", "a file where the projects folder goes");
  open_with("note");
  press_in_input(Qt::Key_Return, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(status().starts_with(i18n::trf("toast.quicknote_failed", {{"e", ""}}))) << status();
  EXPECT_EQ(input()->text(), "note");
  EXPECT_TRUE(input()->isEnabled());
  EXPECT_TRUE(closes.empty());
}

TEST_F(TrayTest, AFailureAfterTheWindowClosedShowsInTheMainWindowAndTheNoteWaits) {
  tsm_test::write_file(env.tmp / "home" / "tessomar", "a file where the projects folder goes");
  open_with("do not lose me");
  // The window closes before the filing can answer.
  QTest::keyClick(input()->editor_widget(), Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(input()->editor_widget(), Qt::Key_Escape);
  settle();
  EXPECT_TRUE(app.toast().text.value_or("").starts_with(i18n::trf("toast.quicknote_failed", {{"e", ""}})));
  tray().open_quick_note();
  pass();
  EXPECT_EQ(input()->text(), "do not lose me");
}

TEST_F(TrayTest, ANoteIsFiledWhenTheLibraryCannotTakeTheBookAndTheAuthorHearsOfIt) {
  // A file where the profile's store folder should be.
  fs::remove_all(env.tmp / "root");
  tsm_test::write_file(env.tmp / "root", "not a folder");
  open_with("kept all the same");
  press_in_input(Qt::Key_Return, Qt::ControlModifier);
  settle();
  EXPECT_EQ(status(), tr("toast.quicknote_saved"));
  auto opened = tessomar_project::Project::open_impl(book(), true);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->list_cards().back().body, "kept all the same\n");
  const tessomar_common::Status again = tessomar_workspace::corpus_register(book());
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(app.toast().is_error);
  EXPECT_EQ(app.toast().text, i18n::trf("toast.library_register_failed", {{"e", i18n::error_text(again.error())}}));
}

TEST_F(TrayTest, WithTheBookOpenTheNoteLandsAtOnceInTheCardTree) {
  {
    fs::create_directories(book().parent_path());
    auto made = tessomar_project::Project::create(book(), "\u672d\u8bb0\u7c3f");
    ASSERT_TRUE(made.ok());
  }
  open_and_wait(book().string());
  // An import into the open book does not hold the note back: the open book comes first.
  tsm_desktop_test::state_of(app.library()).lifecycle.import_target = book().string();
  open_with("in place");
  press_in_input(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(status(), tr("toast.quicknote_saved"));
  EXPECT_FALSE(id("in place").empty());
  EXPECT_EQ(closes.size(), 1u);
}

TEST_F(TrayTest, SigningOutClosesTheQuickWriteWindow) {
  open_with("note");
  app.account().logout_account();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    tsm_desktop_test::finish_background_work();
    return !app.account().state().signed_in;
  }, 20000));
  pass();
  EXPECT_FALSE(quick_shown());
}

}  // namespace
}  // namespace tsm_studio_test
