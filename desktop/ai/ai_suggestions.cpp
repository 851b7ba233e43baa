/*
 * Builds the widgets of a list of suggestions from the panel state as it stands at the call: the
 * batch bar, the held-back findings and one row per suggestion. The builders read the application
 * through a const reference and change nothing in it. A click goes the other way, through a
 * guarded pointer to the App, into one operation of its AI feature that is given at most the
 * suggestion's index. Counts, lock and located mark are read once while building, so a widget
 * shows a later state only when it is built again. Indexes are positions in the result's list, and
 * the same list must stand behind the widgets and the operations.
 */
#include "desktop/ai/ai_suggestions.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "common/text_clean.h"
#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/components/button.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/ai/ai_long_run.h"

namespace tessomar_desktop::ai_views {

namespace {

using ai::AiSpan;

// Callers often pass an id that points into a temporary byte array, which lives until the end of
// the calling expression and no longer, so the pointer must not be stored here for later use.
QLabel* text_line(QWidget* parent, const QString& shown, const char* role, const char* id = nullptr) {
  QLabel* label = ui::wrapped_label(parent, id);
  label->setText(shown);
  ui::set_role(label, role);
  return label;
}

// A small button of the review's controls; its click reaches the operation only, never the row.
QPushButton* small(QPushButton* button) {
  ui::set_role(button, "ai-small-button");
  return button;
}

// The object name of one item's control, from the position counted from 0: "ai-apply" and 2 give
// "ai-apply-2". The names differ between rows because the index does.
QString numbered(const char* id, std::size_t index) { return QString("%1-%2").arg(id).arg(index); }

// How much of the covered text and of the advice a narrow row still shows: each elides rather than
// leaving the other alone in the row.
constexpr int kKeptChars = 3;

// A row that reacts to the pointer anywhere over it, revealing its never-again slot, and whose
// click (outside its buttons, which take their own) locates the suggestion.
class SuggestionRow : public QWidget {
 public:
  // A plain QWidget subclass paints a style sheet background only with WA_StyledBackground, and
  // WA_Hover has it repainted when the pointer enters or leaves, so that a hover style can show.
  SuggestionRow(QWidget* parent, std::function<void()> click) : QWidget(parent), click_(std::move(click)) {
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);
  }
  // Called at most once per row here, and not at all for rows without a never-again offer; their
  // slot stays null and the pointer handlers skip it.
  void reveal_on_hover(QWidget* slot) { slot_ = slot; }

