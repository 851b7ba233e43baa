/*
 * Four modal dialogs on one base that owns the scrim, the box and its scrolling body. Each
 * constructor fills the base's body and footer; each `render` copies the library's lifecycle state
 * into the labels and ends with `render_frame`, which measures the box and so has to come after
 * texts and visibility are set. Buttons only call the library: a dialog neither closes itself nor
 * keeps the state it shows, and a change is seen at the next drawing.
 */
#include "desktop/views/lifecycle_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/components/button.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/lifecycle_texts.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

namespace {

// The dialog's box keeps every press for itself, so a click inside never closes the dialog.
class SolidBox : public QWidget {
 public:
  explicit SolidBox(QWidget* parent) : QWidget(parent) {}

 protected:
  // An accepted press stops here; the default handler ignores it, and Qt would then offer it to
  // the parent.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

// `box_` is initialised first because the heading and the scroll area are made as its children.
// The body and footer layouts start without a parent and are adopted further down, by `setLayout`
// and `addLayout`.
LifecycleDialog::LifecycleDialog(QWidget* root, const char* scrim_id, const char* box_id, const char* body_id, int width,
                                 std::function<void()> on_scrim)
    : QWidget(root), box_(new SolidBox(this)), heading_(new QLabel(box_)), scroll_(new QScrollArea(box_)),
      body_(new QVBoxLayout()), footer_(new QHBoxLayout()), width_(width) {
  auto* scrim = new ui::Scrim(this, scrim_id, Rgba::hex(0x0f0d0a, 0x66), std::move(on_scrim));
  scrim->setGeometry(rect());
  // The box was made in the initialiser list, before the scrim, and later siblings stack on top;
  // without this the scrim would cover the box and take its clicks.
  scrim->lower();
  ui::mark_modal(this);
  box_->setObjectName(box_id);
  // Without this attribute a plain `QWidget` subclass does not paint the background its style
  // sheet gives it.
  box_->setAttribute(Qt::WA_StyledBackground);
  ui::set_role(box_, "dialogs-lifecycle-box");
  ui::large_shadow(box_);
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(26, 24, 26, 22);
  column->setSpacing(14);
  heading_->setTextFormat(Qt::PlainText);
  ui::set_role(heading_, "dialogs-lifecycle-heading");
  heading_->setWordWrap(true);
  column->addWidget(heading_);
  // The body scrolls inside the box when the window is too low for it; the area carries the body's
  // name.
  scroll_->setObjectName(body_id);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The rows take the width of the viewport, so long texts wrap instead of running off to the
  // side, where no scroll bar would reach them.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll_);
  body->setObjectName(QString::fromLatin1(body_id) + "-rows");
  ui::set_role(body, "dialogs-lifecycle-rows");
  // Qt wants the layout in place before `setWidget` below; a layout added afterwards can leave the
  // rows invisible.
  body->setLayout(body_);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(10);
  scroll_->setWidget(body);
  ui::set_role(scroll_, "dialogs-lifecycle-body");
  // The only stretch in the column: spare height goes to the body, while heading and buttons keep
  // theirs.
  column->addWidget(scroll_, 1);
  // The box follows its body between drawings too: rows a drawing shows settle their size only once
  // the events it posts are handled.
  body->installEventFilter(this);
  // The stretch goes in first, so the buttons each dialog adds later line up after it, in the
  // order they are added.
  footer_->addStretch(1);
  footer_->setSpacing(10);
  column->addLayout(footer_);
  // Nothing in the base or the four `render` methods shows the dialog again; that is left to the
  // caller.
  hide();
}

// The font is set before the box is placed, because the heading's height for a given width depends
// on it.
void LifecycleDialog::render_frame(const Palette&, int heading_px) {
  QFont face(i18n::EN ? "Georgia" : "Kaiti SC");
  face.setPixelSize(heading_px);
  face.setWeight(QFont::Bold);
  heading_->setFont(face);
  place_box();
}

void LifecycleDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The scrim is not kept as a member, so it is found by type among the direct children.
  for (QWidget* child : findChildren<ui::Scrim*>(QString(), Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
  place_box();
}

// Only watches: the event still goes on to the rows. A hidden dialog is skipped, since its next
// drawing places the box anyway.
bool LifecycleDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest && isVisible()) place_box();
  return QWidget::eventFilter(watched, event);
}

// Centres the box at its wanted size within the window's limits. In a window of 1000 by 600, a 440
// wide box that wants a height of 300 lands at x 280, y 150; one that wants 700 is cut to 510 and
// its body scrolls.
void LifecycleDialog::place_box() {
  const int w = std::min(width_, width());
  // The box's height with the body shown whole: the heading, the body's rows and the buttons.
  auto* column = static_cast<QVBoxLayout*>(box_->layout());
  const QMargins margins = column->contentsMargins();
  const int inner = w - margins.left() - margins.right();
  // The heading brings the gap below it along, so a hidden heading leaves no empty gap. The other
  // gap, between rows and buttons, is added in `wanted`.
  const int heading = heading_->isHidden() ? 0 : heading_->heightForWidth(inner) + column->spacing();
  // The rows are measured less a scroll bar's room, so a text measured to fit never wraps once more
  // when the bar shows.
  const int rows = ui::contents_height(scroll_->widget(), inner - scroll_->verticalScrollBar()->sizeHint().width());
  const int wanted =
      margins.top() + heading + rows + column->spacing() + footer_->sizeHint().height() + margins.bottom();
  // The window's share is applied last, so it wins even over the box's minimum. Multiplying before
  // dividing keeps the precision: 650 gives 552.
  const int h = std::min(height() * 85 / 100, std::max(box_->minimumSizeHint().height(), wanted));
  box_->setGeometry((width() - w) / 2, std::max(0, (height() - h) / 2), w, h);
}

// A click on the scrim and the cancel button end in the same library call. The labels are made as
// children of the dialog, but adding them to the body's layout moves them under the scrolled rows
// widget.
InitConfirmDialog::InitConfirmDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "init-confirm-scrim", "init-box-a", "init-body", 440,
                      [owner = QPointer<App>(&app)] {
                        if (owner) owner->library().close_init_confirm();
                      }),
      summary_(ui::wrapped_label(this, "init-summary")), promise_(ui::wrapped_label(this, "init-promise")),
      cloud_(ui::wrapped_label(this, "init-cloud-warn")), over_limit_(ui::wrapped_label(this, "init-over-limit")),
      cancel_(ui::secondary_button(this, "init.cancel", QString())), confirm_(ui::primary_button(this, "init.confirm", QString())) {
  // The order of this list is the order of the rows on screen.
  for (QLabel* label : {summary_, promise_, cloud_, over_limit_}) body()->addWidget(label);
  ui::set_role(summary_, "dialogs-body");
  ui::set_role(promise_, "dialogs-soft");
  ui::set_role(cloud_, "dialogs-warn");
  ui::set_role(over_limit_, "dialogs-warn");
  footer()->addWidget(cancel_);
  footer()->addWidget(confirm_);
  QPointer<App> owner(&app);
  connect(cancel_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().close_init_confirm();
  });
  connect(confirm_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().confirm_init_project();
  });
}

