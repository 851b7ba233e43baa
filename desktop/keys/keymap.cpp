#include "desktop/keys/keymap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <array>

#include <nlohmann/json.hpp>

namespace tessomar {

namespace {

using A = Action;

constexpr std::string_view kTabDoc =
    "Tab 的去向要在按下那一刻按焦点决定：正文编辑器有焦点时插入首行缩进，其他情况下焦点移到下一处。"
    "不直接把 Tab 绑到 FocusNext，是因为动作先于任何按键监听分发，而不带键位语境的绑定压过所有带语境的"
    "绑定，语境绑定和捕获式按键监听都抢不到全局 Tab 的前头。";

constexpr std::array<ActionInfo, 31> kActions = {{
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
}};

}  // namespace

std::span<const ActionInfo> registered_actions() { return kActions; }

std::string_view action_name(Action action) {
  return kActions[static_cast<std::size_t>(action)].name;
}

std::optional<Action> build_action(std::string_view name, const nlohmann::json& /*value*/) {
  for (const ActionInfo& info : kActions) {
    if (info.name == name) return info.action;
  }
  return std::nullopt;
}

}  // namespace tessomar

namespace tessomar_desktop {

std::string key_context_of(const QWidget* w) {
  for (; w != nullptr; w = w->parentWidget()) {
    QVariant v = w->property(kKeyContextProperty);
    if (v.isValid()) return v.toString().toStdString();
  }
  return {};
}

std::optional<tessomar::Action> resolve_binding(const std::vector<KeyBinding>& bindings,
                                                const QKeySequence& chord, const std::string& context) {
  std::optional<tessomar::Action> global;
  std::optional<tessomar::Action> contextual;
  for (const KeyBinding& b : bindings) {
    if (b.chord != chord) continue;
    if (b.context.empty()) {
      global = b.action;
    } else if (b.context == context) {
      contextual = b.action;
    }
  }
  return contextual ? contextual : global;
}

KeyDispatcher::KeyDispatcher(QObject* parent) : QObject(parent) {}

void KeyDispatcher::bind(std::vector<KeyBinding> bindings) { bindings_ = std::move(bindings); }

void KeyDispatcher::set_handler(Handler handler) { handler_ = std::move(handler); }

bool KeyDispatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || bindings_.empty() ||
      !handler_) {
    return QObject::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  QKeySequence chord(key->keyCombination());
  std::optional<tessomar::Action> action =
      resolve_binding(bindings_, chord, key_context_of(static_cast<QWidget*>(watched)));
  if (!action) return QObject::eventFilter(watched, event);
  // Swallowing the press keeps the focused widget from seeing the key.
  handler_(*action);
  return true;
}

}  // namespace tessomar_desktop