 protected:
  void enterEvent(QEnterEvent* event) override {
    if (slot_) slot_->show();
    QWidget::enterEvent(event);
  }
  // Moving onto a child, such as one of the row's buttons, is not a leave in Qt, so the slot stays
  // shown while the pointer travels to its button.
  void leaveEvent(QEvent* event) override {
    if (slot_) slot_->hide();
    QWidget::leaveEvent(event);
  }
  // Accepting the press makes this row the receiver of the matching release. QWidget's own handler
  // would ignore the press and pass it to the parent, and the click would never be seen here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A click counts on release, with the left button and still inside the row: pressing, dragging
    // off and letting go cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && click_) click_();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> click_;
  // A guarded pointer: it turns null if the slot is destroyed before the row, and the handlers
  // then do nothing.
  QPointer<QWidget> slot_;
};

// Connects a button to one operation on the AI feature. The button is also the connection's
// context, so the connection ends with it. The owner and the operation are held by copy, and the
// owner is tested at the click, since the App may be gone while the button still exists.
template <class Op>
void on_click(QPushButton* button, QPointer<App> owner, Op op) {
  QObject::connect(button, &QPushButton::clicked, button, [owner, op] {
    if (owner) op(owner->ai());
  });
}

// The body's text around a check suggestion with the change marked, so that the author can tell
// which of several like marks it means: 今天下雨了<u>,</u>我们不去了. An applied suggestion marks
// its advice; an insertion, the place.
QLabel* around_line(QWidget* parent, const AiSpan& span, std::size_t index) {
  // What stands in the body now decides the mark: the original while pending or ignored, the
  // advice once applied. If that is empty, as for a pending insertion or an applied deletion, a
  // caret sign marks the place, since an empty underlined run would show nothing.
  const std::string& changed = span.status == 1 ? span.advice : span.original;
  const QString mark = changed.empty() ? QStringLiteral("\u2038") : ui::qs(changed).toHtmlEscaped();
  QLabel* label = text_line(parent, QString(), "ai-small-faint", numbered("ai-around", index).toUtf8().constData());
  // The format is set explicitly because the bold and underline tags must be read as markup. That
  // is why the mark and both sides are escaped: a body containing "<b>" has to appear as those
  // three characters.
  label->setTextFormat(Qt::RichText);
  label->setText(ui::qs(span.before).toHtmlEscaped() + QStringLiteral("<b><u>") + mark + QStringLiteral("</u></b>") +
                 ui::qs(span.after).toHtmlEscaped());
  return label;
}

// The suggestion's change: the covered text and an arrow (none for an insertion, or once applied),
// then the advice.
QWidget* change_shown_in(QWidget* parent, std::size_t index, const AiSpan& span) {
  auto* change = new QWidget(parent);
  auto* change_row = new QHBoxLayout(change);
  change_row->setContentsMargins(0, 0, 0, 0);
  change_row->setSpacing(5);
  // A long covered text and its advice are shown from where they differ.
  const ai::ChangeShown shown = ai::change_shown(span.original, span.advice);
  // An applied row leaves the covered text out because the body no longer holds it; an insertion
  // has none to show.
  if (!span.original.empty() && span.status != 1) {
    auto* covered = new ui::ElidedLabel(change, numbered("ai-covered", index).toUtf8().constData());
    covered->set_full_text(ui::qs(shown.covered));
    ui::set_role(covered, "ai-text-soft");
    covered->keep_visible(kKeptChars);
    change_row->addWidget(covered, 0);
    QLabel* arrow = ui::plain_label(change);
    arrow->setText(QStringLiteral("\u2192"));
    ui::set_role(arrow, "ai-text-faint");
    // The arrow keeps its width, so a narrow row is made up for by the two eliding labels beside
    // it.
    arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    change_row->addWidget(arrow);
  }
  auto* advice = new ui::ElidedLabel(change, numbered("ai-advice", index).toUtf8().constData());
  // Empty advice means the range should go, so the row says so in words. An applied suggestion
  // shows its whole advice: the shortened form starts where the two texts differ, which makes
  // sense only next to the covered text.
  advice->set_full_text(span.advice.empty() ? ui::trq("ai.suggest_delete")
                                             : ui::qs(span.status == 1 ? span.advice : shown.advice));
  ui::set_role(advice, "ai-text");
  advice->keep_visible(kKeptChars);
  // The advice takes the spare width (stretch 1 against 0 for the covered text).
  change_row->addWidget(advice, 1);
  return change;
}

// The suggestion's buttons: apply and ignore while it is open, restore once ignored, and a note
// once applied.
QWidget* span_controls(QWidget* parent, QPointer<App> owner, std::size_t index, const AiSpan& span, bool locked) {
  auto* controls = new QWidget(parent);
  auto* controls_row = new QHBoxLayout(controls);
  controls_row->setContentsMargins(0, 0, 0, 0);
  controls_row->setSpacing(6);
  // Status 0 gets apply and ignore, 2 gets restore, and whatever else remains, in practice 1, gets
  // the applied note. Locked buttons stay visible but disabled, so the row keeps its layout while
  // the lock holds.
  if (span.status == 0) {
    QPushButton* apply = small(ui::secondary_button(controls, "", ui::trq("ai.apply")));
    apply->setObjectName(numbered("ai-apply", index));
    apply->setEnabled(!locked);
    on_click(apply, owner, [index](ai::Ai& a) { a.apply_span(index); });
    QPushButton* ignore = small(ui::quiet_button(controls, "", ui::trq("ai.ignore")));
    ignore->setObjectName(numbered("ai-ignore", index));
    ignore->setEnabled(!locked);
    on_click(ignore, owner, [index](ai::Ai& a) { a.ignore_span(index); });
    controls_row->addWidget(apply);
    controls_row->addWidget(ignore);
  } else if (span.status == 2) {
    QPushButton* restore = small(ui::quiet_button(controls, "", ui::trq("ai.restore_suggestion")));
    restore->setObjectName(numbered("ai-restore-suggestion", index));
    restore->setEnabled(!locked);
    // Restore calls the same operation as ignore with the same index. The button does not say
    // which way to go, so the direction has to come from the suggestion's own status.
    on_click(restore, owner, [index](ai::Ai& a) { a.ignore_span(index); });
    controls_row->addWidget(restore);
  } else {
    controls_row->addWidget(text_line(controls, ui::trq("ai.applied"), "ai-small-faint", numbered("ai-applied", index).toUtf8().constData()));
  }
  // A fixed width keeps the buttons whole; when the row narrows, the change beside them elides
  // instead.
  controls->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  return controls;
}

// The offer to keep the covered text from being flagged again, shown while the pointer is over
// the row.
QWidget* never_again_slot(SuggestionRow* row, QPointer<App> owner, std::size_t index, const AiSpan& span, bool locked) {
  // The slot is a child of the row, so it is destroyed with it. Its button names the covered text,
  // and also the advice unless the advice makes this a rule that protects the wording altogether.
  auto* slot = new QWidget(row);
  slot->setObjectName(numbered("ai-never-again-slot", index));
  auto* slot_row = new QHBoxLayout(slot);
  slot_row->setContentsMargins(0, 0, 0, 0);
  const std::string w = tessomar_common::in_quotes(span.original);
  const std::string label = ai::protects(span.advice)
                                ? i18n::trf("ai.never_again_protect", {{"w", w}})
                                : i18n::trf("ai.never_again", {{"w", w}, {"b", tessomar_common::in_quotes(span.advice)}});
  QPushButton* never = small(ui::quiet_button(slot, "", ui::qs(label)));
  never->setObjectName(numbered("ai-never-again", index));
  never->setEnabled(!locked);
  on_click(never, owner, [index](ai::Ai& a) { a.never_again(index); });
  slot_row->addWidget(never, 0, Qt::AlignLeft);
  // Collapsed until the pointer is over the row.
  slot->setVisible(row->underMouse());
  // From here on the row shows the slot on enter and hides it on leave.
  row->reveal_on_hover(slot);
  return slot;
}

}  // namespace

