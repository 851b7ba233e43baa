/*
 * Builds and refreshes a modal export dialog: a title, format tabs, a foldable area of options and
 * a row of buttons, stacked in one overlay frame. The constructor creates the fixed widgets once,
 * and render then writes the current export state into them on each pass. The callbacks change no
 * widget themselves; they call the app's export or library operations, and the next render shows
 * the outcome. They reach the app through a guarded pointer, so a callback that outlives it does
 * nothing. The height of the options area depends on both the content and the window, so render
 * and resizeEvent both have it measured again.
 */
#include "desktop/views/export_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"
#include "desktop/settings/paper_calls.h"
#include "desktop/settings/settings.h"
#include "desktop/export/export_job.h"
#include "desktop/studio/studio.h"
#include "desktop/components/overlay_frame.h"

namespace tessomar_desktop {

namespace {

// The frame's width, the title's cut and the height measurements in fit_options all use this
// number, so they stay in step when it changes.
constexpr int kExportBoxWidth = 384;
// The box stands this far below the top and keeps at least this much room below it.
constexpr int kExportBoxTop = 96;
constexpr int kExportBoxBelow = 12;
// The options' area keeps at least this height on the lowest window.
constexpr int kOptionsMinHeight = 80;
// The width a card's label or a folder path is cut to, inside the box's padding and check column.
constexpr int kTextWidth = 300;
// The width a style's name is cut to, leaving its hint room on the row.
constexpr int kStyleNameWidth = 220;

// Passing the widget to the layout's constructor installs the layout on it, and the widget then
// owns it.
QVBoxLayout* column_of(QWidget* w, int spacing, QMargins margins) {
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  return column;
}

// The id may be left out for rows whose object name depends on what they show; render sets it
// then. The text is rich because row_markup supplies a table.
ui::ClickLabel* row_button(QWidget* parent, const char* id = nullptr) {
  auto* row = new ui::ClickLabel(parent, id);
  row->setCursor(Qt::PointingHandCursor);
  row->setTextFormat(Qt::RichText);
  ui::set_role(row, "export-row");
  return row;
}

// A scope or layout row: the check column, then the label and, for a layout, its hint.
QString row_markup(const Palette& pal, bool chosen, const QString& label, const QString& hint = {}) {
  // The check column keeps its 14 pixels when the row is not chosen, so labels line up down the
  // list. A chosen row takes the accent colour on its label only if it has no hint; with a hint
  // the check mark alone is accented. All values go into one arg call, so a label holding "%1"
  // stays as typed, and escaping keeps a "<" in a card's title from being read as markup.
  QString markup = QString("<table cellspacing=0 cellpadding=0><tr><td width=14 style=\"font-size:10.5px; color:%1;\">%2</td>"
                           "<td style=\"font-size:12.5px; color:%3;\">%4")
                       .arg(ui::css(pal.accent_ink), chosen ? QString("\u2713") : QString(),
                            ui::css(chosen && hint.isEmpty() ? pal.accent_ink : pal.ink), label.toHtmlEscaped());
  // The hint is filled into its own string before it is appended, so its placeholders cannot
  // collide with a percent sign in the label.
  if (!hint.isEmpty()) {
    markup += QString("&nbsp;&nbsp;<span style=\"font-size:11px; color:%1;\">%2</span>").arg(ui::css(pal.ink_faint), hint.toHtmlEscaped());
  }
  return markup + "</td></tr></table>";
}

// What a screen reader says for a control whose drawn text is markup or carries a glyph.
void name_control(QWidget* control, const QString& name) {
  // Render comes here on each pass; comparing first keeps an unchanged name from being announced
  // to assistive tools as a change.
  if (control->accessibleName() != name) control->setAccessibleName(name);
}

}  // namespace

// The build calls follow the order of the parts from top to bottom, and they must come before the
// focus and event filter lines, which use the buttons they create.
ExportDialog::ExportDialog(QWidget* parent, App& app) : QWidget(parent) {
  setObjectName("export-dialog");
  QPointer<App> owner(&app);
  owner_ = owner;
  frame_ = new OverlayFrame(this, "export-scrim", "export-box", kExportBoxTop, kExportBoxWidth, [owner] {
    if (owner) owner->exports().dismiss_export();
  });
  QVBoxLayout* column = frame_->column();

  title_ = ui::plain_label(frame_, "export-title");
  ui::set_role(title_, "export-title");
  column->addWidget(title_);
  column->addWidget(build_formats());
  column->addWidget(build_more());
  column->addWidget(build_options());
  column->addWidget(build_buttons());
  // The dialog opens on the PDF tab, the format it starts with; Enter there exports at once.
  frame_->focus_on_open(format_buttons_[exports::kPdfFormat]);
  for (QWidget* choice : format_buttons_) choice->installEventFilter(this);
  for (QWidget* choice : {static_cast<QWidget*>(scope_whole_), static_cast<QWidget*>(scope_card_)}) choice->installEventFilter(this);
  for (QWidget* choice : layouts_) choice->installEventFilter(this);
  hide();
}

// A tab's index in the array is also the format value it sends, so the tabs must stay in the order
// of kExportFormats.
QWidget* ExportDialog::build_formats() {
  QPointer<App> owner = owner_;
  auto* format_section = new QWidget(frame_);
  QVBoxLayout* format_column = column_of(format_section, 6, {18, 0, 18, 14});
  formats_ = new QWidget(format_section);
  formats_->setObjectName("export-formats");
  formats_->setAttribute(Qt::WA_StyledBackground);
  auto* format_row = new QHBoxLayout(formats_);
  format_row->setContentsMargins(3, 3, 3, 3);
  format_row->setSpacing(3);
  for (std::size_t i = 0; i < format_buttons_.size(); ++i) {
    const std::string id = "expfmt-" + std::string(exports::kExportFormats[i].label);
    auto* button = new ui::ClickLabel(formats_, id.c_str());
    button->setCursor(Qt::PointingHandCursor);
    button->setAlignment(Qt::AlignCenter);
    // The label comes from the format table and not from the translations, so it is set once here,
    // and render changes only the tab's role.
    button->setText(ui::qs(exports::kExportFormats[i].label));
    ui::keyboard_button(button, button->text(), true, [owner, i] {
      if (owner) owner->exports().set_export_format(static_cast<std::uint8_t>(i));
    });
    format_row->addWidget(button, 1);
    format_buttons_[i] = button;
  }
  format_column->addWidget(formats_);
  hint_ = ui::plain_label(format_section, "export-hint");
  ui::set_role(hint_, "export-hint");
  format_column->addWidget(hint_);
  return format_section;
}

// Made without text or a spoken name, since both follow the language and the open state; render
// fills them in, as it does for the other controls given an empty name here.
QWidget* ExportDialog::build_more() {
  QPointer<App> owner = owner_;
  more_ = new ui::ClickLabel(frame_, "export-more");
  more_->setCursor(Qt::PointingHandCursor);
  ui::set_role(more_, "export-more");
  ui::keyboard_button(more_, QString(), true, [owner] {
    if (owner) owner->exports().toggle_export_more();
  });
  return more_;
}

// Lays the rows out in a widget of their own inside the scroll area. Its column is kept in
// options_column_ because render_custom_styles later inserts rows after the built-in layouts.
QWidget* ExportDialog::build_options() {
  QPointer<App> owner = owner_;
  options_scroll_ = new QScrollArea(frame_);
  options_scroll_->setObjectName("export-options");
  options_scroll_->setFrameShape(QFrame::NoFrame);
  options_scroll_->setWidgetResizable(true);
  options_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab stops at the rows inside, and the area scrolls to the row Tab reached; the area itself is
  // no stop of its own.
  options_scroll_->setFocusPolicy(Qt::NoFocus);
  ui::set_role(options_scroll_, "export-options");
  options_ = new QWidget(options_scroll_);
  ui::set_role(options_, "export-options-rows");
  QVBoxLayout* options = column_of(options_, 2, {18, 0, 18, 14});
  options_column_ = options;
  scope_heading_ = ui::plain_label(options_);
  ui::set_role(scope_heading_, "export-heading");
  options->addWidget(scope_heading_);
  scope_whole_ = row_button(options_, "expscope-whole");
  ui::keyboard_button(scope_whole_, QString(), true, [owner] {
    // No scope id stands for the whole project.
    if (owner) owner->exports().set_export_scope(std::nullopt);
  });
  options->addWidget(scope_whole_);
  scope_card_ = row_button(options_);
  // The card offered can change between passes, so the callback reads scope_card_id_ when it is
  // pressed instead of capturing a card here.
  ui::keyboard_button(scope_card_, QString(), true, [this, owner] {
    if (owner) owner->exports().set_export_scope(scope_card_id_);
  });
  options->addWidget(scope_card_);
  options->addSpacing(10);
  layout_heading_ = ui::plain_label(options_);
  ui::set_role(layout_heading_, "export-heading");
  options->addWidget(layout_heading_);
  for (std::size_t i = 0; i < layouts_.size(); ++i) {
    const std::string slug(exports::kBuiltInLayouts[i].slug);
    layouts_[i] = row_button(options_, ("exptmpl-" + slug).c_str());
    // The slug is captured as a string of its own, so each row keeps its layout after the loop
    // ends.
    ui::keyboard_button(layouts_[i], QString(), true, [owner, slug] {
      if (owner) owner->exports().set_export_layout(slug);
    });
    options->addWidget(layouts_[i]);
  }
  options->addSpacing(10);
  build_destination(options);
  // Set last, once the rows' widget has its layout: a scroll area needs the layout in place before
  // it takes the widget.
  options_scroll_->setWidget(options_);
  return options_scroll_;
}

// The path label takes the spare width and the picker keeps its own. The rows share the parent
// options_, so they scroll with the rest.
void ExportDialog::build_destination(QVBoxLayout* options) {
  QPointer<App> owner = owner_;
  dest_heading_ = ui::plain_label(options_);
  ui::set_role(dest_heading_, "export-heading");
  options->addWidget(dest_heading_);
  auto* dest_row = new QHBoxLayout();
  dest_row->setContentsMargins(6, 0, 6, 0);
  dest_row->setSpacing(8);
  dest_path_ = ui::plain_label(options_, "export-dest");
  dest_row->addWidget(dest_path_, 1);
  dest_pick_ = new ui::ClickLabel(options_, "exp-dest-pick");
  dest_pick_->setCursor(Qt::PointingHandCursor);
  ui::set_role(dest_pick_, "export-dest-pick");
  ui::keyboard_button(dest_pick_, QString(), true, [owner] {
    if (owner) owner->library().pick_export_dir_once();
  });
  dest_row->addWidget(dest_pick_);
  options->addLayout(dest_row);
}

// The leading stretch pushes both buttons to the right. The export button gets no role or cursor
// here, because both depend on whether an export is running and render sets them.
QWidget* ExportDialog::build_buttons() {
  QPointer<App> owner = owner_;
  buttons_ = new QWidget(frame_);
  buttons_->setObjectName("export-buttons");
  buttons_->setAttribute(Qt::WA_StyledBackground);
  auto* button_row = new QHBoxLayout(buttons_);
  button_row->setContentsMargins(16, 12, 16, 12);
  button_row->setSpacing(8);
  button_row->addStretch(1);
  cancel_ = new ui::ClickLabel(buttons_, "export-cancel");
  cancel_->setCursor(Qt::PointingHandCursor);
  ui::set_role(cancel_, "export-cancel");
  ui::keyboard_button(cancel_, QString(), true, [owner] {
    if (owner) owner->exports().dismiss_export();
  });
  button_row->addWidget(cancel_);
  do_ = new ui::ClickLabel(buttons_, "export-do");
  ui::keyboard_button(do_, QString(), true, [owner] {
    if (owner) owner->exports().do_export();
  });
  button_row->addWidget(do_);
  return buttons_;
}

// Makes Enter on a watched choice both choose it and export. Enter on the main keyboard and on the
// keypad both count; with Ctrl, Shift or another modifier the key goes on untouched.
bool ExportDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
      (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    return QWidget::eventFilter(watched, event);
  }
  // Space is the choice's own key: it chooses, then the export runs with what is chosen.
  QKeyEvent choose(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  // The made-up Space passes through this same filter, fails the Enter test and reaches the
  // control. sendEvent returns only after it is handled, so the choice is made before do_export
  // runs.
  QApplication::sendEvent(watched, &choose);
  if (owner_) owner_->exports().do_export();
  // Consuming the Enter keeps the control from acting on it a second time.
  return true;
}

void ExportDialog::resizeEvent(QResizeEvent* event) {
  frame_->setGeometry(rect());
  // isVisibleTo ignores whether the dialog itself is showing, so an open options area is fitted
  // even while the dialog is hidden.
  if (options_scroll_->isVisibleTo(this)) fit_options();
  QWidget::resizeEvent(event);
}

// Gives the options the height of their rows, or what the other parts leave of the box if that is
// less, and scrolling covers the rest. The roles and texts must be set first, since they decide
// the heights measured here.
void ExportDialog::fit_options() {
  // The rows are measured less a scroll bar's room, so a row measured to fit never changes once
  // the bar shows.
  const int rows = ui::contents_height(options_, kExportBoxWidth - options_scroll_->verticalScrollBar()->sizeHint().width());
  int others = 0;
  QVBoxLayout* column = frame_->column();
  for (int i = 0; i < column->count(); ++i) {
    QWidget* part = column->itemAt(i)->widget();
    // The options area is skipped because its height is the one being worked out. isHidden tells
    // only of parts hidden on purpose, so the sum is right before the dialog is on screen.
    if (part == nullptr || part == options_scroll_ || part->isHidden()) continue;
    others += part->hasHeightForWidth() ? part->heightForWidth(kExportBoxWidth) : part->sizeHint().height();
  }
  // The box may take 85 percent of the height, but must keep its margins. At 900 pixels that is
  // min(765, 792) = 765; below 720 the margins decide, as at 600, where min(510, 492) = 492.
  const int box = std::min(height() * 85 / 100, height() - kExportBoxTop - kExportBoxBelow);
  // With a box of 765 and 300 taken by other parts, 465 is left: rows of 520 scroll, while rows of
  // 200 get just 200.
  const int room = std::max(kOptionsMinHeight, box - others);
  options_scroll_->setFixedHeight(std::min(rows, room));
}

// Brings the whole dialog in line with the export state. Option rows are refreshed only while
// their area is open, so a closed one may hold texts from an earlier pass.
void ExportDialog::render(const App& app, const Palette& pal) {
  const exports::Exports& out = app.exports();
  const ExportState& e = out.dialog();
  // A scope whose card the session cannot find counts as not listed: the title falls back to the
  // whole project and the card row to the candidate.
  const bool scope_listed = e.scope_id && app.session().card(*e.scope_id) != nullptr;

  const QString title = scope_listed ? ui::qs(i18n::trf("export.title_chapter", {{"t", out.card_label(*e.scope_id)}}))
                                     : ui::trq("export.title_whole");
  // The title is cut to the box in the font its role gives it.
  title_->ensurePolished();
  title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, kExportBoxWidth - 36));

  for (std::size_t i = 0; i < format_buttons_.size(); ++i) {
    ui::set_role(format_buttons_[i], std::size_t{e.format} == i ? "export-format-chosen" : "export-format");
  }
  // A format value beyond the table shows the first format's hint instead of reading past the end.
  hint_->setText(ui::trq(exports::kExportFormats[std::size_t{e.format} < exports::kExportFormats.size() ? e.format : 0].hint_key));

  more_->setText(QString(e.more_open ? "\u25be  " : "\u25b8  ") + ui::trq("export.more"));
  name_control(more_, ui::trq("export.more"));

  options_scroll_->setVisible(e.more_open);
  if (e.more_open) {
    scope_heading_->setText(ui::trq("export.scope"));
    scope_whole_->setText(row_markup(pal, !e.scope_id, ui::trq("export.scope_whole")));
    name_control(scope_whole_, ui::trq("export.scope_whole"));
    // The chosen card, else the card the dialog offers.
    const std::optional<std::string> card = scope_listed ? e.scope_id : out.export_candidate();
    scope_card_->setVisible(card.has_value());
    if (card) {
      scope_card_id_ = *card;
      scope_card_->setObjectName(ui::qs("expscope-" + *card));
      scope_card_->ensurePolished();
      const QString label = scope_card_->fontMetrics().elidedText(ui::qs(out.card_label(*card)), Qt::ElideRight, kTextWidth);
      // Both sides are optionals, so a card that is merely offered, with no scope set, gets no
      // check mark.
      scope_card_->setText(row_markup(pal, e.scope_id == card, label));
      name_control(scope_card_, ui::qs(out.card_label(*card)));
    }
    const bool pdf = e.format == exports::kPdfFormat;
    layout_heading_->setVisible(pdf);
    layout_heading_->setText(ui::trq("export.template"));
    for (std::size_t i = 0; i < layouts_.size(); ++i) {
      const exports::LayoutInfo& layout = exports::kBuiltInLayouts[i];
      layouts_[i]->setVisible(pdf);
      layouts_[i]->setText(row_markup(pal, e.template_name == layout.slug, ui::trq(layout.label_key), ui::trq(layout.hint_key)));
      name_control(layouts_[i], ui::trq(layout.label_key));
    }
    render_custom_styles(app, pal, pdf);
    dest_heading_->setText(ui::trq("export.dest"));
    const QString path = ui::qs(out.export_destination().string());
    // The role comes before polishing because it can change the font that the path is measured in.
    ui::set_role(dest_path_, e.dir_once ? "export-dest-once" : "export-dest");
    dest_path_->ensurePolished();
    // The cut leaves 240 pixels, with room for the picker beside it. Cutting in the middle keeps
    // both the start of the path and its last folder readable, and the tooltip has the full path.
    dest_path_->setText(dest_path_->fontMetrics().elidedText(path, Qt::ElideMiddle, kTextWidth - 60));
    dest_path_->setToolTip(path);
    dest_pick_->setText(ui::trq("export.dest_pick"));
    name_control(dest_pick_, dest_pick_->text());
  }

  cancel_->setText(ui::trq("toolbar.cancel"));
  name_control(cancel_, cancel_->text());
  do_->setText(ui::trq(e.running ? "export.checking" : "export.do"));
  name_control(do_, do_->text());
  // A disabled widget receives no clicks or keys, so the button cannot start a second export
  // during a run.
  do_->setEnabled(!e.running);
  do_->setCursor(e.running ? Qt::ArrowCursor : Qt::PointingHandCursor);
  ui::set_role(do_, e.running ? "export-do-running" : "export-do");
  // Comes after all texts, roles and visibility are set, because each of them can change the
  // measured heights.
  if (e.more_open) fit_options();
  frame_->render();
  frame_->setGeometry(rect());
  frame_->show();
}

