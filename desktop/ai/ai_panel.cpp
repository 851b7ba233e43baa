/*
 * Draws the assistant's panel: a header, a strip of tabs, a scrolling body and a footer, with
 * clicks passed on to the App's parts. The frame is built once in the constructor; render then
 * refreshes its texts and compares a snapshot of what the body depends on with the one it was last
 * built from. A difference discards the body and builds it anew, so scroll offsets, keyboard focus
 * and the request form have to be carried across. Results, the chosen tab and the offsets live in
 * the assistant's state, while the panel keeps the lasting widgets, the last snapshot and a few
 * marks.
 */
#include "desktop/ai/ai_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/imagery.h"
#include "desktop/app/app.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/flow.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/components/tooltip.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/studio/studio.h"
#include "desktop/ai/ai_long_run.h"
#include "desktop/ai/ai_suggestions.h"
#include "desktop/frame/frame.h"

namespace tessomar_desktop {

namespace {

using ai::AiTab;

// Everything but `id` is a translation key; `id` names the tab's label widget. `run_again`
// captions both the button under a result and the confirming button of a pending rerun.
struct TabInfo {
  const char* label;
  const char* id;
  const char* intro;
  const char* run_again;
};
// Rows are found by the numeric value of AiTab, in info() and in the tab strip, so their order
// must match the enumeration. A row moved without its enumerator would put the wrong label and
// introduction on a tab.
constexpr std::array<TabInfo, 4> kAiTabs = {{
    {"ai.tab_check", "ai-tab-check", "ai.intro_check", "ai.run_again_check"},
    {"ai.tab_coach", "ai-tab-coach", "ai.intro_coach", "ai.run_again_coach"},
    {"ai.tab_analyze", "ai-tab-analyze", "ai.intro_analyze", "ai.run_again_analyze"},
    {"ai.tab_typeset", "ai-tab-typeset", "ai.intro_typeset", "ai.run_again_typeset"},
}};

// The example requests of the typesetting tab: the chip's label key (also its id) and the request.
constexpr std::array<std::pair<const char*, const char*>, 7> kExamples = {{
    {"ts.eg_refs", "ts.eg_refs_text"},
    {"ts.eg_pie", "ts.eg_pie_text"},
    {"ts.eg_contrast", "ts.eg_contrast_text"},
    {"ts.eg_cause", "ts.eg_cause_text"},
    {"ts.eg_turn", "ts.eg_turn_text"},
    {"ts.eg_steps", "ts.eg_steps_text"},
    {"ts.eg_list", "ts.eg_list_text"},
}};

// The Typst source is shown up to this many characters.
constexpr std::size_t kSourceShown = 300;

// There is no bounds check: the tab's number must lie between 0 and 3.
const TabInfo& info(AiTab tab) { return kAiTabs[static_cast<std::size_t>(tab)]; }

// A wrapping text of the panel in its role ("ai-text", "ai-text-soft", "ai-small-faint", …).
QLabel* text(QWidget* parent, const QString& shown, const char* role, const char* id = nullptr) {
  QLabel* label = ui::wrapped_label(parent, id);
  label->setText(shown);
  ui::set_role(label, role);
  return label;
}

// Makes a row without margins; the widget to place is the result and the layout to fill comes
// through `out`. `out` may be null, and the layout is then reachable only through the row.
QWidget* row_of(QWidget* parent, int gap, QHBoxLayout** out = nullptr) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(gap);
  if (out != nullptr) *out = layout;
  return row;
}

// The list of suggestions: as tall as its rows at the width it is given, up to its maximum height,
// so a single suggestion's wrapped lines all show.
class FittedList : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  // Makes the enclosing layout ask heightForWidth, as the height depends on how the rows wrap.
  bool hasHeightForWidth() const override { return true; }
  // The frame is taken off the width before the rows are measured and added back to their height,
  // and the maximum then caps the sum. With no frame and a maximum of 480, rows needing 200 give
  // 200 and rows needing 900 give 480. Without a content widget the height is 0.
  int heightForWidth(int width) const override {
    if (widget() == nullptr) return 0;
    return std::min(maximumHeight(), ui::contents_height(widget(), width - 2 * frameWidth()) + 2 * frameWidth());
  }
  // Keeps the scroll area's own width but replaces its height. A width of 0 could not be measured
  // against, so the base hint's width stands in for it.
  QSize sizeHint() const override {
    const QSize base = QScrollArea::sizeHint();
    return {base.width(), heightForWidth(width() > 0 ? width() : base.width())};
  }
};

// A heading of the report.
QLabel* heading(QWidget* parent, const QString& shown) {
  QLabel* label = text(parent, shown, "ai-heading");
  label->setContentsMargins(0, 6, 0, 0);
  return label;
}

// False both without an id and when the session has no card under it.
bool has_card(const App& app, const std::optional<std::string>& id) {
  return id && app.session().card(*id) != nullptr;
}

// The run record of the shown state's last run, while it is that run's.
const ai::RunBill* shown_bill(const AiPanelState& c) {
  // The generation number tells runs apart: a record of generation 4 gives null once the state is
  // at 5. The pointer leads into the state passed in, so it must not be kept beyond it.
  return c.run_bill && c.run_bill->run_gen == c.run_gen ? &*c.run_bill : nullptr;
}

// What the panel says above the shown result about what made it.
std::optional<std::string> shown_engine_notice(const AiPanelState& c) {
  // Needs a result as well as its run record, and may still be empty when both are there. A notice
  // that is present therefore proves that shown_bill is not null, which tab_content relies on.
  const ai::RunBill* bill = shown_bill(c);
  return c.result && bill != nullptr ? ai::engine_notice(*bill) : std::nullopt;
}

