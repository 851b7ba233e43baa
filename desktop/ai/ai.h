#pragma once
// The AI assistant panel of the card in the editor and its runs. Each of the four tabs (check,
// polish, analysis, typesetting) keeps its own state: the shown tab's is the current one, the
// others wait in their slots, and a run whose tab is not shown completes into its slot.
//
// One AI request at a time in the whole window (the AI gate): no run starts while any tab's run is
// under way or a run's companion may still be alive (`retiring`); while the gate is closed the
// starting operations return without a word and the panel says why. Every run takes a generation
// from one counter; its answer is applied only to the state whose last run carries it, and only
// under the account it started under. A run the author stops has its companion killed and reaped;
// its answer is then dropped with a notice. The run itself goes to the companion on a thread of
// its own, with the card's canonical text on standard input.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/ai/ai_state.h"
#include "desktop/app/feature.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::ai {

// The companion's time limit for a one-shot run.
inline constexpr std::chrono::seconds kRunLimit{1080};
// The companion's time limit for a saved-request call.
inline constexpr std::chrono::seconds kPromptLimit{10};
// The companion's time limits for its capabilities and for a long card's plan.
inline constexpr std::chrono::seconds kCapsLimit{10};
inline constexpr std::chrono::seconds kPlanLimit{30};
// How long a stopped long run's companion may take to end by itself before it is killed.
inline constexpr std::chrono::seconds kStopGrace{5};

class Ai : public Feature {
 public:
  explicit Ai(App& app);
  // Runs still under way end with the window: their companions are killed and reaped.
  ~Ai() override;

  const AiState& state() const { return state_; }

  // The AI gate: open while no run is retiring and no tab's run, batch accept or never-again rule is
  // with the companion.
  bool gate_open() const;
  // The tab whose run is under way: the shown one first, then the slots in tab order.
  std::optional<AiTab> working_tab() const;
  // Whether runs may be billed: only on the cloud engine. A local engine, the fixed rules and an
  // engine not known bill nothing, so their texts never speak of billing.
  bool runs_may_bill() const;
  // `billed` when runs may be billed, else `unbilled`: the key of a text that follows the engine.
  std::string_view billing_key(std::string_view billed, std::string_view unbilled) const;

  // The editor header's button: shows the panel (closing the statistics panel and the reference
  // card; the check tab the first time), or hides it. Hiding keeps every tab and run.
  void open_panel();
  // The key of the reason the button is refused now, else none.
  std::optional<std::string_view> command_disabled_reason() const;
  // Hides the panel; every tab state and run stays.
  void close_panel();
  // Escape: withdraws a pending confirmation, else hides the panel; false when neither was there.
  bool dismiss();

  // Shows a tab: its kept state, or a fresh one the first time.
  void set_tab(AiTab tab);
  // Runs the shown tab's job on the card in the editor (the panel's run button).
  void run();
  // The author asked to run again (`rerun`) or to clear the results: at once where nothing would be
  // lost, else after a confirmation.
  void lifecycle_request(bool rerun);
  void lifecycle_confirm();
  void lifecycle_cancel();
  // Stops receiving the shown tab's run: its companion is killed, its answer dropped.
  void stop_waiting();
  // The result's own card back in the editor.
  void return_to_target();
  // Shows or hides the Typst source of the shown result.
  void toggle_source();
  // Opens or closes the server's own words behind the shown error line.
  void toggle_error_detail();
  // Copies the shown Typst source and says how it went.
  void copy_typst();
  // The typesetting result's save button: the whole Typst `source` becomes a new Typst card beside
  // the run's card (at the top level when that card is gone), which opens; once this output was
  // saved as a card that still exists, that card opens instead of another being made.
  void save_typeset_as_card(const std::string& source);
  // The card the shown Typst output was saved as, while the open project has it.
  std::optional<std::string> saved_layout_card() const;
  // A save of the shown output wrote its card file but the tree has not taken it in yet: the output
  // is not offered for saving again.
  bool layout_awaits_tree() const;
  // Saves the request in the typesetting box with the companion under an automatic name; one save
  // or delete at a time, another meanwhile is dropped.
  void save_typeset_prompt();
  // Deletes one saved request.
  void delete_typeset_prompt(const std::string& slug);
  // Lists the saved requests again. Asks that come while a listing is under way fold into one more
  // listing after it.
  void refresh_typeset_prompts();
  // Where the panel body and the suggestion list were scrolled to; no render pass.
  void body_scrolled(int y);
  void list_scrolled(int y);

