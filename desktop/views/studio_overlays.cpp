#include "desktop/views/studio_overlays.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/components/click_label.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/colours.h"
#include "desktop/components/scrim.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/frame/frame.h"
#include "desktop/session/session.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/find_panel.h"
#include "desktop/export/export_dialog.h"
#include "desktop/app/surfaces.h"
#include "desktop/library/import_result_dialog.h"
#include "desktop/palette/insert_palette.h"
#include "desktop/palette/jump_list.h"
#include "desktop/studio/outline_overlay.h"
#include "desktop/studio/shortcut_panel.h"
#include "desktop/cards/undo_merge_dialog.h"

namespace tessomar_desktop {

std::optional<StudioSlot> studio_slot(StudioOverlay overlay) {
  switch (overlay) {
    case StudioOverlay::insert_palette:
    case StudioOverlay::command_palette:
    case StudioOverlay::jump_list:
      return StudioSlot::palettes;
    case StudioOverlay::split_picker:
      return StudioSlot::split;
    case StudioOverlay::export_dialog:
      return StudioSlot::export_dialog;
    case StudioOverlay::import_result:
      return StudioSlot::import_result;
    case StudioOverlay::shortcuts:
      return StudioSlot::shortcuts;
    case StudioOverlay::outline:
      return StudioSlot::outline;
    case StudioOverlay::find_panel:
      return StudioSlot::find;
    case StudioOverlay::history:
    case StudioOverlay::none:
      return std::nullopt;
  }
  return std::nullopt;
}

StudioOverlays::StudioOverlays(QWidget* parent, App& app) : QWidget(parent) {
  setObjectName("studio-overlays");
  QPointer<App> owner(&app);
  palette_ = new InsertPalette(this, app);

  split_ = new OverlayFrame(this, "split-scrim", "split-box", 120, 320, [owner] {
    if (owner) owner->frame().close_overlay();
  });
  split_title_ = new QLabel(split_);
  split_->column()->addWidget(split_title_);
  for (std::size_t mode = 0; mode < split_rows_.size(); ++mode) {
    auto* row = new ui::ClickLabel(split_);
    row->setCursor(Qt::PointingHandCursor);
    row->setTextFormat(Qt::RichText);
    ui::set_role(row, "split-row");
    // The row holding the keyboard is the chosen one: Up and Down move it, Enter and Space split.
    ui::keyboard_button(row, QString(), true, [owner, mode] {
      if (owner) owner->cards().do_split(static_cast<tessomar_project::split::SplitMode>(mode));
    });
    split_rows_[mode] = row;
    split_->column()->addWidget(row);
  }
  split_->focus_on_open(split_rows_.front());
  for (ui::ClickLabel* row : split_rows_) {
    split_->take_keys_of(row, [this](int key, Qt::KeyboardModifiers modifiers) {
      if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier || (key != Qt::Key_Up && key != Qt::Key_Down)) return false;
      const auto at = std::find_if(split_rows_.begin(), split_rows_.end(), [](QWidget* r) { return r->hasFocus(); });
      if (at == split_rows_.end()) {
        split_rows_.front()->setFocus(Qt::TabFocusReason);
      } else if (key == Qt::Key_Down && at + 1 != split_rows_.end()) {
        (*(at + 1))->setFocus(Qt::TabFocusReason);
      } else if (key == Qt::Key_Up && at != split_rows_.begin()) {
        (*(at - 1))->setFocus(Qt::TabFocusReason);
      }
      return true;
    });
  }

  split_title_->setTextFormat(Qt::PlainText);
  ui::set_role(split_title_, "split-title");
  slots_[static_cast<std::size_t>(StudioSlot::palettes)] = palette_;
  slots_[static_cast<std::size_t>(StudioSlot::split)] = split_;
  export_dialog_ = new ExportDialog(this, app);
  slots_[static_cast<std::size_t>(StudioSlot::export_dialog)] = export_dialog_;
  import_result_ = new ImportResultDialog(this, app);
  slots_[static_cast<std::size_t>(StudioSlot::import_result)] = import_result_;
  // The find panel, the jump list and the outline.
  find_ = new FindPanel(this, app);
  slots_[static_cast<std::size_t>(StudioSlot::find)] = find_;
  outline_ = new OutlineOverlay(this, app);
  slots_[static_cast<std::size_t>(StudioSlot::outline)] = outline_;
  jump_ = new JumpList(this, app);
  // The keyboard-shortcut panel.
  shortcuts_ = new ShortcutPanel(this, app);
  slots_[static_cast<std::size_t>(StudioSlot::shortcuts)] = shortcuts_;
  undo_merge_ = new UndoMergeDialog(this, app);
  slots_[static_cast<std::size_t>(StudioSlot::restore_question)] = undo_merge_;
  // Each kind of overlay takes the keyboard or leaves it to the card as the one place decides.
  for (std::uint8_t kind = 0; kind < static_cast<std::uint8_t>(StudioOverlay::none); ++kind) {
    const auto overlay = static_cast<StudioOverlay>(kind);
    const std::optional<StudioSlot> slot = studio_slot(overlay);
    if (slot && keys_of(overlay) == SurfaceKeys::takes) ui::mark_modal(slots_[static_cast<std::size_t>(*slot)]);
  }
  // The jump list shows in the palettes' slot in place of the palette.
  if (keys_of(StudioOverlay::jump_list) == SurfaceKeys::takes) ui::mark_modal(jump_);
  hide();
}

