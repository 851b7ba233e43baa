/*
 * Draws the statistics panel: a header with the card's name, a strip of tabs, and a scrolling body
 * of sections built from gauges, bars, pairs and chips. The constructor makes the fixed parts
 * once, and render fills them from the analysis state on each pass. The body is thrown away and
 * built anew, but only when the key of what it depends on has changed. Clicks do not alter the
 * widgets: they go to the Analysis feature, which changes its state and asks for a new pass.
 */
#include "desktop/analysis/analysis_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>

#include "desktop/analysis/analysis.h"
#include "desktop/analysis/panel_sections.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/flow.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/components/tooltip.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/header_text.h"

namespace tessomar_desktop {

namespace {

using analysis::Piece;
using analysis::Section;

constexpr int kPanelWidth = 330;
// The position in this list is the tab's number, which is cast to and from AnalysisTab, so the
// order must follow that enum and there must be a label for each of the kAnalysisTabs tabs.
constexpr std::array<const char*, 5> kAnalysisTabLabels = {"analysis.tab_entirety", "analysis.tab_word", "analysis.tab_syntax",
                                                   "analysis.tab_passage", "analysis.tab_meta"};

// The body's widgets take their look from one style sheet on the body, by the role they carry:
// one sheet parsed once, not one per widget, for the hundred widgets a tab can hold.
template <class W>
W* with_role(W* widget, const char* role) {
  // The style sheet selects on this property. It is set while the widget is being built, before it
  // is first styled; Qt does not restyle a widget by itself when such a property changes later.
  widget->setProperty("an", role);
  return widget;
}

// Plain text is set explicitly because a QLabel otherwise guesses the format, and a word from a
// card that looks like markup would be rendered as such.
QLabel* text_label(QWidget* parent, const QString& text, const char* role) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return with_role(label, role);
}

// A tab of the strip: a click anywhere on it chooses it.
class TabButton : public QWidget {
 public:
  // `click` must hold a function: it is called without a test, and an empty std::function throws.
  TabButton(QWidget* parent, std::function<void()> click) : QWidget(parent), click_(std::move(click)) {}

 protected:
  // The choice is made on release, and only inside the tab, so a press can still be taken back by
  // moving the pointer off before letting go.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click_();
  }

 private:
  std::function<void()> click_;
};

// The ring gauge: the value as a share of a full circle, the number inside.
class Ring : public QWidget {
 public:
  // A value above 100 is drawn and written as 100. The colours are copied out of the palette here,
  // so a change of theme needs a new ring.
  Ring(QWidget* parent, std::uint8_t value, const Palette& pal)
      : QWidget(parent), value_(std::min<std::uint8_t>(value, 100)), track_(ui::qcolor(pal.line)),
        fill_(ui::qcolor(pal.accent)), ink_(ui::qcolor(pal.ink)) {
    setFixedSize(96, 96);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 8 px pen is centred on the line and reaches 4 px outside it; the 5 px inset keeps that
    // within the 96 px square.
    const QRectF ring = QRectF(rect()).adjusted(5, 5, -5, -5);
    p.setPen(QPen(track_, 8, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ring);
    // At 0 the arc is skipped, because the round caps would still show as a dot at the top.
    if (value_ > 0) {
      p.setPen(QPen(fill_, 8, Qt::SolidLine, Qt::RoundCap));
      // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
      // starts at the top and the minus sign runs clockwise: a value of 25 gives -1440, a quarter
      // turn. The multiplications come before the division so that the whole-number result keeps
      // its precision.
      p.drawArc(ring, 90 * 16, -static_cast<int>(value_) * 360 * 16 / 100);
    }
    QFont font = p.font();
    font.setPixelSize(19);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(ink_);
    p.drawText(rect(), Qt::AlignCenter, QString::number(value_));
  }

 private:
  std::uint8_t value_;
  QColor track_, fill_, ink_;
};

// The track of a bar with its filled part.
class Track : public QWidget {
 public:
  // The fraction is held between 0 and 1, so the filled part cannot run past the track.
  Track(QWidget* parent, float fraction, const Palette& pal)
      : QWidget(parent), fraction_(std::clamp(fraction, 0.0f, 1.0f)), track_(ui::qcolor(pal.line)),
        fill_(ui::qcolor(pal.accent)) {
    setFixedHeight(7);
    setMinimumWidth(0);
    // The height is fixed and the width takes what the row leaves over, so the length of the fill
    // is worked out at each painting: at 0.25, a track 200 px wide is filled for 50 px.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  float fraction() const { return fraction_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(track_);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    if (fraction_ > 0) {
      p.setBrush(fill_);
      p.drawRoundedRect(QRectF(0, 0, width() * static_cast<double>(fraction_), height()), 4, 4);
    }
  }

