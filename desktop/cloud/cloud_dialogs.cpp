/*
 * Builds the widgets of the cloud backup dialogs once and redraws them from `app.cloud().state()`.
 * The constructors create the labels and buttons, mostly without text, and connect the buttons to
 * operations of `Cloud`. The render methods then set texts, roles and visibility from the state,
 * so the classes hold widgets but no backup state of their own. A dialog's render returns early
 * while the state says it is closed, which leaves its widgets with their last contents. The
 * callbacks hold the `App` through a `QPointer` and do nothing once it is gone. The passphrase
 * inputs come from `Cloud` and are only placed in the layouts here.
 */
#include "desktop/cloud/cloud_dialogs.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <tuple>

#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/richline.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/engine_records.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

namespace {

// The storage limit the guide names when the status gives none.
constexpr std::uint64_t kDefaultQuotaGb = 5;

// A row of the guide's points: a bullet that keeps its width, 8 px, the point as a rich line.
QWidget* point_row(QWidget* parent, QLabel*& text) {
  // The label goes out through `text`, so the caller can keep it and fill it at each render; the
  // row itself is the return value.
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* bullet = ui::plain_label(row, nullptr);
  bullet->setText(QStringLiteral("·"));
  bullet->setAlignment(Qt::AlignTop);
  // Stretch 0 here and 1 for the text give all spare width to the point. The top alignment keeps
  // the bullet beside the first line when the point wraps.
  layout->addWidget(bullet, 0, Qt::AlignTop);
  text = ui::wrapped_label(row, nullptr);
  layout->addWidget(text, 1);
  return row;
}

// Runs `f` with the app's `Cloud` when the button is clicked or pressed by key. `f` is copied into
// the handler, so it may be a temporary lambda, but it must not capture anything that dies before
// the button.
template <class F>
void wire(ui::ClickLabel* button, App& app, F f) {
  QPointer<App> owner(&app);
  ui::on_click_or_key(button, [owner, f] {
    if (owner) f(owner->cloud());
  });
}

}  // namespace

SyncErrorCard::SyncErrorCard(QWidget* parent, App& app) : QWidget(parent) {
  setObjectName("sync-error-card");
  // A plain QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(8);
  text_ = ui::wrapped_label(this, "sync-error-text");
  column->addWidget(text_);
  rebuild_ = ui::guide_btn(this, "sync-rebuild", QString(), false);
  wire(rebuild_, app, [](cloud::Cloud& c) { c.rebuild_sync(); });
  column->addWidget(rebuild_, 0, Qt::AlignLeft);
}

void SyncErrorCard::render(const App& app) {
  const std::optional<SyncFailure>& error = app.cloud().state().guide_error;
  // Visibility is set before the early return, so a card whose error has been cleared hides
  // instead of keeping the old text on screen.
  setVisible(error.has_value());
  if (!error) return;
  ui::set_role(text_, "cloud-text");
  ui::set_rich_line(text_, error->text.text());
  rebuild_->setVisible(error->needs_rebuild);
  rebuild_->setText(ui::trq("sync.rebuild_btn"));
  ui::style_guide_btn(rebuild_, false);
}

