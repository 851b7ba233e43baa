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

void App::on_chat_search_changed(const std::string& text) {
  chat.history_query = text;
  chat.search_dirty = true;
}

std::optional<std::uint64_t> App::cmdk_enabled_idx() const { return std::nullopt; }

void App::chat_ask(const std::string& /*question*/) {}

void App::stop_all_collab_sessions() {}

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
