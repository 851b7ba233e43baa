#pragma once
// The window shell: the screen shown and the switch between screens, the keyboard focus handed
// over around overlays, the one open popup menu, how the window looks (theme, prose layout and
// font, side panel widths, kept as preferences of the active profile) and the system's services
// (revealing and opening files).
//
// The shell sits below every other feature: what they do when the screen changes they learn
// through `Feature::screen_changed`; whether the screen may be left the one feature that refuses
// it answers (`refuses_screen_change`).

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/feature.h"
#include "desktop/app/requests.h"
#include "desktop/shell/shell_state.h"
#include "project/copy_scope.h"

namespace tessomar_desktop::shell {

class Shell : public Feature {
 public:
  // Reads the look from the preferences `App` was built with and registers the theme key; starts no
  // timer or task.
  explicit Shell(App& app);

  const ShellState& state() const { return state_; }
  const LookState& look() const { return state_.look; }
  const MenusState& menus() const { return state_.menus; }

  // The screen (desktop/shell/navigate.cpp). Switching asks first whether it is refused
  // (`refuses_screen_change`); then the popup menus and the project switcher close, and every
  // feature closes what belongs to the screen left and refreshes what the target draws from.
  // Navigation keeps the open project, the edited card and the studio mode. Nothing happens when
  // the target is shown.
  void navigate(Screen target);
  // Shows `target` at once, without the switch's refusals and closing: an open that takes the
  // author to the studio, its cancel back home, a move of the projects folder that returns there.
  void show(Screen target);
  // Shows the main window (hidden while the tray holds the application) and brings it forward. The
  // window is the one `App` was built for, so this works with or without a tray; a window the
  // system refuses to raise is left as it is.
  void bring_window_forward();

  // Overlays and the keyboard focus (desktop/shell/shell_ops.cpp).
  // True while a popup menu or a window-level dialog that keeps other overlays out is open.
  bool other_overlay_open() const;
  // True while a window-level dialog keeps other overlays out; popup menus aside. The one answer
  // to whether a dialog is open: each feature says it for its own dialogs
  // (`Feature::shows_window_dialog`).
  bool window_dialog_open() const;
  // The shell is covered (rail items leave the Tab order, the root remembers the focus) while an
  // overlay is in the way, the project switcher is open, or a feature covers it (a studio overlay,
  // the join dialog, the new-project dialog).
  bool shell_covered() const;
  // A dialog or an overlay stands in front of the shell (not a popup menu, which closes at a click
  // elsewhere, nor the project switcher): the rail takes no click until it is done with.
  bool shell_held() const;
  // Forgets both remembered focus elements, for an operation that hands the focus to a new input.
  void take_focus();
  // What the render pass asks before it draws. Once no card menu is open, hands over (and
  // forgets) the element that had the focus before the card menu opened.
  QPointer<QWidget> take_focus_before_menu();
  // While the shell is covered, remembers `focused` the first time it is asked; once nothing
  // covers the shell, hands over (and forgets) what it remembered.
  QPointer<QWidget> track_overlay_focus(QWidget* focused);

  // The popup menus (desktop/shell/menus.cpp). At most one is open; opening one closes whichever
  // was open and the project switcher, and asks for a pass.
  // The card menu of a card (none: the project or empty space); it takes the keyboard, remembering
  // where the focus was.
  void open_card_menu(const std::optional<std::string>& id, float x, float y);
  void close_card_menu();
  // Closes whichever menu is open (a press on a menu's scrim).
  void dismiss_menu();
  void open_status_menu(const std::string& id, float x, float y);
  void close_status_menu();
  // Menus opened by page controls are anchored 16 px below the click.
  void open_sort_menu(float x, float y);
  void open_cloud_menu(float x, float y);
  void open_paper_tmpl_menu(float x, float y);
  void open_prose_font_menu(float x, float y);
  // The toolbar's "⋯" menu with the controls it left out, 16 px below the click.
  void open_toolbar_menu(ToolbarMenu menu);
  // The "⋯" menu of a project, at the pointer.
  void open_project_menu(const std::string& path, float x, float y);
  void open_popup(OpenMenu menu);
  // Closes the open menu when it is of kind `Menu`; true when it was. Asks for no pass.
  template <class Menu>
  bool close_popup() {
    return state_.menus.close<Menu>();
  }
  // Closes whichever menu is open; asks for no pass.
  void close_popups();
  // Highlights a row of the open card menu (the arrow keys); asks for no pass.
  void set_card_menu_cursor(NodeAction action);
  // The studio's project switcher. Opening it closes whichever menu is open; neither asks for a
  // pass.
  void open_switcher();
  void close_switcher();