// The widgets of both steps are created together in one column; render() shows the ones that
// belong to the current step.
SyncGuideDialog::SyncGuideDialog(QWidget* parent, App& app) : ui::ModalView(parent) {
  step_ = ui::plain_label(this, "sync-guide-step");
  QWidget* header = ui::modal_header(this, step_);
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  title_ = ui::wrapped_label(body, "sync-guide-title");
  column->addWidget(title_);
  // The number of rows must not exceed the entries of `points` in render(), which is read with the
  // same index.
  for (int i = 0; i < 5; ++i) {
    QLabel* text = nullptr;
    point_rows_.push_back(point_row(body, text));
    points_.push_back(text);
    column->addWidget(point_rows_.back());
  }
  // The box starts with its label only. render() adds the two passphrase inputs when step 1 asks
  // for them.
  passphrase_box_ = new QWidget(body);
  passphrase_box_->setObjectName("sync-guide-passphrase");
  auto* fields = new QVBoxLayout(passphrase_box_);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setSpacing(6);
  passphrase_label_ = ui::wrapped_label(passphrase_box_, "sync-guide-passphrase-label");
  fields->addWidget(passphrase_label_);
  column->addWidget(passphrase_box_);
  status_ = ui::wrapped_label(body, "sync-guide-status");
  stopped_ = ui::wrapped_label(body, "sync-guide-stopped");
  failed_ = ui::wrapped_label(body, "sync-guide-failed");
  note_ = ui::wrapped_label(body, "sync-guide-note");
  error_ = new SyncErrorCard(body, app);
  later_ = ui::wrapped_label(body, "sync-guide-later");
  limits_ = ui::wrapped_label(body, "sync-guide-limits");
  // The order of this list is the order on screen from top to bottom.
  for (QWidget* w : std::initializer_list<QWidget*>{status_, stopped_, failed_, note_, error_, later_, limits_}) {
    column->addWidget(w);
  }
  auto* footer = new QWidget(this);
  auto* buttons = new QHBoxLayout(footer);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(10);
  cancel_ = ui::guide_btn(footer, "sync-guide-cancel", QString(), false);
  go_ = ui::guide_btn(footer, "sync-guide-go", QString(), true);
  retry_ = ui::guide_btn(footer, "sync-guide-retry", QString(), false);
  done_ = ui::guide_btn(footer, "sync-guide-done", QString(), true);
  // Cancel in step 1 and Done in step 2 both close the guide; only Go and Retry start work.
  wire(cancel_, app, [](cloud::Cloud& c) { c.close_sync_guide(); });
  wire(go_, app, [](cloud::Cloud& c) { c.confirm_enable(); });
  wire(retry_, app, [](cloud::Cloud& c) { c.upload_all_books(); });
  wire(done_, app, [](cloud::Cloud& c) { c.close_sync_guide(); });
  buttons->addStretch(1);
  for (ui::ClickLabel* b : {cancel_, go_, retry_, done_}) buttons->addWidget(b);
  frame_parts(header, body, footer);
}

