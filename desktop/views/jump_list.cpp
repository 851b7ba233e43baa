/*
 * Builds the overlay's widgets once and then redraws them from the studio's state. Clicks and keys
 * change nothing here: they go to the studio, and the next `render` reads back its tab, cursor,
 * query and groups. Headers and rows come from two pools that only grow, so a redraw reuses labels
 * and hides the surplus. A row is known by one number, counted across the groups, and its click,
 * its highlight and its place in the pool all rely on that number.
 */
#include "desktop/views/jump_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/key_tables.h"
#include "desktop/session/session.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

// Indexed by tab number, so the order has to match the numbers `set_jump_tab` receives and
// `jump_tab` holds.
constexpr std::array<std::string_view, studio::kJumpTabs> kTabLabels{"jump.tab_all", "jump.tab_recent", "jump.tab_empty"};

}  // namespace

// The callbacks hold the app through a `QPointer`, which turns null when the app is destroyed, so
// a late click or key does nothing.
JumpList::JumpList(QWidget* parent, App& app)
    : OverlayFrame(parent, "jump-scrim", "jump-box", 110, 560,
                   [owner = QPointer<App>(&app)] {
                     if (owner) owner->studio().close_overlay_return_keyboard();
                   }),
      title_(new QLabel(this)), hint_(new QLabel(this)), empty_(new QLabel(this)),
      find_exit_(new ui::ClickLabel(this, "jump-find-exit")), total_(new QLabel(this)) {
  QPointer<App> owner(&app);
  tabs_ = add_search_header(title_, hint_, app.inputs.cmdk_input, "jump-tab", studio::kJumpTabs, [owner](std::uint8_t tab) {
    if (owner) owner->studio().set_jump_tab(tab);
  });
  // This column holds only what `render` puts in it, so its positions can be counted from 0 there.
  auto* list = new QWidget(this);
  list->setObjectName("jump-list");
  list_column_ = new QVBoxLayout(list);
  list_column_->setContentsMargins(6, 6, 6, 6);
  list_column_->setSpacing(0);
  column()->addWidget(list);
  find_exit_->setCursor(Qt::PointingHandCursor);
  find_exit_->on_click([owner] {
    if (owner) owner->studio().jump_to_find();
  });
  // The cast gives the braced list a single element type. Plain text matters for the exit line,
  // which repeats the query: typed markup is shown as typed.
  for (QLabel* label : {empty_, static_cast<QLabel*>(find_exit_), total_}) {
    label->setTextFormat(Qt::PlainText);
    column()->addWidget(label);
  }
  total_->setObjectName("jump-total");
  // The answer is the one `jump_key` gives, or false once the app is gone.
  take_keys_of(app.inputs.cmdk_input->editor_widget(), [owner](int key, Qt::KeyboardModifiers modifiers) {
    return owner && owner->studio().jump_key(key, modifiers);
  });
}

