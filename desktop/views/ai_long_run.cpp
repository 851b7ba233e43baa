/*
 * Builds the widgets shown around a long AI run: the question before it starts, a card for
 * typesetting a long text, the progress view with its stop label, and two small notices. Each
 * function makes a new widget from the state it is given and keeps nothing, so a later change of
 * state shows once the widget is built again. Clicks go through a guarded pointer to the app and
 * call its AI, settings or studio part.
 */
#include "desktop/views/ai_long_run.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/settings/settings.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::ai_views {

namespace {

// The colour is written into the label's own sheet from the palette passed in, so a label made
// before a change of theme keeps its old colour until it is built anew.
QLabel* line(QWidget* parent, const QString& shown, double px, const Rgba& colour, int weight = 400,
             const char* id = nullptr) {
  QLabel* label = ui::wrapped_label(parent, id);
  label->setText(shown);
  label->setStyleSheet(ui::label_sheet(px, colour, weight));
  return label;
}

// A card on the subtle fill holding a column with gap 8.
QWidget* card(QWidget* parent, const Palette& pal, const char* id, QVBoxLayout** column) {
  // Returns the box for the caller to place and hands its layout back through `column` for the
  // caller to fill. The sheet selects by object name, so labels and buttons inside the box do not
  // take its fill and rounded corners.
  auto* box = new QWidget(parent);
  box->setObjectName(id);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QString("QWidget#%1 { background: %2; border-radius: 10px; }").arg(id, ui::css(pal.bg_muted)));
  *column = new QVBoxLayout(box);
  (*column)->setContentsMargins(12, 12, 12, 12);
  (*column)->setSpacing(8);
  return box;
}

// Both buttons arrive with another parent and are moved into the row here. The stretch at the end
// takes the spare width, which keeps them together at the left.
QWidget* button_row(QWidget* parent, QPushButton* first, QPushButton* second) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  first->setParent(row);
  second->setParent(row);
  layout->addWidget(first);
  layout->addWidget(second);
  layout->addStretch(1);
  return row;
}

// The button is also the connection's context, so the connection ends with it, and the guarded
// pointer makes a click after the app is gone do nothing. The same button is returned so that
// calls can be nested in a layout call.
template <class Click>
QPushButton* wired(QPushButton* button, QPointer<App> owner, Click click) {
  QObject::connect(button, &QPushButton::clicked, button, [owner, click] {
    if (owner) click(*owner);
  });
  return button;
}

}  // namespace

// Call this only while a current run with a confirm part is set: both are dereferenced here
// without a check.
QWidget* confirm_card(const App& app, QPointer<App> owner, const Palette& pal, QWidget* parent) {
  const ai::AiConfirm& c = *app.ai().state().current->confirm;
  QVBoxLayout* column = nullptr;
  QWidget* box = card(parent, pal, "ai-confirm", &column);
  column->addWidget(line(box, ui::trq("ai.confirm_title"), 13, pal.ink, 700));
  column->addWidget(line(box,
                         ui::qs(i18n::trf("ai.confirm_line", {{"chars", std::to_string(c.chars)},
                                                              {"steps", std::to_string(c.steps)},
                                                              {"est", std::to_string(c.est_tokens)}})),
                         12, pal.ink, 400, "ai-confirm-line"));
  column->addWidget(line(box, ui::trq("ai.confirm_time"), 11, pal.ink_soft));
  column->addWidget(button_row(
      box,
      wired(ui::primary_button(box, "ai-confirm-start", ui::trq("ai.confirm_start")), owner,
            [](App& a) { a.ai().confirm_start(); }),
      wired(ui::quiet_button(box, "ai-confirm-back", ui::trq("ai.confirm_back")), owner,
            [](App& a) { a.ai().confirm_back(); })));
  return box;
}