// Below the counts the bar shows one of three things, tested in this order: the waiting line while
// a companion call is out, the confirmation of a requested batch, or the batch buttons. The early
// returns keep them apart, so no new batch can be asked for from the bar during the first two.
// `spans` must be the list of the result in the shown state, because the numbers come from it
// while the operations work on the feature's own state.
QWidget* review_bar(const App& app, QPointer<App> owner, const std::vector<AiSpan>& spans, QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName("ai-review-bar");
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const AiState& state = app.ai().state();
  // With no tab shown there is nothing to count, but the caller still gets a widget, an empty one,
  // and needs no null test.
  if (!state.current) return bar;
  const AiPanelState& s = *state.current;
  const ai::ReviewCounts counts = ai::review_counts(spans);
  column->addWidget(text_line(bar,
                         ui::qs(i18n::trf("ai.review_counts", {{"pending", std::to_string(counts.pending)},
                                                               {"applied", std::to_string(counts.applied)},
                                                               {"ignored", std::to_string(counts.ignored)}})),
                         "ai-text-soft", "ai-review-counts"));
  if (s.review_call) {
    column->addWidget(text_line(bar, ui::trq("ai.review_preparing"), "ai-text-soft", "ai-review-preparing"));
    return bar;
  }
  // The confirmation's number is the pending count alone: with 5 pending, 2 applied and 1 ignored,
  // both the question and the confirm button say 5.
  const std::string count = std::to_string(counts.pending);
  if (s.pending_review != ai::ReviewRequest::none) {
    // Past the test for none, a request that is not accept_all is worded as ignoring all. A new
    // kind of request would need its own wording here.
    const bool accept = s.pending_review == ai::ReviewRequest::accept_all;
    auto* box = new QWidget(bar);
    box->setObjectName("ai-review-confirmation");
    box->setAttribute(Qt::WA_StyledBackground);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(10, 10, 10, 10);
    inner->setSpacing(8);
    inner->addWidget(text_line(box, ui::qs(i18n::trf(accept ? "ai.confirm_apply_all" : "ai.confirm_ignore_all",
                                                {{"count", count}})),
                          "ai-text", "ai-review-question"));
    // A partial result's batch edits only the part of the card the run covered: the confirmation
    // says so with the result's own account of what it covers and lacks.
    if (accept && s.partial_notice) {
      const std::string note = ai::join_note(i18n::tr("ai.apply_partial_note"), s.partial_notice->details);
      inner->addWidget(ai_views::partial_note(note, "ai-review-partial-note", box));
    }
    auto* buttons = new QWidget(box);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QPushButton* cancel = small(ui::secondary_button(buttons, "ai-review-cancel", ui::trq("action.cancel")));
    on_click(cancel, owner, [](ai::Ai& a) { a.review_cancel(); });
    QPushButton* go = small(ui::primary_button(
        buttons, "ai-review-confirm",
        ui::qs(i18n::trf(accept ? "ai.confirm_apply_count" : "ai.confirm_ignore_count", {{"count", count}}))));
    on_click(go, owner, [](ai::Ai& a) { a.review_confirm(); });
    row->addWidget(cancel);
    row->addWidget(go);
    row->addStretch(1);
    inner->addWidget(buttons);
    column->addWidget(box);
    return bar;
  }
  // A closed gate disables all the batch buttons. The two that change the card's text, accept and
  // undo, also need the card the run read to be the one open.
  const bool occupied = !app.ai().gate_open();
  const bool on_card = app.ai().on_run_card();
  auto* buttons = new QWidget(bar);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  QPushButton* accept = small(ui::secondary_button(buttons, "ai-apply-all", ui::trq("ai.apply_all")));
  accept->setEnabled(counts.pending > 0 && !occupied && on_card);
  on_click(accept, owner, [](ai::Ai& a) { a.review_request(ai::ReviewRequest::accept_all); });
  row->addWidget(accept);
  // Ignoring changes no text, so it needs no card open.
  QPushButton* ignore = small(ui::quiet_button(buttons, "ai-ignore-all", ui::trq("ai.ignore_all")));
  ignore->setEnabled(counts.pending > 0 && !occupied);
  on_click(ignore, owner, [](ai::Ai& a) { a.review_request(ai::ReviewRequest::ignore_all); });
  row->addWidget(ignore);
  // The undo button exists only while there is a record of a batch accept to take back; it is
  // disabled rather than removed when the gate is closed or another card is open.
  if (s.review_undo) {
    QPushButton* undo = small(ui::quiet_button(buttons, "ai-review-undo", ui::trq("ai.undo_batch")));
    undo->setEnabled(!occupied && on_card);
    on_click(undo, owner, [](ai::Ai& a) { a.review_undo(); });
    row->addWidget(undo);
  }
  row->addStretch(1);
  column->addWidget(buttons);
  return bar;
}

