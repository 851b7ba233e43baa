// The studio's keys: the actions it carries out, registered with the keys when the studio is built,
// and its listener that looks at a key before any binding (the previous and next card).

#include <QKeyEvent>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/frame/overlay_id.h"
#include "desktop/keys/key_tables.h"
#include "desktop/keys/keys.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

namespace {

QKeyCombination legend_chord(std::string_view legend) {
  for (const keys::KeyRow& row : keys::legend_rows()) {
    if (row.legend == legend) return parse_keystroke(row.keystroke).value_or(QKeyCombination());
  }
  return {};
}

}  // namespace

bool Studio::shows_project() const {
  const App& a = app();
  return a.shell().state().screen == Screen::studio && a.session().project() && !a.session().state().opening_path;
}

void Studio::register_keys() {
  using A = tessomar::Action;
  keys::Keys& keys = app().keys();
  keys.on(A::TabKey, [this] {
    if (app().keys().focus().editor) {
      on_tab_key();
    } else {
      move_keyboard_focus(true);
    }
  });
  keys.on(A::ModeWall, [this] { app().frame().choose_mode(StudioMode::wall); });
  keys.on(A::ModeBody, [this] { app().frame().choose_mode(StudioMode::body); });
  keys.on(A::ModeStitch, [this] { app().frame().choose_mode(StudioMode::stitch); });
  keys.on(A::ToggleFocus, [this] { toggle_focus(); });
  keys.on(A::TogglePreview, [this] { app().exports().may_toggle_preview(); });
  // The find key searches in place while the author writes, and the book elsewhere.
  keys.on(A::Find, [this] {
    if (app().keys().focus().editor) {
      open_text_search();
    } else {
      open_find();
    }
  });
  keys.on(A::FindAll, [this] { open_find(); });
  keys.on(A::OpenOutline, [this] { toggle_outline(); });
  // Focus mode keeps the sidebar hidden.
  keys.on(A::ToggleSidebar, [this] {
    if (!app().frame().state().focus_mode) app().shell().toggle_sidebar_collapsed();
  });
  keys.listen(
      [this](const QKeyEvent& event, const std::vector<std::string>& path) { return step_card_key(event, path); });
}

bool Studio::step_card_key(const QKeyEvent& event, const std::vector<std::string>& path) {
  if (std::find(path.begin(), path.end(), kStudioContext) == path.end() || !shows_project()) return false;
  static const QKeyCombination previous = legend_chord("keymap.prev_card");
  static const QKeyCombination next = legend_chord("keymap.next_card");
  const QKeyCombination chord = canonical_chord(event.keyCombination());
  if (chord != previous && chord != next) return false;
  App& a = app();
  if (app().frame().state().overlay != OverlayId{} || a.cards().state().renaming) return false;
  if (!event.isAutoRepeat()) a.cards().go_adjacent_card(chord == next);
  return true;
}

}  // namespace tessomar_desktop::studio
