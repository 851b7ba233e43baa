// The key tables installed in the dispatcher: where each chord works, what a text input keeps,
// what each action does to the window, and the shortcut panel.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <array>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "common/utf8.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/tests/tree_fixture.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/key_tables.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/main/main_window.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/shortcut_panel.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"

namespace tessomar_desktop {
namespace {

using tessomar::Action;
using Path = std::vector<std::string>;

std::vector<KeyBinding> all_bindings() {
  std::vector<KeyBinding> all = input_bindings();
  std::vector<KeyBinding> global = global_bindings();
  all.insert(all.end(), global.begin(), global.end());
  return all;
}

TEST(KeyBindings, EveryBoundRowResolvesInItsScopeAndNowhereElse) {
  const std::vector<KeyBinding> bindings = all_bindings();
  // Handled by the window root and shell: these work on every screen.
  const std::set<Action> window_wide = {Action::TabKey, Action::FocusPrev, Action::EscKey, Action::OpenProject,
                                        Action::RefreshTree};
  for (const keys::KeyRow& row : keys::bound_rows()) {
    SCOPED_TRACE(std::string(row.keystroke));
    const std::optional<QKeyCombination> chord = parse_keystroke(row.keystroke);
    ASSERT_TRUE(chord);
    const std::optional<Action> action = tessomar::build_action("tessomar::" + std::string(row.action), nullptr);
    ASSERT_TRUE(action);
    const std::optional<KeyTarget> want = KeyTarget(*action);
    EXPECT_EQ(resolve_binding(bindings, *chord, Path{"Studio"}), want);
    EXPECT_EQ(resolve_binding(bindings, *chord, Path{"Tree", "Studio"}), want);
    EXPECT_EQ(resolve_binding(bindings, *chord, Path{}), window_wide.count(*action) ? want : std::nullopt);
  }
  // Inside a text input its caret keys win; elsewhere Super+F is Find, and outside the studio
  // the caret keys mean nothing.
  for (const keys::KeyRow& row : keys::input_rows()) {
    SCOPED_TRACE(std::string(row.keystroke));
    const std::optional<QKeyCombination> chord = parse_keystroke(row.keystroke);
    ASSERT_TRUE(chord);
    const std::optional<KeyTarget> inside = resolve_binding(bindings, *chord, Path{"Input", "Studio"});
    ASSERT_TRUE(inside);
    EXPECT_TRUE(std::holds_alternative<InputAction>(*inside));
    EXPECT_EQ(resolve_binding(bindings, *chord, Path{"Input"}), inside);
    EXPECT_EQ(resolve_binding(bindings, *chord, Path{}), std::nullopt);
  }
  EXPECT_EQ(resolve_binding(bindings, *parse_keystroke("ctrl-f"), Path{"Studio"}), KeyTarget(Action::Find));
  EXPECT_EQ(resolve_binding(bindings, *parse_keystroke("ctrl-f"), Path{"Input", "Studio"}),
            KeyTarget(InputAction::MoveRight));
  // The legend-only rows document keys the views take; they parse all the same and bind nothing.
  for (const keys::KeyRow& row : keys::legend_rows()) EXPECT_TRUE(parse_keystroke(row.keystroke)) << row.keystroke;
  EXPECT_EQ(resolve_binding(bindings, *parse_keystroke("alt-down"), Path{"Studio"}), std::nullopt);
}

TEST(KeyBindings, ChordsMatchHowTheKeyboardReportsThem) {
  const std::vector<KeyBinding> bindings = all_bindings();
  const std::vector<std::pair<QKeyCombination, std::optional<Action>>> cases = {
      // "?" comes with Shift on a US layout and without it elsewhere.
      {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Question), Action::OpenCmd},
      {QKeyCombination(Qt::ControlModifier, Qt::Key_Question), Action::OpenCmd},
      {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_BraceLeft), Action::NavBack},
      {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_BraceRight), Action::NavForward},
      {QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab), Action::FocusPrev},
      {QKeyCombination(Qt::Key_Backtab), Action::FocusPrev},
      {QKeyCombination(Qt::ControlModifier, Qt::Key_Slash), Action::ToggleAnalysis},
      {QKeyCombination(Qt::ControlModifier, Qt::Key_Backslash), Action::CycleTheme},
      {QKeyCombination(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_F), Action::ToggleFocus},
      {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_1), Action::ModeWall},
      {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Up), Action::MoveNodeUp},
      {QKeyCombination(Qt::Key_Delete), Action::DeleteNode},
      // The desktop's own chords are left to it.
      {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Up), std::nullopt},
      {QKeyCombination(Qt::MetaModifier, Qt::Key_D), std::nullopt},
      {QKeyCombination(Qt::ControlModifier, Qt::Key_A), std::nullopt},
  };
  for (const auto& [chord, action] : cases) {
    const std::optional<KeyTarget> want = action ? std::optional<KeyTarget>(*action) : std::nullopt;
    EXPECT_EQ(resolve_binding(bindings, chord, Path{"Studio"}), want) << chord.toCombined();
  }
}

