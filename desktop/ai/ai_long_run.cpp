/*
 * Builds the widgets of a long run as free functions: a plan's confirmation, the typesetting
 * choices for a long card, progress with its stop control, a partial-result note and the notice of
 * a run stuck in ending. Each function makes a fresh widget under the parent it is given and
 * returns it for the caller to place in a layout. Texts and numbers are read once, at build time,
 * so a change shows only when the caller builds again. Clicks go back through a guarded pointer to
 * the App, into the assistant, the settings or the exports.
 */
#include "desktop/ai/ai_long_run.h"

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
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/settings/settings.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::ai_views {

namespace {

// A wrapping text of the panel in its role ("ai-text", "ai-card-title", …).
QLabel* line(QWidget* parent, const QString& shown, const char* role, const char* id = nullptr) {
  QLabel* label = ui::wrapped_label(parent, id);
  label->setText(shown);
  ui::set_role(label, role);
  return label;
}

// A card on the subtle fill holding a column with gap 8; the sheet draws it by its object name.
QWidget* card(QWidget* parent, const char* id, QVBoxLayout** column) {
  auto* box = new QWidget(parent);
  box->setObjectName(id);
  // The attribute has Qt paint the background that the style sheet gives this widget.
  box->setAttribute(Qt::WA_StyledBackground);
  *column = new QVBoxLayout(box);
  (*column)->setContentsMargins(12, 12, 12, 12);
  (*column)->setSpacing(8);
  return box;
}

// Moves both buttons under a new row, so callers may create them under another widget first;
// neither may be null. The trailing stretch takes the spare width and keeps the pair at the left.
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

// Connects a click to an action on the App and hands the button back, so it can be wired inside
// the expression that places it. The guarded pointer is empty once the App is gone, and a click
// then does nothing.
template <class Click>
QPushButton* wired(QPushButton* button, QPointer<App> owner, Click click) {
  QObject::connect(button, &QPushButton::clicked, button, [owner, click] {
    if (owner) click(*owner);
  });
  return button;
}

}  // namespace

// Reads the current state and its plan without a test, so both must be present; tab_content calls
// it only from its confirm branch.
QWidget* confirm_card(const App& app, QPointer<App> owner, QWidget* parent) {
  const ai::AiConfirm& c = *app.ai().state().current->confirm;
  QVBoxLayout* column = nullptr;
  QWidget* box = card(parent, "ai-confirm", &column);
  column->addWidget(line(box, ui::trq("ai.confirm_title"), "ai-card-title"));
  column->addWidget(line(box,
                         ui::qs(i18n::trf("ai.confirm_line", {{"chars", std::to_string(c.chars)},
                                                              {"steps", std::to_string(c.steps)},
                                                              {"est", std::to_string(c.est_tokens)}})),
                         "ai-text", "ai-confirm-line"));
  column->addWidget(line(box, ui::trq("ai.confirm_time"), "ai-small-soft"));
  column->addWidget(button_row(
      box,
      wired(ui::primary_button(box, "ai-confirm-start", ui::trq("ai.confirm_start")), owner,
            [](App& a) { a.ai().confirm_start(); }),
      wired(ui::quiet_button(box, "ai-confirm-back", ui::trq("ai.confirm_back")), owner,
            [](App& a) { a.ai().confirm_back(); })));
  return box;
}

// Neither action is fixed when the card is built: the style button takes the request box's text,
// and the export button the card in the editor, as they are at the click.
QWidget* long_typeset_card(QPointer<App> owner, QWidget* parent) {
  QVBoxLayout* column = nullptr;
  QWidget* box = card(parent, "ai-longts", &column);
  column->addWidget(line(box, ui::trq("ai.longts_title"), "ai-card-title"));
  column->addWidget(line(box, ui::trq("ai.longts_sub"), "ai-text-soft"));
  column->addWidget(button_row(
      box,
      wired(ui::primary_button(box, "ai-longts-make-style", ui::trq("ai.longts_style")), owner,
            [](App& a) { a.settings().open_paper_ai_style_with(a.ai().typeset_hint_input()->text()); }),
      wired(ui::quiet_button(box, "ai-longts-export", ui::trq("ai.longts_export")), owner,
            [](App& a) { a.exports().open_export(a.save().state().editing_id); })));
  return box;
}

// Ends in one of three forms: the bare named widget without progress, the stopping note, or the
// stop control.
QWidget* progress_view(const App& app, QPointer<App> owner, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName("ai-progress");
  const auto& current = app.ai().state().current;
  if (!current || !current->progress) return view;
  const AiProgress& p = *current->progress;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(8);
  // Keeps the shown count within the plan: 7 completed of 5 planned reads 5. With nothing planned
  // the count is 0 and the total below is raised to 1, giving 0 of 1.
  const std::string k = std::to_string(std::min(p.completed, p.planned));
  const std::string n = std::to_string(std::max<std::uint64_t>(p.planned, 1));
  // A missing billed figure selects another sentence, so an unknown amount is not shown as zero.
  const std::string progress =
      p.billed ? i18n::trf("ai.progress_line", {{"k", k}, {"n", n}, {"billed", logic::with_thousands(*p.billed)}})
               : i18n::trf("ai.progress_line_unknown", {{"k", k}, {"n", n}});
  column->addWidget(line(view, ui::qs(progress), "ai-text", "ai-progress-line"));
  column->addWidget(line(view, ui::trq("ai.confirm_time"), "ai-small-soft"));
  // Returning here leaves the stop control out, so this view offers no second stop while one is
  // under way.
  if (p.stopping) {
    column->addWidget(line(view, ui::trq(app.ai().billing_key("ai.cancelling", "ai.cancelling_unbilled")), "ai-small-soft", "ai-cancelling"));
    return view;
  }
  auto* stop = new ui::ClickLabel(view, "ai-cancel-long");
  stop->setText(ui::trq("ai.cancel_run"));
  stop->setFixedWidth(72);
  stop->setCursor(Qt::PointingHandCursor);
  ui::set_role(stop, "ai-stop-long");
  stop->on_click([owner] {
    if (owner) owner->ai().cancel_long();
  });
  column->addWidget(stop, 0, Qt::AlignLeft);
  return view;
}

// The note arrives already worded, so no translation is looked up here.
QWidget* partial_note(const std::string& note, const char* id, QWidget* parent) {
  QLabel* box = ui::wrapped_label(parent, id);
  box->setText(ui::qs(note));
  ui::set_role(box, "ai-partial");
  return box;
}

// lifecycle_block asks for this only when requests are still retiring, no tab is working and the
// state is marked as stuck.
QWidget* stuck_notice(const App& app, QPointer<App> owner, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(line(block, ui::trq(app.ai().billing_key("ai.retire_stuck", "ai.retire_stuck_unbilled")), "ai-text-soft", "ai-retire-stuck"));
  column->addWidget(wired(ui::secondary_button(block, "ai-force-release", ui::trq("ai.force_release")), owner,
                          [](App& a) { a.ai().force_release(); }),
                    0, Qt::AlignLeft);
  return block;
}

}  // namespace tessomar_desktop::ai_views
