#include "desktop/timeline/history_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/elided.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/relative_time.h"
#include "desktop/save/save.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/history_text.h"
#include "desktop/timeline/overlays.h"
#include "desktop/timeline/timeline_answers.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop {

namespace {

constexpr int kWidth = 300;
constexpr int kHistoryMaxHeight = 420;
constexpr int kSkippedMaxHeight = 160;
constexpr int kSkippedSides = 10;
// The list never shrinks below about a row's height.
constexpr int kListLeastHeight = 48;
// Room kept between the panel and the foot of the editor holding it.
constexpr int kBelowMargin = 12;
constexpr std::size_t kSkippedLines = 200;

using Handler = std::function<void()>;

QScrollArea* scroll_of(QWidget* parent, const char* id, QWidget* content) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(id);
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return scroll;
}

// `child` in a box of its own with margins left and right and below.
QWidget* boxed(QWidget* parent, QWidget* child, int sides, int below) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(sides, 0, sides, below);
  row->addWidget(child);
  return box;
}

std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

// The autosave line's text key and its role: muted, a warning or a danger.
struct AutosaveLine {
  const char* key;
  const char* role;
};

constexpr const char* kAutosaveMuted = "dialogs-history-autosave";
constexpr const char* kAutosaveWarning = "dialogs-history-autosave-warn";
constexpr const char* kAutosaveDanger = "dialogs-history-autosave-danger";

AutosaveLine autosave_line(const EditorState& editor) {
  switch (editor.save_state) {
    case SaveState::clean:
      if (editor.save_note) return {"history.autosave_index_pending", kAutosaveWarning};
      return {"history.autosave_saved", kAutosaveMuted};
    case SaveState::unsaved:
      return {"history.autosave_saving", kAutosaveMuted};
    case SaveState::failed:
      return {"history.autosave_failed", kAutosaveDanger};
    case SaveState::changed_on_disk:
      return {"history.autosave_conflict", kAutosaveWarning};
    case SaveState::deleted_on_disk:
      return {"history.autosave_missing", kAutosaveDanger};
  }
  return {"history.autosave_saved", kAutosaveMuted};
}

// One of the three timeline buttons: a busy button reads "Saving…", is drawn faded (by its colours:
// an opacity effect draws the button out of place in a captured window), leaves the Tab order and
// keeps its handler, so the operation itself refuses or queues a second press.
void draw_timeline_button(ui::ClickLabel* button, const char* label, bool busy) {
  const QString text = busy ? ui::trq("timeline.busy") : ui::trq(label);
  button->setText(text);
  ui::set_tab_stop(button, !busy);
  button->setAccessibleName(text);
  button->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  ui::set_role(button, busy ? "dialogs-history-button-busy" : "dialogs-history-button");
}

ui::ClickLabel* timeline_button(QWidget* parent, const char* id, Handler handler) {
  auto* button = new ui::ClickLabel(parent, id);
  button->setAlignment(Qt::AlignCenter);
  ui::keyboard_button(button, QString(), true, std::move(handler));
  return button;
}

}  // namespace