  // A long card (one longer than the companion takes in one call) is planned first and runs only
  // once the author confirms the plan; it then streams part by part (long_run_ops.cpp).
  //
  // Asks the companion once per run of the application what it takes, after deleting the long
  // runs' temporary files a day old.
  void ensure_caps();
  // The confirmation card's buttons: start the streamed run, once the card's text is in its private
  // file (written in the background), or drop the plan.
  void confirm_start();
  void confirm_back();
  // The progress view's Stop: the companion finishes the part under way and answers with what it
  // made; one that does not end within `kStopGrace` is killed, and what it sent is kept.
  void cancel_long();
  // The author gives up waiting for a finished run's companion to end: the AI gate opens.
  void force_release();
  // ---- Reviewing a check or polish result's suggestions (review_ops.cpp) ----
  // Every AI edit first checks that the editor shows the run's card with exactly the text the
  // suggestions' ranges count in (its fingerprint); otherwise the error line says the result is
  // stale and nothing is edited. Single decisions are recorded with the companion, in the project
  // that was open at the click; batch decisions are not.

  // The editor's text when it still is the shown result's source; else none, with the stale line.
  std::optional<std::string> anchor_ok();
  // Applies one pending suggestion to the editor, moving the ranges of those after it.
  void apply_span(std::size_t index);
  // Ignores a pending suggestion, or restores an ignored one to pending. No text check: the text
  // may have moved on.
  void ignore_span(std::size_t index);
  // Sets a suggestion aside once its never-again rule is stored, when the editor still shows the
  // card of the click (`card`) and the suggestion is still the one clicked.
  void mark_ignored(std::size_t index, const SpanIdentity& clicked, const std::optional<std::string>& card);
  // Tells the companion never to make this check suggestion's change again (or never to touch its
  // wording when the advice is blank).
  void never_again(std::size_t index);
  // The review bar: asks for a batch accept or ignore (confirmed in the bar), withdraws it, carries
  // it out, and takes the last batch accept back. Once a batch accept has edited the card, the
  // keyboard is on the suggestion list while the panel shows it, else on the editor.
  void review_request(ReviewRequest kind);
  void review_cancel();
  void review_confirm();
  void review_undo();
  // A suggestion's row was clicked: the editor's caret goes to its start, the row is selected and
  // the list takes the keyboard.
  void review_locate(std::size_t index);
  // An arrow key on the suggestion list (`modified`: any modifier held); false when it is left to
  // other handlers.
  enum class ReviewKey : std::uint8_t { up, down, other };
  bool review_key(ReviewKey key, bool modified);
  // Opens or closes the box of findings held back by the author's rules.
  void toggle_blocked();
  // Whether the rows' controls are locked now: a review call or a confirmation is open, or the
  // editor shows another card than the run's.
  bool review_locked() const;
  // Whether the editor shows the shown result's card (no card on either side counts as the same).
  bool on_run_card() const;

  // Someone signed in or out: every tab state goes and answers under way are dropped, the saved
  // requests (the signed-in profile's) with them.
  void account_changed();
  // Every AI answer under way belongs to the account it started under.
  void signed_in_changed() override { account_changed(); }

  // What it shows over the window and what Escape closes of it.
  void add_to_window(Surfaces& window) override;
  void reset_for_project() override;
  void side_panel_claimed() override;
  // Another screen hides the panel.
  void screen_changed(Screen from, Screen to) override;

