// The long-card road: the companion's limits, the plan the author confirms, the streamed run with
// its stop, the partial result, and the wait for a finished run's companion to end.

#include <unistd.h>

#include <limits>
#include <utility>

#include "common/channel.h"
#include "common/fs.h"
#include "common/ident.h"
#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/app/stream_pump.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::ai {

namespace {

std::filesystem::path tmp_dir() { return tessomar_common::root() / "tmp"; }

// A file already gone is no error, so several ends of a run may each ask for the removal.
void remove_quietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

// A thread of its own gives the companion `kStopGrace` to end after its input closed, then kills
// it; the runner reaps it. It holds a share of the job and never touches the window.
void stop_companion(const std::shared_ptr<jobs::JobHandle>& job) {
  if (!job) return;
  start_own_thread([job] {
    // Waits on the reap latch instead of sleeping the whole grace, so the thread ends as soon as
    // the companion is reaped.
    if (!job->reaped()->wait_timeout(kStopGrace)) job->cancel_and_reap();
  });
}

}  // namespace

// The flag goes up before the work starts, so calls made while the answer is on its way do not
// start a second request. A failed call and an unreadable answer both leave `caps` empty, and
// run_long then reports "ai.caps_missing".
void Ai::ensure_caps() {
  if (state_.caps_requested) return;
  state_.caps_requested = true;
  app().run_in_background(
      [] {
        // Shares this background thread because it touches the disk and should not hold up the
        // window.
        sweep_stale_files(tmp_dir(), std::filesystem::file_time_type::clock::now());
        Fallible<jobs::Value> answer =
            jobs::call({"ai", "capabilities"}, {.limit = kCapsLimit, .read = jobs::Read::whole});
        return answer ? parse_caps(*answer) : std::nullopt;
      },
      [this](App&, std::optional<AiCaps> caps) { state_.caps = std::move(caps); }, App::Runs::on_own_thread);
}

void Ai::run_long(AiPanelState& s, const std::string& body, const std::optional<std::string>& card) {
  // Typesetting is never planned or streamed here; the flag is all that is set for a card too long
  // for it.
  if (s.tab == AiTab::typeset) {
    s.long_typeset = true;
    changed();
    return;
  }
  if (!state_.caps) {
    s.error = i18n::Phrase::of("ai.caps_missing");
    changed();
    return;
  }
  // One generation serves the whole road: planning, the confirmed stream, the file name and the
  // wait for release all use it, and late callbacks use it to find their run.
  const std::uint64_t gen = next_generation();
  s.run_gen = gen;
  s.running = true;
  s.planning = true;
  s.error.reset();
  changed();
  jobs::Args args{"--json", "ai", "segment", "--for", std::string(kind_word(s.tab))};
  app().run_in_background(
      [args = std::move(args), body] {
        return jobs::call(args, {.limit = kPlanLimit, .input = body, .feed = jobs::Feed::exact});
      },
      [this, card, tab = s.tab, gen, account = state_.account_generation, body](App&, Fallible<jobs::Value> outcome) {
        take_plan(tab, gen, account, card, body, std::move(outcome));
      },
      App::Runs::on_own_thread);
}

// Ends the planning phase. Exactly one of a stop note, the call's error, a confirmation or
// "ai.bad_response" is left, tested in that order, so a requested stop wins even over a good plan.
void Ai::take_plan(AiTab tab, std::uint64_t gen, Generation account, const std::optional<std::string>& card,
                   std::string body, Fallible<jobs::Value> outcome) {
  // An answer asked for under another sign-in is dropped whole.
  if (account != state_.account_generation) return;
  const bool found = with_run(tab, gen, [&](AiPanelState& s) {
    s.running = false;
    s.planning = false;
    if (s.stop_requested) {
      s.error = i18n::Phrase::of("ai.estimate_stopped");
    } else if (!outcome.ok()) {
      s.error = outcome.error().shown();
    } else if (std::optional<AiConfirm> plan = read_plan_answer(outcome.value(), card, std::move(body))) {
      s.confirm = std::move(plan);
    } else {
      s.error = i18n::Phrase::of("ai.bad_response");
    }
  });
  if (found) changed();
}