void SyncGuideDialog::render(const App& app) {
  const CloudState& st = app.cloud().state();
  // Past this line the guide is in one of two steps, so `!intro` means the result step everywhere
  // below.
  if (st.sync_guide == SyncGuide::closed) return;
  const bool intro = st.sync_guide == SyncGuide::intro;
  step_->setText(ui::qs(i18n::trf("guide.step_of", {{"k", intro ? "1" : "2"}, {"n", "2"}})));
  ui::set_role(step_, "cloud-small-faint");
  title_->setText(ui::trq(intro ? "guide.intro_title" : "guide.result_title"));
  ui::set_role(title_, intro ? "cloud-intro-title" : "cloud-result-title");

  // Null when there is no pane yet, or when the pane is loading or holds an error. Every use below
  // has to test it first.
  const StatusWire* status = st.sync_pane ? st.sync_pane->held() : nullptr;
  // A status with a quota of 20 gives "20"; no status, or one without a quota, gives "5".
  const std::string gb = std::to_string(status && status->quota_gb ? *status->quota_gb : kDefaultQuotaGb);
  // The order matches the rows made in the constructor: entry i fills `points_[i]`.
  const std::string points[] = {std::string(i18n::tr("guide.intro_all_books")), std::string(i18n::tr("guide.intro_current_only")),
                                i18n::trf("guide.intro_encrypted", {{"gb", gb}}),
                                std::string(i18n::tr("guide.intro_passphrase")),
                                std::string(i18n::tr("guide.intro_how_to_stop"))};
  // A new backup takes its passphrase here; a paused one keeps the one it has.
  const bool asks_passphrase = intro && !(status && status->enabled);
  // With no status held the inner test is false, so step 1 asks for a passphrase then too. Only a
  // held status that says enabled hides the box.
  passphrase_box_->setVisible(asks_passphrase);
  // When no passphrase is asked for, the inputs are left alone, wherever they are currently
  // placed.
  if (asks_passphrase) {
    passphrase_label_->setText(ui::trq("guide.passphrase_label"));
    ui::set_role(passphrase_label_, "cloud-text");
    TextInput* first = app.cloud().backup_passphrase_input();
    TextInput* again = app.cloud().backup_passphrase_again_input();
    first->set_placeholder(ui::trq("guide.passphrase_placeholder"));
    again->set_placeholder(ui::trq("guide.passphrase_again_placeholder"));
    // The settings page borrows the two inputs for a backup made before passphrases; they come back.
    for (TextInput* input : {first, again}) {
      // Adding an input to the layout also makes the box its parent. The test keeps an input that
      // is already here from being added again at every render.
      if (input->parentWidget() != passphrase_box_) passphrase_box_->layout()->addWidget(input);
      input->setMinimumHeight(32);
      // Qt hides a widget when its parent changes, so an input that has just moved must be shown
      // again.
      input->show();
    }
  }
  // Texts are set in step 2 as well, although the rows are hidden then; only the visibility
  // depends on the step.
  for (std::size_t i = 0; i < points_.size(); ++i) {
    point_rows_[i]->setVisible(intro);
    ui::set_role(points_[i], "cloud-text-soft");
    ui::set_rich_line(points_[i], points[i]);
  }

  const UploadAll& up = st.upload_all;
  const std::optional<sync_wire::OnAllReceipt>& receipt = up.receipt;
  status_->setVisible(!intro);
  ui::set_role(status_, "cloud-body");
  // "It's on" only from the status read back after the step, never from the step having run.
  const bool on = status && status->enabled && status->syncing == true;
  // The answer is still open while an operation runs, before the first pane exists, or while the
  // pane is loading.
  const bool checking = st.sync_busy || !st.sync_pane || st.sync_pane->kind == SyncPane::Kind::loading;
  // The order of the cases matters. A running enrolment comes first, then the status: a finished
  // run with a receipt still reads as not on until the status confirms it. The counts appear only
  // when both agree.
  if (up.running()) {
    ui::set_rich_line(status_, i18n::tr("sync.upload_all_busy"));
  } else if (!on) {
    // With an error in the guide the text stops saying that it is checking, even if a refresh is
    // still running, because the card below already tells the outcome.
    ui::set_rich_line(status_, i18n::tr(checking && !st.guide_error ? "guide.checking_on" : "guide.not_on"));
  } else if (receipt) {
    // Books enrolled now and books that were in already count together: 7 on and 3 already gives n
    // = 10.
    ui::set_rich_line(status_, i18n::trf("sync.upload_all_done", {{"n", std::to_string(receipt->on + receipt->already)}}));
  } else {
    ui::set_rich_line(status_, i18n::tr("guide.done_no_receipt"));
  }
  const bool finished = up.kind == UploadAll::Kind::finished;
  // Each line needs a finished run and a count above zero, so a receipt with 0 stopped and 2
  // failed shows only the failed line.
  stopped_->setVisible(!intro && finished && receipt && receipt->stopped > 0);
  failed_->setVisible(!intro && finished && receipt && receipt->failed > 0);
  // Without a receipt both labels are hidden by the lines above, so their old text does no harm.
  if (receipt) {
    stopped_->setText(ui::qs(i18n::trf("sync.upload_all_stopped", {{"n", std::to_string(receipt->stopped)}})));
    failed_->setText(ui::qs(i18n::trf("sync.upload_all_failed", {{"n", std::to_string(receipt->failed)}})));
  }
  ui::set_role(stopped_, "cloud-small-soft");
  ui::set_role(failed_, "cloud-small-danger");
  note_->setVisible(!intro && st.upload_all_note.has_value());
  if (st.upload_all_note) ui::set_rich_line(note_, st.upload_all_note->text());
  ui::set_role(note_, "cloud-small-warn");
  // Not tied to the step: the card sets its own visibility from `guide_error`, so a failure shows
  // in step 1 as well as in step 2.
  error_->render(app);
  later_->setVisible(!intro);
  limits_->setVisible(!intro);
  ui::set_rich_line(later_, i18n::tr("guide.result_later"));
  limits_->setText(ui::trq("guide.result_limits"));
  ui::set_role(later_, "cloud-small-soft");
  ui::set_role(limits_, "cloud-small-soft");

  cancel_->setVisible(intro);
  go_->setVisible(intro);
  // Retry is offered after a run that gave no closing counts, or one in which books failed. A
  // receipt with 3 stopped and 0 failed offers none.
  retry_->setVisible(!intro && finished && (!receipt || receipt->failed > 0));
  done_->setVisible(!intro);
  cancel_->setText(ui::trq("guide.intro_cancel"));
  go_->setText(ui::trq("guide.intro_go"));
  retry_->setText(ui::trq("guide.result_retry"));
  done_->setText(ui::trq("guide.result_done"));
  // The second value of each pair must agree with the one given to guide_btn() in the constructor,
  // since the style is applied again at every render.
  for (auto [b, primary] : {std::pair{cancel_, false}, std::pair{go_, true}, std::pair{retry_, false}, std::pair{done_, true}}) {
    ui::style_guide_btn(b, primary);
  }
  render_frame(true);
}

