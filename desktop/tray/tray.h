#pragma once
// The tray: a status item whose menu shows today's words and opens the quick-write window, the
// main window, a recent project, the next update step and the quit; the global hotkey Ctrl+Alt+N,
// which opens the quick-write window from anywhere; the pump that turns their events into actions
// every 150 ms; and the quick-write window's state with the filing of its notes into the
// field-notes book.
//
// Without a tray host the application runs with its window only: no status item, and the window's
// close button quits. The hotkey is registered all the same, since it is then the only way to the
// quick-write window. Everything here runs on the UI thread; a note filed in the background keeps
// its text until the filing has answered, and a note whose filing fails is never dropped: it stays
// in its window, or waits for the next one.

#include <QTimer>

#include <functional>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "desktop/app/feature.h"
#include "desktop/tray/backend.h"
#include "desktop/tray/tray_state.h"

namespace tessomar_workspace::journal {
class Keeper;
}

namespace tessomar_desktop::tray {

inline constexpr int kPumpMs = 150;
inline constexpr std::uint32_t kRefreshEveryTicks = 7;
inline constexpr int kQuickCloseMs = 900;

// What filing a note answered: filed now, filing in the background, or the failure's text.
struct Saved {};
struct Pending {};
using QuickNoteOutcome = std::variant<Saved, Pending, std::string>;

class Tray : public Feature {
 public:
  explicit Tray(App& app);
  ~Tray() override;

  const TrayState& state() const { return state_; }

  // Builds the status item through `tray` (kept only when a tray host showed it), registers the
  // hotkey through `hotkey` and starts the pump when either exists. Called once, after the main
  // window was shown.
  void setup(std::unique_ptr<TrayBackend> tray, std::unique_ptr<HotkeyBackend> hotkey);
  // The quick-write window, a window of its own.
  void add_to_window(Surfaces& window) override;
  // One turn of the pump: the menu's clicks, the hotkey's presses, and every seventh turn the menu.
  void tick();
  // Brings every label and enabled state of the menu up to date.
  void refresh();
  void on_menu(const std::string& id);
  // The hotkey's press, with the activation token that came with it (empty when none did) and the
  // window system's time of its key event (none when the desktop gives none).
  void on_quicknote(const std::string& activation_token = {}, std::optional<std::uint32_t> time = std::nullopt);

  // The quick-write window: the open one brought forward with `activation_token`, or a new one
  // (also in place of one whose note was handed to filing, so the next note never meets the
  // last one's "filed" moment).
  void open_quick_note(const std::string& activation_token = {});
  // Closes it (Esc, sign-out, its own close button); a filing under way still answers.
  void close_quick_note();
  // The quick-write window belongs to the account that opened it.
  void account_left() override { close_quick_note(); }
  // Files the text of the quick-write window numbered `window`; nothing while a filing runs or the
  // window is closing.
  void submit_quick_note(std::uint64_t window, const std::string& text);
  // Files a note: the refusals, then in place when the book is the open project and no earlier
  // note is still being filed, else in the background after the notes handed over before it.
  QuickNoteOutcome land_quick_note(const std::string& text, std::uint64_t window);
  // The text of the quick-write window numbered `window` changed: every note not filed yet is in
  // the draft journal within a moment, so a session's end loses none of it.
  void quick_note_typed(std::uint64_t window, const std::string& text);
  // The quit gate's part: the open window's note is handed to filing. True when the quit must wait
  // for that filing to answer; `quit` is called again once it has. Whatever happens, every note
  // not filed yet is on the disk first, and the next start offers it back.
  bool hold_quit_for_note();
  // The session may end now: every note not filed yet is on the disk when this returns. With
  // `last` the process is quitting: the windows' closing that follows leaves the journal as it is.
  void keep_unfiled_for_end(bool last);
  void signed_in_changed() override { offer_kept_note(); }

  // Asks the quit gate and quits when it lets the quit through; the composition root connects it.
  std::function<void()> quit;
  // Schedules `fire` after `ms` on the UI thread; tests run it by hand.
  std::function<void(int ms, std::function<void()> fire)> close_timer;

 private:
  friend struct test_access::StateAccess;

  TrayMenu menu_now();
  // The hotkey's press carried out: whether the quick-write window opened to take the keys.
  bool press_quicknote(const std::string& activation_token);
  void report(std::uint64_t window, const std::string& note, Fallible<void> filed);
  void settle_report(std::uint64_t window, const std::string& note, Fallible<void> filed);
  // Files the handed notes in turn, from the first; returns once one runs in the background.
  void file_handed();
  void close_later();
  void show_status(std::string text, bool error);
  // Brings the draft journal in line with the notes not filed yet.
  void journal_unfiled();
  tessomar_workspace::journal::Keeper* draft_keeper();
  // Reads what the last session left unfiled into the kept text (once, at setup).
  void read_unfiled();
  // Opens the quick-write window with the kept text of the last session, once signed in.
  void offer_kept_note();

  TrayState state_;
  std::unique_ptr<TrayBackend> tray_;
  std::unique_ptr<HotkeyBackend> hotkey_;
  QTimer pump_;
  std::unique_ptr<tessomar_workspace::journal::Keeper> draft_;
  std::filesystem::path draft_folder_;
};

}  // namespace tessomar_desktop::tray
