/*
 * Builds three modal boxes over the library's state. The constructors create the widgets once and
 * wire them to Library operations; each render copies the current state and translated texts into
 * them, and returns at once while the optional state behind its box is empty. A press changes
 * nothing in the box directly: it goes to the Library, and the next render shows what the Library
 * made of it. The text inputs of the settings box come from the library, which fills and reads
 * them, so the box only styles and places them.
 */
#include "desktop/library/project_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

namespace {

using tessomar_common::CardFormat;

// The card formats a project can give new cards, in the order the pills show them.
constexpr std::array<std::pair<CardFormat, const char*>, 3> kFormats = {
    {{CardFormat::md, "psettings.fmt_md"}, {CardFormat::txt, "psettings.fmt_txt"}, {CardFormat::typ, "psettings.fmt_typ"}}};

// A library operation the press runs, unless `App` is gone by then.
std::function<void()> call(App& app, void (library::Library::*method)()) {
  // The lambda takes no argument, so the same function serves as the frame's callback and as a
  // slot for clicked, whose checked flag Qt drops.
  return [owner = QPointer<App>(&app), method] {
    if (owner) (owner->library().*method)();
  };
}

}  // namespace

// labels_ and pills_ start as null pointers and are filled by index in the loops below, so render
// may run only after the constructor has finished.
ProjectSettingsDialog::ProjectSettingsDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "psettings-scrim", "pm-settings-box", "psettings-body", 440,
                      call(app, &library::Library::close_project_settings)),
      labels_{}, pills_{}, cancel_(ui::secondary_button(this, "project.settings_cancel", QString())),
      save_(ui::primary_button(this, "project.settings_save", QString())) {
  // The order is tied to keys in render: index 0 is the title and index 1 the author. Swapping
  // them here alone would put each label over the wrong input.
  const std::array<QWidget*, 2> inputs = {app.library().psettings_title_input(), app.library().psettings_author_input()};
  auto* pill_row = new QWidget(this);
  auto* pills = new QHBoxLayout(pill_row);
  pills->setContentsMargins(0, 0, 0, 0);
  pills->setSpacing(6);
  QPointer<App> owner(&app);
  // Pill i stands for kFormats[i] here and again in render, so both loops must walk the same
  // table; the size of pills_ has to follow the table's.
  for (std::size_t i = 0; i < kFormats.size(); ++i) {
    const std::string name = "psf-" + std::string(tessomar_common::format_name(kFormats[i].first));
    pills_[i] = new ui::ClickLabel(pill_row, name.c_str());
    pills_[i]->setCursor(Qt::PointingHandCursor);
    ui::set_role(pills_[i], "dialogs-psettings-format");
    // The format is captured by value because the loop index no longer exists when the click
    // comes.
    pills_[i]->on_click([owner, fmt = kFormats[i].first] {
      if (owner) owner->library().pick_project_settings_format(fmt);
    });
    pills->addWidget(pills_[i]);
  }
  pills->addStretch(1);
  for (QWidget* input : inputs) {
    ui::set_role(input, "dialogs-psettings-input");
    input->setMinimumHeight(32);
  }
  // There are three labels but two inputs: i = 0 and 1 take inputs[0] and inputs[1], and i = 2
  // falls through to the row of pills.
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    auto* field = new QVBoxLayout();
    field->setSpacing(6);
    labels_[i] = ui::wrapped_label(this, "psettings-label");
    ui::set_role(labels_[i], "dialogs-soft");
    field->addWidget(labels_[i]);
    QWidget* control = i < inputs.size() ? inputs[i] : pill_row;
    field->addWidget(control);
    control->show();
    body()->addLayout(field);
  }
  footer()->addWidget(cancel_);
  footer()->addWidget(save_);
  connect(cancel_, &QPushButton::clicked, this, call(app, &library::Library::close_project_settings));
  connect(save_, &QPushButton::clicked, this, call(app, &library::Library::save_project_settings));
}

// Leaves both text inputs alone: open_project_settings fills them once, and a redraw, such as the
// one after choosing a format, must not overwrite what the user has typed since.
void ProjectSettingsDialog::render(const App& app) {
  if (!app.library().state().project_settings_form) return;
  const CardFormat fmt = app.library().state().project_settings_form->fmt;
  heading()->setText(ui::trq("project.settings_heading"));
  const std::array<const char*, 3> keys = {"project.settings_name", "project.settings_author", "project.settings_fmt"};
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    labels_[i]->setText(ui::trq(keys[i]));
  }
  // The formats in the table differ, so at most one pill is chosen. With fmt at txt, i = 1 gets
  // the chosen role and the other two are set back to the plain one.
  for (std::size_t i = 0; i < pills_.size(); ++i) {
    const bool chosen = fmt == kFormats[i].first;
    pills_[i]->setText(ui::trq(kFormats[i].second));
    pills_[i]->setProperty("chosen", chosen);
    ui::set_role(pills_[i], chosen ? "dialogs-psettings-format-chosen" : "dialogs-psettings-format");
  }
  cancel_->setText(ui::trq("project.settings_cancel"));
  save_->setText(ui::trq("project.settings_save"));
  render_frame(18);
}