// Nothing is running while a plan waits for confirmation, so dropping the plan is enough.
void Ai::confirm_back() {
  if (!state_.current) return;
  state_.current->confirm.reset();
  changed();
}

void Ai::confirm_start() {
  if (!gate_open() || !state_.current || !state_.current->confirm) return;
  AiPanelState& s = *state_.current;
  // Shared because both the background write and the callback after it need the plan. It is taken
  // out of the state before the check below, so a plan that proves stale is spent and has to be
  // made anew.
  auto plan = std::make_shared<const AiConfirm>(std::move(*s.confirm));
  s.confirm.reset();
  const std::optional<std::string> editing = app().save().state().editing_id;
  // The plan's estimate and fingerprint hold only for the text that was planned, so a card edited
  // or switched since then is refused.
  if (!plan->matches_target(editing, app().save().normalize_editor_body())) {
    s.error = i18n::Phrase::of("ai.stale");
    changed();
    return;
  }
  // The card's text reaches the companion through a private file, written off the UI thread. Until
  // it is written nothing has left this computer, so the run counts as still being planned; the
  // gate stays closed meanwhile.
  s.running = true;
  s.planning = true;
  s.error.reset();
  const std::filesystem::path file = long_run_file(tmp_dir(), static_cast<long>(::getpid()), s.run_gen);
  changed();
  app().run_in_background(
      [file, plan] {
        if (write_private_file(file, plan->body)) return true;
        // Whatever was written of the card goes at once rather than waiting a day for the sweep.
        remove_quietly(file);
        // Reaches start_stream as `written`, which reports "ai.tmp_failed".
        return false;
      },
      [this, tab = s.tab, gen = s.run_gen, account = state_.account_generation, editing, file,
       plan](App&, bool written) { start_stream(tab, gen, account, editing, file, *plan, written); });
}

void Ai::start_stream(AiTab tab, std::uint64_t gen, Generation account, const std::optional<std::string>& editing,
                      const std::filesystem::path& file, const AiConfirm& plan, bool written) {
  // Becomes true only when the companion was really launched; a changed account, a vanished run, a
  // stop, a failed write and a failed spawn all leave it false.
  bool started = false;
  // With another account the lookup is skipped, so `found` is false too and the state is left
  // untouched.
  const bool found = account == state_.account_generation && with_run(tab, gen, [&](AiPanelState& s) {
    s.running = false;
    s.planning = false;
    if (s.stop_requested) {
      s.error = i18n::Phrase::of("ai.estimate_stopped");
      return;
    }
    if (!written) {
      s.error = i18n::Phrase::of("ai.tmp_failed");
      return;
    }
    started = launch_stream(s, editing, file, plan);
  });
  // A run dropped while its file was written leaves no copy of the card behind.
  if (written && !started) remove_quietly(file);
  if (found) changed();
}

bool Ai::launch_stream(AiPanelState& s, const std::optional<std::string>& editing, const std::filesystem::path& file,
                       const AiConfirm& plan) {
  const tessomar_project::Project* project = app().session().project();
  jobs::Args args = run_args(project ? std::optional(project->root().string()) : std::nullopt, s.tab,
                             plan.target_card, std::nullopt);
  // The confirmed fingerprint goes along so that a plan changed since then can be answered with
  // "ai.plan_mismatch".
  args.insert(args.end(), {"--ndjson", "--file", file.string(), "--plan-fp", plan.plan_fp});
  auto [events, received] = tessomar_common::make_channel<jobs::StreamEvent>();
  Fallible<jobs::StreamJob> started = spawn_stream(args, std::move(events));
  // Leaves before the old result is cleared, so a failed spawn costs the author nothing already
  // shown.
  if (!started) {
    s.error = i18n::Phrase::of("ai.spawn_failed");
    return false;
  }
  s.running = true;
  s.result.reset();
  s.partial_notice.reset();
  // Taken from the planned body, which is what the companion reads, and not from whatever the
  // editor holds by now.
  s.source_fp = tessomar_common::fingerprint_text(plan.body);
  s.target_card = plan.target_card;
  auto job = std::make_shared<jobs::JobHandle>(std::move(started->job));
  // The count of steps starts from the confirmed plan until the stream's own plan event replaces
  // it; the billed total starts as a known 0.
  s.progress = AiProgress{std::nullopt, job, std::move(started->input), file, plan.plan_fp, 0, 0, plan.steps, false};
  // Entered at launch and not at the end, so the companion is waited for however the run leaves
  // the state.
  state_.retiring.insert(s.run_gen);
  // The callback keeps its own body and latch, because the progress and its job handle may be gone
  // before the stream ends: the body is needed to read the result, the latch for the release.
  pump_stream(app(), std::move(received),
              [this, tab = s.tab, gen = s.run_gen, account = state_.account_generation, card = editing,
               body = plan.body, latch = job->reaped()](App&, std::optional<jobs::StreamEvent> event) {
                return take_stream_event(tab, gen, account, card, body, latch, std::move(event));
              });
  return true;
}

