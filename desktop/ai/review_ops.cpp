// Reviewing a check or polish result's suggestions: the text check before every AI edit, applying,
// ignoring and restoring one suggestion, never-again rules, the batch accept checked on the machine
// with its one-step undo, batch ignore, locating a suggestion, and the decision records of single
// clicks.

#include <utility>

#include "common/ident.h"
#include "common/text_clean.h"
#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop::ai {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::fingerprint_text;

namespace {

constexpr std::chrono::seconds kDecideLimit{20};
constexpr std::chrono::seconds kNeverLimit{20};
constexpr std::chrono::seconds kApplySpansLimit{30};

// Null when there is no result or it is of another kind. The pointer leads into the state, so it
// must not be used once the result has been replaced or reset.
Suggestions* suggestions_of(AiPanelState& s) { return s.result ? std::get_if<Suggestions>(&*s.result) : nullptr; }

i18n::Phrase stale_line() { return i18n::Phrase::of("ai.stale"); }

// The editor counts UTF-16 units while suggestions count code points. One character outside the
// basic plane is 1 code point but 2 units, so a count of code points would leave the end of such a
// text unreplaced.
std::size_t utf16_length(std::string_view text) { return utf8::char_to_utf16(text, utf8::count_chars(text)); }

// What the background part of a batch accept hands back: the checked plan, or the runner's failure,
// or neither when the answer is not a plan the edits make (unrecognized).
struct BatchAnswer {
  // At most one of the two is set, and the completion step looks at the failure first.
  std::optional<EditPlan> plan;
  std::optional<Failure> failure;
};

}  // namespace

// Everything a batch accept keeps from its confirmation until its answer is back.
struct Ai::BatchContext {
  // The exact text the request was built from; `take_plan` compares the editor with it, and an
  // undo later puts it back.
  std::string text;
  std::vector<AiSpan> spans;
  std::vector<Blocked> blocked;
  // Positions in `spans`, ascending because they are collected in list order, as
  // `update_decisions` needs.
  std::vector<std::size_t> chosen;
  std::vector<tessomar_insight::span_edits::SpanEdit> edits;
  std::optional<std::string> card;
  AiTab tab = AiTab::check;
  // Together with the tab this names the run the answer belongs to, so that an answer for a
  // replaced run finds nothing to change.
  std::uint64_t gen = 0;
  // The account, the opened project and the card at the time of confirmation. If one of them has
  // changed when the answer arrives, the plan is refused as stale.
  Generation account = 0;
  Generation opened = 0;
};

bool Ai::on_run_card() const {
  return state_.current && state_.current->target_card == app().save().state().editing_id;
}

// The common entry check for actions on a suggestion. It also ensures that `state_.current` is
// set, so callers that pass it may dereference that at once.
bool Ai::review_guard() const {
  return gate_open() && state_.current && state_.current->pending_lifecycle == AiPending::none;
}

// True while a call is running, a question waits for its answer, or another card is in the editor.
// Without a current run there is nothing to lock, so the answer is false.
bool Ai::review_locked() const {
  if (!state_.current) return false;
  const AiPanelState& s = *state_.current;
  return s.review_call || s.pending_review != ReviewRequest::none || s.pending_lifecycle != AiPending::none ||
         !on_run_card();
}

// Returns the editor's text if the suggestion ranges still apply to it. Otherwise it cancels a
// waiting batch request, shows the stale line and returns none, so callers need not report the
// failure themselves.
std::optional<std::string> Ai::anchor_ok() {
  std::string text = app().editor()->text();
  if (!state_.current) return std::nullopt;
  AiPanelState& s = *state_.current;
  // The ranges count code points of the very text the run read: the whole text must still be it,
  // on the same card.
  if (on_run_card() && s.source_fp && fingerprint_text(text) == *s.source_fp) {
    // Only the stale line is cleared; an error with another cause stays on view.
    if (s.error == stale_line()) s.error.reset();
    return text;
  }
  s.pending_review = ReviewRequest::none;
  s.error = stale_line();
  changed();
  return std::nullopt;
}

// The text changes of applying, batch accept and undo all pass through here, so the application is
// told after each one. `from` and `to` are UTF-16 units. Callers look the run's state up again
// afterwards instead of relying on earlier references.
void Ai::edit_editor(std::size_t from, std::size_t to, const std::string& text) {
  app().editor()->replace_range(from, to, text);
  app().after_editor_edit();
}

