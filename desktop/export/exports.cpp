// The construction of the previews and the export, and what they do on the window's events: another
// project installed or dropped, a fresh card list, the studio leaving the stitch mode.

#include "desktop/export/exports.h"

#include <QPixmapCache>

#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/node_action.h"
#include "desktop/export/export_dialog.h"
#include "desktop/export/overlays.h"
#include "desktop/frame/frame.h"
#include "desktop/frame/studio_overlays.h"
#include "desktop/look/layout_prefs.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::exports {

Exports::Exports(App& app) : Feature(app) {
  const std::string book_template = template_from_pref(app.pref("pdf_template"));
  state_.preview.book_template = book_template;
  state_.dialog.template_name = book_template;
}

void Exports::add_to_window(Surfaces& window) {
  App& a = app();
  // The page images no preview shows any more leave the image cache as the next pass starts.
  window.on_measure([this](App&, const WindowMeasure&) {
    for (const std::string& path : take_stale_page_images()) QPixmapCache::remove(QString::fromStdString(path));
  });
  a.save().card_loaded.listen([this] { after_editor_load(); });
  a.cards().scope_book_to.answer([this](const std::optional<std::string>& id) { scope_book_to(id); });
  a.frame().overlays().add(drawn_by<ExportDialog>(
      {.ids = {kExportDialog},
       // Escape drops an export still checking its folder as the dialog closes.
       .escape = [](App& w) { w.exports().dismiss_export(); }},
      [](ExportDialog& w, const App& app, const Palette& pal) { w.render(app, pal); }));
}

void Exports::reset_for_project() {
  state_.dialog.scope_id.reset();
  // The previews belong to the old project; a run still going is dropped. The stitch of the new
  // one starts from the card it opens with (the old project's scope names nothing in it).
  const LoadedProject* loaded = app().session().installing();
  scope_book_to(loaded ? loaded->editing : std::nullopt);
  close_body_preview();
  state_.preview.book_pages_scroll = {state_.preview.book_pages_scroll.request + 1, 0};
  book_changed();
}

void Exports::on_cards_replaced() {
  const App& a = app();
  PreviewState& preview = state_.preview;
  book_changed();
  if (preview.book_scope_id && a.session().card(*preview.book_scope_id) == nullptr) preview.book_scope_id.reset();

  const Card* edited = a.save().state().editing_id ? a.session().card(*a.save().state().editing_id) : nullptr;
  if (edited == nullptr) {
    close_body_preview();
  } else if (preview.body_preview_open && preview.card_preview_of != std::make_pair(edited->id, a.session().text_of(*edited).str())) {
    preview.card_preview_stale = true;
  }
}

void Exports::stop_book_preview() {
  if (state_.preview.book_preview_cancel) state_.preview.book_preview_cancel->store(true);
}

void Exports::node_action_chosen(NodeAction action, const std::string& id) {
  const bool root = id == kRootId;
  if (action == NodeAction::SetAsWork) {
    if (root) {
      clear_work();
    } else {
      set_as_work(id);
    }
  } else if (action == NodeAction::ExportHere) {
    open_export(root ? std::nullopt : std::optional<std::string>(id));
  }
}

void Exports::mode_changed(StudioMode from, StudioMode to) {
  if (to == StudioMode::stitch) refresh_book_preview();
  if (to != StudioMode::body) close_body_preview();
  if (from == StudioMode::stitch && to != StudioMode::stitch) stop_book_preview();
}

}  // namespace tessomar_desktop::exports