TEST(KeyBindings, TextInputsKeepTheirOwnEditingKeys) {
  QWidget studio;
  studio.setProperty(kKeyContextProperty, "Studio");
  auto* field = new QLineEdit(&studio);
  auto* prose = new QPlainTextEdit(&studio);
  auto* button = new QPushButton(&studio);
  button->setFocusPolicy(Qt::StrongFocus);
  KeyDispatcher keys;
  keys.bind(all_bindings());
  std::vector<Action> seen;
  keys.set_handler([&](Action a) { seen.push_back(a); });
  qApp->installEventFilter(&keys);
  studio.show();
  field->setFocus();

  QTest::keyClicks(field, "abc");
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, "x");
  EXPECT_EQ(field->text(), "x");
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "abc");
  // Delete is the trash key elsewhere; in a text input it deletes forward.
  field->setCursorPosition(0);
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(field->text(), "bc");
  // The input table's caret keys: Super+F moves right (not Find), Super+K deletes to the end.
  QTest::keyClick(field, Qt::Key_F, Qt::MetaModifier);
  EXPECT_EQ(field->cursorPosition(), 1);
  QTest::keyClick(field, Qt::Key_K, Qt::MetaModifier);
  EXPECT_EQ(field->text(), "b");
  EXPECT_TRUE(seen.empty());
  // A chord the input does not claim is the application's.
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(seen, std::vector<Action>{Action::SaveCard});

  prose->setFocus();
  prose->setPlainText("一\n二");
  QTest::keyClick(prose, Qt::Key_N, Qt::MetaModifier | Qt::ShiftModifier);
  EXPECT_EQ(prose->textCursor().blockNumber(), 1);
  // Tab goes to the application from every input, so the editor's Tab can indent prose.
  QTest::keyClick(prose, Qt::Key_Tab);
  EXPECT_EQ(prose->toPlainText(), "一\n二");
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Delete);
  qApp->removeEventFilter(&keys);
  EXPECT_EQ(seen, (std::vector<Action>{Action::SaveCard, Action::TabKey, Action::DeleteNode}));
}

