/*
 * Drives the AI panel's state: which tab is shown, when a run or review call blocks another, and
 * how results are cleared, rerun or stopped. The shown tab lives in `state_.current` and the
 * others in `state_.tab_slots`, so whatever concerns all runs must look at both. Operations that
 * would start or discard work first ask `gate_open`, then act at once or leave a pending request
 * for `lifecycle_confirm`. Stopping a run raises its shared cancel flag, while dropping a state
 * also aborts its stream.
 */
#include "desktop/ai/ai.h"

#include <utility>

#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/app/clipboard.h"
#include "desktop/cards/cards.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/settings/settings.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::ai {

namespace {

bool busy(const std::optional<AiPanelState>& s) { return s && s->running; }
// A run, a batch accept or a never-again rule of this state is with the companion.
bool with_companion(const std::optional<AiPanelState>& s) { return s && (s->running || s->review_call); }

// Whether a suggestion result is untouched: nothing applied or ignored (an empty list counts).
bool untouched_suggestions(const AiPanelState& s) {
  // No result counts as not untouched, and so does a result of another kind, such as Typst output,
  // so neither takes the shortcut in `lifecycle_request`.
  if (!s.result) return false;
  const auto* suggestions = std::get_if<Suggestions>(&*s.result);
  if (suggestions == nullptr) return false;
  for (const AiSpan& span : suggestions->spans) {
    if (span.status != 0) return false;
  }
  return true;
}

// Only raises the flag shared with the run's thread. `running` stays set, so the gate stays closed
// until the run is finished elsewhere.
void stop_call(AiPanelState& s) {
  if (s.running && s.cancel) s.cancel->store(true);
}

}  // namespace

Ai::~Ai() {
  if (state_.current) {
    stop_call(*state_.current);
    abort_stream(*state_.current);
  }
  // A run continues when its tab is parked, so the slots need the same stop as the shown state.
  for (auto& slot : state_.tab_slots) {
    if (!slot) continue;
    stop_call(*slot);
    abort_stream(*slot);
  }
}

bool Ai::runs_may_bill() const {
  return app().settings().state().engines.engine_panel.current_engine == engines::kCloud;
}

std::string_view Ai::billing_key(std::string_view billed, std::string_view unbilled) const {
  return runs_may_bill() ? billed : unbilled;
}

// Stricter than `working_tab`: a retiring run or a review call closes the gate although no tab
// counts as working.
bool Ai::gate_open() const {
  if (!state_.retiring.empty() || with_companion(state_.current)) return false;
  for (const auto& slot : state_.tab_slots) {
    if (with_companion(slot)) return false;
  }
  return true;
}

std::optional<AiTab> Ai::working_tab() const {
  if (busy(state_.current)) return state_.current->tab;
  for (const auto& slot : state_.tab_slots) {
    if (busy(slot)) return slot->tab;
  }
  return std::nullopt;
}

void Ai::open_panel() {
  if (state_.panel_open) {
    state_.panel_open = false;
    changed();
    return;
  }
  app().analysis().close_panel();
  if (app().studio().state().ref_card_id) app().studio().close_ref_card();
  if (!state_.current) state_.current.emplace(AiTab::check);
  state_.panel_open = true;
  ensure_caps();
  refresh_typeset_prompts();
  changed();
}

std::optional<std::string_view> Ai::command_disabled_reason() const {
  if (app().frame().state().focus_mode) return "cmdk.no_preview_in_focus";
  // An open panel can be closed again even when the editor holds no card file, so this test comes
  // before the card test.
  if (state_.panel_open) return std::nullopt;
  if (!app().cards().editing_is_file()) return "cmdk.need_card_ai";
  return std::nullopt;
}

// Does not call `changed()`, unlike `dismiss`; a caller that needs a redraw asks for it itself.
void Ai::close_panel() { state_.panel_open = false; }

bool Ai::dismiss() {
  if (!state_.panel_open) return false;
  // The first Escape only withdraws the confirmation; a second one hides the panel.
  if (state_.current && state_.current->pending_lifecycle != AiPending::none) {
    state_.current->pending_lifecycle = AiPending::none;
    changed();
    return true;
  }
  state_.panel_open = false;
  changed();
  return true;
}

void Ai::set_tab(AiTab tab) {
  if (state_.current && state_.current->tab == tab) return;
  // The tab's enum value is its slot index. Going from check to coach parks the check state in
  // check's slot, then takes coach's state out of its own, so a tab's state is never in both
  // places.
  if (state_.current) {
    const auto parked = static_cast<std::size_t>(state_.current->tab);
    state_.tab_slots[parked] = std::move(state_.current);
    // A moved-from optional still holds a value, so it must be reset to count as empty; the same
    // goes for the slot below.
    state_.current.reset();
  }
  std::optional<AiPanelState>& slot = state_.tab_slots[static_cast<std::size_t>(tab)];
  if (slot) {
    state_.current = std::move(slot);
    slot.reset();
  } else {
    state_.current.emplace(tab);
  }
  changed();
}

