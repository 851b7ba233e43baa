// Opening a node of the open project: a folder on the wall, a card in the editor.

#include <QApplication>
#include <QPointer>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/save/failure_text.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/nav_history.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/wall.h"

namespace tessomar_desktop::studio {

using tessomar_project::format::BodyRead;

bool Studio::select(const std::string& id) {
  App& a = app();
  a.cards().clear_multi_select();
  if (a.cards().state().renaming) a.cards().commit_rename();
  if (!a.save().ensure_saved()) return false;
  // The card being left is kept as it stands before another one takes the editor.
  if (a.save().state().editing_id != id) before_card_change.tell();
  const Card* chosen = a.session().card(id);
  if (!chosen) return false;

  if (chosen->kind == tessomar_project::NodeKind::folder) {
    a.wall().show_folder(id);
    a.exports().scope_book_to(id);
    a.cards().set_selected(id);
    a.exports().close_body_preview();
    if (a.frame().state().mode == StudioMode::stitch) a.exports().stop_book_preview();
    a.frame().show_opened_in(StudioMode::wall);
    a.cards().keep_in_tree(id);
    a.save().text_settled.tell();
    return true;
  }

  if (!a.session().project()) return false;
  auto read = a.session().project()->read_body_for_edit(id);
  if (!read) return false;
  if (std::holds_alternative<BodyRead::Missing>(read.value().v)) {
    a.session().reload();
    a.flash_err(i18n::tr("toast.card_file_missing"));
    return false;
  }
  if (const auto* unreadable = std::get_if<BodyRead::Unreadable>(&read.value().v)) {
    a.cards().set_selected(id);
    // Converting to UTF-8 helps only a file whose text was not recognised; a link, a pipe, a giant
    // or a failed read is refused for what it is.
    using Why = tessomar_project::format::BodyRead::Why;
    const bool convertible = unreadable->why == Why::encoding || unreadable->why == Why::binary;
    a.flash_err(i18n::trf(convertible ? "toast.card_unreadable" : "toast.card_refused",
                          {{"why", unreadable_text(*unreadable, {})}}));
    return false;
  }
  const tessomar_common::SharedText text(std::move(std::get<BodyRead::Text>(read.value().v).text));

  const std::optional<std::string> left = a.save().state().editing_id;
  if (left) a.cards().remember_caret(*left, a.editor()->caret_char());
  const QPointer<QWidget> focused = QApplication::focusWidget();

  a.cards().set_selected(id);
  a.cards().record_visit(left, id);
  if (state_.ref_card_id == id) clear_ref_card();
  store_bookkeeping(a, "last_card:" + session::root_key(a.session().project()->root()), id);
  a.exports().scope_book_to(id);
  // While the texts read after an open are on their way, the list learns this card's text here:
  // the editor tells an edit from the listed text.
  a.session().take_read_body(id, text);
  a.save().load(id, text);
  if (const std::optional<std::size_t> caret = a.cards().remembered_caret(id)) a.editor()->move_caret_to_char(*caret);
  if (a.frame().state().mode == StudioMode::stitch) a.exports().stop_book_preview();
  a.frame().show_opened_in(StudioMode::body);
  if (focused) {
    focused->setFocus(Qt::OtherFocusReason);
  } else if (QWidget* now = QApplication::focusWidget()) {
    now->clearFocus();
  }
  a.cards().keep_in_tree(id);
  return true;
}

void Studio::resume_writing(const std::string& id) {
  App& a = app();
  a.shell().navigate(Screen::studio);
  if (a.shell().state().screen != Screen::studio || !select(id)) return;
  if (!a.cards().remembered_caret(id)) a.editor()->move_caret_to_char(end_of_writing(a.editor()->text()));
  a.frame().return_focus_to_writing();
}

}  // namespace tessomar_desktop::studio
