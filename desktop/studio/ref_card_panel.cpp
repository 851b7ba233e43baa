/*
 * Draws the reference card beside the editor from the studio's state and turns clicks into calls
 * on the studio. The constructor builds the fixed widgets once and wires their callbacks; render
 * then sets texts and visibility from StudioState and the session, without changing either. Picker
 * rows are made in render when more are needed and are reused by later passes. A click goes to
 * toggle_ref_switch, open_ref_card or close_ref_card, and its outcome shows at the next render.
 */
#include "desktop/studio/ref_card_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/session/session.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

RefCardPanel::RefCardPanel(QWidget* parent, App& app)
    : QWidget(parent), owner_(&app), switch_(new ui::ClickLabel(this, "ref-switch")), switch_title_(new QLabel(this)),
      close_(new ui::ClickLabel(this, "ref-close")), picker_(new QWidget(this)), no_candidates_(new QLabel(picker_)),
      markdown_(new QTextBrowser(this)), empty_(new QLabel(this)) {
  setObjectName("ref-card-panel");
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  header->setObjectName("ref-header");
  header->setAttribute(Qt::WA_StyledBackground);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(16, 13, 16, 13);
  auto* title_column = new QVBoxLayout();
  title_column->setSpacing(1);
  title_column->addWidget(switch_);
  title_column->addWidget(switch_title_);
  header_row->addLayout(title_column);
  header_row->addStretch(1);
  close_->setFixedSize(28, 28);
  close_->setAlignment(Qt::AlignCenter);
  close_->setText(QStringLiteral("✕"));
  header_row->addWidget(close_);
  column->addWidget(header);
  // The callbacks hold a guarded pointer, which turns null when the window's App is destroyed, so
  // a late click does nothing.
  QPointer<App> owner(&app);
  switch_->setCursor(Qt::PointingHandCursor);
  switch_->on_click([owner] {
    if (owner) owner->studio().toggle_ref_switch();
  });
  ui::text_tooltip(switch_, "ref.switch_tip");
  close_->setCursor(Qt::PointingHandCursor);
  close_->on_click([owner] {
    if (owner) owner->studio().close_ref_card();
  });
  ui::text_tooltip(close_, "ref.close_tip");

  picker_->setObjectName("ref-picker");
  picker_->setAttribute(Qt::WA_StyledBackground);
  auto* picker_column = new QVBoxLayout(picker_);
  picker_column->setContentsMargins(12, 8, 12, 8);
  // The search field belongs to the studio's side, where toggle_ref_switch clears and focuses it;
  // adding it to this layout makes it a child of picker_.
  picker_column->addWidget(app.studio().ref_switch_input());
  // Rows get a layout of their own, so that rows added later still land between the search field
  // and the no-candidates label.
  picker_rows_ = new QVBoxLayout();
  picker_rows_->setSpacing(0);
  picker_column->addLayout(picker_rows_);
  no_candidates_->setTextFormat(Qt::PlainText);
  picker_column->addWidget(no_candidates_);
  column->addWidget(picker_);

  markdown_->setObjectName("ref-card-md");
  markdown_->setReadOnly(true);
  // A QTextBrowser would otherwise follow a clicked link itself and put the target in place of the
  // card's text.
  markdown_->setOpenLinks(false);
  markdown_->setFrameShape(QFrame::NoFrame);
  column->addWidget(markdown_, 1);
  empty_->setObjectName("ref-empty");
  empty_->setTextFormat(Qt::PlainText);
  empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(empty_, 1);
  // Titles are the user's text: with the label's default format, one that looks like markup would
  // be drawn as rich text.
  switch_title_->setTextFormat(Qt::PlainText);
}

