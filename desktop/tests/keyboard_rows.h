#pragma once
// The harness of the keyboard owner's tests (desktop/tests/keyboard_owner_test.cpp): the window
// the rows run in, the rows' types and the stages several features' rows share. Each feature keeps
// its rows in its own folder (<feature>/tests/keyboard_rows.cpp); the tests gather them.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/tests/support.h"
#include "common/utf8.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/overlays.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/elided.h"
#include "desktop/components/focus_ring.h"
#include "desktop/components/text_input.h"
#include "desktop/export/exports.h"
#include "desktop/export/overlays.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/library/overlays.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/timeline/overlays.h"
#include "desktop/timeline/timeline.h"
#include "desktop/tray/tray.h"
#include "desktop/app/surfaces.h"
#include "desktop/jobs/jobs.h"
#include "desktop/chat/chat.h"

namespace tsm_keyboard {

using namespace tsm_studio_test;

struct KeyboardOwnerTest : StudioTest {
  KeyDispatcher dispatcher;
  fs::path root;

  KeyboardOwnerTest() {
    app.set_toast_timer([](int, std::function<void()>) {});
    keys::install(dispatcher, [this] { return &app.keys(); });
    qApp->installEventFilter(&dispatcher);
    root = make_book("书");
    open_and_wait(root.string());
  }
  ~KeyboardOwnerTest() override {
    qApp->removeEventFilter(&dispatcher);
    tsm_desktop_test::finish_background_work();
  }

  QPlainTextEdit* editor() { return app.editor()->plain_editor(); }
  // The card 乙 in the editor with two headed parts, the caret after its first character and the
  // keyboard in it.
  void write_in_b() {
    ASSERT_TRUE(app.studio().select(id("乙")));
    app.frame().set_mode(StudioMode::body);
    app.editor()->replace_all_as_one_edit("# 一\n\n夜里下雨。\n\n# 二\n\n早上晴了。\n");
    ASSERT_TRUE(app.save().ensure_saved());
    settle();
    app.editor()->move_caret_to_char(1);
    editor()->setFocus(Qt::OtherFocusReason);
    pass();
    ASSERT_TRUE(editor()->hasFocus());
  }
  // Where the author's keys go now: an open popup menu of the toolkit's takes them, else the focus.
  static QWidget* key_target() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::focusWidget();
  }
  // A key where the keyboard is now, as the author presses it.
  void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* at = key_target();
    if (at == nullptr) at = &window;
    if (key == Qt::Key_Menu) {
      // The test library has no text for the menu key: its events are made here, as the window
      // system hands them over.
      QKeyEvent down(QEvent::KeyPress, key, mods);
      QKeyEvent up(QEvent::KeyRelease, key, mods);
      QApplication::sendEvent(at, &down);
      QApplication::sendEvent(at, &up);
    } else {
      QTest::keyClick(at, key, mods);
    }
    pass();
  }
  void type(const QString& text) {
    QWidget* at = key_target();
    QTest::keyClicks(at != nullptr ? at : static_cast<QWidget*>(&window), text);
    pass();
  }
  // Text an input method hands over, as Chinese is typed.
  void commit(const QString& text) {
    QWidget* at = key_target();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(at != nullptr ? at : static_cast<QWidget*>(&window), &event);
    pass();
  }
  // Empties the field holding the keyboard, as the author backspaces over what they typed.
  void clear_field() {
    for (int left = 8; left > 0; --left) {
      QWidget* at = key_target();
      const auto* plain = qobject_cast<QPlainTextEdit*>(at);
      const auto* line = qobject_cast<QLineEdit*>(at);
      if ((plain == nullptr || plain->toPlainText().isEmpty()) && (line == nullptr || line->text().isEmpty())) return;
      press(Qt::Key_Backspace);
    }
  }
  bool something_open() {
    return app.frame().state().overlay != OverlayId{} || app.shell().state().menus.open.has_value() ||
           app.shell().state().menus.switcher_open || app.rooms().state().share_target.has_value();
  }
};

// A surface over the card in the studio, and what its Enter is sent to act on.
struct OverSurface {
  const char* name;
  std::function<void(KeyboardOwnerTest&)> open;
  // Why Enter is not sent: what it confirms would start a job of its own in the fixture.
  const char* no_enter = nullptr;
  // What the author types into its field, once the letters are backspaced away, to pick the row
  // Enter acts on; ready once the surface lists it.
  std::function<void(KeyboardOwnerTest&)> pick = nullptr;
  // What its Enter does to the card or the card open by its own action: checks it and undoes it as
  // the author would, so the card and its caret are as they were.
  std::function<void(KeyboardOwnerTest&, const std::string& before)> enter_changes = nullptr;
};