 private:
  float fraction_;
  QColor track_, fill_;
};

// Stands both for a tab without sections and for a piece that has nothing to draw.
QWidget* no_data(QWidget* parent) {
  auto* label = text_label(parent, ui::trq("analysis.none"), "none");
  label->setObjectName("an-none");
  return label;
}

QWidget* more_line(QWidget* parent, std::uint64_t n) {
  auto* label = text_label(parent, ui::qs(i18n::trf("analysis.more_n", {{"n", std::to_string(n)}})), "more");
  label->setObjectName("an-more");
  return label;
}

QWidget* gauge(QWidget* parent, const analysis::Gauge& g, const Palette& pal) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* ring = new Ring(box, g.value, pal);
  // The ring, not the box around it, carries the gauge's id as its object name.
  ring->setObjectName(QString::fromStdString(g.id));
  column->addWidget(ring, 0, Qt::AlignHCenter);
  column->addWidget(text_label(box, ui::qs(g.label), "soft"), 0, Qt::AlignHCenter);
  return box;
}

// The labels of a column of bars share one width: 46 px, or what the widest label needs (an English
// label is longer than the two characters the width was made for).
int label_width(const std::vector<analysis::Bar>& bars) {
  // Measures in the default font at 12 px and not in the label's own, so a change to the size of
  // the bar labels has to be made here too.
  QFont font;
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  int widest = 46;
  // The 2 px are spare room beside the text. A widest text of 71 px gives 73, while one of 40 px
  // gives 42 and the minimum of 46 stands.
  for (const analysis::Bar& b : bars) widest = std::max(widest, metrics.horizontalAdvance(ui::qs(b.label)) + 2);
  return widest;
}

// `labels` is the width shared by the whole column. With the label and the count both fixed, the
// tracks of all rows start and end at the same places and their lengths can be compared.
QWidget* bar(QWidget* parent, const analysis::Bar& b, int labels, const Palette& pal) {
  auto* row = new QWidget(parent);
  row->setObjectName("an-bar");
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 3);
  line->setSpacing(8);
  auto* label = text_label(row, ui::qs(b.label), "soft");
  label->setFixedWidth(labels);
  line->addWidget(label);
  line->addWidget(new Track(row, b.fraction, pal), 1);
  auto* count = text_label(row, QString::number(b.count), "count");
  count->setFixedWidth(36);
  line->addWidget(count);
  return row;
}

// `number` is the chip's place within its own piece, so a second piece of chips in the same tab
// starts again from 0.
QWidget* chip(QWidget* parent, std::size_t number, const analysis::Chip& c) {
  auto* box = new QWidget(parent);
  box->setObjectName(QString("an-chip-%1").arg(number));
  // Asks Qt to paint the style sheet's background on this bare widget.
  box->setAttribute(Qt::WA_StyledBackground);
  with_role(box, "chip");
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(8, 3, 8, 3);
  line->setSpacing(4);
  line->addWidget(text_label(box, ui::qs(c.word), "chip-word"));
  // A word found once shows no number.
  if (c.count > 1) line->addWidget(text_label(box, QString::number(c.count), "chip-count"));
  // The hand cursor appears only where there is a tooltip to read. The text is copied into the
  // function because the Chip belongs to a list that is gone once the body has been built.
  if (!c.tooltip.empty()) {
    box->setCursor(Qt::PointingHandCursor);
    ui::text_tooltip(box, [text = ui::qs(c.tooltip)] { return text; });
  }
  // Keeps the chip at the size of its contents, so the flow layout does not stretch it to fill a
  // line.
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return box;
}