void RefCardPanel::render(const App& app, const Palette& pal) {
  const StudioState& s = app.studio().state();
  // The card is looked up afresh on each pass, so an id the session does not know counts as no
  // reference and hides the panel's parts.
  const Card* ref = s.ref_card_id ? app.session().card(*s.ref_card_id) : nullptr;
  // This must come before the finer visibility rules below: it shows all direct children, and the
  // picker, the Markdown and the empty note are then hidden again where they do not apply.
  for (QWidget* part : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) part->setVisible(ref != nullptr);
  if (ref == nullptr) return;
  switch_->setText(ui::trq("ref.title") + "  ▾");
  ui::set_role(switch_, "editor-ref-switch");
  switch_title_->setText(switch_title_->fontMetrics().elidedText(ui::qs(studio::has_name(ref->title)), Qt::ElideRight, 220));
  ui::set_role(switch_title_, "editor-ref-title");
  ui::set_role(close_, "editor-ref-close");

  picker_->setVisible(s.ref_switch_open);
  if (s.ref_switch_open) {
    app.studio().ref_switch_input()->set_placeholder(ui::trq("ref.switch_placeholder"));
    const auto found = app.studio().ref_candidates();
    QPointer<App> owner = owner_;
    // The pool of rows grows but does not shrink. With 3 rows and 5 cards found, rows 3 and 4 are
    // added here; if a later query finds 2, rows 2 to 4 are hidden below.
    while (candidates_.size() < found.size()) {
      const std::size_t i = candidates_.size();
      const std::string id = "ref-cand-" + std::to_string(i);
      auto* row = new ui::ClickLabel(picker_, id.c_str());
      row->setCursor(Qt::PointingHandCursor);
      row->setTextFormat(Qt::RichText);
      // A row is reused for other cards, so it captures its index and looks the id up at the
      // moment of the click.
      row->on_click([this, owner, i] {
        if (owner && i < candidate_ids_.size()) owner->studio().open_ref_card(candidate_ids_[i]);
      });
      picker_rows_->addWidget(row);
      candidates_.push_back(row);
    }
    // The ids are rebuilt in the order of the rows, so that candidate_ids_[i] is the card row i
    // shows; the list ends where the hidden rows begin.
    candidate_ids_.clear();
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      candidates_[i]->setVisible(i < found.size());
      if (i >= found.size()) continue;
      candidate_ids_.push_back(found[i].first);
      const Card* c = app.session().card(found[i].first);
      // The row is rich text, so title and snippet are escaped before they go in. The colours are
      // written into the markup, which is why it is built again on each pass.
      QString text = QString("<div style=\"font-size: 12.5px; color: %1;\">%2</div>")
                         .arg(ui::css(pal.ink), ui::qs(studio::has_name(c ? c->title : std::string())).toHtmlEscaped());
      // A snippet comes with cards found by their prose; ref_candidates gives none for those found
      // by title.
      if (found[i].second) {
        text += QString("<div style=\"font-size: 11px; color: %1;\">%2</div>")
                    .arg(ui::css(pal.ink_faint), ui::qs(*found[i].second).toHtmlEscaped());
      }
      candidates_[i]->setText(text);
      ui::set_role(candidates_[i], "editor-ref-candidate");
    }
    no_candidates_->setVisible(found.empty());
    no_candidates_->setText(ui::trq("ref.switch_empty"));
    ui::set_role(no_candidates_, "editor-ref-none");
  }

  // Markdown and empty note both stretch to fill the column, so exactly one of them is shown.
  const bool blank = tessomar_common::utf8::is_blank(s.ref_card_text);
  markdown_->setVisible(!blank);
  empty_->setVisible(blank);
  // Setting the same text again would rebuild the document and lose the selection. A blank card
  // leaves shown_text_ alone: going from text A to a blank card and back to A needs no new
  // document, since the browser still holds A.
  if (!blank && shown_text_ != s.ref_card_text) {
    shown_text_ = s.ref_card_text;
    markdown_->setMarkdown(ui::qs(shown_text_));
  }
  empty_->setText(ui::trq("ref.empty"));
  ui::set_role(empty_, "editor-ref-empty");
}

}  // namespace tessomar_desktop