bool Ai::take_stream_event(AiTab tab, std::uint64_t gen, Generation account, const std::optional<std::string>& card,
                           const std::string& body, const std::shared_ptr<jobs::ReapLatch>& latch,
                           std::optional<jobs::StreamEvent> event) {
  // Whether the run was still found does not matter here: the wait for the companion below must
  // start in either case.
  with_run(tab, gen, [&](AiPanelState& s) { apply_stream_event(s, account, card, body, event); });
  // Lines after the run stopped listening are drained all the same; only the end of the stream
  // ends the pump.
  if (event && event->kind == jobs::StreamEvent::Kind::Line) return false;
  await_release(gen, latch, 0, std::chrono::milliseconds(0));
  return true;
}

void Ai::apply_stream_event(AiPanelState& s, Generation account, const std::optional<std::string>& card,
                            const std::string& body, const std::optional<jobs::StreamEvent>& event) {
  // The run has already ended or been aborted, and lines still drained from its stream change
  // nothing.
  if (!s.progress) return;
  // A sign-in or sign-out, or another card for this state, leaves nobody to show the run to.
  if (account != state_.account_generation || s.target_card != card) {
    abort_stream(s);
    s.running = false;
    return;
  }
  if (!event) return;
  // Takes the run out of the state once it has ended; its card text goes with it.
  const auto end_run = [&] {
    // Moved out before the reset because the caller may still need the last snapshot.
    AiProgress ended = std::move(*s.progress);
    s.progress.reset();
    remove_quietly(ended.file);
    s.running = false;
    return ended;
  };
  // Reaching the end with progress still in place means no closing event came. The last step's
  // snapshot is then saved as a partial result; without one, a clean exit counts as a bad answer
  // and any other as an interruption.
  if (event->kind == jobs::StreamEvent::Kind::End) {
    const AiProgress ended = end_run();
    if (ended.snapshot) {
      s.run_bill = read_run_bill(s.run_gen, *ended.snapshot);
      finish_partial(s, *ended.snapshot, body, i18n::Phrase::of("ai.interrupted"));
    } else {
      s.error = i18n::Phrase::of(event->ok ? "ai.bad_response" : "ai.interrupted");
    }
    changed();
    return;
  }
  StreamLine line = read_stream_line(event->text);
  // Refers into s.progress, so it must not be used after end_run or abort_stream has emptied that.
  AiProgress& p = *s.progress;
  switch (line.kind) {
    case StreamLine::Kind::ignored: return;
    case StreamLine::Kind::plan:
      // The author agreed to one particular plan, so the run stops at any other. An absent
      // fingerprint differs as well, since a confirmed one is never empty.
      if (line.plan_fp != p.plan_fp) {
        abort_stream(s);
        s.running = false;
        s.error = i18n::Phrase::of("ai.plan_mismatch");
        break;
      }
      if (line.planned) p.planned = *line.planned;
      break;
    case StreamLine::Kind::step:
      p.completed += 1;
      // Steps of 100 and 50 give 150. One step without a count makes the total unknown for the
      // rest of the run, because a sum over the remaining steps would understate it.
      if (p.billed && line.billed) {
        p.billed = *p.billed > std::numeric_limits<std::uint64_t>::max() - *line.billed
                       ? std::numeric_limits<std::uint64_t>::max()
                       : *p.billed + *line.billed;
      } else {
        p.billed.reset();
      }
      // A step without a snapshot leaves the earlier one as the latest that can be saved.
      if (line.snapshot) p.snapshot = std::move(line.snapshot);
      break;
    case StreamLine::Kind::failure:
      end_run();
      s.error = line.plan_mismatch ? i18n::Phrase::of("ai.plan_mismatch") : line.message;
      explain_error(s, failure_detail(line.value));
      break;
    case StreamLine::Kind::completed: {
      end_run();
      // Read before the result is parsed, so the cost is known even when the result turns out
      // unreadable.
      s.run_bill = read_run_bill(s.run_gen, line.value);
      tessomar_common::Result<AiResult> read = parse_ai_result(s.tab, line.value, body, read_typst(s));
      if (read) {
        s.result = std::move(read).value();
      } else {
        s.error = i18n::Phrase::of("ai.bad_response");
      }
      break;
    }
    // Both closing events carry the work done so far in their own envelope, so that is used here
    // instead of the last step's snapshot.
    case StreamLine::Kind::failed:
    case StreamLine::Kind::cancelled: {
      end_run();
      s.run_bill = read_run_bill(s.run_gen, line.value);
      const i18n::Phrase note = line.kind == StreamLine::Kind::cancelled
                                    ? i18n::Phrase::of("ai.cancelled_note")
                                    : i18n::Phrase::of("ai.failed_note", {i18n::Phrase::arg("e", line.message)});
      finish_partial(s, line.value, body, note);
      explain_error(s, failure_detail(line.value));
      break;
    }
  }
  changed();
}