// Taken at the click, before any edit or background call, so that `record_decision` can tell
// whether the same project is still open. The generation also tells apart two openings of the same
// folder.
std::optional<Ai::DecisionPlace> Ai::decision_place() const {
  const tessomar_project::Project* project = app().session().project();
  if (project == nullptr) return std::nullopt;
  return DecisionPlace{project->root().string(), app().session().state().open_generation};
}

void Ai::record_decision(const std::optional<std::string>& id, DecisionKind kind, std::optional<RuleNote> rule,
                         const ClickMoment& moment, const std::optional<DecisionPlace>& place) {
  // The record belongs to the project of the click: once another was opened (or it was closed), it
  // is dropped rather than filed in the wrong revision log.
  if (!place || app().session().project() == nullptr ||
      app().session().state().open_generation != place->open_generation)
    return;
  // A suggestion without a usable id, or a click without an event id, can't be recorded and is
  // passed over without a message.
  if (!id || utf8::is_blank(*id) || moment.event_id.empty()) return;
  const std::string payload = decisions_payload({Decision{moment.event_id, *id, kind, std::move(rule), moment.ms}});
  app().run_in_background(
      [call = call_review, args = decide_args(place->root), payload] { return call(args, payload, kDecideLimit); },
      [](App& a, Fallible<jobs::Value> outcome) {
        // One decision was sent, so exactly one durable result must come back. A failure is only
        // reported: the edit and the suggestion's status stay as they are.
        if (!decisions_confirmed(outcome.ok() ? &outcome.value() : nullptr, 1)) {
          a.flash_err(i18n::tr("ai.record_unconfirmed"));
          a.notify();
        }
      });
}

// Applies one pending suggestion: check the text, move the later suggestions, save a checkpoint,
// edit, then take a new fingerprint. The list is updated before the editor, so it already fits the
// new text when the edit is announced.
void Ai::apply_span(std::size_t index) {
  if (!review_guard()) return;
  const std::optional<std::string> text = anchor_ok();
  if (!text) return;
  AiPanelState& s = *state_.current;
  Suggestions* found = suggestions_of(s);
  if (found == nullptr) return;
  // A single decision ends the chance to undo the last batch.
  s.pending_review = ReviewRequest::none;
  s.review_undo.reset();
  if (index >= found->spans.size() || found->spans[index].status != 0) {
    changed();
    return;
  }
  AiSpan& span = found->spans[index];
  // None means the range doesn't fit the text. The whole result is then dropped, as its other
  // ranges can't be relied on either.
  const auto units = cp_range_to_utf16(*text, span.start, span.end);
  if (!units) {
    s.result.reset();
    s.error = stale_line();
    changed();
    return;
  }
  // The moment, place, id and advice are copied before the edit, which may change the state that
  // `span` refers to. The time is thus that of the click and not of the finished edit.
  const ClickMoment moment = ClickMoment::now();
  const std::optional<DecisionPlace> place = decision_place();
  const std::optional<std::string> id = span.id;
  const std::string advice = span.advice;
  // Ranges of a real text fit in 63 bits; the later ones lie past this one's end, so none moves
  // below zero.
  const std::int64_t shift = static_cast<std::int64_t>(utf8::count_chars(advice)) +
                             static_cast<std::int64_t>(span.start) - static_cast<std::int64_t>(span.end);
  span.status = 1;
  for (std::size_t i = index + 1; i < found->spans.size(); ++i) {
    // A negative shift works through unsigned wrap-around. If 10 to 14 is replaced by 1 character,
    // the shift is 1 + 10 - 14 = -3, and a later start of 20 becomes 17. Ignored suggestions move
    // too, because they can be restored.
    found->spans[i].start += static_cast<std::uint64_t>(shift);
    found->spans[i].end += static_cast<std::uint64_t>(shift);
  }
  // This has to come before the edit, or the checkpoint would hold the changed text.
  app().timeline().auto_checkpoint(CheckpointReason::before_ai_edit);
  edit_editor(units->first, units->second, advice);
  // The remaining suggestions count in the edited text from now on.
  if (state_.current) state_.current->source_fp = fingerprint_text(app().editor()->text());
  changed();
  record_decision(id, DecisionKind::accept, std::nullopt, moment, place);
}

// Switches a suggestion between pending and ignored; an applied one is left alone. No text
// changes, so `anchor_ok` isn't needed. Only ignoring is recorded, while restoring sends nothing.
void Ai::ignore_span(std::size_t index) {
  if (!review_guard()) return;
  AiPanelState& s = *state_.current;
  Suggestions* found = suggestions_of(s);
  if (found == nullptr || index >= found->spans.size()) return;
  AiSpan& span = found->spans[index];
  if (span.status == 1) return;
  const bool ignoring = span.status == 0;
  span.status = ignoring ? 2 : 0;
  s.pending_review = ReviewRequest::none;
  s.review_undo.reset();
  changed();
  if (ignoring) record_decision(span.id, DecisionKind::dismiss, std::nullopt, ClickMoment::now(), decision_place());
}