// What a feature's key may not be: each is refused, with why, before anything of it is added.
TEST(FeatureKeys, AKeyThatClashesOrIsNamedTwiceIsRefused) {
  tsm_desktop_test::QtEnv env;
  tsm_desktop_test::AppOnWindow on;
  using S = keys::KeyScope;
  constexpr std::uint8_t kNone = keys::kNoNodeAction;
  keys::Keys& registry = on.app->keys();
  registry.add({"cmd-shift-k", "TestAdded", "keymap.test_added", kNone, S::global, 0}, [] {});
  using Why = keys::KeyRefusal::Kind;
  struct Case {
    keys::KeyRow row;
    // Why it is refused; none where the row is taken.
    std::optional<Why> why;
  };
  const std::vector<Case> cases = {
      // A chord bound in the same scope, by a table or by a feature before, however it is written.
      {{"cmd-s", "TestSave", "keymap.t", kNone, S::global, 0}, Why::bound},
      {{"shift-cmd-/", "TestHelp", "keymap.t", kNone, S::global, 0}, Why::bound},
      {{"up", "TestUp", "keymap.t", kNone, S::tree, 0}, Why::bound},
      {{"alt-down", "TestNext", "keymap.t", kNone, S::studio, 0}, Why::bound},
      {{"cmd-shift-k", "TestOther", "keymap.t", kNone, S::global, 0}, Why::bound},
      // A name the registry or a feature holds already: the stored names stay the tables'.
      {{"cmd-shift-j", "SaveCard", "keymap.t", kNone, S::global, 0}, Why::registered},
      {{"cmd-shift-j", "TestAdded", "keymap.t", kNone, S::studio, 0}, Why::registered},
      {{"cmd-shift-j", "", "keymap.t", kNone, S::global, 0}, Why::no_action},
      {{"cmd-nope", "TestNope", "keymap.t", kNone, S::global, 0}, Why::unparsed},
      // Scopes whose keys are their views', the input table's or the desktop's.
      {{"cmd-shift-j", "TestOutline", "keymap.t", kNone, S::outline, 0}, Why::scope},
      {{"cmd-shift-j", "TestMenu", "keymap.t", kNone, S::menu, 0}, Why::scope},
      {{"cmd-shift-j", "TestInput", "keymap.t", kNone, S::input, 0}, Why::scope},
      {{"cmd-alt-j", "TestSystem", "keymap.t", kNone, S::system, 0}, Why::scope},
      // A window-wide chord taken again in a narrower scope, or a narrower one taken window-wide,
      // would hide the other where the narrower works.
      {{"cmd-shift-k", "TestStudioK", "keymap.t", kNone, S::studio, 0}, Why::hides},
      {{"cmd-s", "TestStudioSave", "keymap.t", kNone, S::tree, 0}, Why::hides},
      {{"alt-up", "TestPrev", "keymap.t", kNone, S::global, 0}, Why::hides},
      // A text input keeps its own caret keys over the window's: a window-wide Super+K is taken.
      {{"ctrl-k", "TestKill", "keymap.t", kNone, S::global, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row.keystroke) + " " + std::string(c.row.action));
    const std::optional<keys::KeyRefusal> refused = registry.refusal(c.row);
    EXPECT_EQ(refused ? std::optional<Why>(refused->kind) : std::nullopt, c.why) << (refused ? refused->why : "");
  }
}

}  // namespace
}  // namespace tessomar_desktop

namespace tsm_tree_test {
namespace {

// The studio with the dispatcher installed as at start-up; keys go where the focus is.
struct KeysTest : TreeTest {
  KeyDispatcher keys;

  void SetUp() override {
    TreeTest::SetUp();
    keys::install(keys, [this] { return &app.keys(); });
    qApp->installEventFilter(&keys);
  }
  void TearDown() override { qApp->removeEventFilter(&keys); }

  void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, mods);
    pass();
  }

  std::string toast() const { return app.toast().text.value_or(""); }

  // Opens the card in the editor with `text`, the caret at its end and the keyboard in the editor.
  void write(std::string_view title, const std::string& text) {
    ASSERT_TRUE(app.studio().select(id(title)));
    app.frame().set_mode(StudioMode::body);
    pass();
    app.editor()->set_text(text);
    app.editor()->move_caret_to_char(tessomar_common::utf8::count_chars(text));
    pass();
    ASSERT_EQ(QApplication::focusWidget(), app.editor()->editor_widget());
  }
};

TEST_F(KeysTest, TabIndentsProseAndListsAndLeavesHeadingsAlone) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  - 一项", "    - 一项"},
      {"1) 一", "  1) 一"},
      {"第一行\n　* 星", "第一行\n  　* 星"},
      {"# 标题", "# 标题"},
      {"> 引文", "> 引文"},
      {"```", "```"},
      {"1.字", "1.字\u3000\u3000"},
      {"", "\u3000\u3000"},
  };
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    write("甲", before);
    press(Qt::Key_Tab);
    EXPECT_EQ(app.editor()->text(), after);
    EXPECT_EQ(QApplication::focusWidget(), app.editor()->editor_widget());
  }
  EXPECT_TRUE(app.save().state().dirty);
  // Shift+Tab leaves the editor; Tab outside it moves the focus on instead of typing.
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  QWidget* left_for = QApplication::focusWidget();
  EXPECT_NE(left_for, app.editor()->editor_widget());
  press(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), left_for);
  EXPECT_EQ(app.editor()->text(), "\u3000\u3000");
}

