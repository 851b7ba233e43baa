/*
 * Turns the fixed key tables into bindings, matches key presses against them by where the
 * receiving widget sits, and runs what they name. input_bindings and global_bindings parse the
 * table rows, and parse_keystroke and the resolver both pass chords through canonical_chord, so a
 * table row and a real press compare equal. KeyDispatcher keeps the bindings and callbacks; its
 * eventFilter first lets popups, open dialogs and the listener have a press, then resolves it
 * along the path from key_path_of. Caret actions run here on the text widget, while application
 * and feature actions go to the handlers set on the dispatcher. Until bindings and handlers are
 * set, presses travel on to the widgets.
 */
#include "desktop/keys/keymap.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include <array>
#include <initializer_list>
#include <memory>

#include <nlohmann/json.hpp>

#include "desktop/components/keyboard.h"
#include "desktop/keys/key_tables.h"

namespace tessomar {

namespace {

using A = Action;

constexpr std::string_view kTabDoc =
    "Tab 的去向要在按下那一刻按焦点决定：正文编辑器有焦点时插入首行缩进，其他情况下焦点移到下一处。"
    "不直接把 Tab 绑到 FocusNext，是因为动作先于任何按键监听分发，而不带键位语境的绑定压过所有带语境的"
    "绑定，语境绑定和捕获式按键监听都抢不到全局 Tab 的前头。";

// action_name indexes this table by the enum's value, so the rows must stand in the order of the
// Action enum, with no gap. FocusNext has an entry here but no row in the bound table, where Tab
// names TabKey instead.
constexpr std::array<ActionInfo, 32> kActions = {{
    {A::CycleTheme, "tessomar::CycleTheme", std::nullopt},
    {A::DeleteNode, "tessomar::DeleteNode", std::nullopt},
    {A::DemoteNode, "tessomar::DemoteNode", std::nullopt},
    {A::EscKey, "tessomar::EscKey", std::nullopt},
    {A::Find, "tessomar::Find", std::nullopt},
    {A::FindAll, "tessomar::FindAll", std::nullopt},
    {A::FocusNext, "tessomar::FocusNext", std::nullopt},
    {A::FocusPrev, "tessomar::FocusPrev", std::nullopt},
    {A::ModeBody, "tessomar::ModeBody", std::nullopt},
    {A::ModeStitch, "tessomar::ModeStitch", std::nullopt},
    {A::ModeWall, "tessomar::ModeWall", std::nullopt},
    {A::MoveNodeDown, "tessomar::MoveNodeDown", std::nullopt},
    {A::MoveNodeUp, "tessomar::MoveNodeUp", std::nullopt},
    {A::NavBack, "tessomar::NavBack", std::nullopt},
    {A::NavForward, "tessomar::NavForward", std::nullopt},
    {A::NewCard, "tessomar::NewCard", std::nullopt},
    {A::NewFolder, "tessomar::NewFolder", std::nullopt},
    {A::OpenCmd, "tessomar::OpenCmd", std::nullopt},
    {A::OpenJump, "tessomar::OpenJump", std::nullopt},
    {A::OpenOutline, "tessomar::OpenOutline", std::nullopt},
    {A::OpenPalette, "tessomar::OpenPalette", std::nullopt},
    {A::OpenProject, "tessomar::OpenProject", std::nullopt},
    {A::PromoteNode, "tessomar::PromoteNode", std::nullopt},
    {A::RefreshTree, "tessomar::RefreshTree", std::nullopt},
    {A::RenameNode, "tessomar::RenameNode", std::nullopt},
    {A::SaveCard, "tessomar::SaveCard", std::nullopt},
    {A::TabKey, "tessomar::TabKey", kTabDoc},
    {A::ToggleAnalysis, "tessomar::ToggleAnalysis", std::nullopt},
    {A::ToggleFocus, "tessomar::ToggleFocus", std::nullopt},
    {A::TogglePreview, "tessomar::TogglePreview", std::nullopt},
    {A::ToggleSidebar, "tessomar::ToggleSidebar", std::nullopt},
    {A::Undo, "tessomar::Undo", std::nullopt},
}};

}  // namespace

std::span<const ActionInfo> registered_actions() { return kActions; }

std::string_view action_name(Action action) {
  return kActions[static_cast<std::size_t>(action)].name;
}

// Compares whole names, prefix included: "tessomar::SaveCard" is found, "SaveCard" is not, which
// is why global_bindings adds the prefix. The JSON value is ignored.
std::optional<Action> build_action(std::string_view name, const nlohmann::json& /*value*/) {
  for (const ActionInfo& info : kActions) {
    if (info.name == name) return info.action;
  }
  return std::nullopt;
}

}  // namespace tessomar

