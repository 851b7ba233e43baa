/*
 * Draws three modal dialogs over a preference asset: its detail, its editor and the confirmation
 * of its deletion. Each constructor builds the widgets once, with the buttons still unlabelled,
 * and wires the buttons to Settings; render then fills in the texts and looks from the Settings
 * state and ends with render_frame. The dialogs keep no copy of that state: a button calls
 * Settings, and a later render shows the outcome. When the state a dialog needs is not set, render
 * returns early and leaves the widgets as they were.
 */
#include "desktop/settings/pref_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/page.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/pref_grid.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

namespace {

namespace prefs = settings::prefs;
namespace utf8 = tessomar_common::utf8;

// The stretch comes first, so the buttons a dialog adds afterwards sit together at the far end of
// the row.
QHBoxLayout* footer_row(QWidget* footer) {
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  return row;
}

// A labelled line of the detail: the label 40 px wide, then the value taking the rest.
QWidget* field_row(QWidget* parent, QLabel*& label, QLabel*& value) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  label = new QLabel(row);
  // Plain text is set because a QLabel otherwise guesses the format, and an author's note
  // containing markup would be drawn as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFixedWidth(40);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  value = new QLabel(row);
  value->setTextFormat(Qt::PlainText);
  value->setWordWrap(true);
  line->addWidget(label, 0, Qt::AlignTop);
  line->addWidget(value, 1);
  return row;
}

// The title in the display face of the window's language at the title size; its ink comes from its
// role.
void style_title(QLabel* title) {
  // Each render calls this again, so the title's face can follow a change of language while the
  // dialog exists.
  ui::set_title_face(title, 17);
  ui::set_role(title, "dialogs-title");
}

// What the detail shows: the title, the note and, for a rule, where it came from.
struct DetailText {
  std::string title;
  std::string why;
  // Set only for rules; the row for it is hidden when there is none.
  std::optional<std::string> from;
  bool pending = false;
};

// Finds what the detail names in the current listing and gathers its texts, or gives none when it
// is no longer there. The state holds only kind, key and rule number, so each call looks the asset
// up afresh and nothing stale is shown after the listing changes.
std::optional<DetailText> detail_text(const App& app) {
  const PrefsState& p = app.settings().state().prefs;
  if (!p.detail) return std::nullopt;
  const prefs::PreferenceItem* item = prefs::find_item(p.kinds, p.detail->kind, p.detail->key);
  if (item == nullptr) return std::nullopt;
  DetailText out;
  // The mark belongs to the stored item, so the rules of one set share it.
  out.pending = item->pending.has_value();
  if (p.detail->kind == "rule") {
    // For a rule the key names the set and n the rule's place within it, counted as rules_of
    // numbers them. The item can still exist while this rule is gone, so a second check is needed.
    const std::optional<prefs::RuleItem> rule = prefs::rule_at(p.kinds, p.detail->key, p.detail->n);
    if (!rule) return std::nullopt;
    out.title = tessomar_workspace::preference_list::rule_label(*rule);
    out.why = rule->why;
    out.from = std::string(i18n::tr(rule->from_ignore ? "prefs.from_ignore_long" : "prefs.from_manual_long"));
  } else {
    out.title = prefs::title_of(*item);
    out.why = item->why;
  }
  return out;
}

}  // namespace

PrefDetailDialog::PrefDetailDialog(QWidget* parent, App& app) : ui::ModalView(parent) {
  title_ = ui::wrapped_label(this, "pd-title");
  QWidget* header = ui::modal_header(this, title_);
  auto* body = new QWidget(this);
  QVBoxLayout* column = ui::column_in(body, 10);
  why_row_ = field_row(body, why_label_, why_);
  why_row_->setObjectName("pd-why");
  from_row_ = field_row(body, from_label_, from_);
  from_row_->setObjectName("pd-from");
  pending_ = new QLabel(body);
  pending_->setObjectName("pd-pending");
  pending_->setTextFormat(Qt::PlainText);
  column->addWidget(why_row_);
  column->addWidget(from_row_);
  // The alignment keeps the label at its own width; without it the column would stretch it across
  // the dialog.
  column->addWidget(pending_, 0, Qt::AlignLeft);
  auto* footer = new QWidget(this);
  QHBoxLayout* buttons = footer_row(footer);
  // The pointer turns null when the App is destroyed, so a late click does nothing instead of
  // reaching a dead object.
  QPointer<App> owner(&app);
  close_ = ui::guide_btn(footer, "pd-close", QString(), false);
  edit_ = ui::guide_btn(footer, "pd-edit", QString(), false);
  delete_ = ui::guide_btn(footer, "pd-del", QString(), true);
  ui::on_click_or_key(close_, [owner] {
    if (owner) owner->settings().close_pref_detail();
  });
  ui::on_click_or_key(edit_, [owner] {
    if (owner) owner->settings().edit_from_detail();
  });
  ui::on_click_or_key(delete_, [owner] {
    if (owner) owner->settings().delete_from_detail();
  });
  buttons->addWidget(close_);
  buttons->addWidget(edit_);
  buttons->addWidget(delete_);
  frame_parts(header, body, footer);
}