TEST_F(KeysTest, RenameTakesTheTreeCursorOrTheCardBeingWritten) {
  click_row("甲");
  press(Qt::Key_F2);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).renaming, std::make_optional(std::make_pair(id("甲"), false)));
  app.cards().cancel_rename();
  pass();

  // From the editor in body mode the rename happens in the content title.
  write("乙", "乙的正文\n");
  press(Qt::Key_F2);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).renaming, std::make_optional(std::make_pair(id("乙"), true)));
  app.cards().cancel_rename();
  pass();

  // The tree has the keyboard but its cursor row is folded away: nothing, and a word why.
  click_row("卷一");
  tsm_desktop_test::state_of(app.cards()).collapsed_ids.insert(id("卷一"));
  tsm_desktop_test::state_of(app.cards()).tree_cursor_id = id("乙");
  tree()->setFocus();
  press(Qt::Key_F2);
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).renaming);
  EXPECT_EQ(toast(), i18n::tr("toast.tree_cursor_hidden"));
}

TEST_F(KeysTest, StructuralKeysFindTheirNodeOrRefuse) {
  const KeyFocus tree_focus{true, false};
  const KeyFocus editor_focus{false, true};
  const KeyFocus elsewhere{};
  ASSERT_TRUE(app.studio().select(id("乙")));
  app.frame().set_mode(StudioMode::wall);
  tsm_desktop_test::state_of(app.cards()).selected_id = id("乙");
  EXPECT_EQ(app.cards().reorder_target(elsewhere), std::optional<std::string>(id("乙")));
  EXPECT_EQ(app.cards().delete_target(elsewhere), std::optional<std::string>(id("乙")));
  // The editor keeps the keys for its text; a pending rename or an open overlay stops them too.
  EXPECT_EQ(app.cards().reorder_target(editor_focus), std::nullopt);
  EXPECT_EQ(app.cards().delete_target(editor_focus), std::nullopt);
  app.cards().start_rename(id("丙"), false);
  EXPECT_EQ(app.cards().delete_target(elsewhere), std::nullopt);
  app.cards().cancel_rename();
  tsm_desktop_test::state_of(app.frame()).overlay = studio::kShortcuts;
  EXPECT_EQ(app.cards().reorder_target(tree_focus), std::nullopt);
  tsm_desktop_test::state_of(app.frame()).overlay = OverlayId{};
  // A filter stops reordering with a word why, but not deletion.
  app.cards().set_tree_filters("乙", std::nullopt);
  EXPECT_EQ(app.cards().reorder_target(elsewhere), std::nullopt);
  EXPECT_EQ(toast(), i18n::tr("toast.no_reorder_while_filtered"));
  EXPECT_EQ(app.cards().delete_target(elsewhere), std::optional<std::string>(id("乙")));
  app.cards().set_tree_filters("", std::nullopt);
  // The tree's cursor wins while the tree has the keyboard.
  tsm_desktop_test::state_of(app.cards()).tree_cursor_id = id("甲");
  EXPECT_EQ(app.cards().reorder_target(tree_focus), std::optional<std::string>(id("甲")));
  tsm_desktop_test::state_of(app.shell()).look.sidebar_collapsed = true;
  EXPECT_EQ(app.cards().reorder_target(tree_focus), std::optional<std::string>(id("乙")));
}