namespace tessomar_desktop {

namespace {

// Symbols a US layout types with Shift, and the key they share.
constexpr std::array<std::pair<char, char>, 21> kShifted = {{
    {'?', '/'}, {'{', '['}, {'}', ']'}, {'|', '\\'}, {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'},
    {'^', '6'}, {'&', '7'}, {'*', '8'}, {'(', '9'}, {')', '0'}, {'_', '-'}, {'+', '='}, {':', ';'}, {'"', '\''},
    {'<', ','}, {'>', '.'}, {'~', '`'},
}};

std::optional<Qt::Key> key_of(std::string_view name) {
  struct Named {
    std::string_view name;
    Qt::Key key;
  };
  static constexpr std::array<Named, 11> kNamed = {{
      {"up", Qt::Key_Up}, {"down", Qt::Key_Down}, {"left", Qt::Key_Left}, {"right", Qt::Key_Right},
      {"backslash", Qt::Key_Backslash}, {"space", Qt::Key_Space}, {"enter", Qt::Key_Return}, {"tab", Qt::Key_Tab},
      {"escape", Qt::Key_Escape}, {"backspace", Qt::Key_Backspace}, {"delete", Qt::Key_Delete},
  }};
  // Words go first; what is left is a single character or a function key.
  for (const Named& n : kNamed) {
    if (n.name == name) return n.key;
  }
  if (name.size() == 1) {
    const char c = name.front();
    // Qt numbers its letter keys by their capitals: 'c' is two past 'a', so it gives Key_A + 2,
    // which is Key_C.
    if (c >= 'a' && c <= 'z') return static_cast<Qt::Key>(Qt::Key_A + (c - 'a'));
    // For the other printable ASCII characters Qt's key code is the character itself. Capitals are
    // refused, since Shift has to be written as a modifier, and a blank has to be written "space".
    if (c > ' ' && c < 0x7f && (c < 'A' || c > 'Z')) return static_cast<Qt::Key>(c);
    return std::nullopt;
  }
  // Function keys: "f2" reads n = 2 and gives Key_F1 + 1. A lone "f" was taken as the letter
  // above, and "f0" or "f25" falls out of the range and yields nothing.
  if (name.size() <= 3 && name.front() == 'f') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 24) return static_cast<Qt::Key>(Qt::Key_F1 + n - 1);
  }
  return std::nullopt;
}

std::optional<InputAction> input_action_named(std::string_view name) {
  using I = InputAction;
  static constexpr std::array<std::pair<std::string_view, I>, 6> kNames = {{
      {"MoveRight", I::MoveRight}, {"MoveLeft", I::MoveLeft}, {"MoveDown", I::MoveDown}, {"MoveUp", I::MoveUp},
      {"Delete", I::Delete}, {"DeleteToEndOfLine", I::DeleteToEndOfLine},
  }};
  for (const auto& [n, action] : kNames) {
    if (n == name) return action;
  }
  return std::nullopt;
}

// Ends the program on a bad row, so callers get a usable chord without checking. The message
// passes the length because a string_view need not end in a null.
QKeyCombination must_parse(std::string_view keystroke) {
  std::optional<QKeyCombination> chord = parse_keystroke(keystroke);
  // The tables are fixed: a row that does not parse is a fault of the build, found by the tests.
  if (!chord) qFatal("key table row does not parse: %.*s", static_cast<int>(keystroke.size()), keystroke.data());
  return *chord;
}

// Whether a text input wants the key for its own editing (the question Qt asks an input before
// any shortcut runs).
// A text with nothing of its own to undo: the window's undo (the last card operation, which its
// toast offers) takes Ctrl+Z there, as it does outside a text.
bool nothing_to_undo(QWidget* w) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->document()->isUndoAvailable();
  if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isUndoAvailable();
  // A QTextEdit ends here too, so its Ctrl+Z is left to input_claims.
  return false;
}

