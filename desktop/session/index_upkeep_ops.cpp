// Keeping the open book's search index up to date without being asked: a while after the author
// stops saving, and on entering the chat screen. One status check and one index job at a time in
// the whole application; nothing here shows a toast.

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/index_upkeep.h"
#include "desktop/settings/settings.h"

namespace tessomar_desktop {

void App::schedule_idle_reindex() {
  const Generation gen = ++session.idle_index_generation;
  std::optional<std::filesystem::path> root;
  if (session.project) root = session.project->root();
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(index_upkeep::kIdleWait);
  run_after(index_timer, static_cast<int>(wait.count()), [self = QPointer<App>(this), gen, root] {
    if (!self || self->session.idle_index_generation != gen || !self->session.project || !root) return;
    if (!tessomar_common::same_components(self->session.project->root(), *root)) return;
    self->index_when_due(false);
  });
}

void App::index_when_due(bool show) {
  if (!session.project) return;
  if (settings().indexing() || session.index_check_running) return;
  session.index_check_running = true;
  std::string root_text = tessomar_common::utf8::lossy(session.project->root().native());
  run_in_background(
      [root_text] {
        std::optional<jobs::Value> answer =
            jobs::run_json_until(index_upkeep::status_args(root_text), index_upkeep::kStatusLimit);
        return answer ? index_upkeep::read_missing(*answer) : std::nullopt;
      },
      [root_text, show](App& app, std::optional<index_upkeep::Missing> missing) {
        app.session.index_check_running = false;
        // The book whose status was read is the one indexed, even when another one is open now.
        if (!app.settings().indexing() && missing && missing->any()) app.index_this_book(root_text, show);
      });
}

void App::index_this_book(const std::string& root_text, bool show) {
  settings().begin_indexing(show ? std::optional<std::string>(i18n::tr("embed.tidying")) : std::nullopt);
  notify();
  run_in_background(
      [root_text] {
        return jobs::run_json_coded_in3(index_upkeep::index_args(root_text), std::nullopt, index_upkeep::kIndexLimit,
                                        false, false);
      },
      [show](App& app, jobs::JobResult<jobs::Value> result) {
        app.settings().end_indexing(show ? std::optional<std::string>(index_upkeep::outcome_text(result))
                                         : std::nullopt);
        app.notify();
      });
}

}  // namespace tessomar_desktop
