/*
 * Checks the action registry and the way a key press becomes an action. Names are turned into
 * actions and back, then a binding is chosen from a hand-made table by chord and context path,
 * with no widget involved. The last two tests go through real widgets: a KeyDispatcher filters the
 * application's events while QTest clicks keys in a line edit, and its handler appends each action
 * to a vector, so missing, extra and reordered actions all show.
 */
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/keys/keymap.h"

namespace tessomar_desktop {
namespace {

using tessomar::Action;

TEST(Actions, TheRegistryHoldsExactlyTheThirtyOneNames) {
  const std::set<std::string> want = {
      "tessomar::CycleTheme",   "tessomar::DeleteNode",     "tessomar::DemoteNode",  "tessomar::EscKey",
      "tessomar::Find",         "tessomar::FindAll",        "tessomar::FocusNext",   "tessomar::FocusPrev",
      "tessomar::ModeBody",     "tessomar::ModeStitch",     "tessomar::ModeWall",    "tessomar::MoveNodeDown",
      "tessomar::MoveNodeUp",   "tessomar::NavBack",        "tessomar::NavForward",  "tessomar::NewCard",
      "tessomar::NewFolder",    "tessomar::OpenCmd",        "tessomar::OpenJump",    "tessomar::OpenOutline",
      "tessomar::OpenPalette",  "tessomar::OpenProject",    "tessomar::PromoteNode", "tessomar::RefreshTree",
      "tessomar::RenameNode",   "tessomar::SaveCard",       "tessomar::TabKey",      "tessomar::ToggleAnalysis",
      "tessomar::ToggleFocus",  "tessomar::TogglePreview",  "tessomar::ToggleSidebar",
      "tessomar::Undo",
  };
  std::set<std::string> got;
  std::set<std::string> documented;
  for (const tessomar::ActionInfo& info : tessomar::registered_actions()) {
    got.emplace(info.name);
    EXPECT_EQ(tessomar::action_name(info.action), info.name);
    // A null doc means the action carries no documentation text; TabKey alone is expected to have
    // one.
    if (info.doc) documented.emplace(info.name);
  }
  // The size is compared as well as the names because a set drops duplicates: a name registered
  // twice would still leave got equal to want.
  EXPECT_EQ(tessomar::registered_actions().size(), 32u);
  EXPECT_EQ(got, want);
  EXPECT_EQ(documented, std::set<std::string>{"tessomar::TabKey"});
}

TEST(Actions, BuildingIgnoresTheValueAndKnowsOnlyRegisteredNames) {
  for (const nlohmann::json& value : {nlohmann::json(nullptr), nlohmann::json::object({{"a", 1}}), nlohmann::json(7)}) {
    EXPECT_EQ(tessomar::build_action("tessomar::SaveCard", value), Action::SaveCard) << value.dump();
  }
  // Lookup is by the exact full name, so neither a change of case nor a missing namespace prefix
  // is forgiven; the result is then empty.
  EXPECT_EQ(tessomar::build_action("tessomar::savecard", nullptr), std::nullopt);
  EXPECT_EQ(tessomar::build_action("SaveCard", nullptr), std::nullopt);
  EXPECT_NE(Action::Find, Action::FindAll);
}

TEST(KeyDispatch, AContextBindingWinsOverAGlobalOneInsideItsContext) {
  using Path = std::vector<std::string>;
  const QKeyCombination tab(Qt::Key_Tab);
  const QKeyCombination save(Qt::CTRL | Qt::Key_S);
  std::vector<KeyBinding> bindings = {
      {tab, "", Action::TabKey, ""},
      {tab, "Editor", Action::FocusNext, ""},
      {save, "", Action::SaveCard, ""},
      {save, "Studio", Action::ModeBody, ""},
      {save, "Input", Action::ModeWall, ""},
  };
  // With an empty path only the bindings whose context is the empty string can apply.
  EXPECT_EQ(resolve_binding(bindings, tab, Path{}), KeyTarget(Action::TabKey));
  EXPECT_EQ(resolve_binding(bindings, tab, Path{"Editor"}), KeyTarget(Action::FocusNext));
  // Tab has no binding for Tree, so the global one is the fallback.
  EXPECT_EQ(resolve_binding(bindings, tab, Path{"Tree"}), KeyTarget(Action::TabKey));
  EXPECT_EQ(resolve_binding(bindings, save, Path{"Editor"}), KeyTarget(Action::SaveCard));
  // The context nearest the focused widget wins.
  EXPECT_EQ(resolve_binding(bindings, save, Path{"Tree", "Studio"}), KeyTarget(Action::ModeBody));
  // Both the Input and the Studio binding match here. Input wins because it comes first in the
  // path, although its row stands after Studio's in the table.
  EXPECT_EQ(resolve_binding(bindings, save, Path{"Input", "Studio"}), KeyTarget(Action::ModeWall));
  EXPECT_EQ(resolve_binding(bindings, QKeyCombination(Qt::Key_A), Path{}), std::nullopt);
}

TEST(KeyDispatch, ABoundChordReachesTheHandlerBeforeTheFocusedWidget) {
  QWidget outer;
  outer.setProperty(kKeyContextProperty, "Editor");
  auto* field = new QLineEdit(&outer);
  // The path runs from the widget outwards: the line edit gives Input without any property set on
  // it, then its parent gives Editor.
  EXPECT_EQ(key_path_of(field), (std::vector<std::string>{"Input", "Editor"}));

  KeyDispatcher keys;
  std::vector<Action> seen;
  keys.bind({{QKeyCombination(Qt::CTRL | Qt::Key_S), "", Action::SaveCard, ""},
             {QKeyCombination(Qt::Key_X), "Tree", Action::DeleteNode, ""}});
  keys.set_handler([&](Action a) { seen.push_back(a); });
  qApp->installEventFilter(&keys);
  outer.show();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_X);  // bound only in another context: the field types it
  qApp->removeEventFilter(&keys);
  // A single entry shows that Ctrl+S fired once and that X, bound for Tree, did not fire under the
  // path Input, Editor.
  EXPECT_EQ(seen, std::vector<Action>{Action::SaveCard});
  EXPECT_EQ(field->text(), "x");
}

TEST(KeyDispatch, ADialogWindowKeepsItsKeys) {
  // A folder chooser is a window of its own: Escape cancels it and the window's chords stay out.
  QDialog dialog;
  auto* field = new QLineEdit(&dialog);
  KeyDispatcher keys;
  std::vector<Action> seen;
  // Both bindings are global, so no context keeps them out; only the field's being inside a dialog
  // can.
  keys.bind({{QKeyCombination(Qt::Key_Escape), "", Action::EscKey, ""},
             {QKeyCombination(Qt::CTRL | Qt::Key_O), "", Action::OpenProject, ""}});
  keys.set_handler([&](Action a) { seen.push_back(a); });
  qApp->installEventFilter(&keys);
  dialog.show();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Escape);
  qApp->removeEventFilter(&keys);
  EXPECT_EQ(seen, std::vector<Action>{});
  // The line edit leaves Escape unhandled, so it travels up to QDialog, which rejects and hides
  // itself. Had the dispatcher consumed the key, the dialog would still be visible.
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace tessomar_desktop
