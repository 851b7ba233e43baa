/*
 * Builds and draws the four dialogs of the project lifecycle. Each constructor creates its widgets
 * once, with empty button texts, and ties the clicks to Library methods; each `render` then copies
 * the current lifecycle state and the translated texts into those widgets. Control runs in a
 * circle: a click asks the Library to act, the Library's state changes, and a later pass draws the
 * result. No dialog here closes itself or keeps a copy of the state.
 */
#include "desktop/library/lifecycle_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/components/button.h"
#include "desktop/components/colours.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/lifecycle_texts.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

// The scrim's click does the same as Cancel. Its callback goes to the base class before this
// dialog's own members exist, so it captures only the guarded App pointer.
InitConfirmDialog::InitConfirmDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "init-confirm-scrim", "init-box-a", "init-body", 440,
                      [owner = QPointer<App>(&app)] {
                        // A QPointer turns null once the App is destroyed, so a click arriving
                        // after that does nothing.
                        if (owner) owner->library().close_init_confirm();
                      }),
      summary_(ui::wrapped_label(this, "init-summary")), promise_(ui::wrapped_label(this, "init-promise")),
      cloud_(ui::wrapped_label(this, "init-cloud-warn")), over_limit_(ui::wrapped_label(this, "init-over-limit")),
      cancel_(ui::secondary_button(this, "init.cancel", QString())), confirm_(ui::primary_button(this, "init.confirm", QString())) {
  // The order of this list is the order on screen: what was found, the promise, then the two
  // warnings.
  for (QLabel* label : {summary_, promise_, cloud_, over_limit_}) body()->addWidget(label);
  ui::set_role(summary_, "dialogs-body");
  ui::set_role(promise_, "dialogs-soft");
  ui::set_role(cloud_, "dialogs-warn");
  ui::set_role(over_limit_, "dialogs-warn");
  footer()->addWidget(cancel_);
  footer()->addWidget(confirm_);
  QPointer<App> owner(&app);
  // With `this` as the context object, Qt drops the connection when the dialog is destroyed.
  connect(cancel_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().close_init_confirm();
  });
  connect(confirm_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().confirm_init_project();
  });
}

void InitConfirmDialog::render(const App& app) {
  // The confirmation may be gone by the time of a pass, and reading an empty optional is
  // undefined, so the test must come before the reference is taken.
  if (!app.library().state().lifecycle.init_confirm) return;
  const InitConfirm& c = *app.library().state().lifecycle.init_confirm;
  const std::string formats = library::formats_text(c.precheck.formats);
  heading()->setText(ui::qs(i18n::trf("init.heading", {{"name", library::folder_name(c.path)}})));
  // A folder in which no card format was found gets the `init.no_cards` text in place of the list,
  // so the sentence has no gap.
  summary_->setText(ui::qs(i18n::trf("init.summary", {{"cards", std::to_string(c.precheck.files)},
                                                      {"fmts", formats.empty() ? std::string(i18n::tr("init.no_cards")) : formats},
                                                      {"folders", std::to_string(c.precheck.folders)}})));
  promise_->setText(ui::trq("init.promise"));
  // Visibility is set on every pass in both directions, because the same widget may be drawn for
  // another folder later. With 0 placeholders the text is still written, but into a hidden label.
  cloud_->setVisible(c.precheck.cloud_placeholders > 0);
  cloud_->setText(ui::qs(i18n::trf("init.cloud_warn", {{"n", std::to_string(c.precheck.cloud_placeholders)}})));
  over_limit_->setVisible(c.precheck.over_limit);
  over_limit_->setText(ui::trq("init.over_limit"));
  cancel_->setText(ui::trq("init.cancel"));
  confirm_->setText(ui::trq("init.confirm"));
  render_frame(17);
}

// The empty callback gives a click on the scrim nothing to do: a run is not cancelled by a stray
// click, only by the button.
InitProgressDialog::InitProgressDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "init-progress-scrim", "init-box-b", "init-progress-body", 400, {}),
      bar_(new ProgressBar(this, "init-progress-bar")), count_(ui::wrapped_label(this, "init-progress-count")),
      cancel_(ui::secondary_button(this, "init.progress_cancel", QString())) {
  body()->addWidget(bar_);
  body()->addWidget(count_);
  ui::set_role(count_, "dialogs-soft");
  footer()->addWidget(cancel_);
  QPointer<App> owner(&app);
  connect(cancel_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().cancel_init_project();
  });
}