// The hint beside the stop button of a one-shot run, and the note once stopped, for the engine in
// use: a local engine bills nothing and a cloud run may still bill; unknown, neither is claimed.
const char* stop_hint(const App& app, bool stopped) {
  // An empty optional equals neither constant, so an engine not yet known falls through both tests
  // to the neutral wording, as does any other name.
  const std::optional<std::string>& engine = app.settings().state().engines.engine_panel.current_engine;
  if (engine == engines::kCloud) return stopped ? "ai.stop_waiting_note" : "ai.short_stop_hint";
  if (engine == engines::kLocal) return stopped ? "ai.stop_waiting_note_local" : "ai.short_stop_hint_local";
  return stopped ? "ai.stop_waiting_note_any" : "ai.short_stop_hint_any";
}

// What the body is drawn from: the assistant's state, and what it reads beyond it (the language, the
// palette, the card in the editor, the card list, the engine the settings name, a saved layout's file).
ui::DrawnFrom body_drawn_from(const App& app, const Palette& pal) {
  // Whatever the body reads has to be represented here, directly or through a revision number;
  // render would otherwise keep an outdated body on screen until something else changed.
  const AiState& s = app.ai().state();
  ui::DrawnFrom from{{i18n::EN.load(), app.ai().revision(), app.settings().revision()},
                     {ui::css(pal.ink).toStdString(), ui::css(pal.surface).toStdString()}};
  if (!s.current) return from;
  const AiPanelState& c = *s.current;
  // These answers join the numbers as 0 or 1 in a fixed order, so the same question sits at the
  // same place in each snapshot taken with a current state.
  from.numbers.insert(from.numbers.end(), {has_card(app, c.target_card), app.ai().saved_layout_card().has_value(),
                                           app.ai().layout_awaits_tree(), app.ai().review_locked(), app.ai().on_run_card()});
  from.texts.push_back(app.save().state().editing_id.value_or(""));
  return from;
}

}  // namespace

// The initialiser list creates the parts and the build functions style and arrange them. The
// footer has to exist before build_header, which also sets its role. The chip layout starts as
// null and is filled in by build_request_form, so render_prompts may run only after the
// constructor has finished.
AiPanel::AiPanel(QWidget* parent, App& app)
    : QWidget(parent), app_(&app), header_(new QWidget(this)), title_(ui::plain_label(header_)),
      close_(new ui::ClickLabel(header_, "ai-close")), strip_(new QWidget(this)), body_(new QScrollArea(this)),
      request_form_(new QWidget(this)), save_prompt_(new ui::ClickLabel(request_form_, "ts-prompt-save")),
      chips_flow_(nullptr), footer_(ui::wrapped_label(this, "ai-footer")) {
  setObjectName("ai-panel");
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(build_header());
  column->addWidget(build_tabs());
  // Only the body has a stretch factor, so it takes the spare height and the footer stays at the
  // bottom.
  column->addWidget(build_scroll(), 1);
  column->addWidget(footer_);
  build_request_form(app);
}

// The title gets its text from render, not here, so that it follows the language.
QWidget* AiPanel::build_header() {
  QPointer<App> owner = app_;
  ui::set_role(title_, "ai-title");
  ui::set_role(close_, "ai-close");
  ui::set_role(footer_, "ai-footer");
  header_->setObjectName("ai-header");
  header_->setAttribute(Qt::WA_StyledBackground);
  auto* header_row = new QHBoxLayout(header_);
  header_row->setContentsMargins(16, 13, 16, 13);
  header_row->addWidget(title_, 1);
  close_->setFixedSize(28, 28);
  close_->setAlignment(Qt::AlignCenter);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setText(QStringLiteral("\u2715"));
  ui::text_tooltip(close_, "ai.hide");
  // The focus is handed back explicitly as the last step, since the keyboard may have been in the
  // panel that is closing.
  close_->on_click([owner] {
    if (!owner) return;
    owner->ai().close_panel();
    owner->notify();
    owner->frame().return_focus_to_writing();
  });
  header_row->addWidget(close_);
  return header_;
}

// The labels are created without text or a selected look. render sets both at each call, so a
// change of language or tab needs no new strip.
QWidget* AiPanel::build_tabs() {
  QPointer<App> owner = app_;
  strip_->setObjectName("ai-tabs");
  strip_->setAttribute(Qt::WA_StyledBackground);
  auto* strip_row = new QHBoxLayout(strip_);
  // Four tabs fit the panel's width in either language.
  strip_row->setContentsMargins(8, 8, 8, 8);
  strip_row->setSpacing(2);
  for (std::size_t i = 0; i < kAiTabs.size(); ++i) {
    tabs_[i] = new ui::ClickLabel(strip_, kAiTabs[i].id);
    tabs_[i]->setCursor(Qt::PointingHandCursor);
    // The tab is captured by value from the index, which ties label i, row i of the table and
    // enumerator i together for good.
    tabs_[i]->on_click([owner, tab = static_cast<AiTab>(i)] {
      if (owner) owner->ai().set_tab(tab);
    });
    strip_row->addWidget(tabs_[i]);
  }
  strip_row->addStretch(1);
  return strip_;
}

QWidget* AiPanel::build_scroll() {
  QPointer<App> owner = app_;
  body_->setObjectName("ai-body");
  // The content follows the viewport's width, so long texts wrap to the panel; the sideways bar is
  // switched off to match.
  body_->setWidgetResizable(true);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Reports the offset to the assistant, from whose state build_body later restores it. Swapping
  // the content moves the bar as well, and the flag keeps those movements from being reported as
  // the reader's own.
  connect(body_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, owner](int y) {
    if (owner && !restoring_scroll_) owner->ai().body_scrolled(y);
  });
  return body_;
}