QWidget* pairs(QWidget* parent, const std::vector<std::pair<std::string, std::string>>& items) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* cell = new QWidget(box);
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(5);
    auto* dot = new QWidget(cell);
    dot->setFixedSize(5, 5);
    dot->setAttribute(Qt::WA_StyledBackground);
    with_role(dot, "dot");
    line->addWidget(dot, 0, Qt::AlignVCenter);
    line->addWidget(text_label(cell, ui::qs(items[i].first), "soft"));
    line->addWidget(text_label(cell, ui::qs(items[i].second), "value"));
    line->addStretch(1);
    // Fills two columns row by row: item 3 goes to row 1, column 1. An odd number of items leaves
    // the last cell empty.
    grid->addWidget(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
  }
  // Equal stretch keeps both columns the same width whatever their texts ask for.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return box;
}

// Turns one piece into one widget, reading just the fields that belong to its kind. The kinds with
// a case of their own return from the switch; no_data breaks out of it to the line for missing
// data, where a kind without a case would end up as well.
QWidget* piece(QWidget* parent, const Piece& p, const Palette& pal) {
  switch (p.kind) {
    case Piece::Kind::gauges: {
      auto* row = new QWidget(parent);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(6);
      for (const analysis::Gauge& g : p.gauges) line->addWidget(gauge(row, g, pal), 1);
      return row;
    }
    case Piece::Kind::bars: {
      auto* column_box = new QWidget(parent);
      auto* column = new QVBoxLayout(column_box);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(0);
      // Measured once for the whole piece, before its rows are made, so that they line up.
      const int labels = label_width(p.bars);
      for (const analysis::Bar& b : p.bars) column->addWidget(bar(column_box, b, labels, pal));
      return column_box;
    }
    case Piece::Kind::pairs:
      return pairs(parent, p.pairs);
    case Piece::Kind::chips: {
      auto* box = new QWidget(parent);
      auto* flow = new ui::FlowLayout(box, 6);
      for (std::size_t i = 0; i < p.chips.size(); ++i) flow->addWidget(chip(box, i, p.chips[i]));
      return box;
    }
    case Piece::Kind::more:
      return more_line(parent, p.more);
    case Piece::Kind::advice: {
      auto* label = text_label(parent, ui::qs(p.text), "soft");
      label->setWordWrap(true);
      return label;
    }
    case Piece::Kind::no_data:
      break;
  }
  return no_data(parent);
}

// The header is always built; a section with an empty body shows its title and help mark alone.
QWidget* section(QWidget* parent, const Section& s, const Palette& pal) {
  auto* card = new QWidget(parent);
  card->setObjectName("an-section");
  card->setAttribute(Qt::WA_StyledBackground);
  with_role(card, "section");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 13, 14, 13);
  column->setSpacing(10);
  auto* header = new QHBoxLayout();
  header->setSpacing(6);
  auto* accent = new QWidget(card);
  accent->setFixedSize(3, 13);
  accent->setAttribute(Qt::WA_StyledBackground);
  with_role(accent, "accent");
  header->addWidget(accent, 0, Qt::AlignVCenter);
  header->addWidget(text_label(card, ui::qs(s.title), "title"), 0, Qt::AlignVCenter);
  // The unit is optional and is set in full-width brackets after the title.
  if (s.unit) {
    header->addWidget(text_label(card, QString("（%1）").arg(ui::qs(*s.unit)), "unit"), 0,
                      Qt::AlignVCenter);
  }
  header->addStretch(1);
  auto* help = new QLabel("?", card);
  // Named after the title as it is shown, so the object name changes along with that text.
  help->setObjectName(ui::qs("an-help-" + s.title));
  help->setFixedSize(15, 15);
  help->setAlignment(Qt::AlignCenter);
  help->setCursor(Qt::PointingHandCursor);
  with_role(help, "help");
  // The help text is copied for the same reason as a chip's tooltip: the Section does not live as
  // long as the label.
  ui::text_tooltip(help, [text = ui::qs(s.help)] { return text; });
  header->addWidget(help, 0, Qt::AlignVCenter);
  column->addLayout(header);
  auto* body = new QVBoxLayout();
  body->setSpacing(8);
  for (const Piece& p : s.body) body->addWidget(piece(card, p, pal));
  column->addLayout(body);
  return card;
}

}  // namespace

