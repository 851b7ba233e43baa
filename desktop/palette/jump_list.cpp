#include "desktop/palette/jump_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keys.h"
#include "desktop/look/assets.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/session/session.h"
#include "desktop/palette/command_table.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace jump_view {

// What one row shows, whichever variant draws it.
struct RowLook {
  QPixmap icon;
  QString glyph;
  QString text;
  QString side;
  bool side_is_reason = false;
  bool side_is_chip = false;
  bool runs = true;
};

// A heading over its rows.
struct Group {
  std::string_view heading_key;
  std::vector<RowLook> rows;
};

}  // namespace jump_view

namespace {

using jump_view::Group;
using jump_view::RowLook;

constexpr std::array<std::string_view, studio::kJumpTabs> kTabLabels{"jump.tab_all", "jump.tab_recent", "jump.tab_empty"};
// The box is at most 480 high; the header and the jump list's rows below the list take the rest.
constexpr int kJumpListHeight = 330;
constexpr int kIconSize = 14;
// A card's parent title is cut to this width; a command's reason wraps inside the wider one, so it
// is read whole beside a label that gives up its own width first.
constexpr int kSideWidth = 180;
constexpr int kReasonWidth = 230;

RowLook card_look(const App& app, const std::string& id, const Palette& pal) {
  RowLook look;
  look.icon = icon_pixmap("icons/file.svg", ui::qcolor(pal.ink_soft), kIconSize);
  const Card* c = app.session().card(id);
  if (c == nullptr) return look;
  look.text = ui::qs(studio::has_name(c->title));
  if (c->parent) {
    if (const Card* parent = app.session().card(*c->parent)) look.side = ui::qs(studio::has_name(parent->title));
  }
  return look;
}


// The jump list's groups: cards, by the tab's grouping.
std::vector<Group> jump_groups(const App& app, const Palette& pal) {
  std::vector<Group> groups;
  for (const palette::Palette::JumpGroup& g : app.palette().jump_groups()) {
    Group group{g.title_key, {}};
    for (const std::string& id : g.ids) group.rows.push_back(card_look(app, id, pal));
    groups.push_back(std::move(group));
  }
  return groups;
}

// A command of the palette: its icon, its label, and at its right why it cannot run now or its key.
RowLook command_look(const App& app, const palette::CmdkRow& r, const palette::CmdFacts& facts, const Palette& pal) {
  RowLook look;
  const palette::CmdEntry& entry = palette::kStudioCmds[r.cmd_row];
  const std::optional<std::string_view> reason = palette::disabled_reason(entry.cmd, facts);
  look.runs = !reason;
  const QColor icon_colour = ui::qcolor(look.runs ? pal.ink_soft : pal.ink_faint);
  if (entry.icon_kind == palette::IconKind::svg) {
    look.icon = icon_pixmap(std::string(entry.icon).c_str(), icon_colour, kIconSize);
  } else {
    look.glyph = ui::qs(entry.icon);
  }
  look.text = ui::trq(entry.label_key);
  if (reason) {
    look.side = ui::qs(i18n::trf("cmdk.reason_suffix", {{"r", i18n::tr(*reason)}}));
    look.side_is_reason = true;
  } else if (!entry.legend_key.empty()) {
    if (std::optional<std::string> chord = app.keys().chord_for_legend(entry.legend_key)) {
      look.side = ui::qs(*chord);
      look.side_is_chip = true;
    }
  }
  return look;
}

// The command palette's groups: cards, the search of the cards' text, and commands.
std::vector<Group> palette_groups(const App& app, const Palette& pal) {
  std::vector<Group> groups;
  const palette::CmdFacts facts = app.palette().facts();
  for (const palette::CmdkGroup& g : app.palette().groups()) {
    Group group{g.heading_key, {}};
    for (const palette::CmdkRow& r : g.rows) {
      if (r.kind == palette::CmdkRow::Kind::card) {
        group.rows.push_back(card_look(app, r.text, pal));
      } else if (r.kind == palette::CmdkRow::Kind::body_search) {
        RowLook look;
        look.icon = icon_pixmap("icons/search.svg", ui::qcolor(pal.ink_soft), kIconSize);
        look.text = ui::qs(i18n::trf("cmdk.search_body", {{"q", r.text}}));
        group.rows.push_back(look);
      } else {
        group.rows.push_back(command_look(app, r, facts, pal));
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace

JumpList::JumpList(QWidget* parent, App& app)
    : OverlayFrame(parent, "cmd-scrim", "cmd-box", 96, 600,
                   [owner = QPointer<App>(&app)] {
                     if (owner) owner->frame().close_overlay_return_keyboard();
                   }),
      owner_(&app), title_(new QLabel(this)), hint_(new QLabel(this)), list_(new QScrollArea(this)), list_box_(new QWidget(list_)),
      list_column_(new QVBoxLayout(list_box_)), empty_(new QLabel(this)),
      find_exit_(new ui::ClickLabel(this, "jump-find-exit")), total_(new QLabel(this)) {
  QPointer<App> owner(&app);
  tabs_ = add_search_header(title_, hint_, app.palette().cmdk_input(), "jump-tab", studio::kJumpTabs, [owner](std::uint8_t tab) {
    if (owner) owner->palette().set_jump_tab(tab);
  });
  list_->setObjectName("cmd-list");
  empty_->setObjectName("cmd-empty");
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_column_->setContentsMargins(8, 8, 8, 8);
  list_column_->setSpacing(0);
  list_column_->addWidget(empty_);
  list_column_->addStretch(1);
  list_->setWidget(list_box_);
  column()->addWidget(list_);
  empty_->setTextFormat(Qt::PlainText);
  find_exit_->setCursor(Qt::PointingHandCursor);
  find_exit_->on_click([owner] {
    if (owner) owner->palette().jump_to_find();
  });
  for (QLabel* label : {static_cast<QLabel*>(find_exit_), total_}) {
    label->setTextFormat(Qt::PlainText);
    column()->addWidget(label);
  }
  total_->setObjectName("jump-total");
  // The jump list's keys (its tabs with Alt) first, then Up, Down and Enter of either variant.
  take_keys_of(app.palette().cmdk_input()->editor_widget(), [owner](int key, Qt::KeyboardModifiers modifiers) {
    return owner && (owner->palette().jump_key(key, modifiers) || owner->palette().key(key, modifiers));
  });
}

QLabel* JumpList::heading(std::size_t index) {
  while (headings_.size() <= index) {
    auto* label = new QLabel(list_box_);
    label->setTextFormat(Qt::PlainText);
    headings_.push_back(label);
  }
  return headings_[index];
}

JumpList::Row& JumpList::row(std::size_t index) {
  while (rows_.size() <= index) {
    const std::size_t at = rows_.size();
    const std::string name = "cmdk-row-" + std::to_string(at);
    auto* frame = new ui::ClickLabel(list_box_, name.c_str());
    QPointer<App> owner = owner_;
    frame->on_click([owner, at] {
      if (!owner) return;
      if (owner->frame().state().overlay == palette::kJumpList) {
        owner->palette().open_jump_row(at);
      } else {
        owner->palette().run_row(at);
      }
    });
    auto* line = new QHBoxLayout(frame);
    line->setContentsMargins(12, 9, 12, 9);
    line->setSpacing(11);
    Row r{frame, new QLabel(frame), new ui::ElidedLabel(frame), new QLabel(frame)};
    r.icon->setFixedWidth(24);
    r.icon->setAlignment(Qt::AlignCenter);
    r.side->setTextFormat(Qt::PlainText);
    r.side->setMaximumWidth(kSideWidth);
    line->addWidget(r.icon);
    line->addWidget(r.text, 1);
    line->addWidget(r.side);
    rows_.push_back(r);
  }
  return rows_[index];
}

QWidget* JumpList::draw_groups(const std::vector<Group>& groups, std::size_t cursor,
                               std::vector<QWidget*>& items) {
  std::size_t flat = 0;
  int slot = 0;
  std::size_t heads = 0;
  QWidget* highlighted = nullptr;
  for (const Group& group : groups) {
    QLabel* head = heading(heads++);
    list_column_->insertWidget(slot++, head);
    head->setText(ui::trq(group.heading_key));
    ui::set_role(head, "jump-heading");
    head->show();
    items.push_back(head);
    for (const RowLook& look : group.rows) {
      Row& r = row(flat);
      list_column_->insertWidget(slot++, r.frame);
      const bool lit = flat == cursor;
      if (lit) highlighted = r.frame;
      draw_row(r, look, lit);
      r.frame->show();
      items.push_back(r.frame);
      ++flat;
    }
  }
  for (std::size_t i = heads; i < headings_.size(); ++i) headings_[i]->hide();
  for (std::size_t i = flat; i < rows_.size(); ++i) rows_[i].frame->hide();
  return highlighted;
}

void JumpList::draw_row(Row& r, const RowLook& look, bool lit) {
  r.frame->setCursor(Qt::PointingHandCursor);
  ui::set_role(r.frame, look.runs ? (lit ? "jump-row-lit" : "jump-row") : (lit ? "jump-row-inert-lit" : "jump-row-inert"));
  if (!look.icon.isNull()) {
    ui::set_pixmap(r.icon, look.icon);
  } else {
    r.icon->setPixmap(QPixmap());
    r.icon->setText(look.glyph);
  }
  ui::set_role(r.icon, look.runs ? "jump-icon" : "jump-icon-inert");
  ui::set_role(r.text, look.runs ? "jump-text" : "jump-text-inert");
  r.text->set_full_text(look.text);
  r.side->setVisible(!look.side.isEmpty());
  r.side->setText(look.side);
  ui::set_role(r.side, look.side_is_reason ? "jump-side-reason" : look.side_is_chip ? "jump-side-chip" : "jump-side");
  r.side->setWordWrap(look.side_is_reason);
  if (look.side_is_reason) {
    r.side->ensurePolished();
    r.side->setFixedWidth(ui::balanced_wrap_width(r.side->fontMetrics(), look.side, kReasonWidth));
  } else {
    r.side->setMinimumWidth(0);
    r.side->setMaximumWidth(kSideWidth);
  }
  // A label sizes itself by its own text, which a row has none of: it takes the height its
  // icon, title and side text need, in the fonts their roles give them.
  r.frame->ensurePolished();
  r.frame->setMinimumHeight(r.frame->layout()->sizeHint().height());
}

void JumpList::render(const App& app, const Palette& pal) {
  const PaletteState& s = app.palette().state();
  const bool jump = app.frame().state().overlay == palette::kJumpList;
  render_search_title(title_, hint_, jump ? "jump.header_title" : "cmdk.header_title");
  // The window's inputs start hidden; this one shows while the list holds it.
  app.palette().cmdk_input()->show();
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    tabs_[i]->setVisible(jump);
    tabs_[i]->setText(ui::trq(kTabLabels[i]));
    ui::set_role(tabs_[i], s.jump_tab == i ? "jump-tab-on" : "jump-tab");
  }

  // Both variants as headings over rows; the jump list's rows are cards that always run.
  const std::vector<Group> groups = jump ? jump_groups(app, pal) : palette_groups(app, pal);
  std::vector<QWidget*> items;
  QWidget* highlighted = draw_groups(groups, s.cmdk_cursor, items);

  const std::string query(tessomar_common::utf8::trim(s.cmdk_query));
  // Until the texts are matched the list may still fill, so "no matches" would be premature.
  const bool settled = !jump || app.palette().jump_settled();
  // An empty query lists the recently opened cards; with none yet there is nothing to say "no
  // such card" about.
  const bool says_empty = groups.empty() && settled && (!jump || !query.empty());
  empty_->setVisible(says_empty);
  // Nothing to list and nothing to say: no blank band under the tabs.
  list_->setVisible(!groups.empty() || says_empty);
  empty_->setText(ui::trq(jump ? "jump.no_matches" : "cmdk.no_matches"));
  ui::set_role(empty_, "jump-empty");
  // The list takes its height from its rows, whose own hint knows nothing of rows added this pass.
  list_column_->activate();
  list_->setFixedHeight(std::min(kJumpListHeight, list_box_->sizeHint().height()));
  // The palette's moves name the list item to show; the jump list's name its highlighted row.
  if (scroll_applied_ != s.cmdk_scroll.request) {
    scroll_applied_ = s.cmdk_scroll.request;
    if (s.cmdk_scroll.row == 0) {
      list_->ensureVisible(0, 0);
    } else if (jump) {
      if (highlighted != nullptr) list_->ensureWidgetVisible(highlighted, 0, 6);
    } else if (s.cmdk_scroll.row < items.size()) {
      list_->ensureWidgetVisible(items[s.cmdk_scroll.row], 0, 6);
    }
  }

  find_exit_->setVisible(jump && !query.empty() && groups.empty() && settled);
  find_exit_->setText(ui::qs(i18n::trf("jump.find_in_book", {{"q", query}})) + "   " +
                      ui::qs(app.keys().chord_for_legend("keymap.find_all").value_or(std::string())));
  ui::set_role(find_exit_, "jump-find-exit");
  total_->setVisible(jump);
  std::size_t files = 0;
  for (const Card& c : app.session().state().list) files += c.kind == tessomar_project::NodeKind::file ? 1 : 0;
  total_->setText(ui::qs(i18n::trf("jump.total", {{"n", std::to_string(files)}})));
  ui::set_role(total_, "jump-total");
  OverlayFrame::render();
}

}  // namespace tessomar_desktop