void InitProgressDialog::render(const App& app, const Palette& pal) {
  if (!app.library().state().lifecycle.init_progress) return;
  const InitProgress& p = *app.library().state().lifecycle.init_progress;
  heading()->setText(ui::qs(i18n::trf("init.progress_heading", {{"name", library::folder_name(p.folder)}})));
  // The bar and the line below it read the same two counts, so they agree within a pass. The
  // colours come from the palette handed in, so a changed theme reaches the bar with the next
  // pass.
  bar_->set(library::progress_fraction(p.done, p.total), pal.bg_muted, pal.accent);
  // A total of 0 leaves nothing to count towards, so a text without numbers replaces the "done of
  // total" line. With 3 of 12 handled, the line is given 3 and 12.
  count_->setText(p.total == 0 ? ui::trq("init.progress_empty")
                               : ui::qs(i18n::trf("init.progress_count", {{"done", std::to_string(p.done)},
                                                                          {"total", std::to_string(p.total)}})));
  cancel_->setText(ui::trq("init.progress_cancel"));
  // The dialog stays up while `init_progress` is present, even after a cancel. The disabled button
  // shows that the request was taken and prevents a second one.
  cancel_->setEnabled(!p.cancelled);
  render_frame(16);
}

// `confirm_` starts as null because its click handler needs `owner`, which exists only in the
// body; it is built there.
DeinitConfirmDialog::DeinitConfirmDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "deinit-scrim", "init-box-c", "deinit-body", 420,
                      [owner = QPointer<App>(&app)] {
                        if (owner) owner->library().close_deinit_confirm();
                      }),
      keeps_(ui::wrapped_label(this, "deinit-keeps")), loses_(ui::wrapped_label(this, "deinit-loses")),
      cancel_(ui::secondary_button(this, "deinit.cancel", QString())), confirm_(nullptr) {
  body()->addWidget(keeps_);
  body()->addWidget(loses_);
  ui::set_role(keeps_, "dialogs-text");
  ui::set_role(loses_, "dialogs-danger");
  footer()->addWidget(cancel_);
  QPointer<App> owner(&app);
  connect(cancel_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().close_deinit_confirm();
  });
  // This is a ClickLabel and not a QPushButton, so it takes its handler at creation instead of
  // through a `clicked` connection. It is added after Cancel, which keeps the order of the other
  // confirmation.
  confirm_ = ui::danger_button(this, "deinit-confirm", "deinit.confirm", [owner] {
    if (owner) owner->library().confirm_deinit();
  });
  footer()->addWidget(confirm_);
}

void DeinitConfirmDialog::render(const App& app) {
  if (!app.library().state().lifecycle.deinit_confirm) return;
  // The second half of the pair is the title. The heading names the project by it, where the
  // adoption dialogs derive a name from the folder.
  heading()->setText(ui::qs(i18n::trf("deinit.heading", {{"name", app.library().state().lifecycle.deinit_confirm->second}})));
  keeps_->setText(ui::trq("deinit.keeps"));
  loses_->setText(ui::trq("deinit.loses"));
  cancel_->setText(ui::trq("deinit.cancel"));
  confirm_->setText(ui::trq("deinit.confirm"));
  render_frame(17);
}

// As with the adoption's progress, the scrim has no action, so a click beside the box leaves the
// move running.
StorageMoveDialog::StorageMoveDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "storage-move-scrim", "storage-move-box", "storage-move-body", 420, {}),
      bar_(new ProgressBar(this, "storage-progress-bar")), line_(ui::wrapped_label(this, "storage-progress")),
      cancel_(ui::secondary_button(this, "storage-cancel", QString())) {
  body()->addWidget(bar_);
  body()->addWidget(line_);
  ui::set_role(line_, "dialogs-soft");
  footer()->addWidget(cancel_);
  QPointer<App> owner(&app);
  connect(cancel_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().cancel_storage_migration();
  });
}

// There is no early return here: a missing snapshot is a normal state of a running move, and the
// heading and Cancel must be drawn for it too.
void StorageMoveDialog::render(const App& app, const Palette& pal) {
  heading()->setText(ui::trq("toast.migrating_storage"));
  // The divisor is at least 1, so a snapshot of 0 of 0 gives 0.0 and not a division of zero by
  // zero; 3 of 12 gives 0.25.
  const std::optional<StorageProgress>& p = app.library().state().lifecycle.storage_progress;
  // Nothing counted yet (the move gathers its projects, or moves none): an empty bar, no line.
  bar_->set(p ? static_cast<double>(p->done) / static_cast<double>(std::max<std::uint64_t>(p->total, 1)) : 0.0,
            pal.bg_muted, pal.accent);
  // Hiding the line also hides the text of an earlier move, which stays in the label until a new
  // snapshot replaces it.
  line_->setVisible(p.has_value());
  if (p) {
    line_->setText(ui::qs(i18n::trf("settings.storage_progress", {{"done", std::to_string(p->done)},
                                                                  {"total", std::to_string(p->total)},
                                                                  {"current", p->current}})));
  }
  cancel_->setText(ui::trq("settings.storage_cancel_migration"));
  // Reads the move's own cancel flag, so the button is disabled from the first pass after the flag
  // is set, while the dialog waits for the move to end. `storage_cancel` must point to a flag
  // whenever this is drawn; the window's draw step calls here only while `storage_migrating` is
  // set.
  cancel_->setEnabled(!app.library().state().lifecycle.storage_cancel->load());
  render_frame(16);
}

}  // namespace tessomar_desktop
