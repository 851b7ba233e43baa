// Checkpoints of the version timeline: the author's Ctrl+S (or the history panel's keep-this-moment
// button), which has the editor's text written in the background first and, once it landed, keeps
// a moment of the whole project with the author's note; and the automatic ones, which hand the
// companion the one card's editor text as it stands, with a fixed note naming the occasion. One
// save runs per project at a time and at most one more waits behind it, always for its own project.

#include <QPointer>
#include <QTimer>

#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/overlays.h"
#include "desktop/timeline/timeline.h"
#include "desktop/timeline/timeline_answers.h"

namespace tessomar_desktop::timeline {

namespace {

using namespace std::chrono_literals;

constexpr auto kSaveLimit = 300s;
// Automatic checkpoints on a pause or a card switch keep this much time after the last new moment.
constexpr auto kSpacing = 600s;
constexpr int kPausedWritingMs = 120'000;

}  // namespace

Instant Timeline::now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

void Timeline::apply_save_answer(const QueuedCheckpoint& sent, Generation gen, Fallible<jobs::Value> answer) {
  App& a = app();
  state_.saving.erase(sent.root);
  if (gen == a.session().state().open_generation) {
    if (answer) {
      const SaveAnswer saved = read_save(answer.value());
      if (saved.new_moment) state_.last_saved = now();
      if (sent.manual) {
        a.timeline().moment_note_input()->clear();
        state_.skipped = saved.rows;
        a.flash(summarize_save(saved));
      }
      refresh();
    } else if (const std::optional<SaveRefusal> refusal = save_refusal(answer.error())) {
      if (sent.manual) {
        a.frame().open_overlay(kHistory);
        refresh();
        a.flash(i18n::tr(*refusal == SaveRefusal::not_enabled ? "timeline.save_needs_on" : "timeline.save_needs_consent"));
      }
    } else if (refusal_of(answer)) {
      // Told for the author's own save, and for an automatic one only when it is new.
      (void)hear_refusal(answer, sent.manual);
    } else if (sent.manual) {
      a.flash_err(i18n::trf("timeline.save_failed", {{"e", answer.error().message}}));
    }
    if (answer) state_.refused.reset();
    // An automatic checkpoint says nothing of itself, but a history set aside is told whichever
    // save met it, and after the save's own toast.
    if (const std::optional<std::string> aside = set_aside_of(answer)) {
      a.flash_err(tell_set_aside(*aside));
      refresh();
    }
  }
  // The checkpoint waiting for this root goes out now, to its own project, even when this answer
  // came too late to be shown: it holds what the author had then.
  send_waiting(sent.root);
  a.notify();
}

void Timeline::send_waiting(const std::string& root) {
  if (state_.saving.contains(root)) return;
  auto waiting = state_.waiting.find(root);
  if (waiting == state_.waiting.end()) return;
  QueuedCheckpoint next = std::move(waiting->second);
  state_.waiting.erase(waiting);
  if (app().session().project()) send_checkpoint(std::move(next));
}

void Timeline::save_moment() { make_checkpoint(manual_note(moment_note_input_->text()), true); }

void Timeline::auto_checkpoint(CheckpointReason reason) {
  if (state_.on != true || state_.needs_consent) return;
  const bool spaced = reason == CheckpointReason::paused_writing || reason == CheckpointReason::card_switch;
  if (spaced && state_.last_saved &&
      std::chrono::duration_cast<std::chrono::seconds>(now() - *state_.last_saved) < kSpacing) {
    return;
  }
  make_checkpoint(std::string(automatic_note(reason)), false);
}

void Timeline::make_checkpoint(const std::string& note, bool manual) {
  App& a = app();
  // No checkpoint is taken while the projects folder moves.
  if (a.frame().requests().projects_folder_moving()) {
    if (manual) a.flash(i18n::tr("toast.storage_busy_no_version"));
    return;
  }
  if (!a.session().project()) return;
  QueuedCheckpoint checkpoint{session::root_key(a.session().project()->root()), {}, note, std::nullopt, std::nullopt, manual};
  checkpoint.root_text = checkpoint.root;
  const Card* shown = a.frame().state().mode == StudioMode::body && a.save().state().editing_id ? a.session().card(*a.save().state().editing_id) : nullptr;
  const bool card_in_view = shown != nullptr && shown->kind == tessomar_project::NodeKind::file;
  if (manual) {
    if (card_in_view) {
      // The card's text as it is now is written in the background, the keys typed meanwhile left
      // for the next save; the moment goes once the write landed. An ask while one is landing
      // takes its place (the save does the same with the text): one moment, of the newer text.
      const std::uint64_t ask = ++state_.asks;
      const std::string root = checkpoint.root;
      state_.landing.insert_or_assign(root, LandingCheckpoint{std::move(checkpoint), ask});
      a.notify();
      a.save().save_asked(shown->id, [this, root, ask](std::optional<SyncRefusal> refused) {
        card_landed(root, ask, std::move(refused));
      });
      return;
    }
  } else {
    if (!card_in_view) return;
    const auto rel = a.session().project()->node_rel_path(shown->id);
    if (!rel) return;
    checkpoint.card_path = std::string(*rel);
    checkpoint.card_text = a.save().text_to_save();
  }
  queue_checkpoint(std::move(checkpoint));
}

void Timeline::card_landed(const std::string& root, std::uint64_t ask, std::optional<SyncRefusal> refused) {
  auto landing = state_.landing.find(root);
  // A newer ask took this one's place (its own landing sends the moment), or signing out dropped it.
  if (landing == state_.landing.end() || landing->second.ask != ask) return;
  QueuedCheckpoint checkpoint = std::move(landing->second.checkpoint);
  state_.landing.erase(landing);
  if (refused) {
    app().flash_err(refused->message);
    // What waited behind the landing goes as it would have behind a save.
    send_waiting(root);
    app().notify();
    return;
  }
  queue_checkpoint(std::move(checkpoint));
}

void Timeline::queue_checkpoint(QueuedCheckpoint checkpoint) {
  if (!state_.saving.contains(checkpoint.root) && !state_.landing.contains(checkpoint.root)) {
    send_checkpoint(std::move(checkpoint));
    return;
  }
  auto [waiting, fresh] = state_.waiting.try_emplace(checkpoint.root, checkpoint);
  // A waiting manual checkpoint is never pushed out by an automatic one.
  if (!fresh && !(waiting->second.manual && !checkpoint.manual)) waiting->second = std::move(checkpoint);
}

void Timeline::send_checkpoint(QueuedCheckpoint checkpoint) {
  state_.saving.insert(checkpoint.root);
  app().notify();
  const Generation gen = app().session().state().open_generation;
  auto sent = std::make_shared<const QueuedCheckpoint>(std::move(checkpoint));
  app().run_in_background(
      [sent] { return jobs::call(save_args(*sent), {.limit = kSaveLimit, .input = sent->card_text, .feed = jobs::Feed::exact}); },
      [this, sent, gen](App&, Fallible<jobs::Value> answer) { apply_save_answer(*sent, gen, std::move(answer)); });
}

void Timeline::schedule_pause_checkpoint() {
  if (state_.on != true || state_.needs_consent) return;
  const Generation g = ++state_.paused_generation;
  QPointer<App> alive(&app());
  auto fire = [this, alive, g, card_id = app().save().state().editing_id] {
    if (alive && state_.paused_generation == g && alive->save().state().editing_id == card_id) {
      auto_checkpoint(CheckpointReason::paused_writing);
    }
  };
  if (timer) {
    timer(kPausedWritingMs, std::move(fire));
  } else {
    QTimer::singleShot(kPausedWritingMs, &app(), std::move(fire));
  }
}

void Timeline::before_project_change() { auto_checkpoint(CheckpointReason::book_closed); }

void Timeline::after_editor_edit() { schedule_pause_checkpoint(); }

void Timeline::signed_out() {
  state_.waiting.clear();
  // The card's write goes on (it is the author's text); the moment it was for is dropped.
  state_.landing.clear();
}

void Timeline::reset_for_project() {
  state_.on.reset();
  state_.needs_consent = false;
  state_.moments.clear();
  state_.truncated = false;
  state_.skipped.clear();
  state_.refused.reset();
  moment_note_input_->clear();
}

}  // namespace tessomar_desktop::timeline
