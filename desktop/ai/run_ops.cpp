// A one-shot run of the shown tab: the press, the companion call on a thread of its own, and the
// answer finding its state again by tab and run generation.

#include <QTimer>

#include <utility>

#include "common/card_format.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::ai {

namespace utf8 = tessomar_common::utf8;

// Holds the feature's outside calls as replaceable function members and carries one run from press
// to answer. run() checks the card and the request, clears what the previous run left on the
// panel, then hands a long card to run_long() or starts call_companion in the background.
// take_answer() comes back later and, through with_run(), writes a result or an error to the panel
// state that began the run. The generation joins the two halves: it stays in state_.retiring while
// the call is out and in run_gen on the panel.
Ai::Ai(App& app)
    : Feature(app), call_companion([](const jobs::Args& args, const std::string& body, const SharedFlag& cancel) {
        return jobs::call(args, {.limit = kRunLimit, .input = body, .feed = jobs::Feed::exact, .cancel = cancel});
      }),
      call_prompts([](const jobs::Args& args, const std::optional<std::string>& input) {
        return jobs::call(args, {.limit = kPromptLimit, .input = input, .feed = jobs::Feed::exact});
      }),
      spawn_stream([](const jobs::Args& args, jobs::EventSender events) {
        return jobs::stream(args, {.feed = jobs::Feed::held}, std::move(events));
      }),
      release_timer([&app](int ms, std::function<void()> fire) { QTimer::singleShot(ms, &app, std::move(fire)); }),
      call_review([](const jobs::Args& args, const std::optional<std::string>& input, std::chrono::seconds limit) {
        return jobs::call(args, {.limit = limit, .input = input, .feed = jobs::Feed::exact});
      }) {
  typeset_hint_input_ = app.make_input(
      {"typeset_hint_input", "ai.typeset_hint_placeholder", TextInput::Mode::auto_grow, 3, 6, false});
}

// Zero is skipped when the counter wraps, so a panel whose run_gen is 0 matches no run.
std::uint64_t Ai::next_generation() {
  state_.run_counter += 1;
  if (state_.run_counter == 0) state_.run_counter = 1;
  return state_.run_counter;
}

// A closed gate or an editor without a file card returns silently; a blank body or an overlong
// request leaves an error on the panel. Those two refusals come before the resets below, so an
// earlier result and its target stay in place.
void Ai::run() {
  if (!gate_open() || !state_.current) return;
  const std::optional<std::string>& editing = app().save().state().editing_id;
  if (!editing) return;
  const Card* card = app().session().card(*editing);
  if (card == nullptr || card->kind != tessomar_project::NodeKind::file) return;
  AiPanelState& s = *state_.current;

  const std::string body = app().save().normalize_editor_body();
  const std::optional<std::string> request = typeset_request(s.tab, typeset_hint_input_->text());
  // A press drops a plan waiting for the author's word, whatever follows.
  s.confirm.reset();
  s.long_typeset = false;
  if (utf8::is_blank(body)) {
    s.error = i18n::Phrase::of("ai.need_body");
    changed();
    return;
  }
  const std::optional<std::uint64_t> hint_max = state_.caps ? state_.caps->hint_max : std::nullopt;
  // Counts characters, not bytes: with a maximum of 200, 200 pass and 201 are refused. While the
  // limits are unknown the request goes unchecked.
  if (request && hint_max && utf8::count_chars(*request) > *hint_max) {
    s.error = i18n::Phrase::of("ai.typeset_hint_too_long", {i18n::Phrase::arg("n", std::to_string(utf8::count_chars(*request))),
                                                            i18n::Phrase::arg("max", std::to_string(*hint_max))});
    changed();
    return;
  }
  // A card longer than the companion takes in one call goes in parts, after the author saw the plan.
  const bool long_card = utf8::count_chars(body) > long_road_limit(s.tab, state_.caps);
  s.partial_notice.reset();
  abort_stream(s);

  const std::string fingerprint = tessomar_common::fingerprint_text(body);
  s.typeset_request = request;
  s.stop_requested = false;
  s.result.reset();
  s.pending_lifecycle = AiPending::none;
  // Title and id are kept instead of the card pointer, because the editor may move on or the card
  // may go before the answer comes.
  s.target_title = card->title;
  s.saved_card.reset();
  s.saved_file.reset();
  s.target_card = card->id;
  s.source_fp = fingerprint;
  s.run_bill.reset();
  s.body_scroll = 0;
  s.list_scroll = 0;
  s.error.reset();
  s.error_detail.reset();
  s.pending_review = ReviewRequest::none;
  s.review_cursor.reset();
  s.review_undo.reset();
  if (long_card) {
    run_long(s, body, card->id);
    return;
  }

  const std::uint64_t gen = next_generation();
  s.running = true;
  s.run_gen = gen;
  s.cancel = tessomar_common::process::make_cancel_flag();
  state_.retiring.insert(gen);
  changed();

  const tessomar_project::Project* project = app().session().project();
  jobs::Args args = run_args(project ? std::optional(project->root().string()) : std::nullopt, s.tab, card->id, request);
  // The worker uses its own copies and the shared cancel flag, not the panel. The continuation
  // carries tab and generation rather than a reference to s, which may have moved to a tab slot or
  // been dropped by then.
  app().run_in_background(
      [call = call_companion, args = std::move(args), body, cancel = s.cancel] { return call(args, body, cancel); },
      [this, tab = s.tab, gen, account = state_.account_generation, body](App&, Fallible<jobs::Value> outcome) {
        take_answer(tab, gen, account, body, std::move(outcome));
      },
      App::Runs::on_own_thread);
}