void JumpList::render(App& app, const Palette& pal) {
  render_search_title(title_, hint_, "jump.header_title", pal);
  // The window's inputs start hidden; this one shows while the list holds it.
  app.inputs.cmdk_input->show();
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    tabs_[i]->setText(ui::trq(kTabLabels[i]));
    tabs_[i]->set_style(QString("QLabel { padding: 3px 10px; border-radius: 6px; font-size: 11.5px; color: %1; background: %2; }")
                            .arg(app.studio().state().jump_tab == i ? ui::css(pal.accent_ink) : ui::css(pal.ink_faint),
                                 app.studio().state().jump_tab == i ? ui::css(pal.accent_soft) : "transparent"));
  }

  // `row` runs on across groups while `slot` counts headers too: groups of 2 and 3 cards put
  // headers at slots 0 and 3, rows 0 and 1 at slots 1 and 2, and rows 2 to 4 at slots 4 to 6.
  const std::vector<studio::Studio::JumpGroup> groups = app.studio().jump_groups();
  QPointer<App> owner(&app);
  std::size_t row = 0;
  std::size_t group_index = 0;
  int slot = 0;
  for (const studio::Studio::JumpGroup& group : groups) {
    if (group_titles_.size() <= group_index) {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      group_titles_.push_back(label);
    }
    QLabel* head = group_titles_[group_index++];
    // Inserting a label that is already in the layout moves it. Slots before this one were filled
    // in this pass, so a reused label comes from this slot or later and shifts none of them.
    list_column_->insertWidget(slot++, head);
    head->setText(ui::trq(group.title_key));
    ui::set_style(head, QString("QLabel { padding: 8px 10px 4px 10px; font-size: 11px; color: %1; }").arg(ui::css(pal.ink_faint)));
    head->show();
    for (const std::string& id : group.ids) {
      if (rows_.size() <= row) {
        // The number is captured by value and stays right for the label's life, because `rows_`
        // never shrinks or reorders.
        const std::size_t at = rows_.size();
        const std::string name = "jump-row-" + std::to_string(at);
        auto* label = new ui::ClickLabel(this, name.c_str());
        label->setCursor(Qt::PointingHandCursor);
        label->on_click([owner, at] {
          if (owner) owner->studio().open_jump_row(at);
        });
        rows_.push_back(label);
      }
      ui::ClickLabel* line = rows_[row];
      list_column_->insertWidget(slot++, line);
      // The lookup is tested for null, in which case the row is named from an empty title.
      const Card* c = app.session().card(id);
      line->setText(ui::qs(studio::has_name(c ? c->title : std::string())));
      line->set_style(QString("QLabel { padding: 7px 10px; border-radius: 7px; font-size: 13px; color: %1; background: %2; }"
                              " QLabel:hover { background: %3; }")
                          .arg(ui::css(pal.ink), row == app.studio().state().cmdk_cursor ? ui::css(pal.accent_soft) : "transparent",
                               ui::css(pal.tint)));
      line->show();
      ++row;
    }
  }
  // With 5 pooled rows and 3 cards, rows 3 and 4 are hidden; they stay in the layout but take no
  // room.
  for (std::size_t i = group_index; i < group_titles_.size(); ++i) group_titles_[i]->hide();
  for (std::size_t i = row; i < rows_.size(); ++i) rows_[i]->hide();

  // Trimmed, so a query of spaces alone counts as empty and offers no hand-off to the find panel.
  const std::string query(tessomar_common::utf8::trim(app.studio().state().cmdk_query));
  empty_->setVisible(row == 0);
  empty_->setText(ui::trq("jump.no_matches"));
  ui::set_style(empty_, QString("QLabel { padding: 14px 16px; font-size: 12.5px; color: %1; }").arg(ui::css(pal.ink_faint)));
  find_exit_->setVisible(!query.empty() && groups.empty());
  find_exit_->setText(ui::qs(i18n::trf("jump.find_in_book", {{"q", query}})) + "   " +
                      ui::qs(keys::chord_for_legend("keymap.find_all").value_or(std::string())));
  find_exit_->set_style(QString("QLabel { margin: 0 6px 6px 6px; padding: 8px 10px; border-radius: 7px; font-size: 13px; color: %1; }"
                                " QLabel:hover { background: %2; }")
                            .arg(ui::css(pal.ink), ui::css(pal.tint)));
  // Counts the file cards of the whole session list, whatever the tab or query; other kinds of
  // node are left out.
  std::size_t files = 0;
  for (const Card& c : app.session().state().list) files += c.kind == tessomar_project::NodeKind::file ? 1 : 0;
  total_->setText(ui::qs(i18n::trf("jump.total", {{"n", std::to_string(files)}})));
  ui::set_style(total_, QString("QLabel { padding: 8px 16px; font-size: 11px; color: %1; border-top: 1px solid %2; }")
                            .arg(ui::css(pal.ink_faint), ui::css(pal.line)));
  // The qualified name is needed because this class's own `render` hides the base's.
  OverlayFrame::render(pal);
}

}  // namespace tessomar_desktop
