// The preferences category: the overview of the kinds in their two groups, each tile with how many
// the author has, and a kind's page with its tabs, its grid of cards nine slots to a page, the empty
// note and the pager.

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/assets.h"
#include "desktop/settings/pref_grid.h"
#include "desktop/settings/settings.h"
#include "desktop/settings/settings_blocks.h"
#include "desktop/settings/settings_bodies.h"

namespace tessomar_desktop::settings_view {

namespace {

namespace prefs = settings::prefs;

// Shared by the overview tiles and the cards of a kind's page, so both line up in the same
// columns.
constexpr int kPrefCardWidth = 214;
// Fixed for the asset cards and the card that makes a new one, so the rows of the grid stay even
// whatever the text.
constexpr int kCardHeight = 104;

// A clickable frame of the role `role`: the pointing hand and a Tab stop whose focus shows as the
// accent border.
QFrame* clickable_frame(QWidget* parent, const QString& id, const QString& name, const char* role, Click click) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(id);
  frame->setCursor(Qt::PointingHandCursor);
  ui::set_role(frame, role);
  ui::keyboard_button(frame, name, true, std::move(click), ui::FocusFrom::tab_only);
  return frame;
}

// The first character of a kind's name in a rounded square, "·" when the name is empty.
QLabel* kind_square(QWidget* parent, const Palette& pal, const prefs::KindInfo& kind) {
  // The kind's icon in the soft ink, drawn at 18 and centred in a square of 38 by 38.
  auto* square = new QLabel(parent);
  square->setPixmap(icon_pixmap(std::string(kind.icon).c_str(), ui::qcolor(pal.ink_soft), 18));
  square->setAlignment(Qt::AlignCenter);
  square->setFixedSize(38, 38);
  ui::set_role(square, "prefs-kind-square");
  return square;
}

// One tile of the overview: icon, name over subtitle, and at the right the number of assets. The
// kind's key is the tile's object name, and the count's is the key with "-count" after it.
QWidget* kind_tile(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal, const prefs::KindInfo& kind) {
  const QString name = ui::trq(kind.name_key);
  // An owned copy for the click handler, which outlives this call.
  const std::string key(kind.kind);
  QFrame* tile = clickable_frame(parent, ui::qs(key), name, "prefs-tile", [owner, key] {
    if (owner) owner->settings().open_prefs_kind(key);
  });
  tile->setFixedWidth(kPrefCardWidth);
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(12);
  row->addWidget(kind_square(tile, pal, kind));
  auto* texts = new QWidget(tile);
  QVBoxLayout* column = column_of(texts, 2);
  auto* title = text_label(texts, name, TextSize::title, &Palette::ink);
  set_weight(title, 500);
  column->addWidget(title);
  column->addWidget(text_label(texts, ui::trq(kind.sub_key), TextSize::note, &Palette::ink_faint));
  row->addWidget(texts, 1);
  // Counted from the listing last read, so it shows what that holds until a newer one has been
  // taken into the state.
  auto* count = text_label(tile, QString::number(prefs::kind_count(app.settings().state().prefs.kinds, kind.kind)), TextSize::small,
                           &Palette::ink_faint);
  count->setObjectName(ui::qs(key + "-count"));
  row->addWidget(count);
  return tile;
}

// Builds the page shown while no kind is open. The notice and the loading line stand above the
// tiles and do not replace them, so a kind can be opened before the first listing has answered.
QWidget* overview(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal) {
  const PrefsState& p = app.settings().state().prefs;
  auto* body = new QWidget(parent);
  QVBoxLayout* column = column_of(body, 22);
  if (p.notice) {
    auto* notice = text_label(body, ui::qs(p.notice->text()), TextSize::body, &Palette::warn, true);
    notice->setObjectName("prefs-notice");
    column->addWidget(notice);
  }
  if (!p.loaded) {
    auto* loading = text_label(body, ui::trq("prefs.loading"), TextSize::body, &Palette::ink_soft);
    loading->setObjectName("prefs-loading");
    column->addWidget(loading);
  }
  // The order of this list is the order of the two blocks on the page. Each block then walks the
  // whole kind table and keeps its own kinds, so within a block the tiles follow the order of the
  // table.
  for (const auto& [group, heading] : {std::pair{prefs::KindGroup::write, "prefs.group_write"},
                                       std::pair{prefs::KindGroup::exporting, "prefs.group_export"}}) {
    auto* block = new QWidget(body);
    QVBoxLayout* inner = column_of(block, 10);
    auto* title = text_label(block, ui::trq(heading), TextSize::body, &Palette::ink_soft);
    set_weight(title, 500);
    inner->addWidget(title);
    auto* tiles = new QWidget(block);
    auto* flow = new ui::FlowLayout(tiles, 10);
    for (const prefs::KindInfo& kind : prefs::kKinds) {
      // A kind added to the table gets a tile only if its group is one of the two listed above.
      if (kind.group == group) flow->addWidget(kind_tile(tiles, app, owner, pal, kind));
    }
    inner->addWidget(tiles);
    column->addWidget(block);
  }
  // Takes the spare height, so the blocks stay together at the top.
  column->addStretch(1);
  return body;
}

// One asset, or one rule of a rule set, as a card that opens its detail. The key alone need not
// tell two cards apart, so the place n goes into the object name too: key "tone" with n 3 gives
// "pc-tone-3".
QWidget* cell_card(QWidget* parent, QPointer<App> owner, const std::string& kind, const prefs::Cell& cell) {
  const QString id = ui::qs("pc-" + cell.key + "-" + std::to_string(cell.n));
  // Key and n are copied into the handler because the cell belongs to a list local to kind_page,
  // which is gone by the time of a click. Capturing the cell by reference would leave it dangling.
  QFrame* card = clickable_frame(parent, id, ui::qs(cell.title), "prefs-tile", [owner, kind, key = cell.key, n = cell.n] {
                                   if (owner) owner->settings().open_pref_detail(kind, key, n);
                                 });
  card->setFixedSize(kPrefCardWidth, kCardHeight);
  QVBoxLayout* column = column_of(card, 6);
  column->setContentsMargins(14, 14, 14, 14);
  auto* top = new QHBoxLayout();
  top->setSpacing(6);
  // A long title is shortened to the width the badge leaves free; the full title is still the
  // card's name for the keyboard button.
  auto* title = new ui::ElidedLabel(card);
  title->set_full_text(ui::qs(cell.title));
  ui::set_role(title, "prefs-cell-title");
  top->addWidget(title, 1);
  auto* badge = new QLabel(ui::qs(cell.badge), card);
  badge->setTextFormat(Qt::PlainText);
  ui::set_role(badge, "prefs-cell-badge");
  top->addWidget(badge);
  column->addLayout(top);
  auto* body = text_label(card, ui::qs(cell.body), TextSize::small, &Palette::ink_soft, true);
  // The card's height is fixed, so the text is held to 104 - 50 = 54 and a long one cannot press
  // on the title row.
  body->setMaximumHeight(kCardHeight - 50);
  column->addWidget(body);
  column->addStretch(1);
  return card;
}

// The card that starts a new asset of the kind, the same size as its neighbours. The stretches
// above and below keep the plus sign and its label in the middle.
QWidget* new_card(QWidget* parent, QPointer<App> owner, const std::string& kind) {
  QFrame* card = clickable_frame(parent, "prefs-new", ui::trq("prefs.new"), "prefs-new-tile", [owner, kind] {
    if (owner) owner->settings().new_pref(kind);
  });
  card->setFixedSize(kPrefCardWidth, kCardHeight);
  QVBoxLayout* column = column_of(card, 6);
  column->addStretch(1);
  auto* plus = text_label(card, QStringLiteral("＋"), TextSize::glyph, &Palette::ink_soft);
  plus->setAlignment(Qt::AlignCenter);
  column->addWidget(plus);
  auto* label = text_label(card, ui::trq("prefs.new"), TextSize::body, &Palette::ink_soft);
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(label);
  column->addStretch(1);
  return card;
}

// `builtin` is the list this tab shows when clicked and `selected` only picks its look; the tab
// already selected stays clickable.
QLabel* tab(QWidget* parent, QPointer<App> owner, const char* id, const QString& text, bool selected, bool builtin) {
  QLabel* t = link(parent, id, text, [owner, builtin] {
    if (owner) owner->settings().show_prefs_tab(builtin);
  });
  ui::set_role(t, selected ? "prefs-tab-on" : "prefs-tab");
  return t;
}

// A link that moves the page by `step`, -1 for back and +1 for forward. It is built the same way
// at either end of the pages, so the pager keeps its shape.
QLabel* page_button(QWidget* parent, QPointer<App> owner, const char* id, const char* key, bool enabled, int step) {
  QLabel* b = muted_link(parent, id, ui::trq(key), [owner, step] {
    if (owner) owner->settings().step_prefs_page(step);
  });
  b->setEnabled(enabled);
  // The disabled link also loses the hand cursor and its Tab stop, so the keyboard does not halt
  // on a button that does nothing.
  if (!enabled) {
    b->setCursor(Qt::ArrowCursor);
    b->setFocusPolicy(Qt::NoFocus);
  }
  ui::set_role(b, enabled ? "prefs-page-button" : "prefs-page-button-off");
  return b;
}

// Builds the page of one kind from top to bottom: the way back, the header, the two tabs, the
// grid, the empty note and the pager. The tab and the page number come from the state, and a click
// only asks the settings to change it.
QWidget* kind_page(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal, const prefs::KindInfo& kind) {
  const PrefsState& p = app.settings().state().prefs;
  const std::string key(kind.kind);
  // Both lists are built whichever tab shows, because each tab's label carries its own count.
  const std::vector<prefs::Cell> mine = prefs::mine_cells(p.kinds, key);
  const std::vector<prefs::Cell> builtin = prefs::builtin_cells(key);
  // A reference to one of the two lists above, not a copy; both must stay alive until the grid is
  // filled.
  const std::vector<prefs::Cell>& cells = p.show_builtin ? builtin : mine;
  // The built-in tab never offers a new asset, whatever the kind allows.
  const bool offers_new = !p.show_builtin && prefs::offers_new(key);
  // The slice is worked out with the extra card for a new asset taken into account. Everything
  // below uses the page the slice says is shown, never the stored number directly.
  const prefs::PageSlice slice = prefs::page_slice(cells.size(), offers_new, p.page);

  auto* body = new QWidget(parent);
  // Holds the grid to three cards a row: 3 * 214 with two gaps of 10 makes 662, while a fourth
  // would need 886.
  body->setMaximumWidth(680);
  QVBoxLayout* column = column_of(body, 16);
  auto* back_row = new QHBoxLayout();
  back_row->addWidget(muted_link(body, "prefs-back", ui::trq("prefs.back"), [owner] {
    if (owner) owner->settings().close_prefs_kind();
  }));
  back_row->addStretch(1);
  column->addLayout(back_row);

  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  const QString name = ui::trq(kind.name_key);
  header->addWidget(kind_square(body, pal, kind));
  auto* titles = new QWidget(body);
  QVBoxLayout* title_column = column_of(titles, 3);
  auto* title = text_label(titles, name, TextSize::heading, &Palette::ink);
  set_weight(title, 600);
  title_column->addWidget(title);
  title_column->addWidget(text_label(titles, ui::trq(kind.head_key), TextSize::body, &Palette::ink_soft, true));
  header->addWidget(titles, 1);
  column->addLayout(header);

  auto* tabs = new QWidget(body);
  tabs->setObjectName("prefs-tabs");
  auto* tab_row = new QHBoxLayout(tabs);
  tab_row->setContentsMargins(0, 0, 0, 0);
  tab_row->setSpacing(4);
  tab_row->addWidget(tab(tabs, owner, "prefs-tab-mine",
                         ui::qs(i18n::trf("prefs.tab_mine", {{"n", std::to_string(mine.size())}})), !p.show_builtin, false));
  tab_row->addWidget(tab(tabs, owner, "prefs-tab-builtin",
                         ui::qs(i18n::trf("prefs.tab_builtin", {{"n", std::to_string(builtin.size())}})), p.show_builtin,
                         true));
  tab_row->addStretch(1);
  column->addWidget(tabs);

  auto* grid = new QWidget(body);
  grid->setObjectName("prefs-grid");
  auto* flow = new ui::FlowLayout(grid, 10);
  // The card for a new asset comes first and only on the first page; later pages hold assets
  // alone.
  if (offers_new && slice.shown == 0) flow->addWidget(new_card(grid, owner, key));
  // The range is half open: `end` is one past the last cell drawn, and an empty range draws none.
  for (std::size_t i = slice.start; i < slice.end; ++i) flow->addWidget(cell_card(grid, owner, key, cells[i]));
  column->addWidget(grid);

  // Judged by the whole list, not by the page, and only for the author's own assets. The note
  // stands under the grid, where the card for a new one may still show.
  if (cells.empty() && !p.show_builtin) {
    auto* empty = text_label(body, ui::trq(kind.empty_key), TextSize::body, &Palette::ink_faint, true);
    empty->setObjectName("prefs-empty");
    column->addWidget(empty);
  }
  // A single page needs no pager. Pages count from 0 inside and from 1 for the reader, so `shown`
  // 1 reads as 2.
  if (slice.pages >= 2) {
    auto* pager = new QHBoxLayout();
    pager->setSpacing(10);
    pager->addStretch(1);
    pager->addWidget(page_button(body, owner, "prefs-prev", "prefs.prev", slice.shown > 0, -1));
    auto* at = text_label(body,
                          ui::qs(i18n::trf("prefs.page", {{"cur", std::to_string(slice.shown + 1)},
                                                           {"all", std::to_string(slice.total)}})),
                          TextSize::small, &Palette::ink_faint);
    at->setObjectName("prefs-page");
    pager->addWidget(at);
    // Off on the last page: with 3 pages and `shown` 2, 2 + 1 is not less than 3.
    pager->addWidget(page_button(body, owner, "prefs-next", "prefs.next", slice.shown + 1 < slice.pages, +1));
    pager->addStretch(1);
    column->addLayout(pager);
  }
  column->addStretch(1);
  return body;
}

}  // namespace

// The entry to the category, which picks between the overview and the page of the open kind. The
// choice rests on the state alone, so going back means clearing the open kind and drawing again.
QWidget* prefs_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal) {
  const PrefsState& p = app.settings().state().prefs;
  if (p.kind_open) {
    if (const prefs::KindInfo* kind = prefs::find_kind(*p.kind_open)) return kind_page(parent, app, owner, pal, *kind);
    // An open kind that the table does not know gives an empty body, not the overview.
    return new QWidget(parent);
  }
  return overview(parent, app, owner, pal);
}

}  // namespace tessomar_desktop::settings_view