void StudioOverlays::resizeEvent(QResizeEvent* event) {
  for (QWidget* slot : slots_) {
    if (slot != nullptr) slot->setGeometry(rect());
  }
  jump_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void StudioOverlays::render(const App& app, const Palette& pal) {
  const std::optional<StudioSlot> open = studio_slot(app.frame().state().overlay);
  // The command palette and the jump list share the palette slot with a drawing of their own.
  const StudioOverlay overlay = app.frame().state().overlay;
  const bool drawn_here = overlay == StudioOverlay::insert_palette || overlay == StudioOverlay::split_picker ||
                          overlay == StudioOverlay::import_result || overlay == StudioOverlay::find_panel ||
                          overlay == StudioOverlay::outline || overlay == StudioOverlay::jump_list ||
                          overlay == StudioOverlay::command_palette || overlay == StudioOverlay::shortcuts ||
                          overlay == StudioOverlay::export_dialog;
  const bool jumping = overlay == StudioOverlay::jump_list || overlay == StudioOverlay::command_palette;
  showing_ = false;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == nullptr) continue;
    // The undo-merge question stands on its own, whatever studio overlay is open.
    const bool here = i == static_cast<std::size_t>(StudioSlot::restore_question)
                          ? app.cards().state().merge_undo_card.has_value()
                          : open && static_cast<std::size_t>(*open) == i && drawn_here;
    const bool palettes = i == static_cast<std::size_t>(StudioSlot::palettes);
    // The jump list and the command palette take the palettes' slot with a frame of their own.
    QWidget* slot = here && jumping && palettes ? static_cast<QWidget*>(jump_) : slots_[i];
    if (slot != slots_[i]) slots_[i]->hide();
    if (palettes && !(here && jumping)) jump_->hide();
    slot->setVisible(here);
    if (here) {
      slot->setGeometry(rect());
      slot->raise();
      showing_ = true;
    }
  }
  setVisible(showing_);
  if (!showing_) return;
  if (overlay == StudioOverlay::import_result) import_result_->render(app, pal);
  if (overlay == StudioOverlay::export_dialog) export_dialog_->render(app, pal);
  // The find panel, the jump list and the outline.
  if (overlay == StudioOverlay::find_panel) find_->render(app, pal);
  if (overlay == StudioOverlay::outline) outline_->render(app);
  if (jumping) jump_->render(app, pal);
  if (overlay == StudioOverlay::shortcuts) shortcuts_->render();
  if (app.cards().state().merge_undo_card) undo_merge_->render(app);

  if (overlay == StudioOverlay::insert_palette) palette_->render(app);
  split_title_->setText(ui::trq("toolbar.split_title"));
  render_split_rows(pal);
  split_->render();
}

// Each row is named after its label in the current language ("split-" and the label).
void StudioOverlays::render_split_rows(const Palette& pal) {
  static constexpr std::array<std::pair<const char*, const char*>, 3> kModes = {{
      {"toolbar.split_heading", "toolbar.split_heading_hint"},
      {"toolbar.split_para", "toolbar.split_para_hint"},
      {"toolbar.split_sentence", "toolbar.split_sentence_hint"},
  }};
  for (std::size_t mode = 0; mode < kModes.size(); ++mode) {
    const QString label = ui::trq(kModes[mode].first);
    ui::ClickLabel* row = split_rows_[mode];
    row->setObjectName("split-" + label);
    if (row->accessibleName() != label) row->setAccessibleName(label);
    row->setText(QString("<div style=\"font-size:14px; font-weight:500; color:%1;\">%2</div>"
                         "<div style=\"font-size:12px; color:%3;\">%4</div>")
                     .arg(ui::css(pal.ink), label.toHtmlEscaped(), ui::css(pal.ink_faint),
                          ui::trq(kModes[mode].second).toHtmlEscaped()));
  }
}

}  // namespace tessomar_desktop