// Uses the same lookup as render, so the two agree on whether there is something to show.
bool PrefDetailDialog::drawable(const App& app) { return detail_text(app).has_value(); }

void PrefDetailDialog::render(const App& app) {
  const std::optional<DetailText> text = detail_text(app);
  if (!text) return;
  title_->setText(ui::qs(text->title));
  style_title(title_);
  // A blank note hides its whole row, label included. Its text is still set below, so no note from
  // an earlier asset remains in the hidden label.
  why_row_->setVisible(!utf8::is_blank(text->why));
  why_label_->setText(ui::trq("prefs.detail_why"));
  why_->setText(ui::qs(text->why));
  from_row_->setVisible(text->from.has_value());
  from_label_->setText(ui::trq("prefs.detail_from"));
  from_->setText(ui::qs(text->from.value_or("")));
  // The rows take their looks once the dialog shows, as their sheets were set: the body's scroll
  // area keeps the size its rows asked for when first measured, and with it the box's height.
  for (QLabel* l : {why_label_, from_label_}) ui::set_role(l, "dialogs-pref-label");
  for (QLabel* l : {why_, from_}) ui::set_role(l, "dialogs-soft");
  pending_->setVisible(text->pending);
  pending_->setText(ui::trq("prefs.pending"));
  ui::set_role(pending_, "dialogs-pref-pending");
  close_->setText(ui::trq("prefs.close"));
  edit_->setText(ui::trq("prefs.edit"));
  delete_->setText(ui::trq("prefs.delete"));
  // The detail is set here, since detail_text gave a value. Rules get no edit button: each is only
  // a part of its set's content.
  edit_->setVisible(app.settings().state().prefs.detail->kind != "rule");
  // The flags repeat those the buttons were made with in the constructor and must stay in step
  // with them.
  ui::style_guide_btn(close_, false);
  ui::style_guide_btn(edit_, false);
  ui::style_guide_btn(delete_, true);
  render_frame();
}

// Builds the editor around two input fields that Settings hands out, so the typed text can be read
// there when the save button calls submit_pref_edit.
PrefEditDialog::PrefEditDialog(QWidget* parent, App& app) : ui::ModalView(parent) {
  title_ = ui::wrapped_label(this, "pref-edit-title");
  QWidget* header = ui::modal_header(this, title_);
  auto* body = new QWidget(this);
  QVBoxLayout* column = ui::column_in(body, 10);
  activates_ = ui::wrapped_label(body, "pref-edit-activates");
  ui::set_role(activates_, "dialogs-caption");
  column->addWidget(activates_);
  name_label_ = new QLabel(body);
  name_label_->setTextFormat(Qt::PlainText);
  ui::set_role(name_label_, "dialogs-caption");
  column->addWidget(name_label_);
  // The fields of the style dialogs: a single line the height of a dialog field, the text clear of
  // the border.
  ui::set_role(app.settings().pref_name_input(), "dialogs-input");
  ui::dialog_field(app.settings().pref_name_input());
  column->addWidget(app.settings().pref_name_input());
  // Qt hides a widget when its parent changes, so each borrowed field is shown explicitly after it
  // joins the column.
  app.settings().pref_name_input()->show();
  content_label_ = new QLabel(body);
  content_label_->setTextFormat(Qt::PlainText);
  ui::set_role(content_label_, "dialogs-caption");
  column->addWidget(content_label_);
  ui::set_role(app.settings().pref_content_input(), "dialogs-input");
  app.settings().pref_content_input()->setFixedHeight(220);
  column->addWidget(app.settings().pref_content_input());
  app.settings().pref_content_input()->show();
  notice_ = ui::wrapped_label(body, "pref-edit-notice");
  ui::set_role(notice_, "dialogs-warn");
  column->addWidget(notice_);
  auto* footer = new QWidget(this);
  QHBoxLayout* buttons = footer_row(footer);
  QPointer<App> owner(&app);
  cancel_ = ui::guide_btn(footer, "pref-edit-cancel", QString(), false);
  save_ = ui::guide_btn(footer, "pref-edit-save", QString(), true);
  ui::on_click_or_key(cancel_, [owner] {
    if (owner) owner->settings().cancel_pref_edit();
  });
  ui::on_click_or_key(save_, [owner] {
    if (owner) owner->settings().submit_pref_edit();
  });
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  frame_parts(header, body, footer);
}