// The base class is constructed before the members, so `this` can already be the parent of the
// label and the buttons in the initializer list. The callback given to the base takes the same
// path as the cancel button below: it closes the confirmation in the state and notifies the app
// only when close_stop_confirm() returns true.
SyncStopDialog::SyncStopDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "sync-stop-scrim", "sync-stop-box", "sync-stop-body", 440,
                      [owner = QPointer<App>(&app)] {
                        if (owner && owner->cloud().close_stop_confirm()) owner->notify();
                      }),
      text_(ui::wrapped_label(this, "sync-stop-text")),
      cancel_(ui::secondary_button(this, "sync.stop_cancel", QString())),
      confirm_(ui::primary_button(this, "sync.turn_off_confirm", QString())) {
  body()->addWidget(text_);
  // One row for each entry of `keys` in render(); the two counts have to change together.
  for (int i = 0; i < 3; ++i) {
    QLabel* text = nullptr;
    body()->addWidget(point_row(this, text));
    points_.push_back(text);
  }
  footer()->addStretch(1);
  footer()->addWidget(cancel_);
  footer()->addWidget(confirm_);
  QPointer<App> owner(&app);
  connect(cancel_, &QPushButton::clicked, this, [owner] {
    if (owner && owner->cloud().close_stop_confirm()) owner->notify();
  });
  connect(confirm_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->cloud().turn_off();
  });
}

void SyncStopDialog::render(const App& app) {
  if (!app.cloud().state().stop_dialog_open) return;
  heading()->setText(ui::trq("sync.stop_heading"));
  text_->setText(ui::trq("sync.stop_body"));
  ui::set_role(text_, "cloud-stop-text");
  const char* keys[] = {"sync.stop_local", "sync.stop_cloud", "sync.stop_resume"};
  for (std::size_t i = 0; i < points_.size(); ++i) {
    ui::set_role(points_[i], "cloud-text-soft");
    ui::set_rich_line(points_[i], i18n::tr(keys[i]));
  }
  cancel_->setText(ui::trq("sync.stop_cancel"));
  confirm_->setText(ui::trq("sync.turn_off_confirm"));
  render_frame(17);
}