// Sends the widget a ShortcutOverride made from the press and reads back whether it was accepted;
// nothing is typed by asking. The event is set to ignored first, so an accepted flag can only come
// from the delivery.
bool input_claims(QWidget* w, const QKeyEvent& key) {
  QKeyEvent probe(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                  static_cast<quint16>(key.count()));
  probe.ignore();
  QApplication::sendEvent(w, &probe);
  return probe.isAccepted();
}

}  // namespace

// Brings the different ways of reporting one chord to a single form. Ctrl+Shift+/ may arrive as
// '?' with Ctrl and Shift, while the row "cmd-?" parses to '?' with Ctrl alone; both become '/'
// with Ctrl and Shift, and stay distinct from "cmd-/". Applying it twice changes nothing more.
QKeyCombination canonical_chord(QKeyCombination chord) {
  // Without this the keypad's keys would carry an extra modifier bit and match no row.
  Qt::KeyboardModifiers mods = chord.keyboardModifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  int key = chord.key();
  if (key == Qt::Key_Enter) key = Qt::Key_Return;
  // Qt reports Shift+Tab as Backtab, while the table's "shift-tab" parses to Tab with Shift.
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    mods |= Qt::ShiftModifier;
  }
  // No base key is itself a shifted symbol in the table, so at most one entry applies although the
  // loop runs on.
  for (const auto& [shifted, base] : kShifted) {
    if (key == shifted) {
      key = base;
      mods |= Qt::ShiftModifier;
    }
  }
  return QKeyCombination(mods, static_cast<Qt::Key>(key));
}

std::optional<QKeyCombination> parse_keystroke(std::string_view keystroke) {
  Qt::KeyboardModifiers mods;
  while (true) {
    const std::size_t dash = keystroke.find('-');
    // A dash in first place is the key itself: "cmd--" leaves "-" after the modifier and means
    // Ctrl with minus.
    if (dash == std::string_view::npos || dash == 0) break;
    const std::string_view word = keystroke.substr(0, dash);
    if (word == "cmd") {
      mods |= Qt::ControlModifier;
    } else if (word == "ctrl") {
      mods |= Qt::MetaModifier;
    } else if (word == "alt") {
      mods |= Qt::AltModifier;
    } else if (word == "shift") {
      mods |= Qt::ShiftModifier;
    } else {
      // An unknown word before a dash fails the whole keystroke rather than being dropped.
      return std::nullopt;
    }
    keystroke.remove_prefix(dash + 1);
  }
  std::optional<Qt::Key> key = key_of(keystroke);
  if (!key) return std::nullopt;
  return canonical_chord(QKeyCombination(mods, *key));
}

// A read-only text does not count, so it gets no implicit input context and the caret keys do not
// resolve there. Null gives false.
bool is_text_input(const QWidget* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
  return false;
}

// Lists the contexts from the widget outwards, so a smaller index means nearer; resolve_in ranks
// bindings by that index. Widgets without the property add nothing.
std::vector<std::string> key_path_of(const QWidget* w) {
  std::vector<std::string> path;
  for (const QWidget* at = w; at != nullptr; at = at->parentWidget()) {
    QVariant v = at->property(kKeyContextProperty);
    if (v.isValid()) {
      path.push_back(v.toString().toStdString());
    } else if (at == w && is_text_input(w)) {
      path.emplace_back(kInputContext);
    }
  }
  return path;
}

