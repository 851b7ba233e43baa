// The find panel: a search of the author's writing in one of three scopes, its keys, and opening a
// found place, in the open book or in another project opened for it.

#include <QKeyEvent>

#include <algorithm>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/save/save.h"
#include "desktop/search/search.h"
#include "desktop/session/session.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

namespace utf8 = tessomar_common::utf8;

void Studio::search_find_again() {
  state_.find_cursor = 0;
  app().search().find(std::string(utf8::trim(state_.find_query)), SearchSlot::find,
                      corpus_search::scope_from_index(state_.find_scope));
}

void Studio::open_find() {
  App& a = app();
  // The query shown is selected once the panel shows, so what the author types next replaces it
  // rather than being added to it.
  state_.find_select_request += 1;
  if (app().frame().state().overlay == kFindPanel) {
    a.studio().find_input()->editor_widget()->setFocus(Qt::OtherFocusReason);
    a.notify();
    return;
  }
  app().frame().open_overlay(kFindPanel);
  // A selection in the editor is what the author wants found; blank space is not.
  const std::string selected = a.editor()->selected_text();
  if (!utf8::is_blank(selected)) state_.find_query = std::string(utf8::trim(selected));
  a.studio().find_input()->set_text(state_.find_query);
  search_find_again();
  a.studio().find_input()->editor_widget()->setFocus(Qt::OtherFocusReason);
  a.notify();
}

void Studio::open_find_for(const std::string& query) {
  open_find();
  state_.find_query = query;
  find_input()->set_text(query);
  search_find_again();
  app().notify();
}

void Studio::open_text_search() {
  state_.text_search_request += 1;
  app().notify();
}

void Studio::set_find_scope(std::uint8_t scope) {
  state_.find_scope = scope;
  search_find_again();
}

bool Studio::find_key(int key, Qt::KeyboardModifiers modifiers) {
  if (app().frame().state().overlay != kFindPanel) return false;
  const Qt::KeyboardModifiers held = modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
  if (held == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    set_find_scope(studio::next_find_scope(state_.find_scope, key == Qt::Key_Right));
    return true;
  }
  if (held != Qt::NoModifier) return false;
  const std::size_t n = std::min(state_.find_hits.size(), kFindRows);
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
      state_.find_cursor = studio::moved_highlight(state_.find_cursor, n, key == Qt::Key_Down);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (n > 0) {
        state_.find_cursor = std::min<std::uint64_t>(state_.find_cursor, n - 1);
        open_hit(state_.find_hits[state_.find_cursor]);
      }
      return true;
    default:
      return false;
  }
  state_.find_scroll = {state_.find_scroll.request + 1, state_.find_cursor};
  app().notify();
  return true;
}

void Studio::open_hit(const CorpusHit& hit) {
  App& a = app();
  const std::string open_root =
      a.session().project() ? utf8::lossy(a.session().project()->root().native()) : std::string();
  if (!a.session().project() || (!hit.project_path.empty() && hit.project_path != open_root)) {
    app().frame().close_overlay_return_keyboard();
    a.session().open_project_async(hit.project_path, AfterOpen::card(hit.card_id, std::string(utf8::trim(state_.find_query))));
    return;
  }
  if (a.save().state().editing_id != hit.card_id && !select(hit.card_id)) {
    a.notify();
    return;
  }
  // The author is sent to the hit: the panel closes (also over the card already open, where it
  // would otherwise stay drawn over the place it found) and the keyboard goes to the editor there.
  app().frame().close_overlay_return_keyboard();
  if (hit.body_span) {
    const std::string text = a.editor()->text();
    a.editor()->move_caret_to_char(studio::caret_for_found(text, hit.body_span->first));
  }
  a.editor()->editor_widget()->setFocus(Qt::OtherFocusReason);
  a.notify();
}

}  // namespace tessomar_desktop::studio