// The widgets for putting a book in and for taking it out are both made here; render() picks by
// `off`, and by `running` for the buttons.
ShelfDialog::ShelfDialog(QWidget* parent, App& app) : ui::ModalView(parent) {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  title_ = ui::modal_title(body, QString());
  title_->setObjectName("shelf-title");
  intro_ = ui::wrapped_label(body, "shelf-intro");
  warning_ = ui::wrapped_label(body, "shelf-warning");
  step_ = ui::wrapped_label(body, "shelf-step");
  note_ = ui::wrapped_label(body, "shelf-note");
  QPointer<App> owner(&app);
  // The error row knows nothing of the app: it gets one callback for copying its text and one for
  // the rebuild.
  error_ = new ui::CloudErrorRow(
      body, [owner](const std::string& text) { if (owner) owner->copy_error_text(text); },
      [owner] { if (owner) owner->cloud().rebuild_sync(); });
  for (QWidget* w : std::initializer_list<QWidget*>{title_, intro_, warning_, step_, note_, error_}) column->addWidget(w);
  auto* footer = new QWidget(this);
  auto* buttons = new QHBoxLayout(footer);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(10);
  cancel_note_ = ui::wrapped_label(footer, "shelf-cancel-note");
  cancel_ = ui::guide_btn(footer, "shelf-cancel", QString(), false);
  close_ = ui::guide_btn(footer, "shelf-close", QString(), false);
  go_ = ui::guide_btn(footer, "shelf-go", QString(), true);
  wire(cancel_, app, [](cloud::Cloud& c) { c.cancel_shelf(); });
  wire(close_, app, [](cloud::Cloud& c) { c.close_shelf(); });
  wire(go_, app, [](cloud::Cloud& c) { c.submit_shelf(); });
  // The note takes the spare width of the footer, which keeps the buttons to its right at their
  // own size.
  buttons->addWidget(cancel_note_, 1);
  for (ui::ClickLabel* b : {cancel_, close_, go_}) buttons->addWidget(b);
  // No header is passed, because the title is the first widget of the body.
  frame_parts(nullptr, body, footer);
}

void ShelfDialog::render(const App& app, const Palette& pal) {
  const std::optional<ShelfState>& shelf = app.cloud().state().shelf;
  if (!shelf) return;
  // The book's title follows the translated heading after a fullwidth colon, in double angle
  // brackets: a book named Atlas ends the line with "：《Atlas》", whatever the language.
  title_->setText(ui::qs(std::string(i18n::tr(shelf->off ? "shelf.title_off" : "shelf.title_on")) + "\uff1a\u300a" + shelf->title + "\u300b"));
  intro_->setVisible(!shelf->off);
  intro_->setText(ui::trq("shelf.on_intro_passwordless"));
  ui::set_role(intro_, "cloud-body-soft");
  warning_->setVisible(shelf->off);
  warning_->setText(ui::trq("shelf.off_warning"));
  ui::set_role(warning_, "cloud-warning");
  step_->setVisible(shelf->running);
  // `step` holds a text key, not a text. Until the first step is reported, the preparing text
  // stands in.
  step_->setText(ui::trq(shelf->step ? shelf->step->c_str() : "shelf.step_prep"));
  ui::set_role(step_, "cloud-body-accent");
  note_->setVisible(shelf->note.has_value());
  if (shelf->note) note_->setText(ui::qs(shelf->note->text()));
  ui::set_role(note_, "cloud-body");
  error_->setVisible(shelf->error.has_value());
  if (shelf->error) error_->render(pal, shelf->error->text(), shelf->needs_rebuild);
  cancel_note_->setVisible(shelf->running);
  cancel_note_->setText(ui::trq("shelf.cancel_note"));
  ui::set_role(cancel_note_, "cloud-small-soft");
  // Running decides the footer: Cancel with its note while the job runs, otherwise Close and Go.
  // Go therefore stays available after the job ends, also beside an error.
  cancel_->setVisible(shelf->running);
  close_->setVisible(!shelf->running);
  go_->setVisible(!shelf->running);
  cancel_->setText(ui::trq("shelf.cancel_job"));
  close_->setText(ui::trq("shelf.close"));
  go_->setText(ui::trq(shelf->off ? "shelf.go_off" : "shelf.go_on"));
  for (auto [b, primary] : {std::pair{cancel_, false}, std::pair{close_, false}, std::pair{go_, true}}) ui::style_guide_btn(b, primary);
  render_frame(true);
}