// Built once and kept for the panel's life, because it holds the App's request box with what the
// author has typed. run_area borrows the form for the typesetting tab and build_body takes it
// back. Most texts are left unset here: run_area and render_prompts write them, so they follow the
// language.
void AiPanel::build_request_form(App& app) {
  QPointer<App> owner(&app);
  // The request form of the typesetting tab: its label, the App's request box and the example chips.
  auto* form = new QVBoxLayout(request_form_);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(6);
  auto* chips = new QWidget(request_form_);
  auto* flow = new ui::FlowLayout(chips, 4);
  // Kept as a member because the pills of saved requests are later added to this same layout,
  // beside the caption and the examples.
  chips_flow_ = flow;
  auto* mine = ui::plain_label(chips, "ts-mine");
  ui::set_role(mine, "ai-small-faint");
  flow->addWidget(mine);
  for (std::size_t i = 0; i < kExamples.size(); ++i) {
    examples_[i] = new ui::ClickLabel(chips, kExamples[i].first);
    ui::set_role(examples_[i], "ai-example");
    examples_[i]->setCursor(Qt::PointingHandCursor);
    // The translation key is captured rather than its text, so a click fills in the example in the
    // language in use at that moment. It replaces whatever the box held.
    examples_[i]->on_click([owner, request = kExamples[i].second] {
      if (!owner) return;
      owner->ai().typeset_hint_input()->set_text(i18n::tr(request));
      owner->notify();
    });
    flow->addWidget(examples_[i]);
  }
  QLabel* hint_label = ui::plain_label(request_form_, "ai-typeset-hint-label");
  ui::set_role(hint_label, "ai-small-faint");
  form->addWidget(hint_label);
  form->addWidget(app.ai().typeset_hint_input());
  // The save pill follows the box's text as the author types.
  connect(app.ai().typeset_hint_input(), &TextInput::changed, this, [owner] {
    if (owner) owner->notify();
  });
  ui::set_role(save_prompt_, "ai-save-prompt");
  save_prompt_->setCursor(Qt::PointingHandCursor);
  save_prompt_->setFixedHeight(28);
  save_prompt_->on_click([owner] {
    if (owner) owner->ai().save_typeset_prompt();
  });
  auto* saving = new QVBoxLayout();
  saving->setSpacing(4);
  saving->addWidget(save_prompt_, 0, Qt::AlignRight);
  saving->addWidget(chips);
  form->addLayout(saving);
  make_style_ = new ui::ClickLabel(request_form_, "ai-longts-style");
  ui::set_role(make_style_, "ai-make-style");
  make_style_->setCursor(Qt::PointingHandCursor);
  // The box is read at the click, so the style editor opens with the request as it then stands.
  make_style_->on_click([owner] {
    if (owner) owner->settings().open_paper_ai_style_with(owner->ai().typeset_hint_input()->text());
  });
  form->addWidget(make_style_, 0, Qt::AlignLeft);
  // Hidden from the start: only run_area shows the form, and only on the typesetting tab while the
  // gate is open.
  request_form_->hide();
}

// The request is a generation number rather than a flag, and the panel remembers the last one it
// handled. If 7 is seen twice, the list is focused at most once. The list is looked up in the
// present body, so a request meant for a new list has to be applied after render has built it.
void AiPanel::apply_list_focus(const App& app) {
  const Generation asked = app.ai().state().list_focus_request;
  if (list_focus_applied_ == asked) return;
  list_focus_applied_ = asked;
  // A request made while the list is not on screen is dropped rather than kept for later.
  auto* list = body_->findChild<QWidget*>("ai-suggestions");
  if (list != nullptr && list->isVisible()) list->setFocus(Qt::OtherFocusReason);
}