// A surface the root frame shows over the window: where the author opens it, how, whether it is
// showing, and what is not sent to it.
struct WindowSurface {
  Screen screen;
  std::function<void(KeyboardOwnerTest&)> open;
  std::function<bool(const App&)> shown;
  // Why Enter is not sent: what it confirms would end the fixture's book or start a job of its own.
  const char* no_enter = nullptr;
  // How it closes when Escape leaves it open by design (no cancel, or closed only by a click).
  std::function<void(App&)> close = nullptr;
  // What its Enter does to the card by its own action: checks it and undoes it as the author would.
  std::function<void(KeyboardOwnerTest&)> enter_changes = nullptr;
};

// A window of its own a feature shows beside the main window: how the author calls it up, whether
// it shows, and the text the keys typed into it go to.
struct OwnWindowRow {
  std::function<void(KeyboardOwnerTest&)> open;
  std::function<bool(const App&)> shown;
  std::function<std::string(KeyboardOwnerTest&)> text;
};

// An in-place editor or a context menu, opened by the author's keys where they write, in the tree
// or on the wall: Escape leaves every byte of the card as it was and the keyboard where it was.
struct InPlaceRow {
  const char* name;
  // From 乙 with the caret after its first character: puts the keyboard where the author opens it
  // from, opens it and types into it what the author would.
  std::function<void(KeyboardOwnerTest&)> open;
  // Whether it shows now.
  std::function<bool(KeyboardOwnerTest&)> shown;
  // Where the keyboard must be after Escape; none: in the card at its caret, nothing selected.
  std::function<bool(KeyboardOwnerTest&)> keyboard_back = nullptr;
};

// A window-level dialog: where the author opens it, how, whether it shows, whether it has a
// field and whether Escape closes it.
struct Dialog {
  const char* name;
  Screen screen;
  std::function<void(KeyboardOwnerTest&)> open;
  std::function<bool(const App&)> shown;
  bool has_field;
  bool escape_closes = true;
};

// The row its Enter acts on, picked: the surface's field emptied, then `query` handed over into it,
// ready once `listed`.
std::function<void(KeyboardOwnerTest&)> pick(const char* query, std::function<bool(const App&)> listed);

// Back in 乙 as the author goes back to it, where they were typing.
void back_in_b(KeyboardOwnerTest& t);

// Why Enter is not sent to a window's menu or dialog over the card: the test of the window-level
// surfaces sends it.
inline constexpr const char* window_table = "sent by the window-level table";

// One feature's rows of each table, from its folder.
struct KeyboardRows {
  // The studio's overlays it adds, each under the overlay it opens.
  std::vector<std::pair<OverlayId, OverSurface>> overlays;
  // Its menus and dialogs that open over the card in the studio.
  std::vector<OverSurface> over_the_card;
  // Its window-level dialogs, for the first field, Tab and Escape.
  std::vector<Dialog> dialogs;
  // The row of its window surface the window knows as `name`; none for another's.
  std::function<std::optional<WindowSurface>(std::string_view)> surface_in;
  // The row of its own window row the window knows as `name`; none for another's.
  std::function<std::optional<OwnWindowRow>(std::string_view)> own_window_in;
  // Its in-place editors and context menus.
  std::vector<InPlaceRow> in_place;
};

// Each feature's rows.
KeyboardRows save_keyboard_rows();
KeyboardRows cards_keyboard_rows();
KeyboardRows export_keyboard_rows();
KeyboardRows studio_keyboard_rows();
KeyboardRows timeline_keyboard_rows();
KeyboardRows library_keyboard_rows();
KeyboardRows settings_keyboard_rows();
KeyboardRows chat_keyboard_rows();
KeyboardRows cloud_keyboard_rows();
KeyboardRows rooms_keyboard_rows();
KeyboardRows palette_keyboard_rows();
KeyboardRows tray_keyboard_rows();
// Every feature's rows, in the features' order.
std::vector<KeyboardRows> keyboard_rows();

// Every feature's rows of the table `part`, as the test's table.
template <class Table, class Part>
Table gathered(Part KeyboardRows::*part) {
  Table all;
  for (const KeyboardRows& rows : keyboard_rows()) {
    for (const auto& row : rows.*part) all.insert(all.end(), row);
  }
  return all;
}

// The row of the feature that knows `name`; none when no feature does.
template <class Row>
std::optional<Row> found(std::function<std::optional<Row>(std::string_view)> KeyboardRows::*lookup,
                         std::string_view name) {
  for (const KeyboardRows& rows : keyboard_rows()) {
    if (!(rows.*lookup)) continue;
    if (std::optional<Row> row = (rows.*lookup)(name)) return row;
  }
  return std::nullopt;
}

}  // namespace tsm_keyboard