QWidget* held_back_box(const App& app, QPointer<App> owner, const std::vector<ai::Blocked>& blocked, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("ai-blocked");
  box->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(4);
  const AiState& state = app.ai().state();
  // The state keeps the fingerprint of the list that was opened, not a flag. A result with a
  // different list therefore starts collapsed without anyone resetting it, and an empty optional
  // equals no fingerprint, so it also reads as closed.
  const bool open = state.current && state.current->blocked_open == ai::blocked_fingerprint(blocked);
  QPushButton* toggle = small(ui::quiet_button(
      box, "ai-blocked-toggle", ui::qs(i18n::trf("ai.blocked_n", {{"n", std::to_string(blocked.size())}}))));
  on_click(toggle, owner, [](ai::Ai& a) { a.toggle_blocked(); });
  column->addWidget(toggle, 0, Qt::AlignLeft);
  // Collapsed, the box is just the toggle with its count; the lines are not built at all.
  if (!open) return box;
  for (std::size_t i = 0; i < blocked.size(); ++i) {
    // Intent 1 is worded as protecting the text; other values take the wording for never making
    // this change.
    const ai::Blocked& b = blocked[i];
    // 「a」→「b」（reason：r）
    const std::string shown = "\u300c" + tessomar_common::in_quotes(b.original) + "\u300d\u2192\u300c" +
                              tessomar_common::in_quotes(b.advice) + "\u300d\uff08" +
                              std::string(i18n::tr(b.intent == 1 ? "ai.blocked_protect" : "ai.blocked_never")) +
                              "\uff1a" + tessomar_common::in_quotes(b.rule) + "\uff09";
    column->addWidget(text_line(box, ui::qs(shown), "ai-text-soft", numbered("ai-blocked-line", i).toUtf8().constData()));
  }
  return box;
}