// Each key press on the suggestion list goes to review_key, with everything but Up and Down
// reported as `other`. When it answers true the event ends here, so the scroll area does not also
// act on the key; otherwise normal handling follows.
bool AiPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->objectName() == "ai-suggestions") {
    auto* key = static_cast<QKeyEvent*>(event);
    const ai::Ai::ReviewKey which = key->key() == Qt::Key_Up     ? ai::Ai::ReviewKey::up
                                    : key->key() == Qt::Key_Down ? ai::Ai::ReviewKey::down
                                                                 : ai::Ai::ReviewKey::other;
    if (app_ && app_->ai().review_key(which, key->modifiers() != Qt::NoModifier)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Builds the part of a tab that starts work. While the gate is closed the area stays empty;
// otherwise it holds the request form on the typesetting tab and then one button. Without a result
// the button runs at once. With one it goes through lifecycle_request, as the result already there
// is at stake.
QWidget* AiPanel::run_area(const App& app, QWidget* parent) {
  const AiState& s = app.ai().state();
  QPointer<App> owner = app_;
  auto* area = new QWidget(parent);
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const bool occupied = !app.ai().gate_open();
  if (s.current && s.current->tab == AiTab::typeset && !occupied) {
    // The two labels are found by the object names given in build_request_form and used without a
    // null test, so a name changed there must be changed here too.
    request_form_->findChild<QLabel*>("ai-typeset-hint-label")->setText(ui::trq("ai.typeset_hint_label"));
    auto* mine = request_form_->findChild<QLabel*>("ts-mine");
    mine->setText(ui::trq("ts.mine"));
    for (std::size_t i = 0; i < kExamples.size(); ++i) {
      examples_[i]->setText(ui::trq(kExamples[i].first));
    }
    make_style_->setText(ui::trq("ai.longts_style"));
    // The long card's own card offers the style already.
    make_style_->setVisible(!s.current->long_typeset);
    // Qt hides a widget when its parent changes, so the form has to be shown again explicitly.
    // From here on it belongs to the body under construction, until build_body takes it back
    // before the next one.
    request_form_->setParent(area);
    column->addWidget(request_form_);
    app.ai().typeset_hint_input()->show();
    request_form_->show();
  }
  if (occupied) return area;
  if (!s.current || !s.current->result) {
    QPushButton* run = ui::primary_button(area, "ai-run", ui::trq("ai.run"));
    connect(run, &QPushButton::clicked, this, [owner] {
      if (owner) owner->ai().run();
    });
    column->addSpacing(4);
    column->addWidget(run, 0, Qt::AlignLeft);
  } else {
    QPushButton* again = ui::quiet_button(area, "ai-run-again", ui::trq(info(s.current->tab).run_again));
    again->setEnabled(s.current->pending_lifecycle == AiPending::none);
    connect(again, &QPushButton::clicked, this, [owner] {
      // True asks for a rerun; lifecycle_block passes false to ask for clearing.
      if (owner) owner->ai().lifecycle_request(true);
    });
    column->addWidget(again, 0, Qt::AlignLeft);
  }
  return area;
}

// Matches the saved requests to the existing pills by slug and reuses what it can instead of
// building all anew. With pills a and b and rows b and c, b is taken over, c is made, and a is
// left behind and removed. Without a list of rows every pill goes.
void AiPanel::render_prompts(const App& app) {
  const TypesetPrompts& p = app.ai().state().prompts;
  save_prompt_->setText(ui::trq("ts.save"));
  // The save pill is offered only for a request that is not blank, and is hidden while a write is
  // under way.
  save_prompt_->setVisible(!p.writing && !tessomar_common::utf8::is_blank(app.ai().typeset_hint_input()->text()));

  std::vector<PromptChip> chips;
  if (p.rows) {
    for (const ai::PromptRow& row : *p.rows) {
      const auto same = [&](const PromptChip& c) { return c.slug == row.slug; };
      // A slug listed twice gets one pill, with the name from its first row.
      if (std::any_of(chips.begin(), chips.end(), same)) continue;
      const auto kept = std::find_if(prompt_chips_.begin(), prompt_chips_.end(), same);
      if (kept != prompt_chips_.end()) {
        // A pill that is taken over also leaves the old list, so what remains there after the loop
        // is exactly what is no longer listed.
        chips.push_back(*kept);
        prompt_chips_.erase(kept);
      } else {
        chips.push_back(prompt_chip(row.slug));
      }
      // Set for reused pills too, because the name may have changed under the same slug.
      chips.back().name->setText(ui::qs(row.name));
    }
  }
  // The chips of requests no longer listed go; the others are laid out again if their order changed.
  for (const PromptChip& gone : prompt_chips_) {
    // Hidden at once but deleted only from the event loop, since a click on this very pill may
    // still be in progress.
    chips_flow_->removeWidget(gone.pill);
    gone.pill->hide();
    gone.pill->deleteLater();
  }
  bool in_order = chips_flow_->count() == static_cast<int>(chips.size());
  for (std::size_t i = 0; in_order && i < chips.size(); ++i) in_order = chips_flow_->itemAt(static_cast<int>(i))->widget() == chips[i].pill;
  if (!in_order) {
    for (const PromptChip& chip : chips) chips_flow_->removeWidget(chip.pill);
    for (const PromptChip& chip : chips) chips_flow_->addWidget(chip.pill);
  }
  prompt_chips_ = std::move(chips);
}

// Creates the pill as a child of the chips' widget but leaves its name empty and does not put it
// in the layout; render_prompts does both. The click handlers hold their own copy of the slug, as
// the pill can outlive the row it was made from.
AiPanel::PromptChip AiPanel::prompt_chip(const std::string& slug) {
  QPointer<App> owner = app_;
  auto* pill = new QWidget(chips_flow_->parentWidget());
  ui::set_role(pill, "ai-prompt-pill");
  pill->setAttribute(Qt::WA_StyledBackground);
  pill->setAttribute(Qt::WA_Hover);
  pill->setFixedHeight(28);
  QHBoxLayout* parts = nullptr;
  auto* inner = row_of(pill, 0, &parts);
  auto* outer = new QHBoxLayout(pill);
  outer->setContentsMargins(10, 0, 1, 0);
  outer->addWidget(inner);
  auto* name = new ui::ClickLabel(inner, ("ts-prompt-" + slug).c_str());
  name->setCursor(Qt::PointingHandCursor);
  ui::set_role(name, "ai-prompt-name");
  // The request as it is listed when clicked: a request saved again under its name keeps its chip.
  name->on_click([owner, slug] {
    if (!owner || !owner->ai().state().prompts.rows) return;
    // A slug that is no longer listed leaves the request box as it is.
    for (const ai::PromptRow& row : *owner->ai().state().prompts.rows) {
      if (row.slug != slug) continue;
      owner->ai().typeset_hint_input()->set_text(row.content);
      owner->notify();
      return;
    }
  });
  auto* remove = new ui::ClickLabel(inner, ("ts-prompt-del-" + slug).c_str());
  remove->setText(QStringLiteral("\u2715"));
  remove->setFixedSize(28, 28);
  remove->setAlignment(Qt::AlignCenter);
  remove->setCursor(Qt::PointingHandCursor);
  ui::set_role(remove, "ai-prompt-remove");
  remove->on_click([owner, slug] {
    if (owner) owner->ai().delete_typeset_prompt(slug);
  });
  parts->addWidget(name);
  parts->addWidget(remove);
  return {slug, pill, name};
}

// Stacks the groups, each a wrapping flow of word capsules under its heading, if it has one. A
// group shows at most kCapsulesShown entries, in the order it came, and a last label counts the
// rest: if the limit were 12, a group of 15 would end in "+3".
QWidget* AiPanel::imagery_block(const std::vector<ai::ImageryItem>& items, QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName("ai-imagery");
  auto* groups = new QVBoxLayout(block);
  groups->setContentsMargins(0, 0, 0, 0);
  groups->setSpacing(10);
  for (const ai::ImageryGroup& group : ai::group_by_major(items)) {
    auto* one = new QWidget(block);
    auto* column = new QVBoxLayout(one);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    if (!group.major.empty()) column->addWidget(text(one, ui::qs(group.major), "ai-small-faint"));
    auto* row = new QWidget(one);
    auto* flow = new ui::FlowLayout(row, 6);
    const std::size_t shown = std::min(group.entries.size(), ai::kCapsulesShown);
    for (std::size_t i = 0; i < shown; ++i) {
      const ai::ImageryEntry& entry = group.entries[i];
      auto* capsule = new QWidget(row);
      capsule->setProperty("capsule", "1");
      capsule->setAttribute(Qt::WA_StyledBackground);
      ui::set_role(capsule, "ai-capsule");
      auto* parts = new QHBoxLayout(capsule);
      parts->setContentsMargins(9, 3, 9, 3);
      parts->setSpacing(4);
      QLabel* word = ui::plain_label(capsule);
      word->setText(ui::qs(entry.word));
      ui::set_role(word, "ai-text");
      parts->addWidget(word, 0, Qt::AlignVCenter);
      // A single occurrence carries no number; the count appears from 2 upwards.
      if (entry.count > 1) {
        QLabel* count = ui::plain_label(capsule);
        count->setText(QString::number(entry.count));
        ui::set_role(count, "ai-capsule-count");
        parts->addWidget(count, 0, Qt::AlignVCenter);
      }
      flow->addWidget(capsule);
    }
    if (group.entries.size() > ai::kCapsulesShown) {
      QLabel* more = ui::plain_label(row);
      more->setText(QStringLiteral("+") + QString::number(group.entries.size() - ai::kCapsulesShown));
      ui::set_role(more, "ai-capsule-more");
      flow->addWidget(more);
    }
    column->addWidget(row);
    groups->addWidget(one);
  }
  return block;
}

// Takes a plain function pointer, so only lambdas without captures fit. A handler that needs a
// value of its own, such as the tab to show, is connected by hand.
QPushButton* AiPanel::wired(QPushButton* b, void (*click)(ai::Ai&)) {
  connect(b, &QPushButton::clicked, this, [owner = app_, click] {
    if (owner) click(owner->ai());
  });
  return b;
}

// Shows what concerns the runs rather than the content of a result: a request still ending, the
// card the result belongs to, work on another tab, and the stop, clear or confirm controls. It
// stands above the tab's content, and alone while a question is pending. The current state must be
// present.
QWidget* AiPanel::lifecycle_block(const App& app, QWidget* parent) {
  const AiState& s = app.ai().state();
  const AiPanelState& c = *s.current;
  const bool occupied = !app.ai().gate_open();
  QPointer<App> owner = app_;
  auto* life = new QWidget(parent);
  auto* life_column = new QVBoxLayout(life);
  life_column->setContentsMargins(0, 0, 0, 0);
  life_column->setSpacing(8);
  const std::optional<AiTab> working = app.ai().working_tab();
  // With a tab at work this part is left out, even if older requests are still ending.
  if (!s.retiring.empty() && !working) {
    life_column->addWidget(text(life, ui::trq(app.ai().billing_key("ai.retiring_request", "ai.retiring_request_unbilled")), "ai-text-soft"));
    if (s.retire_stuck) life_column->addWidget(ai_views::stuck_notice(app, app_, life));
  }
  if (c.target_card) {
    const std::string title =
        tessomar_common::utf8::is_blank(c.target_title) ? std::string(i18n::tr("title.untitled")) : c.target_title;
    life_column->addWidget(
        text(life, ui::qs(i18n::trf("ai.result_target", {{"title", title}})), "ai-text-soft", "ai-result-target"));
    // The comparison with the editor is made for suggestions only. If their card is not the one
    // being edited, a button leads back to it as long as the session still has it; otherwise a
    // line says that it is gone.
    const bool suggestions = c.result && std::holds_alternative<ai::Suggestions>(*c.result);
    if (suggestions && app.save().state().editing_id != c.target_card) {
      if (has_card(app, c.target_card)) {
        life_column->addWidget(text(life, ui::trq("ai.other_card"), "ai-text-soft", "ai-other-card"));
        life_column->addWidget(wired(ui::secondary_button(life, "ai-return-target", ui::trq("ai.return_target")),
                                     [](ai::Ai& a) { a.return_to_target(); }),
                               0, Qt::AlignLeft);
      } else {
        life_column->addWidget(text(life, ui::trq("ai.target_gone"), "ai-text-soft", "ai-target-gone"));
      }
    }
  }
  if (working && *working != c.tab) {
    life_column->addWidget(text(life, ui::trq("ai.other_running"), "ai-text-soft", "ai-other-running"));
    QPushButton* show = ui::secondary_button(life, "ai-show-running", ui::trq("ai.show_running"));
    // The tab is copied when the block is built, so the click leads to the tab the line spoke of
    // even if that run has ended since.
    connect(show, &QPushButton::clicked, this, [owner, tab = *working] {
      if (owner) owner->ai().set_tab(tab);
    });
    life_column->addWidget(show, 0, Qt::AlignLeft);
  }
  if (c.pending_lifecycle == AiPending::none) {
    // A run with progress has its stop control in progress_view, so this one serves the others.
    // After a stop request the button stays visible but disabled and the hint changes its wording.
    // Planning has its own pair of hints, which do not depend on the engine.
    if (c.running && !c.progress) {
      const char* hint = c.planning ? (c.stop_requested ? "ai.estimate_stopped" : "ai.estimate_stop_hint")
                                    : stop_hint(app, c.stop_requested);
      life_column->addWidget(text(life, ui::trq(hint), "ai-text-soft", "ai-stop-hint"));
      QPushButton* stop = wired(ui::secondary_button(life, "ai-stop-waiting", ui::trq("ai.stop_waiting")),
                                [](ai::Ai& a) { a.stop_waiting(); });
      stop->setEnabled(!c.stop_requested);
      life_column->addWidget(stop, 0, Qt::AlignLeft);
    }
    if (c.result) {
      QPushButton* clear = wired(ui::quiet_button(life, "ai-clear-result", ui::trq("ai.clear_result")),
                                 [](ai::Ai& a) { a.lifecycle_request(false); });
      // The button stays in view but cannot be used while the gate is closed.
      clear->setEnabled(!occupied);
      life_column->addWidget(clear, 0, Qt::AlignLeft);
    }
  } else {
    // One question serves two requests, and this flag picks both its wording and the label of the
    // confirming button.
    const bool rerun = c.pending_lifecycle == AiPending::rerun;
    life_column->addWidget(
        text(life, ui::trq(rerun ? "ai.rerun_confirm" : "ai.clear_confirm"), "ai-text", "ai-lifecycle-question"));
    QHBoxLayout* choice_row = nullptr;
    QWidget* choice = row_of(life, 8, &choice_row);
    choice_row->addWidget(wired(ui::secondary_button(choice, "ai-lifecycle-cancel", ui::trq("action.cancel")),
                                [](ai::Ai& a) { a.lifecycle_cancel(); }));
    QPushButton* go = wired(
        ui::secondary_button(choice, "ai-lifecycle-confirm", ui::trq(rerun ? info(c.tab).run_again : "ai.clear_go")),
        [](ai::Ai& a) { a.lifecycle_confirm(); });
    // Confirming has to wait for the gate to open, while cancelling remains possible, so the
    // question can be dropped during a run.
    go->setEnabled(!occupied);
    choice_row->addWidget(go);
    choice_row->addStretch(1);
    life_column->addWidget(choice);
  }
  return life;
}

// Draws the first state that holds, in the order of the branches: a plan awaiting its answer hides
// an older result, and a running request does too. An error replaces the content only when there
// is no result. Returns the suggestion list if one was built and null otherwise, so that
// build_body can give the focus back to it.
QWidget* AiPanel::tab_content(const App& app, QWidget* content, QVBoxLayout* column) {
  const AiPanelState& c = *app.ai().state().current;
  // Serves two places, above a result and in place of one; the error must be present in both.
  const auto error_line = [&] {
    column->addWidget(text(content, ui::qs(c.error->text()), "ai-error", "ai-error"));
    // What the server itself said stays folded away under the plain line.
    if (c.error_detail && c.error_detail->error == *c.error) {
      // The detail is tied to the error it came with, so what was stored for an earlier failure
      // does not appear under a different one.
      auto* toggle = new ui::ClickLabel(content, "ai-error-detail-toggle");
      toggle->setText(ui::trq(c.error_detail->open ? "ai.error_detail_hide" : "ai.error_detail_show"));
      toggle->setCursor(Qt::PointingHandCursor);
      ui::set_role(toggle, "ai-typst-toggle");
      toggle->on_click([owner = app_] {
        if (owner) owner->ai().toggle_error_detail();
      });
      column->addWidget(toggle, 0, Qt::AlignLeft);
      if (c.error_detail->open) {
        QLabel* detail = text(content, ui::qs(c.error_detail->detail), "ai-typst-source", "ai-error-detail");
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(detail);
      }
    }
  };
  // A failure does not displace the result already there: its line goes on top and the result is
  // drawn below.
  if (c.error && c.result) error_line();
  // An offline result says so above itself, before anything else of the result.
  if (const std::optional<std::string> notice = shown_engine_notice(c);
      notice && !c.long_typeset && !c.confirm && !c.progress && !c.running) {
    // The run record can be read without a test, as the notice above exists only when shown_bill
    // found one.
    const bool offline = ai::answered_offline(*shown_bill(c));
    column->addWidget(offline ? ai_views::partial_note(*notice, "ai-engine-notice", content)
                              : text(content, ui::qs(*notice), "ai-small-faint", "ai-engine-notice"));
  }
  // A partial result: what is missing is said above what was made.
  if (c.partial_notice && c.result && !c.long_typeset && !c.confirm && !c.progress && !c.running) {
    column->addWidget(ai_views::partial_note(c.partial_notice->text(), "ai-partial-note", content));
  }
  QWidget* shown_list = nullptr;
  if (c.long_typeset) {
    column->addWidget(ai_views::long_typeset_card(app_, content));
    column->addWidget(run_area(app, content));
  } else if (c.confirm) {
    column->addWidget(ai_views::confirm_card(app, app_, content));
  } else if (c.progress) {
    column->addWidget(ai_views::progress_view(app, app_, content));
  } else if (c.error && !c.result) {
    error_line();
    column->addWidget(run_area(app, content));
  } else if (c.running) {
    // Once a stop is requested this line goes, and the hint in lifecycle_block tells what is
    // happening.
    if (!c.stop_requested) {
      QLabel* running = text(content, ui::trq(c.planning ? "ai.estimating" : "ai.running"), "ai-text-soft", "ai-running");
      running->setContentsMargins(0, 24, 0, 0);
      column->addWidget(running);
    }
  } else if (!c.result) {
    column->addWidget(text(content, ui::trq(info(c.tab).intro), "ai-text-soft", "ai-intro"));
    column->addWidget(run_area(app, content));
  } else if (const auto* found = std::get_if<ai::Suggestions>(&*c.result)) {
    shown_list = suggestions_view(app, *found, content, column);
    column->addWidget(run_area(app, content));
  } else if (const auto* report = std::get_if<ai::Report>(&*c.result)) {
    report_view(*report, content, column);
    column->addWidget(run_area(app, content));
  } else if (const auto* out = std::get_if<ai::TypstOutput>(&*c.result)) {
    typst_view(app, *out, content, column);
    column->addWidget(run_area(app, content));
  }
  return shown_list;
}

// Puts the review bar first, then the held-back findings if there are some, then either one line
// or the scrolling list. The current state must be present. Without spans the result is null, as
// there is no list to focus.
QWidget* AiPanel::suggestions_view(const App& app, const ai::Suggestions& found, QWidget* content,
                                   QVBoxLayout* column) {
  const AiPanelState& c = *app.ai().state().current;
  QWidget* shown_list = nullptr;
  column->addWidget(ai_views::review_bar(app, app_, found.spans, content));
  if (!found.blocked.empty()) column->addWidget(ai_views::held_back_box(app, app_, found.blocked, content));
  if (found.spans.empty()) {
    const ai::RunBill* bill = shown_bill(c);
    // An empty list can mean three things, tested in this order: everything was held back, the
    // answer came offline, or nothing was found. An offline run whose findings were all held back
    // therefore gets the first wording.
    const char* none = !found.blocked.empty()                          ? "ai.all_blocked"
                       : bill != nullptr && ai::answered_offline(*bill) ? "ai.no_findings_offline"
                                                                        : "ai.no_findings";
    column->addWidget(text(content, ui::trq(none), "ai-text-soft", "ai-no-findings"));
  } else {
    auto* list = new FittedList(content);
    // eventFilter, apply_list_focus and build_body recognise the list by this name, so it cannot
    // be changed here alone.
    list->setObjectName("ai-suggestions");
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMaximumHeight(480);
    // The list takes the keyboard so that the arrow keys walk its suggestions.
    list->setFocusPolicy(Qt::StrongFocus);
    list->installEventFilter(this);
    // Created without a parent because setWidget below hands it to the list, which owns it from
    // then on.
    auto* rows = new QWidget();
    rows->setObjectName("ai-suggestion-rows");
    rows->setAttribute(Qt::WA_StyledBackground);
    auto* rows_column = new QVBoxLayout(rows);
    rows_column->setContentsMargins(0, 0, 0, 0);
    rows_column->setSpacing(10);
    QWidget* located = nullptr;
    for (std::size_t i = 0; i < found.spans.size(); ++i) {
      QWidget* row = ai_views::suggestion_row(app, app_, i, found.spans[i], c.tab, rows);
      // If the cursor matches no index, `located` stays null and nothing is scrolled into view.
      if (c.review_cursor == i) located = row;
      rows_column->addWidget(row);
    }
    rows_column->addStretch(1);
    list->setWidget(rows);
    // The stored offset is applied before the signal is connected, so that setting it is not
    // reported back as scrolling.
    list->verticalScrollBar()->setValue(c.list_scroll);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, owner = app_](int y) {
      if (owner && !restoring_scroll_) owner->ai().list_scrolled(y);
    });
    column->addWidget(list);
    shown_list = list;
    // A newly located row is brought into view once the list is laid out.
    if (located != nullptr && c.review_cursor != located_) {
      // The zero timer waits for the event loop, when the rows have their places. The list is the
      // timer's context, so the call is dropped if a rebuild deletes the list first. A cursor that
      // has not moved since the last build starts no timer, which leaves the reader's own
      // scrolling alone.
      QTimer::singleShot(0, list, [list, row = QPointer<QWidget>(located)] {
        if (row) list->ensureWidgetVisible(row);
      });
    }
  }
  // Recorded with or without a list, so the next build compares with the cursor as it was now.
  located_ = c.review_cursor;
  return shown_list;
}