HistoryPanel::HistoryPanel(QWidget* parent, App& app)
    : QWidget(parent), owner_(&app), title_(ui::plain_label(this, "history-title")), autosave_(ui::plain_label(this, "history-autosave")),
      explanation_(ui::plain_label(this, "timeline-explanation")), on_(new QWidget(this)),
      divider_(new QWidget(on_)), empty_hint_(ui::plain_label(on_, "history-empty")), list_(new QWidget()),
      list_column_(new QVBoxLayout(list_)), revert_is_safe_(ui::plain_label(on_, "history-revert-safe")),
      truncated_(ui::plain_label(on_, "timeline-truncated")) {
  setObjectName("history-panel");
  setAttribute(Qt::WA_StyledBackground);
  // Pointer events over the panel never reach the editor beneath.
  setAttribute(Qt::WA_NoMousePropagation);
  // Its scrim covers the editor: while it shows, keys are the panel's, not the card's.
  ui::mark_modal(this);
  setFixedWidth(kWidth);
  setMaximumHeight(kHistoryMaxHeight);
  ui::large_shadow(this);
  QPointer<App> owner(&app);
  auto run = [owner](auto op) {
    return [owner, op] {
      if (owner) op(*owner);
    };
  };
  accept_outer_ = timeline_button(this, "timeline-accept-outer", run([](App& a) { a.timeline().enable(true); }));
  enable_ = timeline_button(this, "timeline-enable", run([](App& a) { a.timeline().enable(false); }));
  keep_now_ = timeline_button(on_, "timeline-keep-now", run([](App& a) { a.timeline().save_moment(); }));
  retry_ = timeline_button(this, "timeline-retry", run([](App& a) { a.timeline().retry(); }));
  ui::set_role(title_, "dialogs-history-title");
  ui::set_role(explanation_, "dialogs-history-explanation");
  ui::set_role(empty_hint_, "dialogs-history-empty");
  ui::set_role(revert_is_safe_, "dialogs-history-footnote");
  ui::set_role(truncated_, "dialogs-history-footnote");
  explanation_->setWordWrap(true);
  empty_hint_->setWordWrap(true);
  revert_is_safe_->setWordWrap(true);
  truncated_->setWordWrap(true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(title_);
  column->addWidget(autosave_);
  column->addWidget(explanation_);
  column->addWidget(accept_outer_);
  column->addWidget(enable_);
  column->addWidget(retry_);
  column->addWidget(on_, 1);

  auto* on_column = new QVBoxLayout(on_);
  on_column->setContentsMargins(0, 0, 0, 0);
  on_column->setSpacing(0);
  ui::dialog_field(app.timeline().moment_note_input());
  on_column->addWidget(boxed(on_, app.timeline().moment_note_input(), 10, 6));
  on_column->addWidget(keep_now_);
  divider_->setObjectName("history-divider");
  divider_->setAttribute(Qt::WA_StyledBackground);
  divider_->setFixedHeight(1);
  on_column->addWidget(boxed(on_, divider_, 10, 4));
  on_column->addWidget(empty_hint_);
  list_column_->setContentsMargins(6, 0, 6, 0);
  list_column_->setSpacing(0);
  list_column_->addStretch(1);
  list_scroll_ = scroll_of(on_, "history-list", list_);
  on_column->addWidget(list_scroll_, 1);
  on_column->addWidget(revert_is_safe_);
  on_column->addWidget(truncated_);

  auto* skipped = new QWidget();
  skipped->setObjectName("timeline-skipped-lines");
  auto* skipped_column = new QVBoxLayout(skipped);
  skipped_column->setContentsMargins(10, 8, 10, 8);
  skipped_column->setSpacing(2);
  skipped_title_ = ui::plain_label(skipped, "timeline-skipped-title");
  skipped_lines_ = ui::plain_label(skipped, "timeline-skipped-list");
  skipped_lines_->setWordWrap(true);
  skipped_column->addWidget(skipped_title_);
  skipped_column->addWidget(skipped_lines_);
  skipped_scroll_ = scroll_of(on_, "timeline-skipped", skipped);
  skipped_scroll_->setMaximumHeight(kSkippedMaxHeight);
  on_column->addWidget(boxed(on_, skipped_scroll_, kSkippedSides, 8));
  hide();
}

HistoryPanel::Row& HistoryPanel::row_at(std::size_t i) {
  while (rows_.size() <= i) {
    const std::size_t index = rows_.size();
    Row row{};
    row.row = new QWidget(list_);
    row.row->setObjectName(QString("rev%1").arg(index));
    row.row->setAttribute(Qt::WA_StyledBackground);
    row.row->setAttribute(Qt::WA_Hover);
    ui::set_role(row.row, "dialogs-history-row");
    row.grid = new QGridLayout(row.row);
    row.grid->setContentsMargins(10, 7, 10, 7);
    row.grid->setHorizontalSpacing(8);
    row.grid->setVerticalSpacing(6);
    row.grid->setColumnStretch(0, 1);
    row.revert_below = false;
    auto* left = new QHBoxLayout();
    left->setSpacing(6);
    row.dot = new QLabel(row.row);
    row.dot->setFixedSize(5, 5);
    left->addWidget(row.dot, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* first = new QHBoxLayout();
    first->setSpacing(6);
    row.time = ui::plain_label(row.row);
    ui::set_role(row.time, "dialogs-history-time");
    // A note longer than the row is cut at its end.
    row.message = new ui::ElidedLabel(row.row);
    ui::set_role(row.message, "dialogs-history-note");
    first->addWidget(row.time, 0, Qt::AlignBaseline);
    first->addWidget(row.message, 1, Qt::AlignBaseline);
    texts->addLayout(first);
    row.ago = ui::plain_label(row.row);
    ui::set_role(row.ago, "dialogs-history-ago");
    texts->addWidget(row.ago);
    left->addLayout(texts, 1);
    row.grid->addLayout(left, 0, 0);
    row.revert = new ui::ClickLabel(row.row, QString("rev-do%1").arg(index).toUtf8().constData());
    row.revert->setCursor(Qt::PointingHandCursor);
    row.revert->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::set_role(row.revert, "dialogs-history-revert");
    QPointer<App> owner = owner_;
    ui::keyboard_button(row.revert, QString(), true, [owner, index] {
      // The row's moment as the list holds it at the press.
      if (!owner) return;
      timeline::Timeline& tl = owner->timeline();
      if (index < tl.state().moments.size()) tl.restore_moment(tl.state().moments[index].id);
    });
    row.grid->addWidget(row.revert, 0, 1, Qt::AlignVCenter);
    list_column_->insertWidget(static_cast<int>(index), row.row);
    rows_.push_back(row);
  }
  return rows_[i];
}

void HistoryPanel::place_revert(Row& row) {
  // The list's width less its side margins and a scroll bar's, which may show once rows are many.
  const int room = kWidth - list_column_->contentsMargins().left() - list_column_->contentsMargins().right() -
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QMargins margins = row.grid->contentsMargins();
  // The note is read whole beside the time, or the revert button moves under them: a note cut to
  // its first characters ("留存…") tells the author nothing.
  const int time_line = row.time->sizeHint().width() +
                        (row.message->isHidden() ? 0 : 6 + row.message->sizeHint().width());
  const int texts = row.dot->width() + 6 + std::max(time_line, row.ago->sizeHint().width());
  const bool below = margins.left() + texts + row.grid->horizontalSpacing() + row.revert->sizeHint().width() + margins.right() > room;
  if (below == row.revert_below) return;
  row.revert_below = below;
  row.grid->removeWidget(row.revert);
  if (below) {
    row.grid->addWidget(row.revert, 1, 0, 1, 2, Qt::AlignRight);
  } else {
    row.grid->addWidget(row.revert, 0, 1, Qt::AlignVCenter);
  }
}

void HistoryPanel::render(const App& app, const Palette&) {
  const bool open = app.frame().state().overlay == timeline::kHistory && app.frame().state().mode == StudioMode::body &&
                    !app.frame().state().focus_mode;
  setVisible(open);
  if (!open) return;
  const std::int64_t now = now_ms();
  const TimelineState& tl = app.timeline().state();
  const std::optional<std::string> root =
      app.session().project() ? std::optional(session::root_key(app.session().project()->root())) : std::nullopt;

  title_->setText(ui::trq("history.title"));
  const AutosaveLine line = autosave_line(app.save().state());
  autosave_->setText(ui::trq(line.key));
  ui::set_role(autosave_, line.role);

  // A refused history shows why and where in place of everything else: its moments, the switch-on
  // and the consent would each meet the same refusal.
  const bool refused = tl.refused.has_value() && root.has_value();
  const bool consent = !refused && tl.needs_consent;
  const bool on = !refused && !consent && tl.on == true;
  explanation_->setVisible(!on);
  explanation_->setText(refused   ? ui::qs(timeline::tell_refused(*tl.refused, *root))
                        : consent ? ui::trq("timeline.outer_repo")
                                  : ui::trq("timeline.off"));
  accept_outer_->setVisible(consent);
  enable_->setVisible(!refused && !consent && !on);
  retry_->setVisible(refused);
  draw_timeline_button(retry_, "timeline.retry", false);
  on_->setVisible(on);
  app.timeline().moment_note_input()->setVisible(on);
  const bool enabling = app.timeline().enabling_now();
  draw_timeline_button(accept_outer_, "timeline.use_this_repo", enabling);
  draw_timeline_button(enable_, "timeline.turn_on", enabling);
  draw_timeline_button(keep_now_, "history.keep_now", root && (tl.saving.contains(*root) || tl.landing.contains(*root)));

  const std::size_t count = on ? tl.moments.size() : 0;
  empty_hint_->setVisible(on && count == 0);
  empty_hint_->setText(ui::trq("history.empty_hint"));
  list_scroll_->setVisible(count > 0);
  revert_is_safe_->setVisible(count > 0);
  revert_is_safe_->setText(ui::trq("history.revert_is_safe"));
  truncated_->setVisible(on && tl.truncated);
  truncated_->setText(ui::trq("timeline.truncated"));

  std::vector<std::optional<std::int64_t>> times;
  for (std::size_t i = 0; i < count; ++i) times.push_back(timeline::moment_ms(tl.moments[i].at));
  const std::vector<std::string> exact_texts = timeline::exact_times(times, now);
  for (std::size_t i = 0; i < count; ++i) {
    const Moment& m = tl.moments[i];
    Row& row = row_at(i);
    row.row->setVisible(true);
    const std::optional<std::int64_t> at_ms = times[i];
    const std::string& exact = exact_texts[i];
    // A moment whose milliseconds do not fit lies far in the future: it is "just now".
    const std::uint64_t elapsed = at_ms && *at_ms < now ? static_cast<std::uint64_t>(now - *at_ms) : 0;
    std::string ago = i18n::humanize(elapsed);
    if (i == 0) ago += " \u00b7 " + std::string(i18n::tr("history.latest"));
    row.time->setText(ui::qs(exact));
    row.message->setVisible(!m.message.empty());
    row.message->set_full_text(ui::qs(timeline::shown_note(m.message)));
    row.ago->setText(ui::qs(ago));
    const QString revert = ui::qs(i18n::trf("history.revert_to", {{"t", exact}}));
    row.revert->setText(revert);
    row.revert->setAccessibleName(revert);
    ui::set_role(row.dot, m.explicit_moment ? "dialogs-history-dot-kept" : "dialogs-history-dot");
    place_revert(row);
  }
  for (std::size_t i = count; i < rows_.size(); ++i) rows_[i].row->setVisible(false);

  const bool skipped = on && !tl.skipped.empty();
  skipped_scroll_->parentWidget()->setVisible(skipped);
  if (skipped) {
    skipped_title_->setText(ui::trq("milestone.skipped_title"));
    QStringList lines;
    const std::size_t shown = std::min(tl.skipped.size(), kSkippedLines);
    for (std::size_t i = 0; i < shown; ++i) {
      lines << ui::qs(tl.skipped[i].path + " \u2014\u2014 " + tl.skipped[i].explanation);
    }
    if (tl.skipped.size() > kSkippedLines) {
      lines << ui::qs(i18n::trf("milestone.skipped_overflow", {{"n", std::to_string(tl.skipped.size() - kSkippedLines)}}));
    }
    skipped_lines_->setText(lines.join('\n'));
    // The block takes its look once it shows with its lines: the scroll area keeps the size its
    // list asked for when first measured, and with it the block's height.
    ui::set_role(skipped_scroll_, "dialogs-skipped");
    ui::set_role(skipped_title_, "dialogs-skipped-title");
    ui::set_role(skipped_lines_, "dialogs-skipped-lines");
  }

  fit();
  raise();
}

void HistoryPanel::fit() {
  // Each box keeps the sizes its children asked for until its own layout pass runs, later from the
  // event loop; measured before those passes, the panel would take the height it had before this
  // draw. The passes run here, innermost first.
  for (Row& row : rows_) row.grid->activate();
  list_column_->activate();
  // A scroll area asks for the height its content had when first measured, so the list and the
  // skipped block are given their content's own height as their least (the block up to its limit).
  QWidget* skipped = skipped_scroll_->widget();
  skipped->layout()->activate();
  const int skipped_width = kWidth - 2 * kSkippedSides;
  skipped_scroll_->setMinimumHeight(std::min(
      kSkippedMaxHeight, skipped->hasHeightForWidth() ? skipped->heightForWidth(skipped_width) : skipped->sizeHint().height()));
  const int rows = list_->sizeHint().height();
  const auto wanted = [this](int list_height) {
    list_scroll_->setMinimumHeight(list_height);
    on_->layout()->activate();
    // The height the column asks for at the panel's width: wrapped texts count every line.
    return hasHeightForWidth() ? heightForWidth(kWidth) : sizeHint().height();
  };
  // The panel ends inside the editor that holds it, also in a short window.
  const int room = parentWidget()->height() - y() - kBelowMargin;
  const int greatest = std::max(kListLeastHeight, std::min(kHistoryMaxHeight, room));
  int height = wanted(rows);
  // Past the panel's greatest height the list gives up rows to its scroll bar, so the hints and the
  // skipped block under it show whole.
  if (const int over = height - greatest; over > 0 && list_scroll_->isVisibleTo(this)) {
    height = wanted(std::max(std::min(rows, kListLeastHeight), rows - over));
  }
  height = std::min(greatest, height);
  if (size() != QSize(kWidth, height)) resize(kWidth, height);
}

}  // namespace tessomar_desktop
