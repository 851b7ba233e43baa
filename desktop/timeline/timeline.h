#pragma once
// The version timeline of the open project, kept through the companion's `version` commands:
// whether it is on, the moments of the card in the editor, switching it on, restoring a card to a
// moment, the history panel, and the checkpoints. Every companion call runs off the UI thread; an
// answer is applied only while the project it was asked for is still the open one.
//
// Checkpoints: one save runs per project root at a time; at most one checkpoint waits behind it,
// the newest, a manual one before any automatic one. A manual checkpoint first has the card's
// text, as it was at the key press, written in the background, and goes once that write landed;
// what is made meanwhile waits behind it. Automatic checkpoints are taken when a card
// is left, when another project replaces the open one, and 120 s after the last edit code made in
// the editor; a pause or a card switch within 600 s of the last new moment takes none.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "desktop/app/feature.h"
#include "desktop/jobs/jobs.h"
#include "desktop/save/editor_state.h"
#include "desktop/timeline/timeline_state.h"

namespace tessomar_desktop::timeline {

class Timeline : public Feature {
 public:
  // Registers the key that saves a moment.
  explicit Timeline(App& app);

  const TimelineState& state() const { return state_; }

  // Reads whether the timeline is on and the moments of the card in the editor (of the whole
  // project when no card is open); with no project open the state is cleared at once. Only the
  // newest refresh's answer is applied.
  void refresh();
  // The history panel's Try Again while the companion refuses the history: reads the timeline
  // again, and tells the refusal again when it still stands.
  void retry();
  // Switches the timeline on for the open project; `accept_outer` is the author's consent to keep
  // it inside their own repository. One switch-on per project at a time.
  void enable(bool accept_outer);
  bool enabling_now() const;
  // Saves the editor, then restores its card to the moment `id`; the companion keeps the current
  // text as a moment first. The editor then shows the card as read from disk.
  void restore_moment(const std::string& id);
  // The history button: opens the history panel (reading the timeline again) or closes it.
  void toggle_history();
  // Whether the history panel is the open studio overlay.
  bool history_open() const;
  // The manual checkpoint, with the history panel's note (Ctrl+S and the keep-this-moment button).
  void save_moment();
  // An automatic checkpoint of the card in view, when the timeline is on without a pending consent.
  void auto_checkpoint(CheckpointReason reason);
  // Signing out drops the checkpoints waiting behind running saves; the saves under way finish.
  void signed_out() override;

  void before_project_change() override;
  void reset_for_project() override;
  // The card about to be left in the editor gets its checkpoint.
  void add_to_window(Surfaces& window) override;
  void after_editor_edit() override;

  // The clock of the checkpoint spacing and the scheduler of the paused-writing timer; tests put
  // manual ones here. Empty: the steady clock and a timer with `App` as its context.
  std::function<Instant()> clock;
  std::function<void(int ms, std::function<void()> fire)> timer;

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* moment_note_input() const { return moment_note_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* moment_note_input_ = nullptr;

  Instant now() const;
  void make_checkpoint(const std::string& note, bool manual);
  // Sends one checkpoint to its own project's timeline, or has it wait behind the save running or
  // the card's write landing for that project.
  void queue_checkpoint(QueuedCheckpoint checkpoint);
  void send_checkpoint(QueuedCheckpoint checkpoint);
  // The checkpoint waiting for `root` goes, unless a save of it still runs.
  void send_waiting(const std::string& root);
  // The card's write that the manual checkpoint `ask` waits for has landed (or was refused: told).
  void card_landed(const std::string& root, std::uint64_t ask, std::optional<SyncRefusal> refused);
  void apply_save_answer(const QueuedCheckpoint& sent, Generation gen, Fallible<jobs::Value> answer);
  // Arms the paused-writing checkpoint, unless a newer edit came or another card was opened.
  void schedule_pause_checkpoint();
  // Reads the timeline again; `asked` when the author asked for it (a refusal is told again).
  void read_again(bool asked);
  // Keeps what `answer` says of a refused history: a refusal is held and told when it is new or the
  // author asked (`asked`); an answer that went through ends the one held. True for a refusal.
  bool hear_refusal(const Fallible<jobs::Value>& answer, bool asked);
  // Takes an older snapshot folder of the open project into its timeline, once per open and only
  // while the timeline is on without a pending consent.
  void merge_snapshots();

  TimelineState state_;
};

}  // namespace tessomar_desktop::timeline
