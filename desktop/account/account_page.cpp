/*
 * Builds a loading card and an account card in one column and shows one of them at a time,
 * depending on whether the account holds a status record. The widgets are made once, in the
 * constructor, mostly without text; each render then fills in texts, roles, visibility and opacity
 * from the account's state. A render is therefore needed before the page shows anything meaningful
 * and again after each change of that state. Control goes the other way only through the sign-out
 * link, which calls the account directly.
 */
#include "desktop/account/account_page.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/elided.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

namespace {

// The avatar's side; its role in the theme sheet rounds it to a circle of this size.
constexpr int kAvatar = 56;

}  // namespace

AccountPage::AccountPage(QWidget* parent, App& app) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  loading_ = new QWidget(this);
  loading_->setObjectName("account-loading");
  // Asks Qt to paint the background a style gives this plain widget; the two other containers with
  // an object name do the same.
  loading_->setAttribute(Qt::WA_StyledBackground);
  auto* loading_col = new QVBoxLayout(loading_);
  loading_col->setContentsMargins(20, 20, 20, 20);
  loading_text_ = ui::plain_label(loading_, "account-loading-text");
  loading_col->addWidget(loading_text_);
  column->addWidget(loading_);

  card_ = new QWidget(this);
  card_->setObjectName("account-card");
  card_->setAttribute(Qt::WA_StyledBackground);
  auto* card_col = new QVBoxLayout(card_);
  card_col->setContentsMargins(20, 20, 20, 20);
  card_col->setSpacing(6);

  auto* identity = new QWidget(card_);
  auto* identity_row = new QHBoxLayout(identity);
  identity_row->setContentsMargins(0, 0, 0, 0);
  identity_row->setSpacing(16);
  avatar_ = ui::plain_label(identity, "account-avatar");
  avatar_->setFixedSize(kAvatar, kAvatar);
  avatar_->setAlignment(Qt::AlignCenter);
  identity_row->addWidget(avatar_, 0, Qt::AlignVCenter);
  auto* lines = new QWidget(identity);
  auto* lines_col = new QVBoxLayout(lines);
  lines_col->setContentsMargins(0, 0, 0, 0);
  lines_col->setSpacing(4);
  name_ = new ui::ElidedLabel(lines, "account-name");
  email_ = new ui::ElidedLabel(lines, "account-email");
  // The column may shrink to nothing: each line then ends in "…".
  lines_col->addWidget(name_);
  lines_col->addWidget(email_);
  // The stretch of 1 gives the text column all the width the fixed avatar leaves, which is the
  // width the two lines are shortened to.
  identity_row->addWidget(lines, 1, Qt::AlignVCenter);
  card_col->addWidget(identity);

  actions_ = new QWidget(card_);
  actions_->setObjectName("account-actions");
  actions_->setAttribute(Qt::WA_StyledBackground);
  auto* actions_row = new QHBoxLayout(actions_);
  actions_row->setContentsMargins(0, 16, 0, 0);
  actions_row->setSpacing(16);
  logout_ = new ui::ClickLabel(actions_, "account-logout");
  logout_->setCursor(Qt::PointingHandCursor);
  // The link's callback may outlive the application object; the guarded pointer turns null then
  // and the activation does nothing.
  QPointer<App> owner(&app);
  ui::keyboard_button(logout_, ui::trq("account.logout_button"), true, [owner] {
    if (owner) owner->account().logout_account();
  });
  // The label takes ownership of the effect when it is set; the member is kept only so that render
  // can change the opacity.
  logout_opacity_ = new QGraphicsOpacityEffect(logout_);
  logout_->setGraphicsEffect(logout_opacity_);
  actions_row->addWidget(logout_, 0, Qt::AlignVCenter);
  // Takes up the rest of the row, which keeps the link at its start.
  actions_row->addStretch(1);
  card_col->addWidget(actions_);
  column->addWidget(card_);
}

// Reads the state and writes only to widgets, so it can be repeated at will. The palette goes
// unused here.
void AccountPage::render(const App& app, const Palette&) {
  const account::Account& account = app.account();
  const std::optional<AccountStatus>& status = account.state().status;
  // The two conditions are opposites, so both cards never show together.
  loading_->setVisible(!status);
  card_->setVisible(status.has_value());
  // The hidden card keeps its former texts; they are overwritten below before a later record is
  // seen.
  if (!status) {
    loading_text_->setText(ui::trq("account.loading"));
    ui::set_role(loading_text_, "account-loading-text");
    return;
  }
  avatar_->setText(ui::qs(status->avatar_initial()));
  ui::set_role(avatar_, "account-avatar");
  ui::set_role(name_, "account-name");
  ui::set_role(email_, "account-email");
  // The labels get the whole text and do the shortening themselves, so nothing is cut here.
  name_->set_full_text(ui::qs(status->display_name()));
  email_->set_full_text(ui::qs(status->email));
  // Looked up again on each render, not just at construction; the accessible name is copied from
  // it so that both stay the same.
  logout_->setText(ui::trq("account.logout_button"));
  logout_->setAccessibleName(logout_->text());
  ui::set_role(logout_, "account-logout");
  // Dimmed while a sign-in runs; the sign-out itself refuses then.
  logout_opacity_->setOpacity(account.state().login_running ? 0.5 : 1.0);
}

}  // namespace tessomar_desktop