namespace {

// Resolves over several lists of bindings as over one made of them in their order.
std::optional<KeyTarget> resolve_in(std::initializer_list<std::span<const KeyBinding>> lists, QKeyCombination chord,
                                    const std::vector<std::string>& path) {
  const auto depth = [&path](const std::string& context) -> std::optional<std::size_t> {
    // An empty context counts as one step past the outermost, so it matches everywhere but loses
    // to any named context on the path.
    if (context.empty()) return path.size();
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (path[i] == context) return i;
    }
    return std::nullopt;
  };
  chord = canonical_chord(chord);
  std::optional<KeyTarget> best;
  std::size_t best_depth = 0;
  for (std::span<const KeyBinding> bindings : lists) {
    for (const KeyBinding& b : bindings) {
      // The reach is only a gate: it must be on the path or empty, and has no part in the ranking.
      if (b.chord != chord || !depth(b.reach)) continue;
      const std::optional<std::size_t> at = depth(b.context);
      // The nearest context wins, and on a tie the later binding does. "ctrl-f" stands in two
      // tables: in a text input the caret row has depth 0 and beats the application's Find, whose
      // empty context ranks last, whatever their order.
      if (!at || (best && *at > best_depth)) continue;
      best = b.target;
      best_depth = *at;
    }
  }
  return best;
}

}  // namespace

std::optional<KeyTarget> resolve_binding(const std::vector<KeyBinding>& bindings, QKeyCombination chord,
                                         const std::vector<std::string>& path) {
  return resolve_in({bindings}, chord, path);
}

// The actions listed first get an empty reach and so work on any path; the rest need the studio
// context somewhere above the widget.
std::string reach_of(tessomar::Action action) {
  using A = tessomar::Action;
  switch (action) {
    case A::TabKey: case A::FocusPrev: case A::FocusNext: case A::EscKey: case A::OpenProject: case A::RefreshTree:
      return {};
    default:
      return std::string(kStudioContext);
  }
}

std::vector<KeyBinding> input_bindings() {
  std::vector<KeyBinding> out;
  for (const keys::KeyRow& row : keys::input_rows()) {
    const std::optional<InputAction> action = input_action_named(row.action);
    if (!action) qFatal("input table row names no input action");
    // The reach stays empty because the input context already confines the row to text inputs.
    out.push_back({must_parse(row.keystroke), std::string(kInputContext), *action, {}});
  }
  return out;
}

std::vector<KeyBinding> global_bindings() {
  std::vector<KeyBinding> out;
  for (const keys::KeyRow& row : keys::bound_rows()) {
    const std::optional<tessomar::Action> action =
        tessomar::build_action("tessomar::" + std::string(row.action), nlohmann::json());
    if (!action) qFatal("bound table row names no action");
    // The context is empty, so any binding with a named context on the path takes the chord first;
    // the reach alone limits where the row works.
    out.push_back({must_parse(row.keystroke), {}, *action, reach_of(*action)});
  }
  return out;
}