TEST_F(KeysTest, MoveAndDeleteKeysActOnTheSelectedCardInTheWall) {
  const auto position = [&](std::string_view title) {
    const std::string wanted = id(title);
    return std::find_if(app.session().state().list.begin(), app.session().state().list.end(), [&](const Card& c) { return c.id == wanted; }) -
           app.session().state().list.begin();
  };
  const std::string third = id("丙");
  ASSERT_TRUE(app.studio().select(third));
  app.frame().set_mode(StudioMode::wall);
  pass();
  ASSERT_LT(position("丙"), position("乙"));
  press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_LT(position("乙"), position("丙"));
  // Deletion goes on under a filter, which only stops reordering.
  app.cards().set_tree_filters("丙", std::nullopt);
  pass();
  press(Qt::Key_Delete);
  EXPECT_EQ(app.session().card(third), nullptr);
}

TEST_F(KeysTest, TheLastHandlerRegisteredRunsAndStudioActionsRunOnlyInTheStudio) {
  using tessomar::Action;
  keys::Keys& registry = app.keys();
  std::vector<std::string> ran;
  registry.on(Action::OpenCmd, [&] { ran.push_back("first"); });
  registry.on(Action::OpenCmd, [&] { ran.push_back("studio"); });
  registry.on(Action::RefreshTree, [&] { ran.push_back("window"); });
  for (const Screen screen : {Screen::studio, Screen::home}) {
    SCOPED_TRACE(static_cast<int>(screen));
    app.shell().navigate(screen);
    pass();
    registry.run(Action::OpenCmd);
    registry.run(Action::RefreshTree);
    // An action no feature registered does nothing.
    registry.run(Action::ToggleAnalysis);
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"studio", "window", "window"}));
}

TEST_F(KeysTest, FourThemeKeysComeBackToTheFirstTheme) {
  write("乙", "乙的正文\n");
  const ThemeKind start = app.shell().look().theme;
  press(Qt::Key_Backslash, Qt::ControlModifier);
  EXPECT_NE(app.shell().look().theme, start);
  for (int i = 0; i < 3; ++i) press(Qt::Key_Backslash, Qt::ControlModifier);
  EXPECT_EQ(app.shell().look().theme, start);
}

TEST_F(KeysTest, ModeSidebarAndNewCardKeys) {
  write("乙", "乙的正文\n");
  press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(app.shell().look().sidebar_collapsed);
  press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(app.shell().look().sidebar_collapsed);

  // A new card lands in the folder of the card being written.
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(app.save().state().editing_id);
  EXPECT_NE(*app.save().state().editing_id, id("乙"));
  EXPECT_EQ(app.session().card(*app.save().state().editing_id)->parent, std::optional<std::string>(id("卷一")));
  app.cards().cancel_rename();
  pass();

  // Focus mode takes the sidebar key for nothing.
  write("甲", "甲的正文\n");
  press(Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier);
  ASSERT_TRUE(app.frame().state().focus_mode);
  press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(app.shell().look().sidebar_collapsed);
  press(Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier);
  EXPECT_FALSE(app.frame().state().focus_mode);

  press(Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(app.frame().state().mode, StudioMode::wall);
}

TEST_F(KeysTest, InsertPaletteAndPreviewNeedACardInTheEditor) {
  app.frame().set_mode(StudioMode::wall);
  pass();
  press(Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_EQ(toast(), i18n::tr("toast.palette_need_card"));
  press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(toast(), i18n::tr("toast.preview_need_card"));

  write("甲", "甲的正文\n");
  tsm_desktop_test::state_of(app.palette()).palette_query = "旧的";
  tsm_desktop_test::state_of(app.shell()).menus.switcher_open = true;
  press(Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(app.frame().state().overlay, palette::kInsertPalette);
  EXPECT_FALSE(app.shell().menus().switcher_open);
  EXPECT_TRUE(app.palette().state().palette_query.empty());
  EXPECT_EQ(QApplication::focusWidget(), app.palette().palette_input()->editor_widget());
  // A second press opens it afresh rather than closing it.
  QTest::keyClicks(QApplication::focusWidget(), "yi");
  press(Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(app.frame().state().overlay, palette::kInsertPalette);
  EXPECT_EQ(app.palette().palette_input()->text(), "");

  // With a card in the editor the preview key shows its preview and a second press goes back.
  app.frame().close_overlay();
  pass();
  press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(app.exports().preview().body_preview_open);
  press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(app.exports().preview().body_preview_open);
}

TEST_F(KeysTest, AltArrowsStepThroughTheVisibleCards) {
  app.save().exit_editing();
  tsm_desktop_test::state_of(app.cards()).collapsed_ids.clear();
  pass();
  std::vector<std::string> files;
  for (const data::TreeRow& row : app.cards().tree_rows()) {
    if (!row.folder) files.push_back(app.session().state().list[row.index].id);
  }
  ASSERT_GE(files.size(), 2U);
  tree()->setFocus();
  // With no card open the first visible card opens; folders are passed over.
  press(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(files[0]));
  press(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(files[1]));
  // A held key moves nothing further.
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier, QString(), true);
  QApplication::sendEvent(QApplication::focusWidget(), &held);
  pass();
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(files[1]));
  press(Qt::Key_Up, Qt::AltModifier);
  press(Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(files[0]));
  EXPECT_EQ(toast(), i18n::tr("cmdk.no_prev_card"));
  // The card being written is folded away: a word why.
  ASSERT_TRUE(app.studio().select(id("丁")));
  app.cards().toggle_collapse(id("卷二"));
  pass();
  press(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("丁")));
  EXPECT_EQ(toast(), i18n::tr("toast.card_hidden_for_nav"));
  // An open overlay lets the key pass.
  tsm_desktop_test::state_of(app.frame()).overlay = studio::kShortcuts;
  app.cards().toggle_collapse(id("卷二"));
  pass();
  press(Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("丁")));
}

