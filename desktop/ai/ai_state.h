#pragma once
// The AI assistant panel of the card in the editor and its runs: the state of the tab on screen,
// the tab tab_slots where the other tabs' states wait, and what every run of the window shares (the
// run generations and the runs whose companion may still be alive).

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/ai/ai_result.h"
#include "desktop/ai/long_run.h"
#include "desktop/ai/review.h"
#include "desktop/ai/typeset_prompts.h"
#include "desktop/app/app_types.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop {

// A long card's streamed run while the window listens to it.
struct AiProgress {
  // The latest snapshot of what the run has made; the partial result comes from it when the
  // stream ends without a final event.
  std::optional<ai::Json> snapshot;
  std::shared_ptr<jobs::JobHandle> job;
  // The companion's standard input, never written: closing it asks the run to stop.
  std::optional<jobs::Fd> input;
  std::filesystem::path file;
  std::string plan_fp;
  // None once a step did not say what it billed.
  std::optional<std::uint64_t> billed = 0;
  std::uint64_t completed = 0;
  std::uint64_t planned = 0;
  bool stopping = false;
};

// The server's own words behind an error line, shown only when the author opens them. They belong
// to the line they explain: once the error line says something else they are not shown.
struct ErrorDetail {
  i18n::Phrase error;
  std::string detail;
  bool open = false;
};

// A request of the author's that waits for a confirmation.
enum class AiPending : std::uint8_t { clear = 0, rerun = 1, none = 2 };

// One tab's state: the last run started from it, its result and record, its notices. Moved between
// the shown position and its slot, never shared.
struct AiPanelState {
  ai::AiTab tab = ai::AiTab::check;
  // The generation of the last run started from this state; 0 before the first.
  std::uint64_t run_gen = 0;
  bool running = false;
  // The author stopped receiving the run under way: its answer is dropped.
  bool stop_requested = false;
  // Raised to end the run's companion call; the call kills and reaps its child.
  SharedFlag cancel;
  AiPending pending_lifecycle = AiPending::none;
  // The error line, worded in the interface language each time it is shown.
  std::optional<i18n::Phrase> error;
  std::optional<ErrorDetail> error_detail;
  std::optional<ai::AiResult> result;
  std::optional<ai::RunBill> run_bill;
  // The card the last run read, its title then, and the fingerprint of the body it read.
  std::string target_title;
  std::optional<std::string> target_card;
  std::optional<std::string> source_fp;
  std::optional<std::string> typeset_request;
  // The card this Typst output was saved as; a new run forgets both. `saved_file` is the card file
  // a save wrote whose record failed: it stands for the card until the tree takes the file in.
  std::optional<std::string> saved_card;
  std::optional<std::string> saved_file;
  // The Typst source is shown while this is the fingerprint of the source on screen.
  std::optional<std::uint64_t> source_shown;
  // Where the panel body and the suggestion list were scrolled to.
  int body_scroll = 0;
  int list_scroll = 0;
  // The long-card road: the plan is being made (or, once confirmed, the card's text is being put
  // in its private file: nothing has left this computer yet), a long card on the typesetting tab,
  // the plan waiting for the author's word, the streamed run, and the note above a partial result.
  bool planning = false;
  bool long_typeset = false;
  std::optional<ai::AiConfirm> confirm;
  std::optional<AiProgress> progress;
  std::optional<ai::PartialNote> partial_notice;
  // Reviewing the suggestions: a batch request waiting for its confirmation; a batch accept or a
  // never-again rule with the companion (the AI gate is closed meanwhile); the suggestion last
  // located; the undo record of the last batch accept; the held-back list the author opened, by
  // its fingerprint.
  ai::ReviewRequest pending_review = ai::ReviewRequest::none;
  bool review_call = false;
  std::optional<std::size_t> review_cursor;
  std::optional<ai::ReviewUndo> review_undo;
  std::optional<std::uint64_t> blocked_open;

  explicit AiPanelState(ai::AiTab t = ai::AiTab::check) : tab(t) {}
};

// The saved typesetting requests and the companion calls about them.
struct TypesetPrompts {
  // None until a listing was read once; a failed or unreadable listing leaves it as it was.
  std::optional<std::vector<ai::PromptRow>> rows;
  // A listing is with the companion; `relist`: another was asked for meanwhile.
  bool listing = false;
  bool relist = false;
  // Raised by every listing started (and when the account changes): an older listing's answer is
  // dropped.
  std::uint64_t list_generation = 0;
  // A save or a delete is with the companion; another one meanwhile is dropped.
  bool writing = false;
};

struct AiState {
  bool panel_open = false;
  // The state of the tab on screen, and the slot of each tab whose state waits while another shows.
  // At most one state per tab; the slot of the shown tab is empty; no slot holds a state while no
  // tab is shown.
  std::optional<AiPanelState> current;
  std::array<std::optional<AiPanelState>, ai::kTabCount> tab_slots;
  // Gives every run of the window its generation: never 0, never reused.
  std::uint64_t run_counter = 0;
  // Runs whose companion may still be alive; no run starts while one is here.
  std::set<std::uint64_t> retiring;
  // Raised at every sign-in and sign-out; an answer started under another is dropped.
  Generation account_generation = 0;
  // The companion's limits, asked for once when the panel first opens; none until a usable answer.
  std::optional<ai::AiCaps> caps;
  bool caps_requested = false;
  // A finished long run's companion has not ended for a while: the author may release the slot.
  bool retire_stuck = false;
  // Raised to give the keyboard to the shown suggestion list: a located suggestion, or a batch
  // accept whose list still has rows. The panel applies it after every other focus move of the
  // pass, so it also wins over the editor's ask for the keyboard after the batch's edit.
  Generation list_focus_request = 0;
  TypesetPrompts prompts;
};

}  // namespace tessomar_desktop