void run_input_action(QWidget* w, InputAction action) {
  using I = InputAction;
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    switch (action) {
      case I::MoveRight: line->cursorForward(false); break;
      case I::MoveLeft: line->cursorBackward(false); break;
      // A single-line input has no line below or above, so down goes to its end and up to its
      // start.
      case I::MoveDown: line->end(false); break;
      case I::MoveUp: line->home(false); break;
      case I::Delete: line->del(); break;
      case I::DeleteToEndOfLine:
        // Extends the selection to the end, then deletes it. With the cursor at the end and
        // nothing selected, nothing goes.
        line->end(true);
        line->del();
        break;
    }
    return;
  }
  QTextCursor cursor;
  auto* plain = qobject_cast<QPlainTextEdit*>(w);
  auto* rich = qobject_cast<QTextEdit*>(w);
  if (plain != nullptr) {
    cursor = plain->textCursor();
  } else if (rich != nullptr) {
    cursor = rich->textCursor();
  } else {
    return;
  }
  switch (action) {
    case I::MoveRight: cursor.movePosition(QTextCursor::NextCharacter); break;
    case I::MoveLeft: cursor.movePosition(QTextCursor::PreviousCharacter); break;
    case I::MoveDown: cursor.movePosition(QTextCursor::Down); break;
    case I::MoveUp: cursor.movePosition(QTextCursor::Up); break;
    case I::Delete: cursor.deleteChar(); break;
    case I::DeleteToEndOfLine:
      // The end of the block is the end of the paragraph, not of a wrapped screen line.
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      // At the end of a line the line break goes, so repeated presses join the lines below.
      if (cursor.hasSelection()) {
        cursor.removeSelectedText();
      } else {
        cursor.deleteChar();
      }
      break;
  }
  // textCursor() returned a copy: deletions through it already changed the document, but the
  // visible caret moves only when the copy is set back.
  if (plain != nullptr) {
    plain->setTextCursor(cursor);
  } else {
    rich->setTextCursor(cursor);
  }
}