RestoreDialogView::RestoreDialogView(QWidget* parent, App& app) : ui::ModalView(parent) {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  title_ = ui::modal_title(body, QString());
  title_->setObjectName("sync-restore-title");
  blurb_ = ui::wrapped_label(body, "sync-restore-blurb");
  passphrase_box_ = new QWidget(body);
  passphrase_box_->setObjectName("sync-restore-passphrase");
  auto* field = new QVBoxLayout(passphrase_box_);
  field->setContentsMargins(0, 0, 0, 0);
  app.cloud().restore_passphrase_input()->setMinimumHeight(32);
  // The layout makes the box the input's parent, which hides the input, hence the show() that
  // follows.
  field->addWidget(app.cloud().restore_passphrase_input());
  app.cloud().restore_passphrase_input()->show();
  QPointer<App> owner(&app);
  // Enter in the passphrase field restores, as the button does.
  connect(app.cloud().restore_passphrase_input(), &TextInput::enter_pressed, this, [owner](bool modified) {
    // Enter with a modifier is ignored. render() disables the field while the dialog is busy, so
    // Enter typed there cannot submit a second time during a run.
    if (owner && !modified) owner->cloud().submit_restore();
  });
  progress_ = ui::wrapped_label(body, "sync-restore-progress");
  missing_ = ui::wrapped_label(body, "sync-restore-missing");
  both_kept_ = ui::wrapped_label(body, "sync-restore-both-kept");
  error_ = new ui::CloudErrorRow(
      body, [owner](const std::string& text) { if (owner) owner->copy_error_text(text); },
      [owner] { if (owner) owner->cloud().rebuild_sync(); });
  for (QWidget* w : std::initializer_list<QWidget*>{title_, blurb_, passphrase_box_, progress_, missing_, both_kept_, error_})
    column->addWidget(w);
  auto* footer = new QWidget(this);
  auto* buttons = new QHBoxLayout(footer);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(10);
  close_ = ui::guide_btn(footer, "sync-restore-close", QString(), false);
  projects_ = ui::guide_btn(footer, "sync-restore-projects", QString(), true);
  repull_ = ui::guide_btn(footer, "sync-restore-repull", QString(), true);
  go_ = ui::guide_btn(footer, "sync-restore-go", QString(), true);
  wire(close_, app, [](cloud::Cloud& c) { c.close_restore_dialog(); });
  wire(projects_, app, [](cloud::Cloud& c) { c.show_restored_projects(); });
  wire(repull_, app, [](cloud::Cloud& c) { c.repull(); });
  wire(go_, app, [](cloud::Cloud& c) { c.submit_restore(); });
  buttons->addStretch(1);
  for (ui::ClickLabel* b : {close_, projects_, repull_, go_}) {
    // Each button owns its opacity effect. render() casts the effect back to this type, so a
    // button added to its loop must be given one here too.
    b->setGraphicsEffect(new QGraphicsOpacityEffect(b));
    buttons->addWidget(b);
  }
  frame_parts(nullptr, body, footer);
}

