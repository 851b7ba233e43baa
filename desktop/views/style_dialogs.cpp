/*
 * Two modal dialogs that add a paper style: one takes a key, a name and the rules typed in by
 * hand, the other a prompt for the AI and a base layout. Each constructor builds the widgets once
 * and connects the buttons; render then fills in texts, colours and visibility from the settings
 * state. A click only calls an operation of Settings or App, and what it changed shows at the next
 * render. The text inputs come from Settings too and are only placed here.
 */
#include "desktop/views/style_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/richline.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/paper_calls.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

namespace {

// The format is plain so that a text with angle brackets shows as written; QLabel by default tries
// to detect markup. The text itself comes later, from style_caption.
QLabel* caption(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Text and colour are set together at each render, so a change of language or theme also reaches a
// caption built long before.
void style_caption(QLabel* label, const Palette& pal, const char* key) {
  label->setText(ui::trq(key));
  ui::set_style(label, QString("QLabel { font-size: 12px; color: %1; }").arg(ui::css(pal.ink_soft)));
}

void style_title(QLabel* title, const Palette& pal, const char* key) {
  title->setText(ui::trq(key));
  title->setFont(QFont(ui::display_family()));
  ui::set_style(title, QString("QLabel { font-size: 17px; font-weight: 700; color: %1; }").arg(ui::css(pal.ink)));
}

// Unlike the captions, the blurb goes through set_rich_line, which is given the translation
// straight from i18n::tr and not the result of trq.
void style_blurb(QLabel* blurb, const Palette& pal, const char* key) {
  ui::set_rich_line(blurb, i18n::tr(key));
  ui::set_style(blurb, QString("QLabel { font-size: 12.5px; color: %1; }").arg(ui::css(pal.ink_soft)));
}

// The stretch stands before both buttons and takes the spare width, which pushes them to the right
// end. The parent is returned so that a caller can build the row inside its call of frame_parts.
QWidget* footer_of(QWidget* parent, ui::ClickLabel* left, ui::ClickLabel* right) {
  auto* row = new QHBoxLayout(parent);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  row->addWidget(left);
  row->addWidget(right);
  return parent;
}

}  // namespace

// The order of the addWidget calls is the order from top to bottom. Captions and buttons have no
// text yet; the first render gives it to them.
NewStyleDialogView::NewStyleDialogView(QWidget* parent, App& app) : ui::ModalView(parent) {
  const Palette pal = theme::pal(app.shell().look().theme);
  // The callbacks hold a QPointer, which turns null when the App is destroyed, so a click that
  // comes after that does nothing instead of using a dangling reference.
  QPointer<App> owner(&app);
  auto* body = new QWidget(this);
  QVBoxLayout* column = ui::column_in(body, 10);
  title_ = ui::wrapped_label(body, "paper-new-title");
  blurb_ = ui::wrapped_label(body, "paper-new-blurb");
  column->addWidget(title_);
  column->addWidget(blurb_);
  key_label_ = caption(body);
  column->addWidget(key_label_);
  column->addWidget(app.settings().style_key_input());
  name_label_ = caption(body);
  column->addWidget(name_label_);
  column->addWidget(app.settings().style_name_input());
  rules_label_ = caption(body);
  column->addWidget(rules_label_);
  // The fixed height keeps the dialog's size independent of how long the rules are.
  app.settings().style_rules_input()->setFixedHeight(180);
  column->addWidget(app.settings().style_rules_input());
  error_ = new ui::ModalErrorRow(body, [owner](const std::string& text) {
    if (owner) owner->copy_error_text(text);
  });
  column->addWidget(error_);
  to_ai_ = new ui::ClickLabel(body, "paper-ai-style");
  to_ai_->setCursor(Qt::PointingHandCursor);
  ui::keyboard_button(to_ai_, QString(), true, [owner] {
    if (owner) owner->settings().switch_to_ai_style();
  });
  // AlignLeft keeps the label at its own width; without it the column would stretch the label, and
  // its click area and focus border, over the whole row.
  column->addWidget(to_ai_, 0, Qt::AlignLeft);
  auto* footer = new QWidget(this);
  cancel_ = ui::guide_btn(footer, pal, "paper-new-close", QString(), false);
  save_ = ui::guide_btn(footer, pal, "paper-new-save", QString(), true);
  ui::on_click_or_key(cancel_, [owner] {
    if (owner) owner->settings().close_paper_new();
  });
  ui::on_click_or_key(save_, [owner] {
    if (owner) owner->settings().submit_paper_new();
  });
  frame_parts(nullptr, body, footer_of(footer, cancel_, save_));
}

void NewStyleDialogView::render(const App& app, const Palette& pal) {
  const std::optional<NewStyleDialog>& d = app.settings().state().paper.new_style;
  // Everything below reads through the optional, so without an open dialog the widgets are left as
  // they last were.
  if (!d) return;
  style_title(title_, pal, "paper.new_title");
  style_blurb(blurb_, pal, "paper.new_blurb");
  style_caption(key_label_, pal, "paper.new_key");
  style_caption(name_label_, pal, "paper.new_name");
  style_caption(rules_label_, pal, "paper.new_body");
  // In Qt a widget that was hidden explicitly stays hidden when its parent is shown, so the inputs
  // are shown by their own call.
  for (TextInput* input : {app.settings().style_key_input(), app.settings().style_name_input(), app.settings().style_rules_input()}) input->show();
  error_->setVisible(d->error.has_value());
  // Filled only when there is an error, since an empty optional must not be dereferenced.
  if (d->error) error_->render(pal, *d->error);
  to_ai_->setText(ui::trq("paper.ai_entry"));
  to_ai_->setAccessibleName(ui::trq("paper.ai_entry"));
  // The transparent border takes the same 1px as the focus border, so the text does not shift when
  // the focus comes or goes.
  to_ai_->set_style(QString("QLabel { font-size: 12.5px; color: %1; border: 1px solid transparent; border-radius: 4px; }"
                            " QLabel:focus { border-color: %2; }")
                        .arg(ui::css(pal.accent_ink), ui::css(pal.accent)));
  cancel_->setText(ui::trq("paper.new_cancel"));
  save_->setText(ui::trq(d->saving ? "paper.new_saving" : "paper.new_save"));
  ui::style_guide_btn(cancel_, pal, false);
  ui::style_guide_btn(save_, pal, true);
  render_frame(pal);
}

// Built like the dialog above, but with one prompt input, a row of chips for the base layout and
// no link to the other dialog.
AiStyleDialogView::AiStyleDialogView(QWidget* parent, App& app) : ui::ModalView(parent) {
  const Palette pal = theme::pal(app.shell().look().theme);
  QPointer<App> owner(&app);
  auto* body = new QWidget(this);
  QVBoxLayout* column = ui::column_in(body, 10);
  title_ = ui::wrapped_label(body, "paper-ai-title");
  blurb_ = ui::wrapped_label(body, "paper-ai-blurb");
  column->addWidget(title_);
  column->addWidget(blurb_);
  prompt_label_ = caption(body);
  column->addWidget(prompt_label_);
  column->addWidget(app.settings().ai_style_input());
  based_label_ = caption(body);
  column->addWidget(based_label_);
  auto* chips = new QWidget(body);
  auto* chip_row = new QHBoxLayout(chips);
  chip_row->setContentsMargins(0, 0, 0, 0);
  chip_row->setSpacing(6);
  // bases_ and paper::kBaseLayouts run in parallel: chip i stands for layout i here and in render.
  // The table needs at least as many entries as there are chips, and its order is the order of the
  // row.
  for (std::size_t i = 0; i < bases_.size(); ++i) {
    // A string of its own, copied into the callback below, so that each chip keeps its key after
    // the loop has moved on.
    const std::string key(paper::kBaseLayouts[i].key);
    bases_[i] = new ui::ClickLabel(chips, nullptr);
    bases_[i]->setObjectName(QString::fromStdString("paper-ai-base-" + key));
    bases_[i]->setCursor(Qt::PointingHandCursor);
    ui::keyboard_button(bases_[i], QString(), true, [owner, key] {
      if (owner) owner->settings().pick_paper_ai_base(key);
    });
    chip_row->addWidget(bases_[i]);
  }
  chip_row->addStretch(1);
  column->addWidget(chips);
  error_ = new ui::ModalErrorRow(body, [owner](const std::string& text) {
    if (owner) owner->copy_error_text(text);
  });
  column->addWidget(error_);
  auto* footer = new QWidget(this);
  cancel_ = ui::guide_btn(footer, pal, "paper-ai-close", QString(), false);
  go_ = ui::guide_btn(footer, pal, "paper-ai-go", QString(), true);
  ui::on_click_or_key(cancel_, [owner] {
    if (owner) owner->settings().close_paper_ai_style();
  });
  ui::on_click_or_key(go_, [owner] {
    if (owner) owner->settings().submit_paper_ai_style();
  });
  frame_parts(nullptr, body, footer_of(footer, cancel_, go_));
}

void AiStyleDialogView::render(const App& app, const Palette& pal) {
  const std::optional<AiStyleDialog>& d = app.settings().state().paper.ai_style;
  if (!d) return;
  style_title(title_, pal, "paper.ai_title");
  style_blurb(blurb_, pal, "paper.ai_blurb");
  style_caption(prompt_label_, pal, "paper.ai_prompt");
  style_caption(based_label_, pal, "paper.ai_based");
  app.settings().ai_style_input()->show();
  for (std::size_t i = 0; i < bases_.size(); ++i) {
    // Without a base in the state no chip is chosen; otherwise it is the one whose key equals the
    // base.
    const bool chosen = d->base && *d->base == paper::kBaseLayouts[i].key;
    bases_[i]->setText(ui::trq(paper::kBaseLayouts[i].name_key));
    bases_[i]->setAccessibleName(bases_[i]->text());
    // The style sheet does not select on this property; the colours are picked by `chosen`
    // directly, so both have to be set from the same value.
    bases_[i]->setProperty("chosen", chosen);
    bases_[i]->set_style(
        QString("QLabel { font-size: 12px; padding: 4px 10px; border-radius: 12px; border: 1px solid %1; color: %2;"
                " background: %3; } QLabel:focus { border-color: %4; }")
            .arg(ui::css(chosen ? pal.accent : pal.line), ui::css(chosen ? pal.accent_ink : pal.ink_soft),
                 chosen ? ui::css(pal.accent_soft) : QString("transparent"), ui::css(pal.accent)));
  }
  error_->setVisible(d->error.has_value());
  if (d->error) error_->render(pal, *d->error);
  // While it generates the dialog cannot be left, so there is no cancel to offer.
  cancel_->setVisible(!d->running);
  // A hidden widget takes no room in the row, so the other button keeps its place at the right
  // end. The text is set even then, ready for when the button shows again.
  cancel_->setText(ui::trq("paper.ai_cancel"));
  go_->setText(ui::trq(d->running ? "paper.ai_running" : "paper.ai_go"));
  ui::style_guide_btn(cancel_, pal, false);
  ui::style_guide_btn(go_, pal, true);
  render_frame(pal);
}

}  // namespace tessomar_desktop