// Set s.error first: the detail is stored together with a copy of it, and without an error or a
// detail the old one is cleared.
void Ai::explain_error(AiPanelState& s, std::optional<std::string> detail) {
  if (!s.error || !detail) {
    s.error_detail.reset();
    return;
  }
  s.error_detail = ErrorDetail{*s.error, std::move(*detail)};
}

// The shown panel is tried before the tab's slot. If the tab has since started run 8, an answer
// for run 7 returns false and body is not called.
bool Ai::with_run(AiTab tab, std::uint64_t gen, const std::function<void(AiPanelState&)>& body) {
  AiPanelState* owner = nullptr;
  if (state_.current && state_.current->tab == tab) {
    owner = &*state_.current;
  } else if (auto& slot = state_.tab_slots[static_cast<std::size_t>(tab)]) {
    owner = &*slot;
  }
  if (owner == nullptr || owner->run_gen != gen) return false;
  body(*owner);
  return true;
}

void Ai::take_answer(AiTab tab, std::uint64_t gen, Generation account, const std::string& body,
                     Fallible<jobs::Value> outcome) {
  // The companion has ended: the gate no longer waits on it, whatever becomes of the answer.
  state_.retiring.erase(gen);
  changed();
  if (account != state_.account_generation) return;
  with_run(tab, gen, [&](AiPanelState& s) {
    s.running = false;
    s.cancel.reset();
    if (outcome.ok()) {
      s.run_bill = read_run_bill(s.run_gen, outcome.value());
    } else if (outcome.error().raw) {
      s.run_bill = read_run_bill(s.run_gen, *outcome.error().raw);
    }
    // A requested stop wins over success and failure alike, but the bill has already been read
    // above.
    if (s.stop_requested) {
      s.result.reset();
      s.error = i18n::Phrase::of(billing_key("ai.stopped_done", "ai.stopped_done_unbilled"));
      return;
    }
    if (!outcome.ok()) {
      s.error = outcome.error().shown();
      explain_error(s, outcome.error().raw ? failure_detail(*outcome.error().raw) : std::nullopt);
      return;
    }
    // Parsed against the body that was sent, since the editor's text may have changed during the
    // call.
    tessomar_common::Result<AiResult> read = parse_ai_result(tab, outcome.value(), body, read_typst(s));
    if (read) {
      s.result = std::move(read).value();
    } else {
      s.error = i18n::Phrase::of("ai.bad_response");
    }
  });
}

// Looks the target up afresh, so a card that is gone counts as not Typst.
bool Ai::read_typst(const AiPanelState& s) const {
  const auto* card = s.target_card ? app().session().card(*s.target_card) : nullptr;
  return card != nullptr && tessomar_common::card_format(card->format) == tessomar_common::CardFormat::typ;
}

}  // namespace tessomar_desktop::ai
