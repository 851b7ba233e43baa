/*
 * Shows the state of the multi-selection and offers to clear or combine it. The constructor builds
 * and wires the widgets once, with empty texts; each `render` then refills the texts and the
 * combine button's state from `Cards`. Clicks go straight to `Cards`, and nothing about the
 * selection is kept here.
 */
#include "desktop/cards/card_multi_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/button.h"
#include "desktop/components/role.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

CardMultiBar::CardMultiBar(QWidget* parent, App& app)
    : QWidget(parent), count_(new QLabel(this)), hint_(new ui::ElidedLabel(this, "cardbar-hint")),
      clear_(ui::secondary_button(this, "cardbar-clear", QString())),
      combine_(ui::primary_button(this, "cardbar-combine", QString())) {
  setObjectName("cardbar");
  setAttribute(Qt::WA_StyledBackground);
  count_->setObjectName("cardbar-count");
  count_->setTextFormat(Qt::PlainText);
  ui::set_role(count_, "cardbar-count");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(8);
  row->addWidget(count_);
  row->addWidget(hint_, 1);
  row->addWidget(clear_);
  row->addWidget(combine_);
  // The pointer turns null when the app is destroyed, so a click arriving after that does nothing.
  QPointer<App> owner(&app);
  connect(clear_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->cards().clear_multi_select();
  });
  connect(combine_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->cards().do_merge_selected();
  });
  hide();
}

void CardMultiBar::render(const App& app) {
  const std::size_t n = app.cards().state().multi_selected_ids.size();
  const std::optional<std::string_view> blocked = app.cards().merge_blocked_reason();
  count_->setText(ui::qs(i18n::trf("cardbar.selected", {{"n", std::to_string(n)}})));
  // A blocking reason wins over the count. Otherwise one selected card asks for a second, and two
  // or more get the other hint.
  const QString hint = ui::trq(blocked ? *blocked : n < 2 ? "cardbar.how_need_two" : "cardbar.how_more");
  hint_->set_full_text(hint);
  hint_->setToolTip(hint);
  clear_->setText(ui::trq("cardbar.clear"));
  combine_->setText(ui::trq("action.merge_selected_short"));
  // The same condition as `card_menu::offers_merge_selected`; keep them in step so the bar and the
  // menu agree.
  combine_->setEnabled(n >= 2 && !blocked);
  ui::set_role(hint_, blocked ? "cardbar-hint-blocked" : "cardbar-hint");
}

}  // namespace tessomar_desktop