void Ai::mark_ignored(std::size_t index, const SpanIdentity& clicked, const std::optional<std::string>& card) {
  if (card && app().save().state().editing_id != card) return;
  if (!state_.current) return;
  AiPanelState& s = *state_.current;
  Suggestions* found = suggestions_of(s);
  if (found == nullptr || index >= found->spans.size()) return;
  AiSpan& span = found->spans[index];
  // The list may have changed while the call was running, so the position alone proves nothing.
  // The covered text, advice and range must all still be those of the click.
  if (SpanIdentity::of(span) != clicked) return;
  // One that was applied or ignored in the meantime keeps its status.
  if (span.status == 0) {
    span.status = 2;
    s.pending_review = ReviewRequest::none;
    s.review_undo.reset();
  }
  changed();
}

// Stores a rule through a background call and, only if that succeeds, ignores the suggestion and
// records the dismissal. If it fails, the suggestion keeps its status and the error is shown.
void Ai::never_again(std::size_t index) {
  if (!review_guard()) return;
  AiPanelState& s = *state_.current;
  Suggestions* found = suggestions_of(s);
  if (found == nullptr || index >= found->spans.size()) return;
  const AiSpan& span = found->spans[index];
  // A pure insertion has no wording to forbid.
  if (span.original.empty()) return;
  const tessomar_project::Project* project = app().session().project();
  jobs::Args args = never_again_args(span.original, span.advice,
                                     project ? std::optional<std::string>(project->id()) : std::nullopt);
  // These are copies because the list may be gone by the time the call returns.
  const SpanIdentity clicked = SpanIdentity::of(span);
  const std::optional<std::string> id = span.id;
  const ClickMoment moment = ClickMoment::now();
  const std::optional<std::string> card = app().save().state().editing_id;
  const std::optional<DecisionPlace> place = decision_place();
  // Marks the run as busy until the completion step below clears it, whether the call succeeded or
  // failed.
  s.review_call = true;
  const AiTab tab = s.tab;
  const std::uint64_t gen = s.run_gen;
  changed();
  app().run_in_background(
      [call = call_review, args = std::move(args)] { return call(args, std::nullopt, kNeverLimit); },
      [this, tab, gen, index, clicked, id, moment, card, place](App& a, Fallible<jobs::Value> outcome) {
        with_run(tab, gen, [](AiPanelState& st) { st.review_call = false; });
        if (outcome.ok()) {
          mark_ignored(index, clicked, card);
          const std::string w = tessomar_common::in_quotes(clicked.original);
          const bool protect = protects(clicked.advice);
          a.flash(protect ? i18n::trf("ai.never_again_done_protect", {{"a", w}})
                          : i18n::trf("ai.never_again_done",
                                      {{"a", w}, {"b", tessomar_common::in_quotes(clicked.advice)}}));
          // Without a rule id the dismissal isn't recorded, though the suggestion is already
          // ignored and the success message shown. The record carries the moment of the click, not
          // of the answer.
          if (std::optional<std::string> rule = rule_id_of(outcome.value())) {
            record_decision(id, DecisionKind::dismiss_with_rule,
                            RuleNote{*rule, rule_content(clicked.original, clicked.advice), protect}, moment, place);
          }
        } else {
          a.flash_err(outcome.error().message);
        }
        changed();
      });
}

// Only stores the question; nothing happens to the suggestions until `review_confirm`. With no
// pending suggestion there is nothing to ask.
void Ai::review_request(ReviewRequest kind) {
  if (!review_guard()) return;
  AiPanelState& s = *state_.current;
  const Suggestions* found = suggestions_of(s);
  if (found == nullptr || review_counts(found->spans).pending == 0) return;
  s.pending_review = kind;
  changed();
}

void Ai::review_cancel() {
  if (!state_.current) return;
  state_.current->pending_review = ReviewRequest::none;
  changed();
}