void Ai::lifecycle_request(bool rerun) {
  if (!gate_open() || !state_.current) return;
  AiPanelState& s = *state_.current;
  if (!s.result) {
    if (rerun) run();
    return;
  }
  // Clearing skips the confirmation only if no decision would be lost: three suggestions all at
  // status 0 go at once, but with one at another status the request waits. A rerun over an
  // existing result is confirmed in every case.
  if (!rerun && (s.tab == AiTab::check || s.tab == AiTab::coach) && untouched_suggestions(s)) {
    clear_current();
    return;
  }
  s.pending_lifecycle = rerun ? AiPending::rerun : AiPending::clear;
  changed();
}

void Ai::lifecycle_confirm() {
  if (!gate_open() || !state_.current) return;
  // Taken out before acting, so a second confirm finds nothing to do. With the gate closed the
  // function has already returned and the request stays pending.
  const AiPending pending = std::exchange(state_.current->pending_lifecycle, AiPending::none);
  if (pending == AiPending::rerun) {
    run();
  } else if (pending == AiPending::clear) {
    clear_current();
  }
  changed();
}

void Ai::lifecycle_cancel() {
  if (!state_.current) return;
  state_.current->pending_lifecycle = AiPending::none;
  changed();
}

void Ai::clear_current() {
  if (state_.current) {
    // Copied first because `emplace` destroys the old state before building the new one.
    const AiTab tab = state_.current->tab;
    state_.current.emplace(tab);
  }
  changed();
}

void Ai::stop_waiting() {
  // A state with progress belongs to a long run, which ends through `cancel_long` and can keep
  // finished parts; the code below drops the answer.
  if (state_.current && state_.current->progress) {
    cancel_long();
    return;
  }
  if (!state_.current || !state_.current->running || state_.current->stop_requested) return;
  state_.current->stop_requested = true;
  stop_call(*state_.current);
  changed();
}

void Ai::return_to_target() {
  if (!state_.current || !state_.current->target_card) return;
  app().studio().select(*state_.current->target_card);
}

void Ai::toggle_error_detail() {
  if (!state_.current || !state_.current->error_detail) return;
  state_.current->error_detail->open = !state_.current->error_detail->open;
  changed();
}

void Ai::toggle_source() {
  if (!state_.current || !state_.current->result) return;
  const auto* out = std::get_if<TypstOutput>(&*state_.current->result);
  if (out == nullptr) return;
  const std::uint64_t fp = source_fingerprint(*out->typst);
  std::optional<std::uint64_t>& shown = state_.current->source_shown;
  // Remembers which output is shown rather than a plain yes or no, so a new output with another
  // fingerprint starts with its source hidden.
  shown = shown == fp ? std::nullopt : std::optional(fp);
  changed();
}

void Ai::copy_typst() {
  if (!state_.current || !state_.current->result) return;
  const auto* out = std::get_if<TypstOutput>(&*state_.current->result);
  if (out == nullptr) return;
  switch (copy_text_checked(*out->typst)) {
    case CopyOutcome::Copied: app().flash_outcome(i18n::tr("ai.copied"), false); break;
    case CopyOutcome::Empty: app().flash_outcome(i18n::tr("ai.copy_empty"), false); break;
    case CopyOutcome::NoClipboard: app().flash_outcome(i18n::tr("chat.copy_no_clipboard"), true); break;
    case CopyOutcome::Mismatch: app().flash_outcome(i18n::tr("chat.copy_mismatch"), true); break;
  }
  changed();
}

void Ai::body_scrolled(int y) {
  if (state_.current) state_.current->body_scroll = y;
}

void Ai::list_scrolled(int y) {
  if (state_.current) state_.current->list_scroll = y;
}

void Ai::clear_session() {
  // The answers of runs under way find no state any more; their companions need not run on.
  if (state_.current) {
    stop_call(*state_.current);
    abort_stream(*state_.current);
  }
  for (auto& slot : state_.tab_slots) {
    if (slot) {
      // Both stops come before the reset, since the cancel flag is reached through the state.
      stop_call(*slot);
      abort_stream(*slot);
    }
    slot.reset();
  }
  state_.current.reset();
  state_.panel_open = false;
  changed();
}

void Ai::account_changed() {
  // Raised before the states go, so an answer started under the earlier account no longer matches.
  state_.account_generation += 1;
  clear_session();
  // A listing under way lists the profile that went: its answer is dropped (its generation is
  // passed) and the next opening of the panel lists afresh.
  TypesetPrompts& prompts = state_.prompts;
  prompts.rows.reset();
  // Cleared so that the next refresh starts a listing of its own instead of folding into the old
  // one.
  prompts.listing = false;
  prompts.relist = false;
  prompts.list_generation += 1;
  changed();
}

void Ai::side_panel_claimed() { close_panel(); }

void Ai::screen_changed(Screen /*from*/, Screen /*to*/) { close_panel(); }

void Ai::reset_for_project() { clear_session(); }

}  // namespace tessomar_desktop::ai