// Keeps a pool of rows that grows to the longest list seen and never shrinks; spare rows are
// hidden and reused. For formats other than PDF the list is taken as empty, which hides them all.
void ExportDialog::render_custom_styles(const App& app, const Palette& pal, bool pdf) {
  // A list that failed or is not read yet offers the built-in layouts alone, without a word.
  const std::optional<Fallible<std::vector<StyleRow>>>& list = app.settings().state().paper.style_list;
  const std::vector<StyleRow> styles = pdf && list && *list ? list->value() : std::vector<StyleRow>{};
  const int after_layouts = options_column_->indexOf(layouts_.back()) + 1;
  // New rows go in behind the existing ones. With two rows kept and four styles, the loop adds
  // positions 2 and 3 after the last built-in layout.
  while (custom_.size() < styles.size()) {
    const std::size_t at = custom_.size();
    ui::ClickLabel* row = row_button(options_);
    row->on_click([this, at] {
      // The row remembers its position, not a slug, because a later pass may give it another
      // style. The bounds check covers a row that no longer has one.
      if (owner_ && at < custom_slugs_.size()) owner_->exports().set_export_layout(custom_slugs_[at]);
    });
    options_column_->insertWidget(after_layouts + static_cast<int>(at), row);
    custom_.push_back(row);
  }
  // Rebuilt on each pass, so that entry i is the slug of the style shown in row i.
  custom_slugs_.clear();
  const QString hint = ui::trq("paper.row_hint");
  for (std::size_t i = 0; i < custom_.size(); ++i) {
    ui::ClickLabel* row = custom_[i];
    row->setVisible(i < styles.size());
    if (i >= styles.size()) {
      // Clearing the name keeps a hidden row from being found under the style it last showed.
      row->setObjectName(QString());
      continue;
    }
    custom_slugs_.push_back(styles[i].slug);
    row->setObjectName(ui::qs("expcustom-" + styles[i].slug));
    row->ensurePolished();
    QFont face = row->font();
    // Measured at 13 pixels while row_markup draws the name at 12.5, so the cut name stays within
    // its width.
    face.setPixelSize(13);
    const QString name = QFontMetrics(face).elidedText(ui::qs(styles[i].name), Qt::ElideRight, kStyleNameWidth);
    row->setText(row_markup(pal, app.exports().dialog().template_name == styles[i].slug, name, hint));
  }
}

}  // namespace tessomar_desktop