// The rhythm and the summary disappear together with their headings when absent. The imagery keeps
// its heading and says that none was found.
void AiPanel::report_view(const ai::Report& report, QWidget* content, QVBoxLayout* column) {
  if (report.rhythm) {
    column->addWidget(heading(content, ui::trq("ai.rhythm")));
    const ai::Rhythm& r = *report.rhythm;
    column->addWidget(text(content,
                           ui::qs(i18n::trf("ai.rhythm_line", {{"n", std::to_string(r.sentences)},
                                                               {"avg", ai::shortest_decimal(r.avg_len)},
                                                               {"long", ai::whole_percent(r.long_ratio)},
                                                               {"short", ai::whole_percent(r.short_ratio)}})),
                           "ai-text", "ai-rhythm"));
  }
  column->addWidget(heading(content, ui::trq("ai.imagery")));
  if (report.imagery.empty()) {
    column->addWidget(text(content, ui::trq("ai.no_imagery"), "ai-text-soft"));
  } else {
    column->addWidget(imagery_block(report.imagery, content));
  }
  if (!report.style_summary.empty()) {
    column->addWidget(heading(content, ui::trq("ai.summary")));
    column->addWidget(text(content, ui::qs(report.style_summary.text()), "ai-text", "ai-style-summary"));
  }
}

