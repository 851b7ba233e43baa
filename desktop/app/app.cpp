#include "desktop/app/app.h"

#include <QTimer>

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

void App::notify() {
  if (pass_requested_) return;
  pass_requested_ = true;
  QTimer::singleShot(0, this, [this] {
    pass_requested_ = false;
    emit render_requested();
  });
}

// Saving the editor comes with the autosave; until then there is nothing unsaved to lose.
bool App::ensure_saved() { return true; }

void App::schedule_autosave() { editor.autosave_generation += 1; }

void App::autosave_notify() {}

void App::normalize_editor_body() {}

void App::set_tree_filters(const std::string& text, const std::optional<std::string>& status) {
  cards.tree_query = text;
  cards.tree_status_filter = status;
}

void App::on_chat_search_changed(const std::string& text) {
  chat.history_query = text;
  chat.search_dirty = true;
}

void App::corpus_find_async(const std::string& /*query*/, int mode) {
  home.corpus_search_generations[static_cast<std::size_t>(mode)] += 1;
}

std::optional<std::uint64_t> App::cmdk_enabled_idx() const { return std::nullopt; }

void App::chat_ask(const std::string& /*question*/) {}

void App::commit_rename() {}

void App::stop_all_collab_sessions() {}

// Opening a card into the editor comes with the card tree; until then it becomes the selection.
bool App::select(const std::string& id) {
  if (!card(id)) return false;
  cards.selected_id = id;
  notify();
  return true;
}

void App::refresh_trash() {}

}  // namespace tessomar_desktop