void Ai::review_confirm() {
  if (!gate_open() || !state_.current) return;
  AiPanelState& s = *state_.current;
  // Taking the request out and clearing it in one step means a second confirmation finds none and
  // does nothing.
  const ReviewRequest request = std::exchange(s.pending_review, ReviewRequest::none);
  if (request == ReviewRequest::ignore_all) {
    // Ignoring changes no text, so a stale text does not stop it.
    if (Suggestions* found = suggestions_of(s)) {
      for (AiSpan& span : found->spans) {
        if (span.status == 0) span.status = 2;
      }
    }
    // The saved batch state no longer matches the list after this, so its undo ends here.
    s.review_undo.reset();
    changed();
    return;
  }
  if (request == ReviewRequest::none) {
    changed();
    return;
  }
  const std::optional<std::string> text = anchor_ok();
  if (!text || !state_.current) return;
  AiPanelState& now = *state_.current;
  const Suggestions* found = suggestions_of(now);
  if (found == nullptr) return;
  // Shared by the background step and the completion step, so both work from the same copies even
  // if the panel changes in between.
  auto context = std::make_shared<BatchContext>();
  for (std::size_t i = 0; i < found->spans.size(); ++i) {
    if (found->spans[i].status == 0) context->chosen.push_back(i);
  }
  if (context->chosen.empty()) return;
  context->text = *text;
  context->spans = found->spans;
  context->blocked = found->blocked;
  context->edits = span_edits_of(found->spans, context->chosen);
  context->card = app().save().state().editing_id;
  context->tab = now.tab;
  context->gen = now.run_gen;
  context->account = state_.account_generation;
  context->opened = app().session().state().open_generation;
  // Built from the same text and positions as the edits in the context, so the answer can be
  // checked against them.
  std::string request_text = apply_spans_request(*text, found->spans, context->chosen);
  now.error.reset();
  now.review_call = true;
  changed();
  app().run_in_background(
      [call = call_review, context, request_text = std::move(request_text)] {
        Fallible<jobs::Value> outcome = call(apply_spans_args(), request_text, kApplySpansLimit);
        if (!outcome.ok()) return BatchAnswer{std::nullopt, outcome.error()};
        // The companion's word is not taken: the plan must be exactly what the edits make here.
        return BatchAnswer{checked_edit_plan(outcome.value(), context->text, context->edits), std::nullopt};
      },
      [this, context](App&, BatchAnswer answer) {
        if (answer.failure) {
          take_plan(context, std::move(*answer.failure));
        } else if (answer.plan) {
          take_plan(context, std::move(*answer.plan));
        } else {
          take_plan(context, 
                                 Failure::of(FailureKind::unreadable, std::string(i18n::tr("ai.bad_response"))));
        }
      });
}

// Finishes a batch accept in three stages: check the answer and work out the new list, edit the
// text, then store the new state. `updated` stays empty on every refusal, so the text is edited
// only after all checks have passed.
void Ai::take_plan(const std::shared_ptr<BatchContext>& context, Fallible<EditPlan> outcome) {
  std::optional<std::vector<AiSpan>> updated;
  const bool found = with_run(context->tab, context->gen, [&](AiPanelState& s) {
    // If the run no longer waits for a call, this answer is ignored and changes no text.
    if (!s.review_call) return;
    s.review_call = false;
    // The full text is compared, since the plan replaces all of it and would wipe out anything
    // typed in the meantime.
    if (context->account != state_.account_generation ||
        context->opened != app().session().state().open_generation ||
        context->card != app().save().state().editing_id || app().editor()->text() != context->text) {
      s.error = stale_line();
      return;
    }
    if (!outcome.ok()) {
      s.error = outcome.error().shown();
      return;
    }
    const EditPlan& plan = outcome.value();
    if (plan.version == 1 && plan.ranges.size() == context->chosen.size()) {
      updated = update_decisions(context->spans, context->chosen, plan.ranges);
    }
    if (!updated) s.error = i18n::Phrase::of("ai.bad_response");
  });
  if (!found || !updated) {
    changed();
    return;
  }
  const std::string& body = outcome.value().body;
  app().timeline().auto_checkpoint(CheckpointReason::before_ai_edit);
  // The edit asks for the keyboard to go to the editor.
  edit_editor(0, utf16_length(context->text), body);
  // The text is read back because the editor may not hold exactly what it was given. If it
  // differs, the new ranges would point to the wrong places, so the result and the undo are
  // dropped.
  const std::string now = app().editor()->text();
  with_run(context->tab, context->gen, [&](AiPanelState& s) {
    if (now != body) {
      s.result.reset();
      s.review_undo.reset();
      s.error = stale_line();
      return;
    }
    s.source_fp = fingerprint_text(now);
    s.result = Suggestions{std::move(*updated), context->blocked};
    // Stores the lists from before the batch together with the fingerprint of the new text, which
    // `review_undo` demands before it puts anything back.
    s.review_undo = ReviewUndo{context->text, *s.source_fp, context->spans, context->blocked};
  });
  // While the list is on screen with rows the author walks on through them with the arrow keys, so
  // it keeps the keyboard; otherwise the editor has it.
  const AiPanelState* shown = state_.panel_open && state_.current && state_.current->tab == context->tab &&
                                      state_.current->run_gen == context->gen
                                  ? &*state_.current
                                  : nullptr;
  const Suggestions* rows = shown != nullptr && shown->result ? std::get_if<Suggestions>(&*shown->result) : nullptr;
  if (rows != nullptr && !rows->spans.empty()) state_.list_focus_request += 1;
  changed();
}