// Makes the parts that last as long as the panel and connects their clicks. The title, the card's
// name and the tab labels stay empty until render sets them, so a change of language needs no new
// panel.
AnalysisPanel::AnalysisPanel(QWidget* parent, App& app)
    : QWidget(parent), header_(new QWidget(this)), title_(new QLabel(header_)), card_name_(new QLabel(header_)),
      close_(new ui::ClickLabel(header_, "an-close")), strip_(new QWidget(this)), body_(new QScrollArea(this)) {
  setObjectName("analysis-panel");
  setAttribute(Qt::WA_StyledBackground);
  setFixedWidth(kPanelWidth);
  // Becomes null when the App is destroyed. The click functions hold this and test it first, since
  // a plain reference could be left dangling.
  QPointer<App> owner(&app);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_->setObjectName("an-header");
  header_->setAttribute(Qt::WA_StyledBackground);
  auto* header_row = new QHBoxLayout(header_);
  header_row->setContentsMargins(16, 13, 16, 13);
  auto* names = new QVBoxLayout();
  names->setSpacing(1);
  title_->setTextFormat(Qt::PlainText);
  card_name_->setTextFormat(Qt::PlainText);
  card_name_->setObjectName("an-card-name");
  names->addWidget(title_);
  names->addWidget(card_name_);
  header_row->addLayout(names, 1);
  header_row->addWidget(close_, 0, Qt::AlignVCenter);
  close_->setFixedSize(24, 24);
  close_->setAlignment(Qt::AlignCenter);
  close_->setText(QStringLiteral("✕"));
  close_->setCursor(Qt::PointingHandCursor);
  ui::text_tooltip(close_, "action.close");
  close_->on_click([owner] {
    if (!owner) return;
    // Closing changes the state without asking for a render pass, so the notify after it is what
    // makes the change visible.
    owner->analysis().close_panel();
    owner->notify();
  });
  column->addWidget(header_);

  strip_->setObjectName("an-tabs");
  strip_->setAttribute(Qt::WA_StyledBackground);
  auto* strip_row = new QHBoxLayout(strip_);
  strip_row->setContentsMargins(8, 9, 8, 0);
  strip_row->setSpacing(2);
  for (int i = 0; i < kAnalysisTabs; ++i) {
    // `i` is captured by value: each tab keeps its own number, not the loop's last one.
    auto* tab = new TabButton(strip_, [owner, i] {
      if (owner) owner->analysis().choose_tab(static_cast<AnalysisTab>(i));
    });
    tab->setObjectName(QString("an-tab-%1").arg(i));
    tab->setCursor(Qt::PointingHandCursor);
    auto* tab_column = new QVBoxLayout(tab);
    tab_column->setContentsMargins(0, 0, 0, 0);
    tab_column->setSpacing(5);
    auto* label = new QLabel(tab);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    auto* underline = new QWidget(tab);
    underline->setFixedSize(16, 2);
    underline->setAttribute(Qt::WA_StyledBackground);
    tab_column->addWidget(label, 0, Qt::AlignHCenter);
    tab_column->addWidget(underline, 0, Qt::AlignHCenter);
    strip_row->addWidget(tab, 1);
    // The parts of each tab are kept by number, so render_tabs can restyle them in place instead
    // of building the strip again.
    tabs_[i] = tab;
    tab_labels_[i] = label;
    tab_bars_[i] = underline;
  }
  column->addWidget(strip_);

  body_->setObjectName("analysis-body");
  // The content follows the width of the panel, so long texts wrap instead of running off to the
  // side, where no scroll bar would show.
  body_->setWidgetResizable(true);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_->setMinimumHeight(0);
  // Tab reaches the figures to scroll them; a click among them does not take the keyboard.
  body_->setFocusPolicy(Qt::TabFocus);
  column->addWidget(body_, 1);
  // The panel is read beside the text being written: a click on its tabs or figures leaves the
  // keyboard in the editor, where the author goes on typing, instead of handing it to the studio
  // behind (which would save the card and work the figures out a second time).
  setFocusProxy(app.editor()->editor_widget());
}