// Shows how the layout was made, its source on demand, and the buttons to keep it. The source is
// read through `out.typst` without a test, so the output must hold one.
void AiPanel::typst_view(const App& app, const ai::TypstOutput& out, QWidget* content, QVBoxLayout* column) {
  const AiPanelState& c = *app.ai().state().current;
  QPointer<App> owner = app_;
  const std::string& source = *out.typst;
  if (out.attempts > 1) {
    column->addWidget(text(content, ui::qs(i18n::trf("ai.typeset_retried", {{"n", std::to_string(out.attempts)}})),
                           "ai-small-faint"));
  }
  // Taken from the state and not from the request box, which the author may have edited since.
  if (c.typeset_request) {
    column->addWidget(
        text(content, ui::qs(i18n::trf("ai.typeset_hint_used", {{"hint", *c.typeset_request}})), "ai-small-faint"));
  }
  const std::size_t chars = tessomar_common::utf8::count_chars(source);
  // The state remembers which source was unfolded, by its fingerprint, rather than a plain yes or
  // no. A new result with another source therefore starts folded.
  const bool shown = c.source_shown == ai::source_fingerprint(source);
  QHBoxLayout* done_row = nullptr;
  QWidget* done = row_of(content, 8, &done_row);
  done_row->addWidget(text(done, ui::qs(i18n::trf("ai.typeset_done", {{"n", logic::with_thousands(chars)}})), "ai-text",
                           "ai-typeset-done"),
                      1);
  auto* toggle = new ui::ClickLabel(done, "ai-typst-toggle");
  toggle->setText(ui::trq(shown ? "ai.typeset_hide_src" : "ai.typeset_show_src"));
  toggle->setCursor(Qt::PointingHandCursor);
  ui::set_role(toggle, "ai-typst-toggle");
  toggle->on_click([owner] {
    if (owner) owner->ai().toggle_source();
  });
  done_row->addWidget(toggle);
  column->addWidget(done);
  if (shown) {
    // The cut and the total both count characters, not bytes: 450 characters show the first 300
    // and the note below, while exactly 300 show whole without a note.
    column->addWidget(
        text(content, ui::qs(tessomar_common::utf8::take_chars(source, kSourceShown)), "ai-typst-source", "ai-typst-source"));
    if (chars > kSourceShown) {
      column->addWidget(text(content, ui::qs(i18n::trf("ai.typeset_truncated", {{"n", std::to_string(kSourceShown)}})),
                             "ai-small-faint", "ai-typst-truncated"));
    }
  }
  // The buttons go onto a second line where the panel is too narrow for both.
  auto* keep = new QWidget(content);
  auto* keep_row = new ui::FlowLayout(keep, 8);
  // The caption depends on whether a saved card exists, but the click calls save_typeset_as_card
  // either way.
  QPushButton* save = ui::primary_button(
      keep, "ai-typeset-save", ui::trq(app.ai().saved_layout_card() ? "ai.typeset_open_saved" : "ai.typeset_save"));
  // The card was written and waits for the tree to take it in: saving again would make another.
  save->setVisible(!app.ai().layout_awaits_tree());
  // The result is looked up again at the click, because `out` refers into state that may have been
  // replaced by then. If the current result is no longer a layout, nothing is saved.
  connect(save, &QPushButton::clicked, this, [owner] {
    if (!owner) return;
    const AiState& now = owner->ai().state();
    if (!now.current || !now.current->result) return;
    if (const auto* shown_out = std::get_if<ai::TypstOutput>(&*now.current->result)) {
      owner->ai().save_typeset_as_card(*shown_out->typst);
    }
  });
  keep_row->addWidget(save);
  keep_row->addWidget(wired(ui::secondary_button(keep, "ai-copy-typst", ui::trq("ai.copy_typst")),
                            [](ai::Ai& a) { a.copy_typst(); }));
  column->addWidget(keep);
}

