// The find panel: a search of the author's writing in one of three scopes, its keys, and opening a
// found place, in the open book or in another project opened for it.

#include <QKeyEvent>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/session/session.h"
#include "desktop/studio/overlay_lists.h"

namespace tessomar_desktop {

namespace {

namespace utf8 = tessomar_common::utf8;

void search_again(App& app) {
  app.studio.find_cursor = 0;
  app.corpus_find_async(std::string(utf8::trim(app.studio.find_query)), SearchSlot::find);
}

}  // namespace

void App::open_find() {
  if (studio.overlay == StudioOverlay::find_panel) {
    inputs.find_input->editor_widget()->setFocus(Qt::OtherFocusReason);
    notify();
    return;
  }
  open_studio_overlay(StudioOverlay::find_panel);
  // A selection in the editor is what the author wants found; blank space is not.
  const std::string selected = inputs.editor->selected_text();
  if (!utf8::is_blank(selected)) studio.find_query = std::string(utf8::trim(selected));
  inputs.find_input->set_text(studio.find_query);
  search_again(*this);
  inputs.find_input->editor_widget()->setFocus(Qt::OtherFocusReason);
  notify();
}

void App::set_find_scope(std::uint8_t scope) {
  studio.find_scope = scope;
  search_again(*this);
}

bool App::find_key(int key, Qt::KeyboardModifiers modifiers) {
  if (studio.overlay != StudioOverlay::find_panel) return false;
  const Qt::KeyboardModifiers held = modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
  if (held == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    set_find_scope(studio::next_find_scope(studio.find_scope, key == Qt::Key_Right));
    return true;
  }
  if (held != Qt::NoModifier) return false;
  const std::size_t n = studio.find_hits.size();
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
      studio.find_cursor = studio::moved_highlight(studio.find_cursor, n, key == Qt::Key_Down);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (n > 0) {
        studio.find_cursor = std::min<std::uint64_t>(studio.find_cursor, n - 1);
        open_hit(studio.find_hits[studio.find_cursor]);
      }
      return true;
    default:
      return false;
  }
  studio.find_scroll = {studio.find_scroll.request + 1, studio.find_cursor};
  notify();
  return true;
}

void App::open_hit(const CorpusHit& hit) {
  const std::string open_root =
      session().project() ? utf8::lossy(session().project()->root().native()) : std::string();
  if (!session().project() || (!hit.project_path.empty() && hit.project_path != open_root)) {
    close_overlay_return_keyboard();
    session().open_project_async(hit.project_path, AfterOpen::card(hit.card_id, std::string(utf8::trim(studio.find_query))));
    return;
  }
  if (editor.editing_id != hit.card_id && !select(hit.card_id)) {
    notify();
    return;
  }
  if (hit.body_span) {
    const std::string text = inputs.editor->text();
    inputs.editor->move_caret_to_char(studio::caret_for_found(text, hit.body_span->first));
    inputs.editor->editor_widget()->setFocus(Qt::OtherFocusReason);
  }
  notify();
}

}  // namespace tessomar_desktop