// Walks Qt's focus chain, which is a ring, from the focused widget to the next stop that can take
// the keyboard. Coming round to the start means there is no other, and the focus stays.
void move_keyboard_focus(bool forward) {
  QWidget* from = QApplication::focusWidget();
  if (from == nullptr) return;
  // An open modal dialog keeps the keyboard: the stops outside it are passed over.
  const QWidget* modal = ui::shown_modal(from->window(), from);
  for (QWidget* w = from;;) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w == nullptr || w == from) return;
    // A widget with a focus proxy is passed over, as focus set on it would land on the proxy. The
    // policy is tested by its Tab bit, so click-only widgets are skipped.
    if (w->window() == from->window() && w->isVisible() && w->isEnabled() && w->focusProxy() == nullptr &&
        (w->focusPolicy() & Qt::TabFocus) != 0 && (modal == nullptr || modal->isAncestorOf(w))) {
      // The reason tells the widget it was reached by Tab; a QLineEdit, for one, selects its text
      // then.
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

KeyDispatcher::KeyDispatcher(QObject* parent) : QObject(parent) {}

// Replaces the whole list, so the input and the application bindings have to come in one call.
// Their order matters only between bindings of equal depth.
void KeyDispatcher::bind(std::vector<KeyBinding> bindings) { bindings_ = std::move(bindings); }

void KeyDispatcher::set_handler(Handler handler) { handler_ = std::move(handler); }

void KeyDispatcher::set_listener(Listener listener) { listener_ = std::move(listener); }

void KeyDispatcher::set_hand_over(HandOver hand_over) { hand_over_ = std::move(hand_over); }

// The added bindings are asked for anew at each press that gets as far as resolving, so they may
// change in between. The span must view storage that outlives the call to `added`.
void KeyDispatcher::set_added(Added added, FeatureHandler handler) {
  added_ = std::move(added);
  feature_handler_ = std::move(handler);
}

// Returns true when the event is dealt with and must not reach `widget`; false when no dialog is
// shown or the widget already belongs to it.
bool KeyDispatcher::to_keyboard_owner(QWidget* widget, QEvent* event) {
  QWidget* owner = ui::shown_modal(widget->window(), QApplication::focusWidget());
  if (owner == nullptr || owner == widget || owner->isAncestorOf(widget)) return false;
  // A key handed to the owner that nothing inside it took stops at its edge, rather than going on
  // to the widgets behind it on its way up.
  if (handing_to_owner_) return true;
  // If the focus is outside the owner, it moves to the owner's first tab stop, which also gets
  // this key. An owner without one receives the key itself, unfocused.
  QWidget* to = QApplication::focusWidget();
  if (to == nullptr || !owner->isAncestorOf(to)) {
    to = ui::first_tab_stop(owner);
    if (to != nullptr) {
      to->setFocus(Qt::OtherFocusReason);
    } else {
      to = owner;
    }
  }
  const std::unique_ptr<QEvent> copy(event->clone());
  // sendEvent returns only after the whole delivery, the climb through parent widgets included, so
  // the flag covers just that. Without it a key climbing out of the owner would be sent back in,
  // over and over.
  handing_to_owner_ = true;
  QApplication::sendEvent(to, copy.get());
  handing_to_owner_ = false;
  return true;
}

bool KeyDispatcher::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A click is reported but not swallowed here: the callback's result is dropped.
  if (type == QEvent::MouseButtonPress && hand_over_ && watched->isWidgetType()) {
    hand_over_(static_cast<QWidget*>(watched), *event);
    return QObject::eventFilter(watched, event);
  }
  // Text composed with an input method arrives as InputMethod, not as key presses, so it too has
  // to be kept from a card behind a dialog.
  if ((type != QEvent::KeyPress && type != QEvent::InputMethod) || !watched->isWidgetType()) {
    return QObject::eventFilter(watched, event);
  }
  auto* widget = static_cast<QWidget*>(watched);
  if (hand_over_ && hand_over_(widget, *event)) return true;
  // A popup menu of the toolkit's (a text's right-click menu) keeps its keys: Escape closes it and
  // letters pick its items, none reaching the text under it or the window's chords.
  if (widget->window()->windowType() == Qt::Popup) return QObject::eventFilter(watched, event);
  // An open dialog, chooser, palette or popover owns the keyboard: what is typed reaches it or
  // nothing, never the card behind it.
  if (to_keyboard_owner(widget, event)) return true;
  // Composed text needed only the steps above; chords are matched on presses alone.
  if (type != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // A dialog window of its own (a folder chooser) keeps its keys, Escape its cancel among them: the
  // window's chords are for the window behind it.
  QWidget* own = widget->window();
  if (own->property(kOwnKeysProperty).toBool() || qobject_cast<QDialog*>(own) != nullptr) {
    return QObject::eventFilter(watched, event);
  }
  // The path starts at the widget receiving the event, not at the focus: a press that a widget
  // ignores climbs to its parent, which has a path of its own.
  const std::vector<std::string> path = key_path_of(widget);
  if (listener_ && listener_(*key, path)) return true;
  // Added bindings come second, so at equal depth they win over the built-in ones.
  const std::optional<KeyTarget> target =
      resolve_in({bindings_, added_ ? added_() : std::span<const KeyBinding>()}, key->keyCombination(), path);
  if (!target) return QObject::eventFilter(watched, event);
  if (const auto* input = std::get_if<InputAction>(&*target)) {
    run_input_action(widget, *input);
    return true;
  }
  // A text input's own editing keys sit in its context, nearer than any application binding; only
  // Tab and Shift+Tab go to the application everywhere.
  const int code = key->key();
  const auto* action = std::get_if<tessomar::Action>(&*target);
  // A text with an empty undo history may still claim Ctrl+Z, which would then do nothing; this
  // lets the window's undo past the claim test below.
  const bool window_undo = action != nullptr && *action == tessomar::Action::Undo && nothing_to_undo(widget);
  // Delete in a text input is claimed and removes a character instead of running DeleteNode; a
  // chord the input does not claim goes on to the handler.
  if (is_text_input(widget) && code != Qt::Key_Tab && code != Qt::Key_Backtab && !window_undo &&
      input_claims(widget, *key)) {
    return QObject::eventFilter(watched, event);
  }
  // Swallowing the press keeps the focused widget from seeing the key.
  if (const auto* added = std::get_if<FeatureAction>(&*target)) {
    if (!feature_handler_) return QObject::eventFilter(watched, event);
    feature_handler_(*added);
    return true;
  }
  if (!handler_) return QObject::eventFilter(watched, event);
  handler_(std::get<tessomar::Action>(*target));
  return true;
}

}  // namespace tessomar_desktop