// The panel's rows, top to bottom: the texts of the labels named `name`.
std::vector<std::string> panel_texts(KeysTest& t, const char* name) {
  std::vector<std::string> out;
  for (QLabel* label : t.find<QWidget>("keymap-panel")->findChildren<QLabel*>(name)) {
    out.push_back(label->text().toStdString());
  }
  return out;
}

// The tables' rows and those the features added, each in its scope's section.
TEST_F(KeysTest, ThePanelListsEveryRowOfTheWindowsKeysBySection) {
  write("甲", "甲的正文\n");
  for (bool english : {false, true}) {
    SCOPED_TRACE(english);
    app.shell().set_lang(english);
    app.frame().open_overlay(studio::kShortcuts);
    pass();
    ASSERT_TRUE(find("keymap-panel")->isVisible());
    std::vector<std::string> headings;
    std::vector<std::string> legends;
    std::vector<std::string> caps;
    for (const keys::ScopeSection& section : keys::panel_sections()) {
      headings.emplace_back(i18n::tr(section.heading));
      for (const keys::KeyRow& row : app.keys().rows()) {
        if (row.scope != section.scope) continue;
        legends.emplace_back(i18n::tr(row.legend));
        caps.push_back(keys::chord_text(row.keystroke));
      }
    }
    EXPECT_EQ(panel_texts(*this, "keymap-section"), headings);
    EXPECT_EQ(panel_texts(*this, "keymap-legend"), legends);
    EXPECT_EQ(panel_texts(*this, "keymap-cap"), caps);
    EXPECT_EQ(find<QLabel>("keymap-title")->text().toStdString(), i18n::tr("keymap.title"));
    const std::vector<std::string> shown = panel_texts(*this, "keymap-cap");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "空格"), shown.end());
  }
  EXPECT_EQ(panel_texts(*this, "keymap-legend").front(), "Jot a quick card");

  // The close button leaves the keyboard where it was; Escape hands it back to the editor.
  QWidget* before = QApplication::focusWidget();
  QTest::mouseClick(find("keymap-close"), Qt::LeftButton);
  pass();
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_FALSE(find("keymap-panel")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), before);
  app.frame().open_overlay(studio::kShortcuts);
  pass();
  find("keymap-close")->setFocus();
  press(Qt::Key_Escape);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_EQ(QApplication::focusWidget(), app.editor()->editor_widget());
  app.shell().set_lang(false);
}

