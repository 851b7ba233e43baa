// The embedding model behind AI search: its state as the companion reports it, its download with
// progress and cancel, its removal, and the rebuild of every book's AI index. The companion keeps
// the model's files; nothing here shows a toast: every outcome lands in the group's note or state.

#include <utility>

#include "common/channel.h"
#include "desktop/app/app.h"
#include "desktop/app/stream_pump.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/index_upkeep.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"

namespace tessomar_desktop::settings {

namespace {

// Reads the model's state in the background and shows it; no counter: the last answer wins.
void read_model_state(App& app, EnginesState& engines) {
  app.run_in_background([] { return jobs::call(embed::status_args(), {.limit = embed::kStatusLimit, .read = jobs::Read::whole}); },
                        [&engines](App& a, Fallible<jobs::Value> answer) {
                          embed::ModelState state =
                              answer ? embed::read_model_state(*answer)
                                     : embed::ModelState{embed::ModelState::Kind::unreachable, 0, 0,
                                                         std::string(i18n::tr("embed.cli_no_answer"))};
                          if (state == engines.embed_state) return;
                          engines.embed_state = std::move(state);
                          a.settings().changed();
                        });
}

// Ends the download's companion, keeping the latch a new download waits on, and clears the progress.
void stop_download(EnginesState& en) {
  if (en.embed_download_job) {
    en.embed_reaping = en.embed_download_job->cancel_and_reap();
    en.embed_download_job.reset();
  }
  en.embed_download.reset();
}

}  // namespace

void Settings::refresh_embed_model() {
  if (state_.engines.embed_download) return;
  read_model_state(app(), state_.engines);
}

void Settings::download_embed_model() {
  EnginesState& en = state_.engines;
  if (en.embed_download) return;
  en.embed_download = std::pair<std::uint64_t, std::uint64_t>{0, embed::download_total(en.embed_state)};
  app().session().show_index_status(std::nullopt);
  en.embed_download_error.reset();
  const Generation gen = ++en.embed_download_generation;
  changed();
  // A cancelled download's companion may still be ending; the new one starts once it has.
  if (en.embed_reaping && !en.embed_reaping->is_set()) {
    app().run_in_background(
        [latch = en.embed_reaping] { return latch->wait_timeout(2 * jobs::kCancelWatch); },
        [this, gen](App&, bool /*reaped*/) { start_embed_stream(gen); });
    return;
  }
  start_embed_stream(gen);
}

void Settings::start_embed_stream(Generation gen) {
  EnginesState& en = state_.engines;
  if (en.embed_download_generation != gen || !en.embed_download) return;
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  Fallible<jobs::StreamJob> job = jobs::stream(embed::download_args(), {}, std::move(sender));
  if (!job) {
    en.embed_download.reset();
    app().session().show_index_status(i18n::Phrase::of("embed.start_failed"));
    changed();
    return;
  }
  en.embed_download_job = std::move(job->job);
  changed();
  pump_stream(app(), std::move(receiver), [this, gen](App&, std::optional<jobs::StreamEvent> event) {
    return take_download_event(std::move(event), gen);
  });
}

bool Settings::take_download_event(std::optional<jobs::StreamEvent> event, Generation generation) {
  EnginesState& en = state_.engines;
  if (en.embed_download_generation != generation) return true;
  if (event && event->kind == jobs::StreamEvent::Kind::Line) {
    const embed::DownloadLine line = embed::read_download_line(event->text);
    // A line still queued behind a cancel does not bring the progress back.
    if (line.kind == embed::DownloadLine::Kind::progress && en.embed_download) {
      en.embed_download = std::pair{line.got, line.total};
      changed();
    } else if (line.kind == embed::DownloadLine::Kind::error) {
      en.embed_download_error = line.code;
    }
    return false;
  }
  en.embed_download_job.reset();
  en.embed_download.reset();
  if (event && !event->ok) app().session().show_index_status(embed::download_failed_text(en.embed_download_error));
  if (event) en.embed_download_error.reset();
  read_model_state(app(), en);
  changed();
  return true;
}

void Settings::cancel_embed_download() {
  stop_download(state_.engines);
  changed();
}

void Settings::remove_embed_model() {
  if (state_.engines.embed_download) return;
  app().run_in_background(
      [] { return jobs::capture(embed::remove_args(), {.limit = embed::kRemoveLimit}).ok(); },
      [this](App& a, bool removed) {
        if (!removed) a.session().show_index_status(i18n::Phrase::of("embed.remove_failed"));
        refresh_embed_model();
        a.settings().changed();
      });
}

void Settings::rebuild_ai_index() {
  session::Session& job = app().session();
  if (job.indexing()) return;
  job.begin_indexing(i18n::Phrase::of("embed.rebuilding"));
  changed();
  app().run_in_background(
      [] {
        return jobs::call(embed::rebuild_all_args(), {.limit = embed::kRebuildLimit});
      },
      [this](App& a, Fallible<jobs::Value> result) {
        a.session().end_indexing(index_upkeep::outcome_text(result));
        a.settings().changed();
      });
}

void Settings::account_left() {
  EnginesState& en = state_.engines;
  stop_download(en);
  en.embed_download_generation += 1;
  en.embed_download_error.reset();
  engines::EnginePanel& panel = en.engine_panel;
  panel.install_generation += 1;
  panel.download_progress.reset();
  if (en.install_cancel) en.install_cancel->store(true);
}

}  // namespace tessomar_desktop::settings
