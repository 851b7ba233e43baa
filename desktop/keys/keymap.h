#pragma once
// The application actions and the one keyboard dispatcher.
//
// Actions are the named requests key bindings make of the window ("tessomar::SaveCard"). Each has
// no data: two values of one action are equal, values of two actions never are. The registry is
// fixed at compile time; only TabKey carries a documentation text. A feature's own key names an
// action beside them (`FeatureAction`), which the feature adds with its key from its folder.
//
// The dispatcher is an application-wide event filter: it resolves a key press against the bound
// chords and the key contexts on the focused widget's path (the dynamic property "tsm_key_context"
// along the parent chain) before the widget sees the key. A text input keeps the editing keys it
// claims itself (Delete, Ctrl+A, Ctrl+Z, …), as a binding of its own context would; the chords
// come from the key tables (desktop/keys/key_tables.h). While a modal area shows (a dialog, a
// chooser, a palette, a popover: `ui::mark_modal`), it owns its window's keyboard: a key press or
// an input method's text meant for a widget outside it goes to it instead.

#include <QKeyCombination>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class QKeyEvent;
class QWidget;

namespace tessomar {

enum class Action {
  CycleTheme,
  DeleteNode,
  DemoteNode,
  EscKey,
  Find,
  FindAll,
  FocusNext,
  FocusPrev,
  ModeBody,
  ModeStitch,
  ModeWall,
  MoveNodeDown,
  MoveNodeUp,
  NavBack,
  NavForward,
  NewCard,
  NewFolder,
  OpenCmd,
  OpenJump,
  OpenOutline,
  OpenPalette,
  OpenProject,
  PromoteNode,
  RefreshTree,
  RenameNode,
  SaveCard,
  TabKey,
  ToggleAnalysis,
  ToggleFocus,
  TogglePreview,
  ToggleSidebar,
  Undo,
};

// One registry entry: the full name ("tessomar::SaveCard") and the documentation text, if any.
struct ActionInfo {
  Action action;
  std::string_view name;
  std::optional<std::string_view> doc;
};

// Every registered action, in the order of the enum.
std::span<const ActionInfo> registered_actions();
std::string_view action_name(Action action);
// Builds the action registered under `name`; the value is ignored (actions take no parameters).
std::optional<Action> build_action(std::string_view name, const nlohmann::json& value);

}  // namespace tessomar

namespace tessomar_desktop {

// The key context property a widget sets to scope the bindings it accepts.
inline constexpr const char* kKeyContextProperty = "tsm_key_context";
// Set on a window of its own (the quick-write window) whose keys the dispatcher leaves alone, as it
// leaves a dialog window's.
inline constexpr const char* kOwnKeysProperty = "tsm_own_keys";
// The key context every editable text widget has by itself.
inline constexpr std::string_view kInputContext = "Input";
// The key context of the studio; most application actions are handled there.
inline constexpr std::string_view kStudioContext = "Studio";
// The key context of the card tree.
inline constexpr std::string_view kTreeContext = "Tree";

// The text input's own caret and deletion actions the input table binds.
enum class InputAction : std::uint8_t { MoveRight, MoveLeft, MoveDown, MoveUp, Delete, DeleteToEndOfLine };
// An action a feature added with its key from its own folder (`keys::Keys::add`), by its short name
// ("tessomar::<name>" in full, beside the registered actions).
struct FeatureAction {
  std::string name;
  bool operator==(const FeatureAction&) const = default;
};
using KeyTarget = std::variant<tessomar::Action, InputAction, FeatureAction>;

// A chord bound to a target. `context` scopes the binding itself: empty for everywhere, else only
// when that key context is on the focused widget's path. `reach` is the key context of the element
// that handles the target: empty for the window, which is always on the path.
struct KeyBinding {
  QKeyCombination chord;
  std::string context;
  KeyTarget target;
  std::string reach;
};

// One chord in the form the dispatcher compares: keypad and layout-group flags dropped, Enter as
// Return, Shift+Tab as Tab with Shift, and a symbol typed with Shift on a US layout as its base key
// with Shift ("?" is Shift and "/"), so "cmd-?" matches however the layout reports it.
QKeyCombination canonical_chord(QKeyCombination chord);
// A keystroke of the key tables ("cmd-shift-t") as a chord: "cmd" is Ctrl, "ctrl" is Super (Meta),
// "alt" is Alt. None for a keystroke that does not parse.
std::optional<QKeyCombination> parse_keystroke(std::string_view keystroke);

// Whether the widget takes typed text now (an editable line, plain-text or rich-text editor).
bool is_text_input(const QWidget* w);
// The key contexts on the path from `w` out to its window, nearest first; an editable text widget
// contributes "Input" unless it sets a context of its own.
std::vector<std::string> key_path_of(const QWidget* w);

// Resolves a chord for a focused widget's path: among the bindings whose context and reach are on
// the path, the one whose context lies nearest the focused widget wins, a binding without context
// losing to any with one; among equals the one bound last wins.
std::optional<KeyTarget> resolve_binding(const std::vector<KeyBinding>& bindings, QKeyCombination chord,
                                         const std::vector<std::string>& path);

// The key context of the element that handles `action`: empty for the window, which handles Tab,
// Shift+Tab, Escape, opening a project and reloading it everywhere; the studio's for every other.
std::string reach_of(tessomar::Action action);

// The input table's bindings, in key context "Input", in table order.
std::vector<KeyBinding> input_bindings();
// The bound table's bindings, without context, in table order; each reaches its handler where the
// action is handled (`reach_of`).
std::vector<KeyBinding> global_bindings();

// Carries out a text input's own action on the editable widget `w`.
void run_input_action(QWidget* w, InputAction action);
// Moves the keyboard focus to the next (or previous) widget of the focus widget's window that
// takes focus by Tab, in the window's focus order.
void move_keyboard_focus(bool forward);

class KeyDispatcher : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(tessomar::Action)>;
  // Looks at a key press before any binding does; true when it took the key.
  using Listener = std::function<bool(const QKeyEvent& event, const std::vector<std::string>& path)>;
  explicit KeyDispatcher(QObject* parent = nullptr);

  void bind(std::vector<KeyBinding> bindings);
  void set_handler(Handler handler);
  void set_listener(Listener listener);
  // Asked first of every key press and input method event, in every window: true when it kept the
  // event or handed it on (the keyboard handed to a window about to show). Told of every pointer
  // press too, which ends the handing on.
  using HandOver = std::function<bool(QWidget* receiver, const QEvent& event)>;
  void set_hand_over(HandOver hand_over);
  // The keys the features added: their bindings, asked on every key press and resolved after the
  // tables' (they are added as the window is built, after the dispatcher is installed), and what
  // carries out their actions.
  using Added = std::function<std::span<const KeyBinding>()>;
  using FeatureHandler = std::function<void(const FeatureAction&)>;
  void set_added(Added added, FeatureHandler handler);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Hands a key press or an input method's text meant for a widget outside the shown modal area
  // of its window to that area (its focused widget, else its first Tab stop, which takes the
  // focus); true when it did, or when the event is one it handed over already.
  bool to_keyboard_owner(QWidget* widget, QEvent* event);

  bool handing_to_owner_ = false;
  std::vector<KeyBinding> bindings_;
  Handler handler_;
  Listener listener_;
  HandOver hand_over_;
  Added added_;
  FeatureHandler feature_handler_;
};

}  // namespace tessomar_desktop