// Replaces the body as a whole, in a fixed order: note the focus, take the request form back,
// build the content, swap it in, then restore the offset and the focus. The current state is read
// without a test, so render returns early when there is none.
void AiPanel::build_body(const App& app) {
  // The suggestion list keeps the keyboard focus across a rebuild (a decision, a located row).
  const QWidget* focused = QApplication::focusWidget();
  const auto* old_list = body_->findChild<QWidget*>("ai-suggestions");
  const bool list_had_focus = focused != nullptr && old_list != nullptr && (focused == old_list || old_list->isAncestorOf(focused));
  // The request form outlives the body it was placed in.
  request_form_->hide();
  // setWidget below deletes the old content with all its children. A form still inside would be
  // destroyed with it, along with the App's request box.
  request_form_->setParent(this);
  const AiPanelState& c = *app.ai().state().current;
  auto* content = new QWidget();
  content->setObjectName("ai-body-content");
  content->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  column->addWidget(lifecycle_block(app, content));
  // While a question waits for its answer the tab's content is left out, so there is no list to
  // give the focus to.
  QWidget* shown_list = c.pending_lifecycle == AiPending::none ? tab_content(app, content, column) : nullptr;
  column->addStretch(1);

  // Raised for the whole swap, as both the new widget and its resizing can move the scroll bars;
  // their handlers would otherwise overwrite the offset that is about to be restored.
  restoring_scroll_ = true;
  body_->setWidget(content);
  // Sized before the offset is set: a scroll bar clamps a value to its range, and the range
  // follows the height of the content.
  content->adjustSize();
  body_->verticalScrollBar()->setValue(c.body_scroll);
  restoring_scroll_ = false;
  // Comes after the swap, when the new list is part of the body. It happens only if the old list,
  // or something in it, had the focus.
  if (list_had_focus && shown_list != nullptr) shown_list->setFocus(Qt::OtherFocusReason);
}

