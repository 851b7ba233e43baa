/*
 * Builds and redraws the three modal dialogs for creating, editing and generating a typesetting
 * style. Each constructor lays out its widgets once, mostly without words, and render then fills
 * in translated texts, errors and button states from the settings state, so a change of language
 * or state needs only another render. Nothing is decided here: clicks and keys are passed to
 * Settings, which changes the state. The text inputs belong to Settings too, so what the user
 * types is read there and not from these views.
 */
#include "desktop/settings/style_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/page.h"
#include "desktop/components/richline.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/paper_calls.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

namespace {

QLabel* caption(QWidget* parent) {
  auto* label = new QLabel(parent);
  // QLabel guesses the format by default, so a text that looks like markup would otherwise be
  // rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  ui::set_role(label, "dialogs-caption");
  return label;
}

// The dialog's title and blurb, named for their looks.
void name_heading(QLabel* title, QLabel* blurb) {
  ui::set_role(title, "dialogs-title");
  ui::set_role(blurb, "dialogs-soft");
}

// The title in the display face of the window's language, at the title size.
void label_title(QLabel* title, const char* key) {
  title->setText(ui::trq(key));
  ui::set_title_face(title, 17);
}

// A labelled field of the column: its caption, then the input.
QLabel* add_field(QWidget* body, QVBoxLayout* column, TextInput* input) {
  // The caption is created empty and returned, so that the view can keep it and word it on each
  // render.
  QLabel* label = caption(body);
  column->addWidget(label);
  ui::set_role(input, "dialogs-input");
  // Only the height treatment depends on the mode: an input that is not single-line, such as the
  // one for the rules, gets a fixed 180 pixels.
  if (input->mode() == TextInput::Mode::single_line) {
    ui::dialog_field(input);
  } else {
    input->setFixedHeight(180);
  }
  column->addWidget(input);
  return label;
}

// Adds the row that shows a failure and lets its text be copied. The row is made once and stays in
// the column; render decides whether it is visible.
ui::ModalErrorRow* add_error_row(QWidget* body, QVBoxLayout* column, QPointer<App> owner) {
  auto* error = new ui::ModalErrorRow(body, [owner](const std::string& text) {
    if (owner) owner->copy_error_text(text);
  });
  column->addWidget(error);
  return error;
}

// The footer of a dialog of `modal`: a plain button that leaves and a primary one that acts, at the
// right, each doing its action on a click or a key.
QWidget* footer_of(QWidget* modal, std::array<const char*, 2> ids, std::array<ui::ClickLabel**, 2> made,
                   ui::Handler leave, ui::Handler act) {
  // made holds the addresses of the view's own button members, so they are filled in while the
  // footer is built. Index 0 is the button that leaves and index 1 the one that acts, in ids as
  // well as in made.
  auto* footer = new QWidget(modal);
  *made[0] = ui::guide_btn(footer, ids[0], QString(), false);
  *made[1] = ui::guide_btn(footer, ids[1], QString(), true);
  ui::on_click_or_key(*made[0], std::move(leave));
  ui::on_click_or_key(*made[1], std::move(act));
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  row->addWidget(*made[0]);
  row->addWidget(*made[1]);
  return footer;
}

}  // namespace

// Widgets are added in the order they appear from top to bottom. The three inputs are fetched from
// Settings, so they must exist before this view is constructed.
NewStyleDialogView::NewStyleDialogView(QWidget* parent, App& app) : ui::ModalView(parent) {
  // The callbacks hold a guarded pointer, which turns null when the App is destroyed, so a late
  // click does nothing instead of reaching a dead object.
  QPointer<App> owner(&app);
  auto* body = new QWidget(this);
  QVBoxLayout* column = ui::column_in(body, 10);
  title_ = ui::wrapped_label(body, "paper-new-title");
  blurb_ = ui::wrapped_label(body, "paper-new-blurb");
  name_heading(title_, blurb_);
  column->addWidget(title_);
  column->addWidget(blurb_);
  key_label_ = add_field(body, column, app.settings().style_key_input());
  name_label_ = add_field(body, column, app.settings().style_name_input());
  rules_label_ = add_field(body, column, app.settings().style_rules_input());
  error_ = add_error_row(body, column, owner);
  to_ai_ = new ui::ClickLabel(body, "paper-ai-style");
  to_ai_->setCursor(Qt::PointingHandCursor);
  ui::set_role(to_ai_, "dialogs-style-switch");
  // Switching drops this dialog and opens the AI one. While a save runs the dialog stays, and the
  // user gets the busy message instead.
  ui::keyboard_button(to_ai_, QString(), true, [owner] {
    if (owner) owner->settings().switch_to_ai_style();
  });
  column->addWidget(to_ai_, 0, Qt::AlignLeft);
  QWidget* footer = footer_of(this, {"paper-new-close", "paper-new-save"}, {&cancel_, &save_}, [owner] {
    if (owner) owner->settings().close_paper_new();
  }, [owner] {
    if (owner) owner->settings().submit_paper_new();
  });
  frame_parts(nullptr, body, footer);
}

