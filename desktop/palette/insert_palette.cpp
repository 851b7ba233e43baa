/*
 * Draws the insert palette as six reused row widgets over a list that may be far longer, with a
 * scroll bar that counts rows, not pixels. A render takes the targets from Palette, sets the bar's
 * range, applies any new scroll request, sizes the list, and only then fills the rows, because the
 * filling starts from the bar's value. Moving the bar refills the rows without a render. The
 * query, cursor and targets belong to Palette, and keys and clicks go back to it; the widget
 * remembers which scroll and focus requests it has applied.
 */
#include "desktop/palette/insert_palette.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/elided.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/palette/palette.h"
#include "desktop/search/search.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

// A row's excerpt is a glance at the card; the quotation itself takes more.
constexpr std::size_t kRowExcerpt = 46;
// Used both for the layout's margins and in the height worked out in render, which have to agree.
constexpr int kListPadding = 8;

// Wheel turns over the rows scroll the list, which the rows themselves do not.
class WheelToBar : public QObject {
 public:
  WheelToBar(QObject* parent, QScrollBar* bar) : QObject(parent), bar_(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
    // Qt reports 120 for one notch of a common wheel, so a notch is one row. Turning away from the
    // user is positive and lowers the value: 240 moves the list two rows towards its top.
    const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
    bar_->setValue(bar_->value() - (steps == 0 ? 0 : steps));
    // The event is used up here, so the turn does not go on to widgets behind the list.
    return true;
  }

 private:
  QScrollBar* bar_;
};

}  // namespace

// The bar and the empty line are made as children of `results_`, so `results_` must stay declared
// before them in the class. The closing callback holds the app through a QPointer and does nothing
// once it is gone.
InsertPalette::InsertPalette(QWidget* parent, App& app)
    : OverlayFrame(parent, "pal-scrim", "pal-box", 110, 560,
                   [owner = QPointer<App>(&app)] {
                     if (owner) owner->frame().close_overlay_return_keyboard();
                   }),
      app_(app), title_(new QLabel(this)), hint_(new QLabel(this)), state_line_(new QLabel(this)),
      results_(new QWidget(this)), scroll_(new QScrollBar(Qt::Vertical, results_)), empty_(new QLabel(results_)) {
  // The input belongs to Palette and is borrowed, not made here. This call comes before its
  // parent's layout is looked up below.
  add_search_header(title_, hint_, app.palette().palette_input(), "", 0, {});
  // The search line sits under the input, in the header.
  if (auto* header = app.palette().palette_input()->parentWidget()) {
    if (auto* column = qobject_cast<QVBoxLayout*>(header->layout())) column->insertWidget(2, state_line_);
  }
  state_line_->setObjectName("pal-search-state");
  state_line_->setTextFormat(Qt::PlainText);
  state_line_->setWordWrap(true);

  results_->setObjectName("pal-results");
  auto* line = new QHBoxLayout(results_);
  line->setContentsMargins(kListPadding, kListPadding, 2, kListPadding);
  line->setSpacing(2);
  auto* rows = new QVBoxLayout();
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  empty_->setTextFormat(Qt::PlainText);
  empty_->setWordWrap(true);
  rows->addWidget(empty_);
  QPointer<App> owner(&app);
  // The six rows are built once; fill_rows later changes only their contents, names and
  // visibility.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto* frame = new ui::ClickLabel(results_);
    // The list's height is worked out from this same constant, so a row of another height would be
    // cut off or leave a gap.
    frame->setFixedHeight(kRowHeight);
    frame->setCursor(Qt::PointingHandCursor);
    auto* row_line = new QHBoxLayout(frame);
    row_line->setContentsMargins(12, 9, 12, 9);
    row_line->setSpacing(10);
    Row r{frame, new QLabel(frame), new ui::ElidedLabel(frame), new ui::ElidedLabel(frame), new QLabel(frame)};
    // The chip shows another project's name, and plain text keeps markup characters in it as they
    // are.
    r.chip->setTextFormat(Qt::PlainText);
    r.action->setTextFormat(Qt::PlainText);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(r.title);
    texts->addWidget(r.excerpt);
    r.chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row_line->addWidget(r.chip, 0, Qt::AlignVCenter);
    row_line->addLayout(texts, 1);
    row_line->addWidget(r.action);
    rows->addWidget(frame);
    rows_[i] = r;
  }
  // Takes up the space left over, so fewer than six rows stay at the top.
  rows->addStretch(1);
  line->addLayout(rows, 1);
  line->addWidget(scroll_);
  // The bar's unit is a row: an arrow moves by one and a page by the six in view.
  scroll_->setSingleStep(1);
  scroll_->setPageStep(static_cast<int>(kRowsInView));
  results_->installEventFilter(new WheelToBar(this, scroll_));
  // Scrolling changes no target, only which ones the widgets stand for, so a refill is enough.
  connect(scroll_, &QScrollBar::valueChanged, this, [this] { fill_rows(app_); });
  column()->addWidget(results_);
  take_keys_of(app.palette().palette_input()->editor_widget(), [owner](int key, Qt::KeyboardModifiers modifiers) {
    return owner && owner->palette().palette_key(key, modifiers);
  });
}