void InitConfirmDialog::render(const App& app, const Palette& pal) {
  // The state has to be tested before it is dereferenced; without it the labels keep their last
  // texts.
  if (!app.library().state().lifecycle.init_confirm) return;
  const InitConfirm& c = *app.library().state().lifecycle.init_confirm;
  const std::string formats = library::formats_text(c.precheck.formats);
  heading()->setText(ui::qs(i18n::trf("init.heading", {{"name", library::folder_name(c.path)}})));
  // An empty format list is replaced by a text of its own, so the sentence has no hole where the
  // formats would stand.
  summary_->setText(ui::qs(i18n::trf("init.summary", {{"cards", std::to_string(c.precheck.files)},
                                                      {"fmts", formats.empty() ? std::string(i18n::tr("init.no_cards")) : formats},
                                                      {"folders", std::to_string(c.precheck.folders)}})));
  promise_->setText(ui::trq("init.promise"));
  // Both warnings get their text even when hidden. Their visibility has to be settled before
  // `render_frame`, since a hidden row takes no room in the body.
  cloud_->setVisible(c.precheck.cloud_placeholders > 0);
  cloud_->setText(ui::qs(i18n::trf("init.cloud_warn", {{"n", std::to_string(c.precheck.cloud_placeholders)}})));
  over_limit_->setVisible(c.precheck.over_limit);
  over_limit_->setText(ui::trq("init.over_limit"));
  cancel_->setText(ui::trq("init.cancel"));
  confirm_->setText(ui::trq("init.confirm"));
  render_frame(pal, 17);
}