// Safe to call with no dialog in the state: it returns before touching a widget, so the texts of
// the last render stay.
void NewStyleDialogView::render(const App& app, const Palette& pal) {
  const std::optional<NewStyleDialog>& d = app.settings().state().paper.new_style;
  if (!d) return;
  label_title(title_, "paper.new_title");
  ui::set_rich_line(blurb_, i18n::tr("paper.new_blurb"));
  key_label_->setText(ui::trq("paper.new_key"));
  name_label_->setText(ui::trq("paper.new_name"));
  rules_label_->setText(ui::trq("paper.new_body"));
  // Qt hides a widget when it is given a new parent, and these inputs were not made by this view,
  // so they are shown explicitly.
  for (TextInput* input : {app.settings().style_key_input(), app.settings().style_name_input(), app.settings().style_rules_input()}) input->show();
  // The row is hidden when there is no error, and the error is read only after the test, since the
  // optional may be empty.
  error_->setVisible(d->error.has_value());
  if (d->error) error_->render(pal, d->error->text());
  to_ai_->setText(ui::trq("paper.ai_entry"));
  // The accessible name was left empty at construction; it is set with the text so that both
  // follow the language.
  to_ai_->setAccessibleName(ui::trq("paper.ai_entry"));
  cancel_->setText(ui::trq("paper.new_cancel"));
  // While saving, only the wording of the button changes; the repeated press is turned away in
  // submit_paper_new.
  save_->setText(ui::trq(d->saving ? "paper.new_saving" : "paper.new_save"));
  ui::style_guide_btn(cancel_, false);
  ui::style_guide_btn(save_, true);
  render_frame();
}

EditStyleDialogView::EditStyleDialogView(QWidget* parent, App& app) : ui::ModalView(parent) {
  QPointer<App> owner(&app);
  auto* body = new QWidget(this);
  QVBoxLayout* column = ui::column_in(body, 10);
  title_ = ui::wrapped_label(body, "paper-edit-title");
  blurb_ = ui::wrapped_label(body, "paper-edit-blurb");
  name_heading(title_, blurb_);
  column->addWidget(title_);
  column->addWidget(blurb_);
  // The key stays: the default layout and the exports name the style by it.
  key_label_ = caption(body);
  column->addWidget(key_label_);
  // The key is a label and not an input: it can be selected with the mouse for copying, but not
  // edited.
  key_ = new QLabel(body);
  key_->setObjectName("paper-edit-key");
  key_->setTextFormat(Qt::PlainText);
  key_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ui::set_role(key_, "dialogs-soft");
  column->addWidget(key_);
  // These inputs are separate from those of the new-style dialog, so loading a stored style here
  // does not overwrite a new style that was typed but not saved.
  name_label_ = add_field(body, column, app.settings().edit_style_name_input());
  rules_label_ = add_field(body, column, app.settings().edit_style_rules_input());
  error_ = add_error_row(body, column, owner);
  QWidget* footer = footer_of(this, {"paper-edit-close", "paper-edit-save"}, {&cancel_, &save_}, [owner] {
    if (owner) owner->settings().close_paper_edit();
  }, [owner] {
    if (owner) owner->settings().submit_paper_edit();
  });
  frame_parts(nullptr, body, footer);
}