void InsertPalette::render(const App& app) {
  const PaletteState& s = app.palette().state();
  render_search_title(title_, hint_, "pal.header_title");
  // The window's inputs start hidden; this one shows while the palette holds it.
  app.palette().palette_input()->show();
  // Asked for before the scroll request and cursor are used, since working out the rows may change
  // both.
  const std::size_t n = app.palette().palette_targets().size();
  const SearchState search = app.search().state().states[static_cast<std::size_t>(SearchSlot::palette)];

  // This line is for a search that runs or has failed while rows are already listed; without rows
  // the empty line below gives that news.
  state_line_->setVisible(n > 0 && (search == SearchState::searching || search == SearchState::failed));
  state_line_->setText(ui::trq(search == SearchState::failed ? "corpus.palette_failed" : "corpus.loading"));
  ui::set_role(state_line_, "editor-pal-state");

  empty_->setVisible(n == 0);
  empty_->setText(ui::trq(search == SearchState::failed    ? "corpus.failed"
                          : search == SearchState::searching ? "corpus.loading"
                                                             : "pal.empty"));
  ui::set_role(empty_, "editor-pal-empty");

  const int in_view = static_cast<int>(std::min(n, kRowsInView));
  // The largest first row the list can be scrolled to: 10 targets give 4, so the bar runs from 0
  // to 4. With 4 targets it is -2, the range becomes 0 and the bar is hidden.
  const int top = static_cast<int>(n) - static_cast<int>(kRowsInView);
  {
    // A shorter range can pull the value down and emit valueChanged; the signal is held back
    // because the rows are filled once, further down.
    const QSignalBlocker quiet(scroll_);
    scroll_->setRange(0, std::max(0, top));
  }
  scroll_->setVisible(top > 0);
  // A key's move brings its row into view; a new query starts at the top.
  if (scroll_applied_ != s.palette_scroll.request) {
    scroll_applied_ = s.palette_scroll.request;
    const int row = static_cast<int>(s.palette_scroll.row);
    const QSignalBlocker quiet(scroll_);
    // Scrolls no further than needed. From value 0 with six in view, row 6 sets the bar to 6 - 6 +
    // 1 = 1, while row 5 leaves it alone.
    if (row < scroll_->value()) {
      scroll_->setValue(row);
    } else if (row >= scroll_->value() + in_view) {
      scroll_->setValue(row - in_view + 1);
    }
  }
  if (n == 0) {
    // The fixed height of an earlier render set both limits, so both are lifted to let the empty
    // line take the height it needs.
    results_->setMinimumHeight(0);
    results_->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    // Three targets give 3 * 54 + 2 * 8 = 178 pixels; from six targets on the height stays the
    // same.
    results_->setFixedHeight(in_view * kRowHeight + 2 * kListPadding);
  }
  fill_rows(app);

  if (focus_applied_ != s.palette_focus_request) {
    focus_applied_ = s.palette_focus_request;
    // isVisibleTo asks whether the input would show once the palette does, so the focus can be set
    // even before the palette itself is on screen.
    if (app.palette().palette_input()->isVisibleTo(this)) app.palette().palette_input()->editor_widget()->setFocus(Qt::OtherFocusReason);
  }
  OverlayFrame::render();
}

void InsertPalette::fill_rows(const App& app) {
  const PaletteState& s = app.palette().state();
  const palette::InsertRows& targets = app.palette().palette_targets();
  const std::size_t first = static_cast<std::size_t>(std::max(0, scroll_->value()));
  for (std::size_t slot = 0; slot < rows_.size(); ++slot) {
    Row& r = rows_[slot];
    // With the bar at 4, slot 2 stands for target 6.
    const std::size_t index = first + slot;
    r.frame->setVisible(index < targets.size());
    if (index >= targets.size()) {
      // A row out of use answers to no target's name.
      r.frame->setObjectName(QString());
      continue;
    }
    const palette::InsertTarget target = targets[index];
    QString title;
    QString excerpt;
    const bool corpus = target.kind == palette::InsertTarget::Kind::corpus;
    if (corpus && target.hit < s.palette_hits.size()) {
      const CorpusHit& hit = s.palette_hits[target.hit];
      r.chip->setText(ui::qs(hit.project));
      title = ui::qs(hit.title);
      excerpt = ui::qs(hit.snippet);
    } else if (const Card* card = corpus ? nullptr : app.session().card(target.card_id)) {
      title = ui::qs(studio::has_name(card->title));
      excerpt = ui::qs(data::excerpt(app.session().text_of(*card), kRowExcerpt));
    }
    // Named after the target's index rather than the slot, so the name changes as the list
    // scrolls.
    r.frame->setObjectName(QString::fromLatin1(corpus ? "pal-corpus-%1" : "pal-%1").arg(index));
    // Set at each fill because the widget now stands for another target. The index is checked
    // again when the click comes.
    r.frame->on_click([this, index] { app_.palette().choose_palette_target(index); });
    r.chip->setVisible(corpus);
    ui::set_role(r.chip, "editor-pal-chip");
    r.title->set_full_text(title);
    ui::set_role(r.title, "editor-pal-title");
    r.excerpt->set_full_text(excerpt);
    ui::set_role(r.excerpt, "editor-pal-excerpt");
    r.action->setText(ui::trq("pal.insert_action"));
    ui::set_role(r.action, "editor-pal-action");
    // The cursor counts targets, not slots, so after scrolling with the wheel the lit row may be
    // out of view and no slot is lit.
    ui::set_role(r.frame, index == s.palette_cursor ? "editor-pal-row-lit" : "editor-pal-row");
  }
}

}  // namespace tessomar_desktop