void RestoreDialogView::render(const App& app, const Palette& pal) {
  const std::optional<RestoreDialog>& dialog = app.cloud().state().restore_dialog;
  if (!dialog) return;
  const bool busy = dialog->busy();
  const CloudState& st = app.cloud().state();
  // A pull that ended well may still have left books or files behind: that is never "all set".
  const std::optional<sync_wire::PullReceipt>& receipt = st.pull_receipt;
  // Needs a receipt that says it is not complete; a finished restore without any receipt is shown
  // as a success.
  const bool incomplete = dialog->done && receipt && !receipt->complete();
  title_->setText(ui::trq("restore.title"));
  ui::set_role(blurb_, "cloud-body-soft");
  // An incomplete restore gets no blurb, since `missing_` explains it. Before the end, a ready
  // catalog selects the text about pulling again, and otherwise the text that introduces the
  // passphrase step is used.
  const char* blurb = dialog->done ? (incomplete ? nullptr : "restore.success")
                      : dialog->catalog_ready ? "restore.repull_blurb"
                                              : "restore.blurb";
  blurb_->setVisible(blurb != nullptr);
  if (blurb) ui::set_rich_line(blurb_, i18n::tr(blurb));
  passphrase_box_->setVisible(!dialog->done && !dialog->catalog_ready);
  app.cloud().restore_passphrase_input()->set_placeholder(ui::trq("restore.passphrase_placeholder"));
  app.cloud().restore_passphrase_input()->setEnabled(!busy);
  const std::optional<sync_wire::PullProgress>& progress = st.pull_progress;
  // Both tests are needed: a pull has no progress until its first line has come, and progress is
  // of interest only while this dialog pulls.
  progress_->setVisible(dialog->pulling && progress.has_value());
  if (dialog->pulling && progress) {
    progress_->setText(ui::qs(i18n::trf("restore.progress", {{"done", std::to_string(progress->books_done)},
                                                             {"books", std::to_string(progress->books)},
                                                             {"bytes_done", engines::size_text(progress->bytes_done)},
                                                             {"bytes", engines::size_text(progress->bytes)}})));
    ui::set_role(progress_, "cloud-text");
  }
  // Two parts, either of which may be absent. `count` counts files, not books: one damaged book
  // with 2 files and another with 1 give n = 3 and three names joined by two separators. If 2
  // books failed as well, a second line with n = 2 follows.
  std::string missing;
  if (incomplete) {
    std::string files;
    std::size_t count = 0;
    for (const sync_wire::DamagedBook& book : receipt->damaged) {
      for (const std::string& file : book.files) {
        if (!files.empty()) files += i18n::tr("restore.missing_sep");
        files += i18n::trf("restore.missing_file", {{"book", book.book}, {"file", file}});
        ++count;
      }
    }
    if (count > 0) missing = i18n::trf("restore.incomplete", {{"n", std::to_string(count)}, {"files", files}});
    if (receipt->failed > 0) {
      // The line break is added only when the damaged files were listed first, so a text of failed
      // books alone does not start with an empty line.
      if (!missing.empty()) missing += '\n';
      missing += i18n::trf("restore.failed_books", {{"n", std::to_string(receipt->failed)}});
    }
  }
  missing_->setVisible(!missing.empty());
  missing_->setText(ui::qs(missing));
  ui::set_role(missing_, "cloud-body-warn");
  const std::string kept = app.cloud().both_kept_text();
  both_kept_->setVisible(dialog->done && !kept.empty());
  both_kept_->setText(ui::qs(kept));
  ui::set_role(both_kept_, "cloud-text");
  error_->setVisible(dialog->error.has_value());
  if (dialog->error) error_->render(pal, dialog->error->text(), dialog->needs_rebuild);
  close_->setText(ui::trq("restore.close"));
  projects_->setText(ui::trq("restore.open_projects"));
  repull_->setText(ui::trq(busy ? "restore.busy" : "restore.repull"));
  // Busy wins over an earlier error, so a second attempt reads as busy and not as a retry.
  go_->setText(ui::trq(busy ? "restore.busy" : dialog->error ? "restore.retry" : "restore.go"));
  projects_->setVisible(dialog->done);
  // With a ready catalog, pulling again is offered before the restore is done and after an
  // incomplete one, then beside the projects button. A complete restore leaves only the projects
  // button and Close. Go needs a catalog that is not ready, so the two never show together.
  repull_->setVisible((!dialog->done || incomplete) && dialog->catalog_ready);
  go_->setVisible(!dialog->done && !dialog->catalog_ready);
  // Each tuple holds the button, whether it is the primary style, and whether it dims while busy.
  for (auto [b, primary, dims] : {std::tuple{close_, false, true}, std::tuple{projects_, true, false},
                                  std::tuple{repull_, true, true}, std::tuple{go_, true, true}}) {
    ui::style_guide_btn(b, primary);
    // The cast relies on the effect installed in the constructor. Opacity goes back to 1.0 at the
    // first render after the work ends.
    static_cast<QGraphicsOpacityEffect*>(b->graphicsEffect())->setOpacity(busy && dims ? 0.45 : 1.0);
  }
  render_frame(true);
}

}  // namespace tessomar_desktop