void EditStyleDialogView::render(const App& app, const Palette& pal) {
  const std::optional<EditStyleDialog>& d = app.settings().state().paper.edit_style;
  if (!d) return;
  label_title(title_, "paper.edit_title");
  ui::set_rich_line(blurb_, i18n::tr("paper.new_blurb"));
  key_label_->setText(ui::trq("paper.new_key"));
  // The key comes from the dialog's own state, not from the style list, so a refresh of the list
  // does not disturb it.
  key_->setText(ui::qs(d->slug));
  name_label_->setText(ui::trq("paper.new_name"));
  rules_label_->setText(ui::trq("paper.new_body"));
  app.settings().edit_style_name_input()->show();
  app.settings().edit_style_rules_input()->show();
  error_->setVisible(d->error.has_value());
  if (d->error) error_->render(pal, d->error->text());
  cancel_->setText(ui::trq("paper.new_cancel"));
  save_->setText(ui::trq(d->saving ? "paper.new_saving" : "paper.new_save"));
  ui::style_guide_btn(cancel_, false);
  ui::style_guide_btn(save_, true);
  render_frame();
}

AiStyleDialogView::AiStyleDialogView(QWidget* parent, App& app) : ui::ModalView(parent) {
  QPointer<App> owner(&app);
  auto* body = new QWidget(this);
  QVBoxLayout* column = ui::column_in(body, 10);
  title_ = ui::wrapped_label(body, "paper-ai-title");
  blurb_ = ui::wrapped_label(body, "paper-ai-blurb");
  name_heading(title_, blurb_);
  column->addWidget(title_);
  column->addWidget(blurb_);
  prompt_label_ = add_field(body, column, app.settings().ai_style_input());
  based_label_ = caption(body);
  column->addWidget(based_label_);
  auto* chips = new QWidget(body);
  auto* chip_row = new QHBoxLayout(chips);
  chip_row->setContentsMargins(0, 0, 0, 0);
  chip_row->setSpacing(6);
  // The chips and kBaseLayouts are matched by index here and in render, so the table needs at
  // least as many entries as bases_, which is four.
  for (std::size_t i = 0; i < bases_.size(); ++i) {
    // The key is copied into a string that the click handler owns, so the handler does not depend
    // on the loop's variable.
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
  error_ = add_error_row(body, column, owner);
  QWidget* footer = footer_of(this, {"paper-ai-close", "paper-ai-go"}, {&cancel_, &go_}, [owner] {
    if (owner) owner->settings().close_paper_ai_style();
  }, [owner] {
    if (owner) owner->settings().submit_paper_ai_style();
  });
  frame_parts(nullptr, body, footer);
}

void AiStyleDialogView::render(const App& app, const Palette& pal) {
  const std::optional<AiStyleDialog>& d = app.settings().state().paper.ai_style;
  if (!d) return;
  label_title(title_, "paper.ai_title");
  ui::set_rich_line(blurb_, i18n::tr("paper.ai_blurb"));
  prompt_label_->setText(ui::trq("paper.ai_prompt"));
  based_label_->setText(ui::trq("paper.ai_based"));
  app.settings().ai_style_input()->show();
  for (std::size_t i = 0; i < bases_.size(); ++i) {
    // With no base picked this is false for all chips; otherwise the chip whose key equals the
    // base is marked.
    const bool chosen = d->base && *d->base == paper::kBaseLayouts[i].key;
    bases_[i]->setText(ui::trq(paper::kBaseLayouts[i].name_key));
    // Read back from the label, so this has to follow the setText above.
    bases_[i]->setAccessibleName(bases_[i]->text());
    bases_[i]->setProperty("chosen", chosen);
    ui::set_role(bases_[i], chosen ? "dialogs-style-base-chosen" : "dialogs-style-base");
  }
  error_->setVisible(d->error.has_value());
  if (d->error) {
    // This dialog keeps a whole Failure where the other two keep a phrase. If someone has answered
    // ai_failure_text, that answer words it; otherwise the failure's own shown text is used.
    const auto& worded = app.settings().ai_failure_text;
    error_->render(pal, worded.answered() ? worded(*d->error) : d->error->shown().text());
  }
  // While it generates the dialog cannot be left, so there is no cancel to offer.
  cancel_->setVisible(!d->running);
  cancel_->setText(ui::trq("paper.ai_cancel"));
  go_->setText(ui::trq(d->running ? "paper.ai_running" : "paper.ai_go"));
  ui::style_guide_btn(cancel_, false);
  ui::style_guide_btn(go_, true);
  render_frame();
}

}  // namespace tessomar_desktop
