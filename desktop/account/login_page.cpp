/*
 * Builds the sign-in page's widgets once, in the constructor, and fills in their texts, roles and
 * visibility on each render. The page holds nothing about the sign-in itself: a click calls an
 * operation of the account, that changes the account's state, and the next render reads the state
 * back. The state chooses between two bodies in one card, the idle one with the start label and
 * the one with the device code, above a shared row of buttons. The card must exist before either
 * body is built, since both are parented to it.
 */
#include "desktop/account/login_page.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/quotes.h"

namespace tessomar_desktop {

namespace {

// Text keys, not texts, so a change of language shows at the next render. The count must stay
// equal to the size of sell_text_ and sell_dot_ in the header, which are indexed by the same
// loops.
constexpr std::array<const char*, 3> kSellPoints = {"login.gate.sell_local", "login.gate.sell_free",
                                                    "login.gate.sell_for"};
// Together with kCardPadding this fixes the room for the address line: 440 - 2 * 28 = 384 pixels,
// the width render cuts it to.
constexpr int kCardWidth = 440;
constexpr int kFootnoteWidth = 420;
constexpr int kFootnotePx = 12;
constexpr int kCardPadding = 28;

}  // namespace

// The app is not kept as a member; it goes only to the builders whose click handlers need it, and
// render gets it anew each time.
LoginPage::LoginPage(QWidget* parent, App& app) : QWidget(parent) {
  setObjectName("login-page");
  // A subclass of QWidget does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(22);
  column->setAlignment(Qt::AlignCenter);

  column->addWidget(build_brand(), 0, Qt::AlignHCenter);
  column->addWidget(build_card(app), 0, Qt::AlignHCenter);

  footnote_ = ui::plain_label(this, "login-footnote");
  footnote_->setWordWrap(true);
  footnote_->setAlignment(Qt::AlignCenter);
  footnote_->setFixedWidth(kFootnoteWidth);
  column->addWidget(footnote_, 0, Qt::AlignHCenter);
}

QWidget* LoginPage::build_brand() {
  auto* brand = new QWidget(this);
  brand->setObjectName("login-brand");
  auto* brand_col = new QVBoxLayout(brand);
  brand_col->setContentsMargins(0, 0, 0, 0);
  brand_col->setSpacing(8);
  badge_ = ui::plain_label(brand, "login-badge");
  badge_->setFixedSize(64, 64);
  badge_->setAlignment(Qt::AlignCenter);
  title_ = ui::plain_label(brand, "login-title");
  subtitle_ = ui::plain_label(brand, "login-subtitle");
  brand_col->addWidget(badge_, 0, Qt::AlignHCenter);
  brand_col->addWidget(title_, 0, Qt::AlignHCenter);
  brand_col->addWidget(subtitle_, 0, Qt::AlignHCenter);
  quote_ = ui::plain_label(brand, "login-quote");
  quote_->setAlignment(Qt::AlignCenter);
  quote_source_ = ui::plain_label(brand, "login-quote-source");
  brand_col->addSpacing(6);
  brand_col->addWidget(quote_, 0, Qt::AlignHCenter);
  brand_col->addWidget(quote_source_, 0, Qt::AlignHCenter);
  return brand;
}

QWidget* LoginPage::build_card(App& app) {
  card_ = new QWidget(this);
  card_->setObjectName("login-card");
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setFixedWidth(kCardWidth);
  // The card takes ownership of the effect, and a widget has room for just one, so setting another
  // graphics effect on the card would delete the shadow.
  auto* shadow = new QGraphicsDropShadowEffect(card_);
  shadow->setBlurRadius(40);
  shadow->setOffset(0, 12);
  shadow->setColor(QColor(0, 0, 0, 40));
  card_->setGraphicsEffect(shadow);
  auto* card_col = new QVBoxLayout(card_);
  card_col->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  card_col->setSpacing(18);

  card_col->addWidget(build_idle(app));
  // Adds its two widgets to the layout itself, so the order is idle body, code body, buttons.
  // Hidden widgets take no room in a box layout, which lets the card fit whichever body is
  // visible.
  build_code_page(app, card_col);
  return card_;
}

QWidget* LoginPage::build_idle(App& app) {
  // The handlers hold a QPointer, which turns null when the app is destroyed, so a click that
  // comes later does nothing.
  QPointer<App> owner(&app);
  idle_ = new QWidget(card_);
  auto* idle = idle_;
  auto* idle_col = new QVBoxLayout(idle);
  idle_col->setContentsMargins(0, 0, 0, 0);
  idle_col->setSpacing(18);
  auto* sells = new QWidget(idle);
  auto* sells_col = new QVBoxLayout(sells);
  sells_col->setContentsMargins(0, 0, 0, 0);
  sells_col->setSpacing(10);
  for (std::size_t i = 0; i < kSellPoints.size(); ++i) {
    auto* row = new QWidget(sells);
    auto* row_l = new QHBoxLayout(row);
    row_l->setContentsMargins(0, 0, 0, 0);
    row_l->setSpacing(10);
    sell_dot_[i] = ui::plain_label(row);
    sell_dot_[i]->setFixedSize(6, 6);
    sell_text_[i] = ui::plain_label(row);
    row_l->addWidget(sell_dot_[i], 0, Qt::AlignVCenter);
    row_l->addWidget(sell_text_[i], 1);
    sells_col->addWidget(row);
  }
  idle_col->addWidget(sells);
  start_ = new ui::ClickLabel(idle, "login-start");
  start_->setAlignment(Qt::AlignCenter);
  start_->on_click([owner] {
    // While connecting the label stays visible with another text, so its click must be ignored
    // here; start_device_login refuses a second start as well.
    if (owner && !owner->account().state().login_running) owner->account().start_device_login();
  });
  idle_col->addWidget(start_);
  companion_problem_ = ui::plain_label(idle, "login-companion-problem");
  companion_problem_->setWordWrap(true);
  idle_col->addWidget(companion_problem_);
  return idle;
}

void LoginPage::build_code_page(App& app, QVBoxLayout* card_col) {
  QPointer<App> owner(&app);
  code_page_ = new QWidget(card_);
  auto* code_page = code_page_;
  auto* code_col = new QVBoxLayout(code_page);
  code_col->setContentsMargins(0, 0, 0, 0);
  code_col->setSpacing(14);
  pending_label_ = ui::plain_label(code_page, "login-pending-label");
  code_ = ui::plain_label(code_page, "login-code");
  uri_ = ui::plain_label(code_page, "login-uri");
  // Ignored keeps a long address from widening the card through the label's size hint. The label
  // is also added without an alignment below, so it gets the full width and centres its text
  // itself.
  uri_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Parented to the card and not to the code body, because hiding the code body would hide its
  // children too.
  auto* buttons = new QWidget(card_);
  auto* buttons_row = new QHBoxLayout(buttons);
  buttons_row->setContentsMargins(0, 0, 0, 0);
  buttons_row->setSpacing(16);
  buttons_row->setAlignment(Qt::AlignCenter);
  open_browser_ = new ui::ClickLabel(buttons, "login-open-browser");
  cancel_ = new ui::ClickLabel(buttons, "login-cancel");
  for (ui::ClickLabel* b : {open_browser_, cancel_}) {
    b->setCursor(Qt::PointingHandCursor);
    buttons_row->addWidget(b);
  }
  open_browser_->on_click([owner] {
    if (owner) owner->account().open_device_verification();
  });
  cancel_->on_click([owner] {
    if (owner) owner->account().cancel_device_login();
  });
  code_col->addWidget(pending_label_, 0, Qt::AlignHCenter);
  code_col->addWidget(code_, 0, Qt::AlignHCenter);
  code_col->addWidget(uri_);
  card_col->addWidget(code_page);
  // The buttons go under either state: a companion that never reports a code must not keep the
  // window on "Connecting…" for good, so cancel shows while connecting too.
  buttons_ = buttons;
  card_col->addWidget(buttons);
}

void LoginPage::render(const App& app, const Palette&) {
  // Read once, so that the title, the quote and their roles agree within one pass.
  const bool english = i18n::EN.load();
  badge_->setText(ui::trq("brand.badge"));
  ui::set_role(badge_, "login-badge");
  title_->setText(ui::trq("login.gate.title"));
  ui::set_role(title_, english ? "login-title-en" : "login-title-zh");
  subtitle_->setText(ui::trq("login.gate.subtitle"));
  ui::set_role(subtitle_, "login-subtitle");
  const quotes::Quote quote = quotes::pick(english ? quotes::kGateEn : quotes::kGateZh);
  quote_->setText(ui::qs(quote.sentence));
  quote_source_->setText(ui::trq("quote.source_prefix") + ui::qs(quote.source));
  ui::set_role(quote_, english ? "login-quote-en" : "login-quote-zh");
  ui::set_role(quote_source_, "login-quote-source");

  // A waiting code wins over connecting, since login_running stays true while the code is shown.
  // After a done event the code is dropped but login_running is not, so the page goes back to its
  // connecting look, with cancel, until the status answer arrives.
  const bool code_shown = app.account().state().login_pending.has_value();
  const bool connecting = app.account().state().login_running;
  idle_->setVisible(!code_shown);
  code_page_->setVisible(code_shown);
  buttons_->setVisible(code_shown || connecting);
  open_browser_->setVisible(code_shown);
  cancel_->setText(ui::trq("account.cancel"));
  ui::set_role(cancel_, "login-cancel");
  // Just the visible body is refreshed; the other may hold old texts, which are replaced in the
  // pass that shows it again.
  if (!code_shown) {
    for (std::size_t i = 0; i < kSellPoints.size(); ++i) {
      sell_text_[i]->setText(ui::trq(kSellPoints[i]));
      ui::set_role(sell_text_[i], "login-sell");
      ui::set_role(sell_dot_[i], "login-sell-dot");
    }
    start_->setText(ui::trq(connecting ? "login.gate.connecting" : "login.gate.start"));
    start_->setCursor(connecting ? Qt::ArrowCursor : Qt::PointingHandCursor);
    ui::set_role(start_, connecting ? "login-start-connecting" : "login-start");
    const std::optional<i18n::Phrase>& problem = app.account().state().companion_problem;
    companion_problem_->setVisible(problem.has_value());
    companion_problem_->setText(problem ? ui::qs(problem->text()) : QString());
    ui::set_role(companion_problem_, "login-problem");
  } else {
    // Valid only in this branch, where code_shown has established that a code is present.
    const LoginPending& pending = *app.account().state().login_pending;
    pending_label_->setText(ui::trq("account.pending_label"));
    ui::set_role(pending_label_, "login-pending");
    code_->setText(ui::qs(pending.user_code));
    ui::set_role(code_, "login-code");
    // One line, cut at the right end when too long for the card, measured in the font its role gives.
    const QString uri = ui::qs(pending.verification_uri);
    ui::set_role(uri_, "login-uri");
    // Applies the style sheet now; without it a label not yet shown could still report its default
    // font, and the address would be cut at the wrong place.
    uri_->ensurePolished();
    uri_->setText(uri_->fontMetrics().elidedText(uri, Qt::ElideRight, kCardWidth - 2 * kCardPadding));
    uri_->setAlignment(Qt::AlignCenter);
    open_browser_->setText(ui::trq("account.open_browser"));
    ui::set_role(open_browser_, "login-open-browser");
  }
  const QString footnote = ui::trq("login.gate.footnote");
  footnote_->setText(footnote);
  // The role's size is the footnote's kFootnotePx.
  ui::set_role(footnote_, "login-footnote");
  // The pixel size is set on a copy, which serves for measuring alone and leaves the label's own
  // font as it is.
  QFont font = footnote_->font();
  font.setPixelSize(kFootnotePx);
  // The label keeps its width (the headings above share the column it sets); equal side margins
  // narrow only the text.
  const int side = (kFootnoteWidth - ui::balanced_wrap_width(QFontMetrics(font), footnote, kFootnoteWidth)) / 2;
  // With a balanced width of 300 each side gets (420 - 300) / 2 = 60 pixels; an odd remainder
  // loses one pixel to the integer division.
  footnote_->setContentsMargins(side, 0, side, 0);
}

}  // namespace tessomar_desktop