// Opened from the toolbar in both languages (English first, then Chinese, whose legends wrap to
// other heights), at the usual size and at the window's smallest: every row has its cap, each cap
// is drawn at its full width inside the panel's visible body, each row is as tall as its wrapped
// legend and its cap, and the quick-note cap names the chord the tray asks the desktop for.
TEST_F(KeysTest, ThePanelShowsEveryCapWholeBesideItsRow) {
  write("甲", "甲的正文\n");
  for (const QSize size : {QSize(1240, 820), QSize(kWindowMinWidth, kWindowMinHeight)}) {
    window.resize(size);
    for (bool english : {true, false}) {
      SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << (english ? " en" : " zh"));
      app.shell().set_lang(english);
      pass();
      QTest::mouseClick(find("keymap-open"), Qt::LeftButton);
      pass();
      QWidget* panel = find("keymap-panel");
      ASSERT_TRUE(panel->isVisible());
      QWidget* viewport = panel->findChild<QScrollArea*>("modal-body")->viewport();
      const QList<QLabel*> legends = panel->findChildren<QLabel*>("keymap-legend");
      ASSERT_FALSE(legends.isEmpty());
      for (QLabel* legend : legends) {
        SCOPED_TRACE(legend->text().toStdString());
        auto* cap = legend->parentWidget()->findChild<QLabel*>("keymap-cap");
        ASSERT_NE(cap, nullptr);
        EXPECT_FALSE(cap->text().isEmpty());
        EXPECT_TRUE(cap->isVisible());
        EXPECT_GE(cap->width(), cap->sizeHint().width()) << cap->text().toStdString();
        EXPECT_GE(cap->height(), cap->sizeHint().height()) << cap->text().toStdString();
        const QRect shown(cap->mapTo(viewport, QPoint(0, 0)), cap->size());
        EXPECT_LE(shown.right(), viewport->rect().right()) << cap->text().toStdString();
        // The legend's lines, broken at its width in its own font, fit inside it, and the row
        // holds the legend and the cap with its margins.
        const QRect lines = legend->fontMetrics().boundingRect(QRect(0, 0, legend->width(), 100000),
                                                               Qt::TextWordWrap, legend->text());
        EXPECT_GE(legend->height(), lines.height());
        QWidget* row = legend->parentWidget();
        const QMargins margins = row->layout()->contentsMargins();
        EXPECT_GE(row->height(), std::max(lines.height(), cap->sizeHint().height()) + margins.top() + margins.bottom());
        EXPECT_GE(legend->y(), margins.top());
        EXPECT_LE(legend->geometry().bottom(), row->height() - margins.bottom());
      }
      const auto quick = std::find_if(legends.begin(), legends.end(), [](QLabel* legend) {
        return legend->text().toStdString() == i18n::tr("keymap.quicknote");
      });
      ASSERT_NE(quick, legends.end());
      EXPECT_EQ((*quick)->parentWidget()->findChild<QLabel*>("keymap-cap")->text(), QStringLiteral("Ctrl+Alt+N"));
      QTest::mouseClick(find("keymap-close"), Qt::LeftButton);
      pass();
    }
  }
  app.shell().set_lang(false);
}

// The labels' texts of `widget`'s children named `name`, top to bottom.
std::vector<std::string> texts_of(QWidget& widget, const char* name) {
  std::vector<std::string> out;
  for (QLabel* label : widget.findChildren<QLabel*>(name)) out.push_back(label->text().toStdString());
  return out;
}

