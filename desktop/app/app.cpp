#include "desktop/app/app.h"

#include <QTimer>

#include <algorithm>

#include "desktop/cards/card_list.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/stats.h"

namespace tessomar_desktop {

void App::notify() {
  if (pass_requested_) return;
  pass_requested_ = true;
  QTimer::singleShot(0, this, [this] {
    pass_requested_ = false;
    emit render_requested();
  });
}

void App::set_tree_filters(const std::string& text, const std::optional<std::string>& status) {
  cards.tree_query = text;
  cards.tree_status_filter = status;
}

void App::on_chat_search_changed(const std::string& text) {
  chat.history_query = text;
  chat.search_dirty = true;
}

void App::corpus_find_async(const std::string& /*query*/, SearchSlot slot) {
  home.corpus_search_generations[static_cast<std::size_t>(slot)] += 1;
}

std::optional<std::uint64_t> App::cmdk_enabled_idx() const { return std::nullopt; }

void App::chat_ask(const std::string& /*question*/) {}

void App::commit_rename() {}

void App::stop_all_collab_sessions() {}

// The card tree's full opening of a card (saving, history, caret memory) comes with the card tree;
// until then a card becomes the selection, its folders unfold and a file card's text is edited.
bool App::select(const std::string& id) {
  const Card* chosen = card(id);
  if (!chosen || !session.project) return false;
  // The card being left is kept as it stands before another one takes the editor.
  if (editor.editing_id != id) auto_checkpoint(CheckpointReason::card_switch);
  cards.selected_id = id;
  data::unfold_ancestors(cards.list, cards.collapsed_ids, id);
  if (chosen->kind == tessomar_project::NodeKind::file) {
    auto read = session.project->read_body_for_edit(id);
    const auto* text = read ? std::get_if<tessomar_project::format::BodyRead::Text>(&read.value().v) : nullptr;
    if (text) {
      // While the texts read after an open are on their way, the list learns this card's text here:
      // the editor tells an edit from the listed text.
      if (cards.bodies_pending && chosen->body.empty()) {
        std::find_if(cards.list.begin(), cards.list.end(), [&id](const Card& c) { return c.id == id; })->body =
            text->text;
      }
      load_editor(id, text->text);
    }
  }
  notify();
  return true;
}

void App::refresh_trash() {}

std::uint64_t App::today_words() const {
  const std::int64_t count = stats::today_words();
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

void App::download_cloud_project(const std::string&) {}
void App::open_sync_restore() {}
void App::open_shelf_on(const std::string&, const std::string&) {}

// The typesetting run itself comes with the book preview; until then a run is only its generation
// and the cancel flag a later run or a mode switch sets.
void App::refresh_book_preview_async() {
  if (preview.book_preview_cancel) preview.book_preview_cancel->store(true);
  preview.book_preview_cancel = std::make_shared<std::atomic<bool>>(false);
  preview.book_preview_generation += 1;
  preview.book_preview_wanted = true;
}

}  // namespace tessomar_desktop
