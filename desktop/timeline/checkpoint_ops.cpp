// Checkpoints of the version timeline: the author's Ctrl+S (or the history panel's keep-this-moment
// button), which writes the editor first and keeps a moment of the whole project with the author's
// note; and the automatic ones, which hand the companion the one card's editor text as it stands,
// with a fixed note naming the occasion. One save runs per project at a time and at most one more
// waits behind it, always for its own project.

#include <QPointer>
#include <QTimer>

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/load.h"
#include "desktop/timeline/timeline_answers.h"

namespace tessomar_desktop {

namespace {

using namespace std::chrono_literals;

constexpr auto kSaveLimit = 300s;
// Automatic checkpoints on a pause or a card switch keep this much time after the last new moment.
constexpr auto kSpacing = 600s;
constexpr int kPausedWritingMs = 120'000;

Instant now_of(const TimelineState& tl) { return tl.clock ? tl.clock() : std::chrono::steady_clock::now(); }

void apply_save_answer(App& app, const QueuedCheckpoint& sent, Generation gen, jobs::JobResult<jobs::Value> answer) {
  app.timeline.saving.erase(sent.root);
  if (gen == app.session.open_generation) {
    if (answer) {
      const timeline::SaveAnswer saved = timeline::read_save(answer.value());
      if (saved.new_moment) app.timeline.last_saved = now_of(app.timeline);
      if (sent.manual) {
        app.inputs.moment_note_input->clear();
        app.timeline.skipped = saved.rows;
        app.flash(timeline::summarize_save(saved));
      }
      app.refresh_timeline();
    } else if (const std::optional<timeline::SaveRefusal> refusal = timeline::save_refusal(answer.error())) {
      if (sent.manual) {
        app.open_studio_overlay(StudioOverlay::history);
        app.refresh_timeline();
        app.flash(i18n::tr(*refusal == timeline::SaveRefusal::not_enabled ? "timeline.save_needs_on"
                                                                          : "timeline.save_needs_consent"));
      }
    } else if (sent.manual) {
      app.flash_err(i18n::trf("timeline.save_failed", {{"e", answer.error().message}}));
    }
  }
  // The checkpoint waiting for this root goes out now, to its own project, even when this answer
  // came too late to be shown: it holds what the author had then.
  auto waiting = app.timeline.waiting.find(sent.root);
  if (waiting != app.timeline.waiting.end()) {
    QueuedCheckpoint next = std::move(waiting->second);
    app.timeline.waiting.erase(waiting);
    if (app.session.project) app.send_checkpoint(std::move(next));
  }
  app.notify();
}

}  // namespace

void App::save_moment() { make_checkpoint(timeline::manual_note(inputs.moment_note_input->text()), true); }

void App::auto_checkpoint(CheckpointReason reason) {
  if (timeline.on != true || timeline.needs_consent) return;
  const bool spaced = reason == CheckpointReason::paused_writing || reason == CheckpointReason::card_switch;
  if (spaced && timeline.last_saved &&
      std::chrono::duration_cast<std::chrono::seconds>(now_of(timeline) - *timeline.last_saved) < kSpacing) {
    return;
  }
  make_checkpoint(std::string(timeline::automatic_note(reason)), false);
}

void App::make_checkpoint(const std::string& note, bool manual) {
  if (lifecycle.storage_migrating) {
    if (manual) flash(i18n::tr("toast.storage_busy_no_version"));
    return;
  }
  if (!session.project) return;
  QueuedCheckpoint checkpoint{session::root_key(session.project->root()), {}, note, std::nullopt, std::nullopt, manual};
  checkpoint.root_text = checkpoint.root;
  const Card* shown = studio.mode == StudioMode::body && editor.editing_id ? card(*editor.editing_id) : nullptr;
  const bool card_in_view = shown != nullptr && shown->kind == tessomar_project::NodeKind::file;
  if (manual) {
    if (card_in_view) {
      auto synced = sync_editor_to_disk(shown->id);
      if (auto* refused = std::get_if<SyncRefusal>(&synced)) {
        flash_err(refused->message);
        return;
      }
    }
  } else {
    if (!card_in_view) return;
    const auto rel = session.project->node_rel_path(shown->id);
    if (!rel) return;
    checkpoint.card_path = std::string(*rel);
    checkpoint.card_text = text_to_save();
  }
  if (!timeline.saving.contains(checkpoint.root)) {
    send_checkpoint(std::move(checkpoint));
    return;
  }
  auto [waiting, fresh] = timeline.waiting.try_emplace(checkpoint.root, checkpoint);
  // A waiting manual checkpoint is never pushed out by an automatic one.
  if (!fresh && !(waiting->second.manual && !checkpoint.manual)) waiting->second = std::move(checkpoint);
}

void App::send_checkpoint(QueuedCheckpoint checkpoint) {
  timeline.saving.insert(checkpoint.root);
  notify();
  const Generation gen = session.open_generation;
  auto sent = std::make_shared<const QueuedCheckpoint>(std::move(checkpoint));
  run_in_background(
      [sent] {
        return jobs::run_json_coded_in3(timeline::save_args(*sent), sent->card_text, kSaveLimit, false, true);
      },
      [sent, gen](App& app, jobs::JobResult<jobs::Value> answer) {
        apply_save_answer(app, *sent, gen, std::move(answer));
      });
}

void App::schedule_pause_checkpoint() {
  if (timeline.on != true || timeline.needs_consent) return;
  const Generation g = ++timeline.paused_generation;
  QPointer<App> self(this);
  auto fire = [self, g, card_id = editor.editing_id] {
    if (self && self->timeline.paused_generation == g && self->editor.editing_id == card_id) {
      self->auto_checkpoint(CheckpointReason::paused_writing);
    }
  };
  if (timeline.timer) {
    timeline.timer(kPausedWritingMs, std::move(fire));
  } else {
    QTimer::singleShot(kPausedWritingMs, this, std::move(fire));
  }
}

}  // namespace tessomar_desktop