  // Interface preferences (desktop/shell/look_ops.cpp). Each changes the window at once and then
  // stores the choice; widths and the prose layout are stored 400 ms after the last change of a
  // run.
  void set_lang(bool english);
  void set_theme(ThemeKind kind);
  // The next theme: paper, night, sepia, slate, paper again.
  void cycle_theme();
  void set_prose(const ProseLayout& layout);
  // Stores a prose layout whose delayed write has not come yet, at once; the application calls it
  // as it quits, so the last choice is kept.
  void write_pending_prose();
  void set_prose_font(const std::optional<std::string>& family);
  void set_sidebar_width(float width);
  void reset_sidebar_width();
  void set_chat_side_width(float width);
  // A drag of a width handle: `pointer_x` is the pointer's horizontal position; the first move
  // after a press records the offset that keeps the edge under the pointer.
  void drag_sidebar_width(float pointer_x);
  void drag_chat_side_width(float pointer_x);
  void press_width_handle();
  void toggle_sidebar_collapsed();
  void toggle_chat_side_collapsed();
  // Shows a collapsed sidebar again for something the author must see there; the stored choice
  // stays. Asks for no pass.
  void reveal_sidebar();
  void set_show_rule_lines(bool show);
  // How much a search hit's copy takes, from its stored word; a paragraph unless the word says else.
  tessomar_project::copy_scope::CopyScope copy_scope() const;
  // Records the screen's scale, as measured by a render pass.
  void set_scale_factor(float scale);
  // How the delayed writes are scheduled: after `ms`, on the UI thread, with `App` as context.
  // Tests put a manual clock here.
  std::function<void(int ms, std::function<void()> fire)> pref_timer;

  // The prose font (desktop/shell/prose_font.cpp; desktop/look/font_register.h says how a family
  // is registered). Registers the family the preference chooses, once per family and run, on a
  // background task; a call while a registration of the family is in flight runs again after it
  // ends.
  void register_prose_font();
  // The family the card editor sets its text and its title in: the one picked, as the interface
  // names it, once it is registered.
  QString prose_family() const;
  // The fonts the card editor sets its text and its title in: the prose family at the prose size,
  // and at the title's size and weight.
  QFont prose_text_font() const;
  QFont prose_title_font() const;

  // Revealing and opening through the system (desktop/shell/reveal.cpp). Both check the path first
  // and run the opener off the UI thread. A failed reveal shows "toast.reveal_failed"; a failed
  // open says nothing.
  void reveal_path(const std::string& path);
  // Opens a file with the application the system gives it; only an existing regular file inside
  // one of `folders` is handed on.
  void open_file_inside(const std::string& path, const std::vector<std::filesystem::path>& folders);
  // The one road to the system's opener for addresses: a web page with a host, a mail address, or
  // a file inside one of `folders` (see common/link_gate.h); anything else is not handed on. Runs
  // the opener on a thread of its own (it may wait for the browser it starts) and returns at once;
  // `done`, when given, learns on the UI thread whether the opener took the address.
  void open_url(const std::string& address, const std::vector<std::filesystem::path>& folders = {},
                std::function<void(App&, bool)> done = {});

  // Asked before the screen changes to `target`, also when that is the screen shown: true refuses
  // the change, once the answerer has said why. The library answers (no screen is left while the
  // projects folder moves).
  Request<bool(Screen target)> refuses_screen_change;

  // What it shows over the window and what Escape closes of it.
  void add_to_window(Surfaces& window) override;
  // The popup menus and the project switcher close with the project they were opened over.
  void reset_for_project() override;
  // The links handed over and not yet taken were meant for the account left.
  void account_left() override;

 private:
  friend struct test_access::StateAccess;

  // The outcome of a registration, on the UI thread.
  void on_prose_font_result(const std::string& family, FontOutcome outcome);

  ShellState state_;
};

}  // namespace tessomar_desktop::shell
