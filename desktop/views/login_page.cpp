/*
 * Builds the sign-in page's widgets once, in the constructor, and leaves them without text until
 * `render` fills them in. The card holds two sibling blocks, one for before a device code exists
 * and one that shows the code, with a row of text buttons under both. `render` reads the account's
 * state, shows the block that fits it and sets texts, colours and cursors again. Clicks change no
 * widget here: they call the account, and its new state becomes visible at the next `render`.
 */
#include "desktop/views/login_page.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/page.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/quotes.h"

namespace tessomar_desktop {

namespace {

// These are translation keys, looked up at each `render`, so a change of language reaches them
// without building the rows again. The length must stay that of `sell_text_` and `sell_dot_`,
// which the loops fill and read with the same index.
constexpr std::array<const char*, 3> kSellPoints = {"login.gate.sell_local", "login.gate.sell_free",
                                                    "login.gate.sell_for"};
// The outer width, padding included: the content has 440 - 2 * 28 = 384 px, which is the room
// `render` gives the address line.
constexpr int kCardWidth = 440;
constexpr int kFootnoteWidth = 420;
// Used both in the footnote's style and in the font that measures it. If the two differed, the
// line breaks would be worked out for another size than the one drawn.
constexpr int kFootnotePx = 12;
constexpr int kCardPadding = 28;

}  // namespace

LoginPage::LoginPage(QWidget* parent, App& app) : QWidget(parent) {
  setObjectName("login-page");
  // A QWidget subclass does not paint a style sheet's background by itself. Without this attribute
  // the page colour that `render` sets would not show.
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(22);
  column->setAlignment(Qt::AlignCenter);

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
  column->addWidget(brand, 0, Qt::AlignHCenter);

  card_ = new QWidget(this);
  card_->setObjectName("login-card");
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setFixedWidth(kCardWidth);
  // `setGraphicsEffect` gives the effect to the card, and a widget holds one effect at a time:
  // setting another on the card would delete this shadow.
  auto* shadow = new QGraphicsDropShadowEffect(card_);
  shadow->setBlurRadius(40);
  shadow->setOffset(0, 12);
  shadow->setColor(QColor(0, 0, 0, 40));
  card_->setGraphicsEffect(shadow);
  auto* card_col = new QVBoxLayout(card_);
  card_col->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  card_col->setSpacing(18);

  // The click handlers outlive this constructor, so they hold a QPointer. It turns null when the
  // `App` is destroyed, and a click after that does nothing.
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
  // Each row is a dot of fixed size and a text with stretch 1, so the text takes the rest of the
  // width. The 6 px square becomes a circle through the 3 px radius set in `render`.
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
  // The label still takes clicks while a login is running, since `render` changes only its look
  // and cursor then. This check keeps a second click from starting another login.
  start_->on_click([owner] {
    if (owner && !owner->account().state().login_running) owner->account().start_device_login();
  });
  idle_col->addWidget(start_);
  companion_problem_ = ui::plain_label(idle, "login-companion-problem");
  companion_problem_->setWordWrap(true);
  idle_col->addWidget(companion_problem_);
  card_col->addWidget(idle);

  code_page_ = new QWidget(card_);
  auto* code_page = code_page_;
  auto* code_col = new QVBoxLayout(code_page);
  code_col->setContentsMargins(0, 0, 0, 0);
  code_col->setSpacing(14);
  pending_label_ = ui::plain_label(code_page, "login-pending-label");
  code_ = ui::plain_label(code_page, "login-code");
  uri_ = ui::plain_label(code_page, "login-uri");
  // With the policy Ignored, the address's own length does not count in the layout, so a long
  // address cannot ask for more width than the card has.
  uri_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
  // Added without an alignment, unlike the two labels above, so that the label spans the card's
  // width. `render` centres the text inside it instead.
  code_col->addWidget(uri_);
  card_col->addWidget(code_page);
  // The buttons go under either state: a companion that never reports a code must not keep the
  // window on "Connecting…" for good, so cancel shows while connecting too.
  buttons_ = buttons;
  card_col->addWidget(buttons);
  column->addWidget(card_, 0, Qt::AlignHCenter);

  footnote_ = ui::plain_label(this, "login-footnote");
  footnote_->setWordWrap(true);
  footnote_->setAlignment(Qt::AlignCenter);
  footnote_->setFixedWidth(kFootnoteWidth);
  column->addWidget(footnote_, 0, Qt::AlignHCenter);
}

void LoginPage::render(const App& app, const Palette& pal) {
  using ui::css;
  ui::set_style(this, QString("QWidget#login-page { background: %1; }").arg(css(pal.bg)));
  badge_->setText(ui::trq("brand.badge"));
  ui::set_style(badge_, QString("QLabel { background: %1; color: %2; border-radius: 18px; font-size: 30px; font-weight: 700; }")
                            .arg(css(pal.btn), css(pal.on_accent)));
  title_->setText(ui::trq("login.gate.title"));
  ui::set_style(title_, QString("QLabel { font-family: \"%1\"; font-size: 26px; color: %2; }")
                            .arg(ui::display_family(), css(pal.ink)));
  subtitle_->setText(ui::trq("login.gate.subtitle"));
  ui::set_style(subtitle_, QString("QLabel { font-size: 14px; color: %1; }").arg(css(pal.ink_soft)));
  // The list follows the language flag as it stands at this pass, so a switch of language changes
  // the quote together with the other texts.
  const quotes::Quote quote = quotes::pick(i18n::EN.load() ? quotes::kGateEn : quotes::kGateZh);
  quote_->setText(ui::qs(quote.sentence));
  quote_source_->setText(ui::trq("quote.source_prefix") + ui::qs(quote.source));
  ui::set_style(quote_, QString("QLabel { font-family: \"%1\"; font-size: 15px; color: %2; }")
                            .arg(ui::display_family(), css(pal.ink)));
  ui::set_style(quote_source_, QString("QLabel { font-size: 12px; color: %1; }").arg(css(pal.ink_faint)));
  ui::set_style(card_, QString("QWidget#login-card { background: %1; border: 1px solid %2; border-radius: 16px; }")
                           .arg(css(pal.surface), css(pal.line)));

  // A pending code decides first. With a code, the code block and both buttons show, whether or
  // not `connecting` is set. Running without a code shows the idle block with Cancel alone, and
  // with neither the idle block stands without buttons.
  const bool code_shown = app.account().state().login_pending.has_value();
  const bool connecting = app.account().state().login_running;
  idle_->setVisible(!code_shown);
  code_page_->setVisible(code_shown);
  buttons_->setVisible(code_shown || connecting);
  open_browser_->setVisible(code_shown);
  cancel_->setText(ui::trq("account.cancel"));
  cancel_->set_style(QString("QLabel { font-size: 13px; color: %1; } QLabel:hover { color: %2; }")
                         .arg(css(pal.ink_soft), css(pal.ink)));
  // Only the block on show is filled. The hidden one keeps its old texts and gets new ones in the
  // pass that makes it visible.
  if (!code_shown) {
    for (std::size_t i = 0; i < kSellPoints.size(); ++i) {
      sell_text_[i]->setText(ui::trq(kSellPoints[i]));
      ui::set_style(sell_text_[i], QString("QLabel { font-size: 13.5px; color: %1; }").arg(css(pal.ink)));
      ui::set_style(sell_dot_[i], QString("QLabel { background: %1; border-radius: 3px; }").arg(css(pal.accent)));
    }
    start_->setText(ui::trq(connecting ? "login.gate.connecting" : "login.gate.start"));
    start_->setCursor(connecting ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Connecting: the whole button at 60 % opacity.
    const float alpha = connecting ? 0.6f : 1.0f;
    // The factor multiplies the alpha a colour already has: an opaque colour goes to 0.6, and one
    // at 0.5 goes to 0.3. Background and text are faded separately, so both need it.
    const QString base = QString("QLabel { background: %1; color: %2; border-radius: 12px; padding: 12px 0; "
                                 "font-size: 15px; font-weight: 700; }")
                             .arg(css(pal.btn.with_alpha(pal.btn.a * alpha)),
                                  css(pal.on_accent.with_alpha(pal.on_accent.a * alpha)));
    // The hover rule is left out while connecting, so the faded button does not light up under the
    // pointer as if it could be pressed.
    start_->set_style(connecting ? base : base + QString("QLabel:hover { background: %1; }").arg(css(pal.btn_hover)));
    const std::optional<std::string>& problem = app.account().state().companion_problem;
    // Hidden when there is no problem, so that the empty label takes no room or spacing under the
    // button.
    companion_problem_->setVisible(problem.has_value());
    companion_problem_->setText(problem ? ui::qs(*problem) : QString());
    ui::set_style(companion_problem_, QString("QLabel { font-size: 13px; color: %1; }").arg(css(pal.danger)));
  } else {
    // This branch is reached only when the optional holds a value, which the dereference needs.
    const LoginPending& pending = *app.account().state().login_pending;
    pending_label_->setText(ui::trq("account.pending_label"));
    ui::set_style(pending_label_, QString("QLabel { font-size: 14px; color: %1; }").arg(css(pal.ink)));
    code_->setText(ui::qs(pending.user_code));
    ui::set_style(code_, QString("QLabel { font-size: 24px; font-weight: 700; color: %1; background: %2; "
                                 "border-radius: 10px; padding: 10px 16px; }")
                             .arg(css(pal.accent_ink), css(pal.accent_soft)));
    // One line, cut at the right end when too long for the card.
    const QString uri = ui::qs(pending.verification_uri);
    // The style goes on before the text is measured, because where the address is cut depends on
    // the label's font.
    ui::set_style(uri_, QString("QLabel { font-size: 12px; color: %1; }").arg(css(pal.ink_soft)));
    uri_->setText(uri_->fontMetrics().elidedText(uri, Qt::ElideRight, kCardWidth - 2 * kCardPadding));
    uri_->setAlignment(Qt::AlignCenter);
    open_browser_->setText(ui::trq("account.open_browser"));
    open_browser_->set_style(QString("QLabel { font-size: 13px; font-weight: 500; color: %1; }").arg(css(pal.accent_ink)));
  }
  const QString footnote = ui::trq("login.gate.footnote");
  footnote_->setText(footnote);
  ui::set_style(footnote_, QString("QLabel { font-size: %1px; color: %2; }").arg(kFootnotePx).arg(css(pal.ink_faint)));
  // The size is set on a copy of the font by hand, so the measuring does not depend on the label
  // having taken up its new style.
  QFont font = footnote_->font();
  font.setPixelSize(kFootnotePx);
  // The label keeps its width (the headings above share the column it sets); equal side margins
  // narrow only the text.
  const int side = (kFootnoteWidth - ui::balanced_wrap_width(QFontMetrics(font), footnote, kFootnoteWidth)) / 2;
  // A balanced width of 360 gives (420 - 360) / 2 = 30 px on each side. The division rounds down,
  // so an odd remainder leaves the text one pixel more than asked, not less: 361 gives 29 and a
  // room of 362.
  footnote_->setContentsMargins(side, 0, side, 0);
}

}  // namespace tessomar_desktop