QWidget* suggestion_row(const App& app, QPointer<App> owner, std::size_t index, const AiSpan& span, ai::AiTab tab,
                        QWidget* parent) {
  // Read once and captured by value in the click handler and the buttons: when the lock changes,
  // the row has to be built again to follow it.
  const bool locked = app.ai().review_locked();
  const AiState& state = app.ai().state();
  // An unset cursor equals no index, so no row is marked until a suggestion has been located.
  const bool located = state.current && state.current->review_cursor == index;
  auto* row = new SuggestionRow(parent, [owner, index, locked] {
    if (owner && !locked) owner->ai().review_locate(index);
  });
  row->setObjectName(numbered("ai-suggestion", index));
  ui::set_role(row, located ? "ai-suggestion-located" : "ai-suggestion");
  // Handled suggestions are dimmed as a whole, restore button included, but stay clickable: the
  // effect changes the painting, not the input. The row takes ownership of the effect.
  if (span.status != 0) {
    auto* dim = new QGraphicsOpacityEffect(row);
    dim->setOpacity(0.65);
    row->setGraphicsEffect(dim);
  }
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(4);

  auto* first = new QWidget(row);
  auto* first_row = new QHBoxLayout(first);
  first_row->setContentsMargins(0, 0, 0, 0);
  first_row->setSpacing(8);
  first_row->addWidget(change_shown_in(first, index, span), 1);
  first_row->addWidget(span_controls(first, owner, index, span, locked));
  column->addWidget(first);
  // The surroundings are drawn for the check, where many suggestions can cover the same mark, and
  // left out when the span carries no text on either side.
  if (tab == ai::AiTab::check && (!span.before.empty() || !span.after.empty())) column->addWidget(around_line(row, span, index));

  // The never-again offer needs covered text to name, so an insertion gets none. It is also
  // limited to suggestions of the check that are still pending.
  if (span.status == 0 && !span.original.empty() && tab == ai::AiTab::check) {
    column->addWidget(never_again_slot(row, owner, index, span, locked));
  }
  if (span.hard_cut) column->addWidget(text_line(row, ui::trq("ai.hardcut_note"), "ai-tiny-faint"));
  if (!span.why.empty()) column->addWidget(text_line(row, ui::qs(span.why.text()), "ai-small-faint"));
  if (!span.exemplar.empty()) column->addWidget(text_line(row, ui::qs(span.exemplar), "ai-small-faint"));
  return row;
}

}  // namespace tessomar_desktop::ai_views