void Ai::review_undo() {
  if (!state_.current || state_.current->running || state_.current->review_call) return;
  // The record goes with the attempt, refused or not: once the text moved on from what the batch
  // made, taking it back would lose the author's later edits.
  std::optional<ReviewUndo> undo = std::exchange(state_.current->review_undo, std::nullopt);
  const std::optional<std::string> text = anchor_ok();
  if (!undo || !text) {
    changed();
    return;
  }
  // `anchor_ok` compares with the run's current fingerprint; this compares with the text the batch
  // itself made. Both must hold.
  if (fingerprint_text(*text) != undo->fp_after) {
    state_.current->error = stale_line();
    changed();
    return;
  }
  edit_editor(0, utf16_length(*text), undo->text_before);
  const std::string now = app().editor()->text();
  if (!state_.current) return;
  AiPanelState& s = *state_.current;
  // The ranges that come back count in the earlier text, so the fingerprint has to follow it, or
  // the next `anchor_ok` would call the list stale.
  s.source_fp = fingerprint_text(now);
  if (now != undo->text_before) {
    s.result.reset();
    s.error = stale_line();
  } else {
    // The lists return as they were at the confirmation, so the suggestions accepted by the batch
    // are pending again.
    s.result = Suggestions{std::move(undo->spans_before), std::move(undo->blocked_before)};
  }
  changed();
}

// Puts the caret at the start of a suggestion and marks its row. On a stale text the caret stays
// where it is and the stale line shows, but the row is still marked, so walking through the list
// goes on working.
void Ai::review_locate(std::size_t index) {
  if (!review_guard() || !on_run_card()) return;
  if (const std::optional<std::string> text = anchor_ok()) {
    const Suggestions* found = suggestions_of(*state_.current);
    if (found != nullptr && index < found->spans.size()) {
      app().editor()->move_caret_to_char(static_cast<std::size_t>(found->spans[index].start));
    }
  }
  if (state_.current) {
    const Suggestions* found = suggestions_of(*state_.current);
    if (found != nullptr && index < found->spans.size()) {
      state_.current->review_cursor = index;
      state_.list_focus_request += 1;
    }
  }
  changed();
}

// Returns true only when the key was used. Modified keys, and keys pressed while a run, a call or
// a question is open, are left to others.
bool Ai::review_key(ReviewKey key, bool modified) {
  if (modified || key == ReviewKey::other || !state_.current) return false;
  AiPanelState& s = *state_.current;
  if (s.running || s.review_call || s.pending_review != ReviewRequest::none ||
      s.pending_lifecycle != AiPending::none || !on_run_card())
    return false;
  const Suggestions* found = suggestions_of(s);
  if (found == nullptr || found->spans.empty()) return false;
  const std::size_t last = found->spans.size() - 1;
  std::size_t target = 0;
  // The first key press goes to the first row, whichever direction it has. Up stops at row 0; down
  // may go one too far, and the `min` below brings it back: with 3 rows, 2 becomes 3 and then 2
  // again.
  if (s.review_cursor) target = key == ReviewKey::up ? (*s.review_cursor > 0 ? *s.review_cursor - 1 : 0) : *s.review_cursor + 1;
  review_locate(std::min(target, last));
  return true;
}

void Ai::toggle_blocked() {
  if (!state_.current) return;
  const Suggestions* found = suggestions_of(*state_.current);
  if (found == nullptr) return;
  const std::uint64_t fp = blocked_fingerprint(found->blocked);
  std::optional<std::uint64_t>& open = state_.current->blocked_open;
  // The fingerprint of the opened list is kept instead of a plain yes or no. After the list has
  // changed, the old value no longer matches, so the next toggle opens the new list rather than
  // closing it.
  open = open == fp ? std::nullopt : std::optional(fp);
  changed();
}

}  // namespace tessomar_desktop::ai