QWidget* long_typeset_card(QPointer<App> owner, const Palette& pal, QWidget* parent) {
  QVBoxLayout* column = nullptr;
  QWidget* box = card(parent, pal, "ai-longts", &column);
  column->addWidget(line(box, ui::trq("ai.longts_title"), 13, pal.ink, 700));
  column->addWidget(line(box, ui::trq("ai.longts_sub"), 12, pal.ink_soft));
  // The typeset hint and the open card's id are read at the click, not when the card is built, so
  // text typed in between is carried along.
  column->addWidget(button_row(
      box,
      wired(ui::primary_button(box, "ai-longts-make-style", ui::trq("ai.longts_style")), owner,
            [](App& a) { a.settings().open_paper_ai_style_with(a.ai().typeset_hint_input()->text()); }),
      wired(ui::quiet_button(box, "ai-longts-export", ui::trq("ai.longts_export")), owner,
            [](App& a) { a.studio().open_export(a.save().state().editing_id); })));
  return box;
}

// With no current run, or a run without progress, the result is an empty widget that still has its
// object name, so the caller can place it either way.
QWidget* progress_view(const App& app, QPointer<App> owner, const Palette& pal, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName("ai-progress");
  const auto& current = app.ai().state().current;
  if (!current || !current->progress) return view;
  const AiProgress& p = *current->progress;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(8);
  // The count shown never passes the plan, and the total is at least 1: 7 completed of 5 planned
  // reads as 5 of 5, and 0 of 0 reads as 0 of 1.
  const std::string k = std::to_string(std::min(p.completed, p.planned));
  const std::string n = std::to_string(std::max<std::uint64_t>(p.planned, 1));
  const std::string progress =
      p.billed ? i18n::trf("ai.progress_line", {{"k", k}, {"n", n}, {"billed", logic::with_thousands(*p.billed)}})
               : i18n::trf("ai.progress_line_unknown", {{"k", k}, {"n", n}});
  column->addWidget(line(view, ui::qs(progress), 12, pal.ink, 400, "ai-progress-line"));
  column->addWidget(line(view, ui::trq("ai.confirm_time"), 11, pal.ink_soft));
  // Once a stop is under way the note takes the place of the stop label, so the view offers no
  // second cancel.
  if (p.stopping) {
    column->addWidget(line(view, ui::trq("ai.cancelling"), 11, pal.ink_soft, 400, "ai-cancelling"));
    return view;
  }
  auto* stop = new ui::ClickLabel(view, "ai-cancel-long");
  stop->setText(ui::trq("ai.cancel_run"));
  stop->setFixedWidth(72);
  stop->setCursor(Qt::PointingHandCursor);
  stop->set_style(QString("QLabel { padding: 6px 10px; border-radius: 6px; border: 1px solid %1; font-size: 12px;"
                          " color: %2; }")
                      .arg(ui::css(pal.line_strong), ui::css(pal.ink_soft)));
  stop->on_click([owner] {
    if (owner) owner->ai().cancel_long();
  });
  column->addWidget(stop, 0, Qt::AlignLeft);
  return view;
}

// The note comes in as finished text and is shown as given, unlike the other labels here, which
// look up a translation key.
QWidget* partial_note(const std::string& note, const char* id, const Palette& pal, QWidget* parent) {
  QLabel* box = ui::wrapped_label(parent, id);
  box->setText(ui::qs(note));
  box->setStyleSheet(QString("QLabel { padding: 8px; border-radius: 8px; background: %1; font-size: 11px; color: %2; }")
                         .arg(ui::css(pal.bg_muted), ui::css(pal.danger)));
  return box;
}

QWidget* stuck_notice(QPointer<App> owner, const Palette& pal, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(line(block, ui::trq("ai.retire_stuck"), 12, pal.ink_soft, 400, "ai-retire-stuck"));
  column->addWidget(wired(ui::secondary_button(block, "ai-force-release", ui::trq("ai.force_release")), owner,
                          [](App& a) { a.ai().force_release(); }),
                    0, Qt::AlignLeft);
  return block;
}

}  // namespace tessomar_desktop::ai_views
