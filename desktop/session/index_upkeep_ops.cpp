// Keeping the open book's search index up to date without being asked: a while after the author
// stops saving, and on entering the chat screen. One status check and one index job at a time in
// the whole application; nothing here shows a toast.

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/index_upkeep.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::session {

void Session::schedule_idle_reindex() {
  const Generation gen = ++state_.idle_index_generation;
  std::optional<std::filesystem::path> root;
  if (state_.project) root = state_.project->root();
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(index_upkeep::kIdleWait);
  run_after(index_timer, static_cast<int>(wait.count()), [this, self = QPointer<App>(&app()), gen, root] {
    if (!self || state_.idle_index_generation != gen || !state_.project || !root) return;
    if (!tessomar_common::same_components(state_.project->root(), *root)) return;
    index_when_due(false);
  });
}

void Session::screen_changed(Screen /*from*/, Screen to) {
  if (to == Screen::chat) index_when_due(true);
}

void Session::begin_indexing(std::optional<i18n::Phrase> status) {
  state_.index_running = true;
  if (status) state_.index_status = std::move(status);
}

void Session::end_indexing(std::optional<i18n::Phrase> status) {
  state_.index_running = false;
  if (status) state_.index_status = std::move(status);
}

void Session::show_index_status(std::optional<i18n::Phrase> status) { state_.index_status = std::move(status); }

void Session::index_when_due(bool show) {
  if (!state_.project) return;
  if (indexing() || state_.index_check_running) return;
  state_.index_check_running = true;
  std::string root_text = tessomar_common::utf8::lossy(state_.project->root().native());
  app().run_in_background(
      [root_text] {
        Fallible<jobs::Value> answer =
            jobs::call(index_upkeep::status_args(root_text), {.limit = index_upkeep::kStatusLimit, .read = jobs::Read::whole});
        return answer ? index_upkeep::read_missing(*answer) : std::nullopt;
      },
      [this, root_text, show](App&, std::optional<index_upkeep::Missing> missing) {
        state_.index_check_running = false;
        // The book whose status was read is the one indexed, even when another one is open now.
        if (!indexing() && missing && missing->any()) index_this_book(root_text, show);
      });
}

void Session::index_this_book(const std::string& root_text, bool show) {
  begin_indexing(show ? std::optional<i18n::Phrase>(i18n::Phrase::of("embed.tidying")) : std::nullopt);
  app().notify();
  app().run_in_background(
      [root_text] {
        return jobs::call(index_upkeep::index_args(root_text), {.limit = index_upkeep::kIndexLimit});
      },
      [this, show](App& app, Fallible<jobs::Value> result) {
        end_indexing(show ? std::optional<i18n::Phrase>(index_upkeep::outcome_text(result)) : std::nullopt);
        app.notify();
      });
}

}  // namespace tessomar_desktop::session