// Refreshes the labels, the notice and the buttons but never touches the two input fields, so a
// render in the middle of an edit doesn't overwrite what the author has typed.
void PrefEditDialog::render(const App& app) {
  const PrefsState& p = app.settings().state().prefs;
  if (!p.edit_target) return;
  title_->setText(ui::trq("prefs.edit_title"));
  style_title(title_);
  // The target is a pair of kind and slug. If the item has left the listing the editor still
  // draws, and only the line about activation is hidden.
  const prefs::PreferenceItem* item = prefs::find_item(p.kinds, p.edit_target->first, p.edit_target->second);
  activates_->setVisible(item != nullptr && item->pending.has_value());
  activates_->setText(ui::trq("prefs.save_activates"));
  name_label_->setText(ui::trq("prefs.field_name"));
  content_label_->setText(ui::trq("prefs.field_content"));
  notice_->setVisible(p.notice.has_value());
  notice_->setText(ui::qs(p.notice ? p.notice->text() : std::string()));
  cancel_->setText(ui::trq("prefs.cancel"));
  // While a save runs only the label changes here; the button is not disabled, so a second click
  // still reaches submit_pref_edit.
  save_->setText(ui::trq(p.busy ? "prefs.saving" : "prefs.save"));
  ui::style_guide_btn(cancel_, false);
  ui::style_guide_btn(save_, true);
  render_frame();
}

PrefDeleteDialog::PrefDeleteDialog(QWidget* parent, App& app) : ui::ModalView(parent) {
  title_ = ui::wrapped_label(this, "pref-del-title");
  QWidget* header = ui::modal_header(this, title_);
  auto* body = new QWidget(this);
  // The blurb is the body's only widget; it is created and stored in the same expression that adds
  // it.
  ui::column_in(body, 0)->addWidget(blurb_ = ui::wrapped_label(body, "pref-del-blurb"));
  ui::set_role(blurb_, "dialogs-body");
  auto* footer = new QWidget(this);
  QHBoxLayout* buttons = footer_row(footer);
  QPointer<App> owner(&app);
  cancel_ = ui::guide_btn(footer, "pref-del-cancel", QString(), false);
  go_ = ui::guide_btn(footer, "pref-del-go", QString(), true);
  ui::on_click_or_key(cancel_, [owner] {
    if (owner) owner->settings().cancel_delete_pref();
  });
  ui::on_click_or_key(go_, [owner] {
    if (owner) owner->settings().confirm_delete_pref();
  });
  buttons->addWidget(cancel_);
  buttons->addWidget(go_);
  frame_parts(header, body, footer);
}

// Asks about the deletion held in the state, naming it by the label recorded there rather than by
// a lookup in the listing.
void PrefDeleteDialog::render(const App& app) {
  const std::optional<PendingDelete>& pending = app.settings().state().prefs.delete_confirm;
  if (!pending) return;
  title_->setText(ui::qs(i18n::trf("prefs.del_title", {{"name", pending->label}})));
  style_title(title_);
  // A rule count means that a whole set is at stake, so the text states the number: a count of 3
  // fills "n" with "3". Without a count the general text is used.
  blurb_->setText(pending->rule_count
                      ? ui::qs(i18n::trf("prefs.del_blurb_set", {{"n", std::to_string(*pending->rule_count)}}))
                      : ui::trq("prefs.del_blurb"));
  cancel_->setText(ui::trq("prefs.cancel"));
  go_->setText(ui::trq("prefs.del_go"));
  ui::style_guide_btn(cancel_, false);
  ui::style_guide_btn(go_, true);
  render_frame();
}

}  // namespace tessomar_desktop