// A key added from a feature's folder, as a feature adds it when it is built (the test plays the
// feature): its chord runs its handler where its scope says, and the shortcut panel and the card
// menu show it as they show the tables' rows.
TEST_F(KeysTest, AFeaturesOwnKeyWorksWhereItsScopeSaysAndShowsBesideTheTables) {
  using keys::KeyScope;
  keys::Keys& registry = app.keys();
  // Each added row comes after the last of its scope's section so far, a table's or a feature's.
  auto last_of = [&](KeyScope scope) {
    std::string legend;
    for (const keys::KeyRow& row : registry.rows()) {
      if (row.scope == scope) legend = row.legend;
    }
    return legend;
  };
  const std::string last_window = last_of(KeyScope::global);
  const std::string last_tree = last_of(KeyScope::tree);
  const std::string last_studio = last_of(KeyScope::studio);
  std::vector<std::string> ran;
  registry.add({"cmd-shift-k", "TestWindowKey", "keymap.test_window", keys::kNoNodeAction, KeyScope::global, 0},
               [&] { ran.push_back("window"); });
  registry.add({"cmd-shift-j", "TestStudioKey", "keymap.test_studio", keys::kNoNodeAction, KeyScope::studio, 0},
               [&] { ran.push_back("studio"); });
  registry.add({"cmd-shift-l", "TestTreeKey", "keymap.test_tree", static_cast<std::uint8_t>(NodeAction::CopyPath),
                KeyScope::tree, 0},
               [&] { ran.push_back("tree"); });

  struct Case {
    std::string where;
    std::function<void()> go;
    std::vector<std::string> ran;
  };
  const std::vector<Case> cases = {
      {"editor", [&] { write("甲", "甲的正文\n"); }, {"window", "studio"}},
      {"tree", [&] { tree()->setFocus(); }, {"window", "studio", "tree"}},
      {"home", [&] { app.shell().navigate(Screen::home); }, {"window"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    c.go();
    pass();
    ran.clear();
    for (const Qt::Key key : {Qt::Key_K, Qt::Key_J, Qt::Key_L}) {
      QWidget* to = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
      QTest::keyClick(to, key, Qt::ControlModifier | Qt::ShiftModifier);
      pass();
    }
    EXPECT_EQ(ran, c.ran);
  }
  // Outside the studio its keys do nothing, however they are asked for.
  ran.clear();
  registry.run(FeatureAction{"TestStudioKey"});
  registry.run(FeatureAction{"TestWindowKey"});
  EXPECT_EQ(ran, std::vector<std::string>{"window"});

  // The panel is made with the window, after every feature added its keys: one made now lists
  // each added row at the end of its scope's section.
  ShortcutPanel panel(&window, app);
  panel.render();
  const std::vector<std::string> legends = texts_of(panel, "keymap-legend");
  const std::vector<std::string> caps = texts_of(panel, "keymap-cap");
  ASSERT_EQ(legends.size(), caps.size());
  const std::vector<std::array<std::string, 3>> shown = {
      {last_window, "keymap.test_window", "Ctrl+Shift+K"},
      {last_tree, "keymap.test_tree", "Ctrl+Shift+L"},
      {last_studio, "keymap.test_studio", "Ctrl+Shift+J"},
  };
  for (const auto& [before, legend, cap] : shown) {
    const auto at = std::find(legends.begin(), legends.end(), i18n::tr(legend));
    ASSERT_NE(at, legends.end()) << legend;
    const auto index = static_cast<std::size_t>(at - legends.begin());
    ASSERT_GT(index, 0U);
    EXPECT_EQ(legends[index - 1], i18n::tr(before)) << legend;
    EXPECT_EQ(caps[index], cap) << legend;
  }

  // The chords views show come through the window's keys.
  EXPECT_EQ(registry.chord_for_legend("keymap.test_studio"), std::optional<std::string>("Ctrl+Shift+J"));
  app.shell().navigate(Screen::studio);
  pass();
  app.shell().open_card_menu(id("甲"), 100, 100);
  pass();
  QWidget* copy_path = nullptr;
  for (QWidget* row : find("card-menu")->findChildren<QWidget*>()) {
    if (row->property("menu_code") == QVariant(static_cast<unsigned>(NodeAction::CopyPath))) copy_path = row;
  }
  ASSERT_NE(copy_path, nullptr);
  const std::vector<std::string> row_texts = texts_of(*copy_path, nullptr);
  EXPECT_NE(std::find(row_texts.begin(), row_texts.end(), "Ctrl+Shift+L"), row_texts.end());
}

}  // namespace
}  // namespace tsm_tree_test
