/*
 * Shows the first waiting recovery offer as a modal and hands the chosen answer to the save. The
 * constructor builds the widgets once, without text; render() then fills them from the front of
 * the save's `recovery_offers` on each pass, so the dialog keeps no offer of its own, only the
 * path of the journal it last gave the focus for. A click goes to answer_recovery(), which works
 * on that same first offer. Focus is handled apart from the text, and both showEvent() and
 * render() ask for it.
 */
#include "desktop/save/recovery_offer_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <ctime>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/page.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"

namespace tessomar_desktop {

namespace {

namespace utf8 = tessomar_common::utf8;

// The end of a text is where the words a crash kept are: this many characters of it are shown.
constexpr std::size_t kEndingChars = 60;

// Counts characters rather than bytes, so the cut never splits a multi-byte character. With 100
// characters left after trimming, the first 40 are skipped and the last 60 stay, or fewer when the
// cut lands on white space, which is trimmed as well. A text of 60 or less comes back without the
// ellipsis.
std::string ending_of(std::string_view text) {
  const std::string_view trimmed = utf8::trim_end(text);
  const std::size_t chars = utf8::count_chars(trimmed);
  if (chars <= kEndingChars) return std::string(trimmed);
  return "…" + std::string(utf8::trim_start(trimmed.substr(utf8::char_to_byte(trimmed, chars - kEndingChars))));
}

std::string local_time(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &local);
  return out;
}

}  // namespace

RecoveryOfferDialog::RecoveryOfferDialog(QWidget* parent, App& app) : ui::ModalView(parent), app_(&app) {
  title_ = ui::wrapped_label(this, "recovery-title");
  ui::set_role(title_, "dialogs-title");
  QWidget* header = ui::modal_header(this, title_);
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  body_ = ui::wrapped_label(body, "recovery-body");
  journal_label_ = ui::wrapped_label(body, "recovery-journal-label");
  journal_text_ = ui::wrapped_label(body, "recovery-journal-text");
  card_label_ = ui::wrapped_label(body, "recovery-card-label");
  card_text_ = ui::wrapped_label(body, "recovery-card-text");
  hint_ = ui::wrapped_label(body, "recovery-hint");
  ui::set_role(body_, "dialogs-body");
  ui::set_role(journal_label_, "dialogs-caption");
  ui::set_role(card_label_, "dialogs-caption");
  ui::set_role(journal_text_, "dialogs-recovery-text");
  ui::set_role(card_text_, "dialogs-recovery-text");
  ui::set_role(hint_, "dialogs-hint");
  column->addWidget(body_);
  column->addSpacing(4);
  for (QLabel* label : {journal_label_, journal_text_, card_label_, card_text_}) column->addWidget(label);
  column->addSpacing(4);
  column->addWidget(hint_);
  auto* footer = new QWidget(this);
  auto* buttons = new QHBoxLayout(footer);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  // The click handlers hold this guarded pointer instead of the reference, so a click after the
  // App is destroyed does nothing.
  QPointer<App> owner(&app);
  // Tab order follows creation order: the answers from left to right.
  keep_ = ui::guide_btn(footer, "recovery-keep-card", QString(), false);
  take_ = ui::guide_btn(footer, "recovery-take-journal", QString(), false);
  both_ = ui::guide_btn(footer, "recovery-keep-both", QString(), true);
  for (auto [button, answer] : {std::pair{keep_, RecoveryAnswer::keep_card}, std::pair{take_, RecoveryAnswer::take_journal},
                                std::pair{both_, RecoveryAnswer::keep_both}}) {
    // The init-capture copies the binding, so each handler keeps its own answer once the loop has
    // ended.
    ui::on_click_or_key(button, [owner, answer = answer] {
      if (owner) owner->save().answer_recovery(answer);
    });
  }
  buttons->addStretch(1);
  buttons->addWidget(keep_);
  buttons->addWidget(take_);
  buttons->addWidget(both_);
  frame_parts(header, body, footer);
}

void RecoveryOfferDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  take_keyboard();
}

void RecoveryOfferDialog::take_keyboard() {
  // Visibility is tested before the key is stored: marking an offer as served while the dialog is
  // hidden would leave the later show without focus.
  if (!app_ || app_->save().state().recovery_offers.empty() || !isVisible()) return;
  const std::string key = app_->save().state().recovery_offers.front().found.file.string();
  // Further passes for the same journal stop here, so an answer the author reached with Tab keeps
  // the focus.
  if (focused_for_ == key) return;
  focused_for_ = key;
  both_->setFocus(Qt::OtherFocusReason);
}

void RecoveryOfferDialog::render(const App& app) {
  if (app.save().state().recovery_offers.empty()) {
    focused_for_.clear();
    return;
  }
  const RecoveryOffer& offer = app.save().state().recovery_offers.front();
  // An offer without a card id stands for a card that is gone; this one flag picks the wording and
  // the visible parts below.
  const bool gone = !offer.card_id;
  const std::string when = local_time(offer.found.written);
  title_->setText(ui::trq("recovery.title"));
  ui::set_title_face(title_, 17);
  body_->setText(ui::qs(i18n::trf(gone ? "recovery.gone_body" : "recovery.body", {{"title", offer.title}, {"time", when}})));
  const auto count = [](std::string_view text) { return std::to_string(data::word_count(text)); };
  journal_label_->setText(ui::qs(i18n::trf("recovery.journal_label", {{"n", count(offer.found.text)}})));
  journal_text_->setText(ui::qs(ending_of(offer.found.text)));
  card_label_->setVisible(!gone);
  card_text_->setVisible(!gone);
  // An offer with a card id must carry `card_text` too, since it is dereferenced here without a
  // test.
  if (!gone) {
    card_label_->setText(ui::qs(i18n::trf("recovery.card_label", {{"n", count(*offer.card_text)}})));
    card_text_->setText(ui::qs(ending_of(*offer.card_text)));
  }
  const std::string copy = i18n::trf("recovery.copy_title", {{"title", offer.title}});
  hint_->setText(gone ? ui::qs(i18n::trf("recovery.gone_hint", {{"title", offer.title}}))
                      : ui::qs(i18n::trf("recovery.hint", {{"copy", copy}})));
  // A card that is gone has nothing to keep or to overwrite: its text becomes a card, or goes.
  take_->setVisible(!gone);
  // Only the labels change for a gone card: the discard button still sends keep_card, and the
  // button that makes a new card still sends keep_both.
  keep_->setText(ui::trq(gone ? "recovery.gone_drop" : "recovery.keep_card"));
  take_->setText(ui::trq("recovery.take_journal"));
  both_->setText(ui::trq(gone ? "recovery.gone_take" : "recovery.keep_both"));
  // Runs after the labels are set, because the accessible name is a copy of the button's text at
  // this moment.
  for (ui::ClickLabel* button : {keep_, take_, both_}) button->setAccessibleName(button->text());
  ui::style_guide_btn(keep_, false);
  ui::style_guide_btn(take_, false);
  ui::style_guide_btn(both_, true);
  render_frame(true);
  // When one offer replaces another in a dialog already on screen, no show event comes, so the
  // focus is asked for here too.
  take_keyboard();
}

}  // namespace tessomar_desktop