// Brings the panel in line with the state and may be called as often as the App changes. Title,
// tabs, footer and saved requests are refreshed directly; the costlier body is built only when its
// snapshot differs.
void AiPanel::render(const App& app, const Palette& pal) {
  const AiState& s = app.ai().state();
  title_->setText(ui::trq("ai.title"));
  // Without a current state the check tab is marked as the chosen one.
  const AiTab shown = s.current ? s.current->tab : AiTab::check;
  for (std::size_t i = 0; i < kAiTabs.size(); ++i) {
    const bool on = static_cast<std::size_t>(shown) == i;
    tabs_[i]->setText(ui::trq(kAiTabs[i].label));
    ui::set_role(tabs_[i], on ? "ai-tab-on" : "ai-tab");
  }

  body_->setVisible(s.current.has_value());
  // The same generation test as in shown_bill keeps an earlier run's figures out of the footer.
  // The line is also withheld while a question is pending.
  const std::optional<std::string> line =
      s.current && s.current->run_bill && s.current->run_bill->run_gen == s.current->run_gen &&
              s.current->pending_lifecycle == AiPending::none
          ? ai::bill_line(*s.current->run_bill)
          : std::nullopt;
  footer_->setVisible(line.has_value());
  if (line) footer_->setText(ui::qs(*line));
  if (!s.current) {
    // Dropping the snapshot forces a build when a state next appears, even if it equals the last
    // one drawn.
    built_.reset();
    return;
  }
  ui::DrawnFrom from = body_drawn_from(app, pal);
  // Before the first build there is no snapshot, which differs from any that is taken, so the body
  // is built then too.
  if (built_ != from) {
    built_ = std::move(from);
    build_body(app);
  }
  // Called whether or not the body was rebuilt, because the pills live in the lasting request form
  // and the save pill depends on the text being typed.
  render_prompts(app);
}

}  // namespace tessomar_desktop
