#pragma once
// The application actions and the one keyboard dispatcher.
//
// Actions are the named requests key bindings make of the window ("tessomar::SaveCard"). Each has
// no data: two values of one action are equal, values of two actions never are. The registry is
// fixed at compile time; only TabKey carries a documentation text.
//
// The dispatcher is an application-wide event filter: it resolves a key press against the bound
// chords and the key context of the focused widget (the dynamic property "tsm_key_context", read
// along the parent chain) before the widget sees the key. The chord tables themselves are filled by
// the studio's key bindings.

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

// A chord bound to an action, active everywhere (empty context) or only inside widgets whose key
// context (the nearest one on the parent chain) equals `context`.
struct KeyBinding {
  QKeySequence chord;
  std::string context;
  tessomar::Action action;
};

// The key context of `w`: the nearest "tsm_key_context" on its parent chain, empty when none.
std::string key_context_of(const QWidget* w);

// Resolves a chord for a focused widget: a binding of the widget's context wins over a global one;
// among equals the one bound last wins.
std::optional<tessomar::Action> resolve_binding(const std::vector<KeyBinding>& bindings,
                                                const QKeySequence& chord, const std::string& context);

class KeyDispatcher : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(tessomar::Action)>;
  explicit KeyDispatcher(QObject* parent = nullptr);

  void bind(std::vector<KeyBinding> bindings);
  void set_handler(Handler handler);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<KeyBinding> bindings_;
  Handler handler_;
};

}  // namespace tessomar_desktop