  // How a run's companion call is made, on the run's own thread. Tests put a held call here.
  std::function<Fallible<jobs::Value>(const jobs::Args&, const std::string& body, const SharedFlag& cancel)>
      call_companion;
  // How a saved-request call (save, delete, listing) is made, on a pool thread. Tests put a held
  // call here.
  std::function<Fallible<jobs::Value>(const jobs::Args&, const std::optional<std::string>& input)> call_prompts;
  // How a long card's streamed run is started. Tests put a stream of their own here.
  std::function<Fallible<jobs::StreamJob>(const jobs::Args&, jobs::EventSender)> spawn_stream;
  // How the next look at a finished long run's companion waits: after `ms`, on the UI thread.
  // Tests put a manual clock here; the default is a timer with `App` as its context.
  std::function<void(int ms, std::function<void()> fire)> release_timer;
  // How a review call (a batch accept, a decision record, a never-again rule) is made, on a pool
  // thread. Tests put a held or scripted call here.
  std::function<Fallible<jobs::Value>(const jobs::Args&, const std::optional<std::string>& input,
                                             std::chrono::seconds limit)>
      call_review;

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* typeset_hint_input() const { return typeset_hint_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* typeset_hint_input_ = nullptr;

  // Drops every tab state and hides the panel; runs under way are stopped.
  void clear_session();
  // The shown tab's state replaced by a fresh one of the same tab.
  void clear_current();
  // Takes the next run generation.
  std::uint64_t next_generation();
  // Sends a save or delete of a saved request unless one is under way; on success says `done_key`
  // and lists the requests again, on failure shows the companion's message.
  void write_prompt(jobs::Args args, std::optional<std::string> input, const char* done_key);
  // Applies the answer of run `gen` of `tab`, started under `account`.
  void take_answer(AiTab tab, std::uint64_t gen, Generation account, const std::string& body,
                   Fallible<jobs::Value> outcome);
  // Runs `body` on the state of `tab` whose last run is `gen`, wherever it waits; false when there
  // is none.
  bool with_run(AiTab tab, std::uint64_t gen, const std::function<void(AiPanelState&)>& body);

  // The long road of `s` for `body` of `card`: the typesetting tab's card, or the plan asked for.
  void run_long(AiPanelState& s, const std::string& body, const std::optional<std::string>& card);
  void take_plan(AiTab tab, std::uint64_t gen, Generation account, const std::optional<std::string>& card,
                 std::string body, Fallible<jobs::Value> outcome);
  // The private file of run `gen` of `tab`, started under `account` for `editing`, was `written`
  // (or not): the streamed run of `plan` starts, unless the run was stopped, replaced or dropped
  // meanwhile, in which case the file goes.
  void start_stream(AiTab tab, std::uint64_t gen, Generation account, const std::optional<std::string>& editing,
                    const std::filesystem::path& file, const AiConfirm& plan, bool written);
  // Spawns the streamed run of `plan` on `file` for `s` and listens to it; false, with the error
  // line, when the companion could not be started.
  bool launch_stream(AiPanelState& s, const std::optional<std::string>& editing, const std::filesystem::path& file,
                     const AiConfirm& plan);
  // One event of the streamed run `gen` of `tab`, started under `account` for `card` and `body`;
  // true once the stream has ended, after which the companion is waited for.
  bool take_stream_event(AiTab tab, std::uint64_t gen, Generation account, const std::optional<std::string>& card,
                         const std::string& body, const std::shared_ptr<jobs::ReapLatch>& latch,
                         std::optional<jobs::StreamEvent> event);
  void apply_stream_event(AiPanelState& s, Generation account, const std::optional<std::string>& card,
                          const std::string& body, const std::optional<jobs::StreamEvent>& event);
  // The result made of a final event or a snapshot with `note` above it, or `note` as the error
  // line when nothing was completed.
  void finish_partial(AiPanelState& s, const Json& made, const std::string& body, const i18n::Phrase& note);
  // Whether the card the tab's last run read is a Typst card (its report counts what it shows).
  bool read_typst(const AiPanelState& s) const;
  // Keeps `detail` with the state's error line, for the author to open; none drops what was kept.
  static void explain_error(AiPanelState& s, std::optional<std::string> detail);
  // Drops the streamed run of `s` at once: no result, no message; its companion is stopped.
  void abort_stream(AiPanelState& s);
  // Looks whether run `gen`'s companion has ended, after `waited` of waiting and `looks` looks.
  void await_release(std::uint64_t gen, std::shared_ptr<jobs::ReapLatch> latch, std::size_t looks,
                     std::chrono::milliseconds waited);
  // Where a decision record goes: the root of the project open at the click and the open generation
  // then; none with no project open.
  struct DecisionPlace {
    std::string root;
    Generation open_generation = 0;
  };
  std::optional<DecisionPlace> decision_place() const;
  // Records one decision on the suggestion `id` in the project of `place`; an answer that does not
  // confirm it says so in a toast. Nothing is sent without an id, an event id or a place, nor once
  // another project was opened.
  void record_decision(const std::optional<std::string>& id, DecisionKind kind, std::optional<RuleNote> rule,
                       const ClickMoment& moment, const std::optional<DecisionPlace>& place);
  // The review guard: the gate is open and the shown state has no pending lifecycle request.
  bool review_guard() const;
  // A batch accept's answer for the state of `tab` whose last run is `gen`.
  struct BatchContext;
  void take_plan(const std::shared_ptr<BatchContext>& context, Fallible<EditPlan> outcome);
  // Replaces the UTF-16 units [from, to) of the editor by `text` after a checkpoint, as typing.
  void edit_editor(std::size_t from, std::size_t to, const std::string& text);

  AiState state_;
};

}  // namespace tessomar_desktop::ai
