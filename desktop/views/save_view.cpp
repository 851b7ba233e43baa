/*
 * Shows the open card's save state around the shared text input: a banner with action buttons
 * above it and a status line below. The constructor builds every widget once, including a button
 * for each entry of the action table. Each render pass then turns the editor's save state into
 * texts and a set of action ids through `shown_for`, and shows or hides the ready-made widgets to
 * match. A click runs a method of `App`; the view changes no save state itself, so the result
 * appears at the next pass.
 */
#include "desktop/views/save_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/cards/card_list.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

namespace {

constexpr std::size_t kExcerptChars = 48;

struct Action {
  const char* id;
  const char* label;
  void (App::*run)();
};

// The order here is the buttons' order from left to right, whatever order a state lists its ids
// in. The length must match `actions_` in the header, since both are walked with the same index.
constexpr std::array<Action, 7> kActions{{
    {"save-retry", "action.retry", &App::retry_save},
    {"conflict-disk", "action.load_disk_version", &App::conflict_take_disk},
    {"conflict-mine", "action.keep_mine", &App::conflict_keep_mine},
    {"conflict-both", "action.keep_both", &App::conflict_keep_both},
    {"missing-recover", "action.rebuild_file", &App::recover_missing_file},
    {"missing-discard", "action.discard_editing", &App::discard_editing},
    {"reconcile-retry", "action.reconcile_retry", &App::retry_reconcile},
}};

// What the banner, the status line and the indicator say in one save state.
struct Shown {
  std::string banner;  // empty: no banner
  std::vector<const char*> actions;
  const char* status;
};

// The ids returned must be spelled as in `kActions`: one that matches no entry shows no button and
// raises no error.
Shown shown_for(const EditorState& editor) {
  switch (editor.save_state) {
    case SaveState::clean:
      // In the clean state the note only marks that the index is pending, and its text is not
      // shown; in the failed state the same field supplies the reason in the banner.
      if (editor.save_note) {
        return {std::string(i18n::tr("body.banner_index_pending")), {"reconcile-retry"}, "body.status_index_pending"};
      }
      return {{}, {}, "body.status_saved"};
    case SaveState::unsaved:
      return {{}, {}, "body.status_saving"};
    case SaveState::failed:
      return {editor.save_note ? i18n::trf("body.banner_save_failed_reason", {{"why", *editor.save_note}})
                               : std::string(i18n::tr("body.banner_save_failed_generic")),
              {"save-retry"},
              "body.status_save_failed"};
    case SaveState::changed_on_disk:
      return {std::string(i18n::tr("body.banner_conflict")),
              {"conflict-disk", "conflict-mine", "conflict-both"},
              "body.status_conflict"};
    case SaveState::deleted_on_disk:
      return {std::string(i18n::tr("body.banner_missing")),
              {"missing-recover", "missing-discard"},
              "body.status_missing"};
  }
  return {};
}

}  // namespace

// Members are initialised in the order the header declares them, so `banner_` exists before the
// labels that take it as their parent.
SaveView::SaveView(QWidget* parent, App& app)
    : QWidget(parent), banner_(new QWidget(this)), banner_text_(new QLabel(banner_)),
      disk_excerpt_(new QLabel(banner_)), status_(new QLabel(this)) {
  setObjectName("save-view");
  banner_->setObjectName("save-banner");
  disk_excerpt_->setObjectName("conflict-excerpt");
  status_->setObjectName("editor-status");
  // Save errors and card excerpts can contain markup characters; plain text shows them literally.
  for (QLabel* label : {banner_text_, disk_excerpt_, status_}) label->setTextFormat(Qt::PlainText);
  banner_text_->setWordWrap(true);

  auto* banner_row = new QHBoxLayout(banner_);
  banner_row->setContentsMargins(12, 8, 12, 8);
  auto* words = new QVBoxLayout();
  words->addWidget(banner_text_);
  words->addWidget(disk_excerpt_);
  banner_row->addLayout(words, 1);
  QPointer<App> owner(&app);
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    actions_[i] = ui::secondary_button(banner_, kActions[i].id, ui::trq(kActions[i].label));
    banner_row->addWidget(actions_[i]);
    // The guarded pointer turns a click after the `App` is gone into a no-op.
    connect(actions_[i], &QPushButton::clicked, this, [owner, run = kActions[i].run] {
      if (owner) ((*owner).*run)();
    });
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(banner_);
  // Adding the input to the layout makes it a child of this view. Its stretch of 1 gives it the
  // height the banner and status line leave.
  column->addWidget(app.inputs.editor, 1);
  column->addWidget(status_);
}

void SaveView::render(App& app, const Palette& pal) {
  const bool editing = app.editor.editing_id.has_value() && !app.session.opening_path;
  setVisible(editing);
  if (!editing) return;
  app.inputs.editor->setVisible(true);
  const Shown shown = shown_for(app.editor);
  banner_->setVisible(!shown.banner.empty());
  banner_text_->setText(ui::qs(shown.banner));
  const bool with_excerpt = app.editor.save_state == SaveState::changed_on_disk && app.editor.conflict_disk_text;
  disk_excerpt_->setVisible(with_excerpt);
  if (with_excerpt) {
    disk_excerpt_->setText(ui::qs(
        i18n::trf("body.conflict_disk_label", {{"excerpt", data::excerpt(*app.editor.conflict_disk_text, kExcerptChars)}})));
  }
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    // Comparing as `string_view` matches the characters, not the addresses. For a conflict,
    // entries 1 to 3 are shown and 0, 4, 5 and 6 are hidden.
    const bool offered = std::find(shown.actions.begin(), shown.actions.end(), std::string_view(kActions[i].id)) !=
                         shown.actions.end();
    actions_[i]->setVisible(offered);
    actions_[i]->setText(ui::trq(kActions[i].label));
  }
  // The version hint joins the status only when nothing is wrong: a clean card whose index is
  // pending has a note, so it goes without.
  const bool quiet = app.editor.save_state == SaveState::clean || app.editor.save_state == SaveState::unsaved;
  const std::string status = quiet && !app.editor.save_note
                                 ? std::string(i18n::tr(shown.status)) + " · " + std::string(i18n::tr("body.status_save_version_hint"))
                                 : std::string(i18n::tr(shown.status));
  status_->setText(ui::qs(status));

  const Rgba tone = app.editor.save_state == SaveState::failed || app.editor.save_state == SaveState::deleted_on_disk
                        ? pal.danger
                        : pal.warn;
  ui::set_style(banner_, QString("#save-banner { background: %1; border: 1px solid %2; border-radius: 6px; }")
                             .arg(ui::css(pal.bg_raised), ui::css(tone)));
  ui::set_style(banner_text_, QString("QLabel { color: %1; font-size: 13px; }").arg(ui::css(tone)));
  ui::set_style(disk_excerpt_, QString("QLabel { color: %1; font-size: 12px; }").arg(ui::css(pal.ink_soft)));
  ui::set_style(status_, QString("QLabel { color: %1; font-size: 12px; }").arg(ui::css(pal.ink_faint)));
}

}  // namespace tessomar_desktop
