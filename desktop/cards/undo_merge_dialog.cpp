/*
 * Builds the dialog's widgets once and refills them on each render from the card state. The
 * constructor leaves the labels and buttons without text; `render` supplies the texts, the button
 * styles and the number of restorable entries. The buttons change nothing in the dialog itself:
 * they call the card operations, which work on the app's state.
 */
#include "desktop/cards/undo_merge_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/click_label.h"
#include "desktop/components/modal.h"
#include "desktop/components/page.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

UndoMergeDialog::UndoMergeDialog(QWidget* parent, App& app) : ui::ModalView(parent) {
  title_ = ui::wrapped_label(this, "restore-title");
  ui::set_role(title_, "dialogs-title");
  QWidget* header = ui::modal_header(this, title_);
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  body_ = ui::wrapped_label(body, "restore-body");
  hint_ = ui::wrapped_label(body, "restore-hint");
  ui::set_role(body_, "dialogs-body");
  ui::set_role(hint_, "dialogs-hint");
  column->addWidget(body_);
  column->addWidget(hint_);
  auto* footer = new QWidget(this);
  auto* buttons = new QHBoxLayout(footer);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  // The click handlers outlive this constructor and hold the app through a QPointer, which turns
  // null when the app is destroyed, so a late click does nothing.
  QPointer<App> owner(&app);
  cancel_ = ui::guide_btn(footer, "restore-cancel", QString(), false);
  cancel_->on_click([owner] {
    if (owner) owner->cards().cancel_undo_merge();
  });
  keep_ = ui::guide_btn(footer, "restore-keep", QString(), false);
  discard_ = ui::guide_btn(footer, "restore-discard", QString(), true);
  for (auto [button, keep] : {std::pair{keep_, true}, std::pair{discard_, false}}) {
    button->on_click([owner, keep = keep] {
      // The card is looked up at click time, not when the button is built, because no card need be
      // set at that point; without one the optional must not be dereferenced.
      if (!owner || !owner->cards().state().merge_undo_card) return;
      owner->cards().undo_merge(*owner->cards().state().merge_undo_card, keep);
    });
  }
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(keep_);
  buttons->addWidget(discard_);
  frame_parts(header, body, footer);
}

void UndoMergeDialog::render(const App& app) {
  if (!app.cards().state().merge_undo_card) return;
  const auto found = app.cards().state().restorable_combos.find(*app.cards().state().merge_undo_card);
  // A card with no entry in `restorable_combos` counts as 0, so the body text still has a number
  // to show.
  const std::size_t n = found == app.cards().state().restorable_combos.end() ? 0 : found->second.entries;
  title_->setText(ui::trq("restore_combine.title"));
  ui::set_title_face(title_, 17);
  body_->setText(ui::qs(i18n::trf("restore_combine.body", {{"n", std::to_string(n)}})));
  hint_->setText(ui::trq("restore_combine.hint"));
  cancel_->setText(ui::trq("restore_combine.cancel"));
  keep_->setText(ui::trq("restore_combine.keep_both"));
  discard_->setText(ui::trq("restore_combine.discard"));
  ui::style_guide_btn(cancel_, false);
  ui::style_guide_btn(keep_, false);
  ui::style_guide_btn(discard_, true);
  render_frame();
}

}  // namespace tessomar_desktop