// Shows a partial result only when a step was completed and the envelope can be read; then the
// note stands above it. Otherwise the same note becomes the error, so the reason for the stop is
// told either way.
void Ai::finish_partial(AiPanelState& s, const Json& made, const std::string& body, const i18n::Phrase& note) {
  if (has_completed_step(made)) {
    tessomar_common::Result<AiResult> read = parse_ai_result(s.tab, made, body, read_typst(s));
    if (read) {
      s.result = std::move(read).value();
      s.partial_notice = partial_note(note.text(), made);
      return;
    }
  }
  s.error = note;
}

// Drops a run nobody will look at again. It leaves `running` to the caller and the generation in
// `retiring`, where it stays until the pump reaches the end of the stream and the release wait
// clears it.
void Ai::abort_stream(AiPanelState& s) {
  if (!s.progress) return;
  AiProgress dropped = std::move(*s.progress);
  s.progress.reset();
  // Closing the input is what asks the companion to end, so it comes before stop_companion starts
  // counting the grace.
  dropped.input.reset();
  remove_quietly(dropped.file);
  stop_companion(dropped.job);
}

// Unlike abort_stream this keeps the progress in place, so the closing event that follows the
// closed input can still deliver a partial result. `stopping` makes a second press do nothing.
void Ai::cancel_long() {
  if (!state_.current || !state_.current->progress || state_.current->progress->stopping) return;
  AiProgress& p = *state_.current->progress;
  p.stopping = true;
  p.input.reset();
  stop_companion(p.job);
  app().flash(i18n::tr(billing_key("ai.cancelling", "ai.cancelling_unbilled")));
  changed();
}

// Lets go of every waiting generation at once. Timers still pending find theirs gone at the next
// look and stop.
void Ai::force_release() {
  state_.retiring.clear();
  state_.retire_stuck = false;
  changed();
}

// Looks for the reaped companion again and again, each time after a longer wait. `waited` adds up
// the planned waits, so with looks at 0, 0.2, 0.6, 1.4, 3, 6.2, 12.6 and 25.4 seconds the slot is
// called stuck at the last of these, the first past kStuckAfter. The looking goes on after that,
// so a late end still clears the mark.
void Ai::await_release(std::uint64_t gen, std::shared_ptr<jobs::ReapLatch> latch, std::size_t looks,
                       std::chrono::milliseconds waited) {
  if (release_reaped_run(state_.retiring, gen, latch)) {
    state_.retire_stuck = false;
    changed();
    return;
  }
  if (waited >= kStuckAfter && !state_.retire_stuck) {
    state_.retire_stuck = true;
    changed();
  }
  const std::chrono::milliseconds wait = release_wait(looks);
  release_timer(static_cast<int>(wait.count()), [this, gen, latch, looks, waited = waited + wait] {
    await_release(gen, latch, looks + 1, waited);
  });
}

}  // namespace tessomar_desktop::ai