// Runs on each pass that has figures, whether or not the body is rebuilt, so the labels follow the
// language and the mark follows the chosen tab. Exactly one tab gets the "on" roles.
void AnalysisPanel::render_tabs(const App& app) {
  const int chosen = static_cast<int>(app.analysis().state().tab);
  for (int i = 0; i < kAnalysisTabs; ++i) {
    const bool selected = i == chosen;
    tab_labels_[i]->setText(ui::trq(kAnalysisTabLabels[i]));
    ui::set_role(tab_labels_[i], selected ? "analysis-tab-on" : "analysis-tab");
    ui::set_role(tab_bars_[i], selected ? "analysis-tab-bar-on" : "analysis-tab-bar");
  }
}

void AnalysisPanel::build_body(const App& app, const Palette& pal) {
  const AnalysisState& s = app.analysis().state();
  // Has to be read before setWidget, which deletes the old content. It is put back at the end, so
  // that new figures for the same text do not throw the reader to the top.
  const int scrolled = body_->verticalScrollBar()->value();
  // Made without a parent, because the scroll area takes ownership of it in setWidget below.
  auto* content = new QWidget();
  content->setObjectName("an-body-content");
  content->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  // Adds one wrapped line of text in place of sections. It refers to the locals above and is
  // called just within this function.
  const auto line = [&](const char* key, const char* id) {
    auto* label = text_label(content, ui::trq(key), "line");
    label->setObjectName(id);
    label->setWordWrap(true);
    column->addWidget(label);
  };
  // Without figures the body says either that they are being worked out or what to do to get some.
  // Old figures being replaced are still shown, as `stats` is then set.
  if (!s.stats) {
    if (s.computing) {
      line("analysis.computing", "an-computing");
    } else {
      line("analysis.empty_hint", "an-empty-hint");
    }
  } else {
    // The report is passed as a pointer, null while there is none, so the section builder can tell
    // a missing report from one that found nothing.
    const std::vector<Section> sections =
        analysis::tab_sections(static_cast<int>(s.tab), *s.stats, s.meta_report ? &*s.meta_report : nullptr);
    if (sections.empty()) {
      // The figures may be there before the report is: the tab then shows the computing line, not
      // the one for missing data.
      if (s.meta_pending) {
        line("analysis.computing", "an-computing");
      } else {
        column->addWidget(no_data(content));
      }
    }
    for (const Section& one : sections) column->addWidget(section(content, one, pal));
  }
  // Takes up the spare height, so a few short sections stay at the top instead of spreading out.
  column->addStretch(1);
  body_->setWidget(content);
  body_->verticalScrollBar()->setValue(scrolled);
}

void AnalysisPanel::render(const App& app, const Palette& pal) {
  const AnalysisState& s = app.analysis().state();
  title_->setText(ui::trq("analysis.title"));
  ui::set_role(title_, "ai-title");
  // The name follows the current selection, not the card the figures were made for, and is hidden
  // when nothing is selected.
  const Card* selected = app.cards().state().selected_id ? app.session().card(*app.cards().state().selected_id) : nullptr;
  card_name_->setVisible(selected != nullptr);
  if (selected != nullptr) {
    card_name_->setText(ui::qs(i18n::trf("analysis.card_name", {{"name", studio::has_name(selected->title)}})));
  }
  ui::set_role(card_name_, "ai-small-faint");
  ui::set_role(close_, "analysis-close");
  // The tabs are hidden until there are figures for them to divide up.
  strip_->setVisible(s.stats.has_value());
  if (s.stats) render_tabs(app);
  // Holds what the body is drawn from. When an answer arrives, `computing` or `meta_pending` flips
  // within the same generation and causes a rebuild. Theme and language are part of it because
  // colours and texts are fixed in the widgets when they are made. Anything new that build_body
  // reads has to be added here, or the old content would stay.
  const BodyKey key{s.generation,         s.computing, s.meta_pending, s.stats.has_value(), s.meta_report.has_value(),
                    static_cast<int>(s.tab), static_cast<int>(app.shell().look().theme), i18n::EN.load()};
  // Passes that change nothing here, such as a card's new title, leave the body and its scroll
  // position alone.
  if (built_ != key) {
    built_ = key;
    build_body(app, pal);
  }
}

}  // namespace tessomar_desktop