// The confirming control is a ClickLabel rather than a QPushButton, so its handler is passed to
// danger_button, while the cancel button is connected through its clicked signal. Dismissing the
// frame and pressing cancel run the same operation.
ProjectDeleteDialog::ProjectDeleteDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "pdelete-scrim", "pm-danger-box", "pm-danger-content", 400,
                      call(app, &library::Library::cancel_project_delete)),
      text_(ui::wrapped_label(this, "pm-danger-body")), cancel_(ui::secondary_button(this, "project.delete_cancel", QString())),
      confirm_(ui::danger_button(this, "pdelete-confirm", "project.delete_confirm",
                                 call(app, &library::Library::confirm_project_delete))) {
  ui::set_role(text_, "dialogs-body");
  body()->addWidget(text_);
  footer()->addWidget(cancel_);
  footer()->addWidget(confirm_);
  connect(cancel_, &QPushButton::clicked, this, call(app, &library::Library::cancel_project_delete));
}

// The name comes from the confirmation stored by open_project_delete, not from the current rows,
// so the text keeps naming the project that was asked about even if the list changes meanwhile.
void ProjectDeleteDialog::render(const App& app) {
  if (!app.library().state().delete_project_confirm) return;
  heading()->setText(ui::trq("project.delete_heading"));
  text_->setText(ui::qs(i18n::trf("project.delete_body", {{"name", app.library().state().delete_project_confirm->title}})));
  cancel_->setText(ui::trq("project.delete_cancel"));
  confirm_->setText(ui::trq("project.delete_confirm"));
  render_frame(17);
}

TrashPurgeDialog::TrashPurgeDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "trash-purge-scrim", "trash-box", "trash-purge-content", 400,
                      call(app, &library::Library::cancel_purge)),
      text_(ui::wrapped_label(this, "trash-purge-body")), cancel_(ui::secondary_button(this, "project.delete_cancel", QString())),
      confirm_(ui::danger_button(this, "trash-purge-confirm", "trash.purge_confirm",
                                 call(app, &library::Library::confirm_purge))) {
  ui::set_role(text_, "dialogs-body");
  body()->addWidget(text_);
  footer()->addWidget(cancel_);
  footer()->addWidget(confirm_);
  connect(cancel_, &QPushButton::clicked, this, call(app, &library::Library::cancel_purge));
}

// Turns the pending scope into heading, question and button label. The heading starts as the one
// for all projects, and each other branch replaces it.
void TrashPurgeDialog::render(const App& app) {
  if (!app.library().state().trash.purge) return;
  using namespace trash_scope;
  const TrashScope& scope = *app.library().state().trash.purge;
  const char* title_key = "trash.purge_proj_heading";
  std::string body;
  if (std::holds_alternative<AllProjects>(scope)) {
    body = i18n::trf("trash.purge_body", {{"n", std::to_string(app.library().state().trash.projects.size())}});
  } else if (std::holds_alternative<AllCards>(scope)) {
    title_key = "trash.purge_card_heading";
    // Trashed cards are counted in the cards' state, whereas trashed projects are counted in the
    // library's own.
    body = i18n::trf("trash.purge_body", {{"n", std::to_string(app.cards().state().trash.cards.size())}});
  } else if (const auto* card = std::get_if<OneCard>(&scope)) {
    title_key = "trash.rm_one_heading";
    body = i18n::trf("trash.rm_one_body", {{"t", card->name}});
  } else {
    // This branch takes OneProject for granted: std::get throws for any other alternative, so a
    // scope added to the variant needs its own branch before this one.
    title_key = "trash.rm_book_heading";
    body = i18n::trf("trash.rm_book_body", {{"t", std::get<OneProject>(scope).title}});
  }
  // Emptying a whole list and removing a single item carry different labels on the confirming
  // button.
  const bool whole_list = std::holds_alternative<AllProjects>(scope) || std::holds_alternative<AllCards>(scope);
  heading()->setText(ui::trq(title_key));
  text_->setText(ui::qs(body));
  cancel_->setText(ui::trq("project.delete_cancel"));
  confirm_->setText(ui::trq(whole_list ? "trash.purge_confirm" : "trash.rm_one"));
  render_frame(17);
}

}  // namespace tessomar_desktop
