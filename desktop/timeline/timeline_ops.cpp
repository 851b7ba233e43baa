// The application's side of the version timeline: reading whether it is on and the moments of the
// card in the editor, switching it on, restoring a card to a moment, the history button, and taking
// an older snapshot folder into the timeline once. Every companion call runs off the UI thread; an
// answer is applied only while the project it was asked for is still the open one.

#include <sys/stat.h>

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/load.h"
#include "desktop/timeline/timeline_answers.h"

namespace tessomar_desktop {

namespace {

using namespace std::chrono_literals;
using tessomar_project::format::BodyRead;

constexpr auto kQuickLimit = 30s;
constexpr auto kLongLimit = 300s;

struct RefreshAnswer {
  std::optional<bool> on;
  bool needs_consent = false;
  timeline::LogAnswer log;
};

RefreshAnswer read_timeline(const std::string& root_text, const std::optional<std::string>& card_path) {
  RefreshAnswer out;
  const std::optional<jobs::Value> status = jobs::run_json_until(timeline::status_args(root_text), kQuickLimit);
  if (!status) return out;
  const timeline::StatusAnswer read = timeline::read_status(*status);
  out.on = read.enabled;
  out.needs_consent = read.needs_consent;
  if (read.enabled == true && !read.needs_consent) {
    if (auto log = jobs::run_json_until(timeline::log_args(root_text, card_path), kQuickLimit)) {
      out.log = timeline::read_log(*log);
    }
  }
  return out;
}

// Only a real folder is taken in: a link there could point a destructive migration anywhere.
bool has_snapshot_folder(const std::string& root_text) {
  struct stat st{};
  const std::string path = root_text + "/.tessomar/snapshots";
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes an older snapshot folder of the open project into its timeline, once per open and only
// while the timeline is on without a pending consent.
void merge_snapshots(App& app) {
  if (!app.session.project || app.timeline.on != true || app.timeline.needs_consent ||
      app.timeline.snapshots_checked == app.session.open_generation) {
    return;
  }
  app.timeline.snapshots_checked = app.session.open_generation;
  const Generation gen = app.session.open_generation;
  app.run_in_background(
      [root_text = session::root_key(app.session.project->root())]() -> std::optional<jobs::Value> {
        if (!has_snapshot_folder(root_text)) return std::nullopt;
        return jobs::run_json_until(timeline::migrate_args(root_text), kLongLimit);
      },
      [gen](App& a, std::optional<jobs::Value> answer) {
        if (gen != a.session.open_generation || !answer || !timeline::migrated_any(*answer)) return;
        a.refresh_timeline();
        a.notify();
      });
}

}  // namespace

void App::refresh_timeline() {
  if (!session.project) {
    timeline.on.reset();
    timeline.needs_consent = false;
    timeline.moments.clear();
    timeline.truncated = false;
    return;
  }
  std::optional<std::string> card_path;
  if (editor.editing_id) {
    if (auto rel = session.project->node_rel_path(*editor.editing_id)) card_path = std::string(*rel);
  }
  const Generation asked = ++timeline.refresh_generation;
  const Generation gen = session.open_generation;
  run_in_background(
      [root_text = session::root_key(session.project->root()), card_path] { return read_timeline(root_text, card_path); },
      [asked, gen](App& app, RefreshAnswer answer) {
        if (gen != app.session.open_generation || asked != app.timeline.refresh_generation) return;
        app.timeline.on = answer.on;
        app.timeline.needs_consent = answer.needs_consent;
        app.timeline.moments = std::move(answer.log.moments);
        app.timeline.truncated = answer.log.truncated;
        merge_snapshots(app);
        app.notify();
      });
}

bool App::vcs_enabling_now() const {
  return session.project && timeline.enabling.contains(session::root_key(session.project->root()));
}

void App::enable_vcs(bool accept_outer) {
  if (!session.project || vcs_enabling_now()) return;
  const std::string root = session::root_key(session.project->root());
  timeline.enabling.insert(root);
  notify();
  const Generation gen = session.open_generation;
  run_in_background(
      [args = timeline::enable_args(root, accept_outer)] {
        return jobs::run_json_coded_in3(args, std::nullopt, kQuickLimit, false, false);
      },
      [root, gen](App& app, jobs::JobResult<jobs::Value> answer) {
        app.timeline.enabling.erase(root);
        if (gen != app.session.open_generation) return;
        if (answer) {
          app.refresh_timeline();
        } else {
          app.flash_err(i18n::trf("timeline.enable_failed", {{"e", answer.error().message}}));
        }
        app.notify();
      });
}

void App::restore_moment(const std::string& id) {
  if (!ensure_saved()) return;
  if (!session.project || !editor.editing_id) return;
  const auto rel = session.project->node_rel_path(*editor.editing_id);
  if (!rel) return;
  const Generation gen = session.open_generation;
  run_in_background(
      [args = timeline::restore_args(session::root_key(session.project->root()), id, std::string(*rel))] {
        return jobs::run_json_coded_in3(args, std::nullopt, kLongLimit, false, false);
      },
      [gen, rel = std::string(*rel)](App& app, jobs::JobResult<jobs::Value> answer) {
        if (gen != app.session.open_generation) return;
        if (!answer) {
          app.flash_err(i18n::trf("timeline.revert_failed", {{"e", answer.error().message}}));
          app.notify();
          return;
        }
        if (app.session.project) {
          // The companion rewrote the file behind the project's back: the record takes the file in
          // again, so neither the list nor the editor shows the text from before the restore.
          (void)app.session.project->reload_local({rel});
          app.reload_with_cards(app.session.project->list_cards());
        }
        if (app.session.project && app.editor.editing_id && app.card(*app.editor.editing_id)) {
          const std::string editing = *app.editor.editing_id;
          auto read = app.session.project->read_body_for_edit(editing);
          // A file that cannot be read now keeps the editor as it is; its next save then meets the
          // restored file as a change on disk instead of overwriting it.
          if (const auto* text = read ? std::get_if<BodyRead::Text>(&read->v) : nullptr) app.load_editor(editing, text->text);
        }
        app.flash(i18n::tr("timeline.reverted"));
        app.refresh_timeline();
        app.notify();
      });
}

void App::toggle_history() {
  if (studio.overlay == StudioOverlay::history) {
    close_studio_overlay();
    return;
  }
  open_studio_overlay(StudioOverlay::history);
  refresh_timeline();
}

}  // namespace tessomar_desktop
