/*
 * Shows the typeset book with a status line, scope and jump buttons, and notes on what was left
 * out. The constructor wires the buttons and page links to the window's exports and to the page
 * widget; render copies the exports' preview state into the labels and shows either the pages or a
 * message. The notes are sized by hand in fit_notes, which runs after render has set their texts
 * and again on each resize.
 */
#include "desktop/studio/stitch_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/typeset_pages.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/studio/layout.h"
#include "desktop/studio/stitch_text.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

// A book this long gets the jumps to its first and last page.
constexpr std::size_t kJumpsFrom = 10;
// Bounds of the width offered to a page, in the widget's own pixels; the upper one also caps the
// notes.
constexpr double kNarrowest = 320;
constexpr double kWidest = 660;
// The room the notes keep on either side in a narrow view.
constexpr int kNoteMargin = 40;

}  // namespace

StitchView::StitchView(QWidget* parent, App& app)
    : QWidget(parent), line_(ui::plain_label(this, "stitch-line")), whole_(new ui::ClickLabel(this, "preview-whole")),
      first_(new ui::ClickLabel(this, "book-first")), last_(new ui::ClickLabel(this, "book-last")),
      scope_gone_(ui::plain_label(this, "book-scope-gone")), skipped_(ui::plain_label(this, "book-skipped")),
      pages_(new ui::TypesetPages(this, "book-pages")),
      message_(ui::plain_label(this, "book-message")) {
  setObjectName("book");
  QPointer<App> owner(&app);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(40, 8, 40, 8);
  bar->setSpacing(6);
  bar->addStretch(1);
  bar->addWidget(line_);
  for (ui::ClickLabel* button : {whole_, first_, last_}) {
    ui::set_role(button, "stitch-button");
    button->setCursor(Qt::PointingHandCursor);
    bar->addWidget(button);
  }
  bar->addStretch(1);
  column->addLayout(bar);
  for (QLabel* note : {scope_gone_, skipped_}) {
    note->setWordWrap(true);
    note->setMaximumWidth(static_cast<int>(kWidest));
    column->addWidget(note, 0, Qt::AlignHCenter);
  }
  // Pages and message share the remaining height; render shows one and hides the other.
  column->addWidget(pages_, 1);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(message_, 1);

  whole_->on_click([owner] {
    if (!owner) return;
    // A name still being typed is committed before the scope changes, as Studio::select does
    // before it opens a node.
    if (owner->cards().state().renaming) owner->cards().commit_rename();
    owner->exports().stitch_whole_work();
  });
  // Capturing this is enough here: the button is a child of the view and goes with it, and the
  // call reaches no further than pages_.
  first_->on_click([this] { pages_->scroll_to_page(0); });
  // Pages count from 0, so a book of 12 jumps to page 11; with no pages it asks for page 0 rather
  // than one before it.
  last_->on_click([this] { pages_->scroll_to_page(pages_->page_count() == 0 ? 0 : pages_->page_count() - 1); });
  pages_->on_link([owner](const std::string& url) {
    if (owner) owner->exports().open_page_link(url);
  });
}

QWidget* StitchView::pages() const { return pages_; }

void StitchView::render(const App& app, const Palette&) {
  const PreviewState& preview = app.exports().preview();
  // Whether a run is under way plays no part here: pages already present stay on view while the
  // status line says that a new run is counting.
  const bool has_pages = !preview.book_pages.empty();
  line_->setText(ui::qs(studio::stitch_line({.running = preview.book_preview_running,
                                             .words = preview.book_words,
                                             .pages = preview.book_pages.size(),
                                             .skipped = !preview.book_skipped.empty(),
                                             .truncated = preview.book_truncated})));
  // The way back to the whole book is offered only while a scope is set.
  whole_->setVisible(preview.book_scope_id.has_value());
  whole_->setText(ui::trq("book.back_to_whole"));
  const bool jumps = preview.book_pages.size() >= kJumpsFrom;
  first_->setVisible(jumps);
  last_->setVisible(jumps);
  first_->setText(ui::trq("book.jump_first"));
  last_->setText(ui::trq("book.jump_last"));

  scope_gone_->setVisible(preview.book_scope_gone);
  scope_gone_->setText(ui::trq("book.scope_gone"));
  skipped_->setVisible(!preview.book_skipped.empty());
  if (!preview.book_skipped.empty()) {
    skipped_->setText(ui::qs(studio::skipped_notice(preview.book_skipped)));
  }
  // This has to follow the texts and visibility above, since fit_notes passes over hidden notes
  // and measures the height from the current text.
  fit_notes();

  pages_->setVisible(has_pages);
  message_->setVisible(!has_pages);
  if (has_pages) {
    // A view 500 wide offers 500, one 900 wide offers 660, and one 200 wide still offers 320, more
    // than the view itself has.
    const double available = std::clamp(static_cast<double>(width()), kNarrowest, kWidest);
    const studio::ShownPage shown = studio::shown_page(available, preview.book_page_size, devicePixelRatioF());
    pages_->show_pages(preview.book_pages, preview.book_links, QSize(qRound(shown.width), qRound(shown.height)), 16);
    return;
  }
  // The message depends on whether the project has a file card at all: without one the book is
  // empty, with one the typesetting gave no pages.
  const bool has_file_card = std::any_of(app.session().state().list.begin(), app.session().state().list.end(),
                                         [](const Card& c) { return c.kind == tessomar_project::NodeKind::file; });
  message_->setText(ui::trq(studio::stitch_message_key(has_file_card, preview.book_preview_running, preview.book_truncated,
                                                        preview.book_scope_id.has_value())));
}

void StitchView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width changes where the notes wrap, so their fixed heights have to be worked out again.
  fit_notes();
}

// A centred label that wraps is given the width it is laid out at and its height for that width:
// left to the layout, it kept the height of a narrower guess and cut its lines through.
void StitchView::fit_notes() {
  // A view 500 wide gives notes of 420, and one 800 wide gives 660. Below 80 the margins would
  // leave a negative width, which is raised to 0.
  const int wide = std::clamp(width() - 2 * kNoteMargin, 0, static_cast<int>(kWidest));
  for (QLabel* note : {scope_gone_, skipped_}) {
    // isHidden asks about the note's own flag, so a note due to appear is fitted even while the
    // view around it is not yet on screen.
    if (note->isHidden()) continue;
    note->setFixedWidth(wide);
    // A label with no text yet has no height for a width.
    if (const int high = note->heightForWidth(wide); high >= 0) note->setFixedHeight(high);
  }
}

}  // namespace tessomar_desktop