// No scrim action is passed, so the cancel button is this dialog's only route to the library.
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
  bar_->set(library::progress_fraction(p.done, p.total), pal.bg_muted, pal.accent);
  // A total of 0 has its own text instead of a count of 0 out of 0.
  count_->setText(p.total == 0 ? ui::trq("init.progress_empty")
                               : ui::qs(i18n::trf("init.progress_count", {{"done", std::to_string(p.done)},
                                                                          {"total", std::to_string(p.total)}})));
  cancel_->setText(ui::trq("init.progress_cancel"));
  // Once the cancel is recorded in the state, the next drawing disables the button, so it cannot
  // be asked for twice.
  cancel_->setEnabled(!p.cancelled);
  render_frame(pal, 16);
}

// `confirm_` starts null because its button takes the click callback when it is made, and that
// needs `owner` from the constructor's body. It is added after cancel, which puts it at the right
// end.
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
  confirm_ = ui::danger_button(this, "deinit-confirm", theme::pal(app.shell().look().theme), "deinit.confirm", [owner] {
    if (owner) owner->library().confirm_deinit();
  });
  footer()->addWidget(confirm_);
}

void DeinitConfirmDialog::render(const App& app, const Palette& pal) {
  if (!app.library().state().lifecycle.deinit_confirm) return;
  // Only the second half of the pending pair, the name, is shown; `confirm_deinit` is called
  // without arguments and so relies on the library's own state.
  heading()->setText(ui::qs(i18n::trf("deinit.heading", {{"name", app.library().state().lifecycle.deinit_confirm->second}})));
  keeps_->setText(ui::trq("deinit.keeps"));
  loses_->setText(ui::trq("deinit.loses"));
  cancel_->setText(ui::trq("deinit.cancel"));
  confirm_->setText(ui::trq("deinit.confirm"));
  render_frame(pal, 17);
}

// As with the other progress dialog, no scrim action is passed and cancelling goes through the
// button.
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

void StorageMoveDialog::render(const App& app, const Palette& pal) {
  heading()->setText(ui::trq("toast.migrating_storage"));
  // Missing progress does not end the drawing here, unlike in the other dialogs. With 3 of 8 done
  // the bar stands at 0.375; a total of 0 is divided as 1, which avoids a division by zero.
  const std::optional<StorageProgress>& p = app.library().state().lifecycle.storage_progress;
  // Nothing counted yet (the move gathers its projects, or moves none): an empty bar, no line.
  bar_->set(p ? static_cast<double>(p->done) / static_cast<double>(std::max<std::uint64_t>(p->total, 1)) : 0.0,
            pal.bg_muted, pal.accent);
  line_->setVisible(p.has_value());
  if (p) {
    line_->setText(ui::qs(i18n::trf("settings.storage_progress", {{"done", std::to_string(p->done)},
                                                                  {"total", std::to_string(p->total)},
                                                                  {"current", p->current}})));
  }
  cancel_->setText(ui::trq("settings.storage_cancel_migration"));
  // The flag is read through a pointer that is not tested, so the state has to hold one whenever
  // this dialog is drawn, even before any progress exists.
  cancel_->setEnabled(!app.library().state().lifecycle.storage_cancel->load());
  render_frame(pal, 16);
}

}  // namespace tessomar_desktop
