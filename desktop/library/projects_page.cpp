/*
 * Shows the library's projects as a page of tiles, with a header, an attention row, a toolbar, a
 * batch bar and a pager around them. The constructor builds the fixed widgets once and places the
 * optional ones that ProjectsPageParts supplies. After that, render brings texts and visibility up
 * to date from the library's state and hands over to render_tiles, which replaces the tiles only
 * when something they show has changed. Clicks go through a guarded App pointer to the library,
 * session or shell, and the page learns the outcome at its next render.
 */
#include "desktop/library/projects_page.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/elided.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/page.h"
#include "desktop/components/pager.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/home_figures.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/library/batch_bar.h"
#include "desktop/library/library_hint.h"
#include "desktop/look/assets.h"

namespace tessomar_desktop {

namespace {

using library::ProjectRow;

// The switch has no default, so a compiler can warn when an order is added without a label; the
// return after it covers a value outside the enumerators.
const char* sort_label(ProjectSort order) {
  switch (order) {
    case ProjectSort::recent:
      return "catalog.sort_recent";
    case ProjectSort::name:
      return "catalog.sort_name";
    case ProjectSort::chars:
      return "catalog.sort_chars";
  }
  return "catalog.sort_recent";
}

// What one tile is drawn from. The inner tile is also what the optional badge hook receives; stats
// stays empty for a project without a local folder.
struct TileData {
  ProjectTile tile;
  bool selected = false;
  QString stats;
};

// `cloud_view`: whether the page shows the cloud catalog's side, with the added badge. `order`: the
// local folders of the page's tiles as it shows them, for Shift's ranges.
QWidget* make_tile(QWidget* parent, const App& app, QPointer<App> owner, const TileData& data, const Palette& pal,
                   const ProjectsPageParts& parts, bool cloud_view, const std::vector<std::string>& order) {
  const ProjectTile& t = data.tile;
  // No root means the project has no local folder here: such a tile gets neither the menu button
  // nor the line of figures.
  const std::optional<std::string>& root = t.click.root;
  const QString id = "project-" + t.key;
  auto* tile = new QFrame(parent);
  tile->setObjectName(id);
  tile->setFixedWidth(300);
  tile->setCursor(Qt::PointingHandCursor);
  // Ids hold paths, which a style selector cannot name; the tile is styled by its role instead.
  ui::set_role(tile, data.selected ? "project-tile-selected" : "project-tile");
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(8);
  auto* top = new QHBoxLayout();
  top->setSpacing(6);
  if (cloud_view && parts.tile_badge) top->addWidget(parts.tile_badge(tile, app, owner, t, pal));
  top->addStretch(1);
  if (root) {
    auto* more = new ui::ClickLabel(tile, qPrintable("menu-" + t.key));
    more->setText(QString::fromUtf8("⋯"));
    more->setFixedSize(28, 28);
    more->setAlignment(Qt::AlignCenter);
    more->setCursor(Qt::PointingHandCursor);
    ui::set_role(more, "project-tile-more");
    ui::text_tooltip(more, "common.more");
    // The root is copied into the handler because the TileData it comes from lives only as long as
    // the render_tiles call. The menu opens at the pointer's position in the window.
    more->on_click([owner, root = *root, more] {
      const QPointF at = ui::pointer_in_window(more);
      if (owner) owner->shell().open_project_menu(root, static_cast<float>(at.x()), static_cast<float>(at.y()));
    });
    top->addWidget(more);
  }
  column->addLayout(top);
  auto* title = new ui::ElidedLabel(tile, qPrintable("title-" + t.key));
  ui::set_role(title, "project-tile-title");
  const QString title_text = ui::qs(t.title);
  title->set_full_text(title_text);
  // The label may cut the title short, so the tooltip carries the full text, held by value.
  ui::text_tooltip(title, [title_text] { return title_text; });
  column->addWidget(title);
  if (root) {
    auto* stats = new QLabel(tile);
    // Plain text keeps Qt from guessing the format, which would render a text that looks like
    // markup as rich text.
    stats->setTextFormat(Qt::PlainText);
    stats->setText(data.stats);
    stats->setWordWrap(true);
    ui::set_role(stats, "project-tile-stats");
    column->addWidget(stats);
  }
  // Makes the whole tile one button named by its title. Everything the handler needs later is
  // copied in, including the page's order of folders, since the data passed to make_tile is gone
  // by the time of a press.
  ui::keyboard_button(tile, title_text, true, [owner, click = t.click, open = parts.click_tile, order] {
    if (!owner) return;
    // Ctrl toggles a tile in the selection and Shift adds a range; a plain click opens it.
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    // The modifiers are read at the moment of the press. A true answer means the library used the
    // press for the selection, so the tile must not open as well.
    if (owner->library().select_tile(click.root, mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier), order)) {
      return;
    }
    // Backup's actions the library's part returns are carried out only by the feature that adds them.
    if (open) {
      open(*owner, click);
    } else {
      owner->library().click_tile(click);
    }
  });
  return tile;
}

}  // namespace

// The optional entry and notices stay null when their factory is absent, so each later use checks
// them. The attention texts and buttons are children of attention_row_, and hiding that row hides
// them all.
ProjectsPage::ProjectsPage(QWidget* parent, App& app, ProjectsPageParts parts)
    : QWidget(parent), owner_(&app), parts_(parts), open_(ui::secondary_button(this, "open-proj-head", {})),
      new_(ui::primary_button(this, "new-proj-head", {})), attention_row_(new QWidget(this)),
      attention_text_(new QLabel(attention_row_)),
      attention_on_(ui::secondary_button(attention_row_, "projects-attention", {})),
      attention_off_(ui::quiet_button(attention_row_, "projects-attention-clear", {})), toolbar_(new QWidget(this)),
      sort_(ui::quiet_button(toolbar_, "project-sort", {})),
      entry_(parts.entry ? parts.entry(toolbar_, app) : nullptr),
      trash_(ui::quiet_button(toolbar_, "open-trash", {})), tiles_(new QWidget(this)), empty_(new QLabel(this)),
      batch_(new BatchBar(this, app)), pager_(new ui::Pager(this)), hint_(new LibraryHintRow(this, app)) {
  setObjectName("projects-page");
  if (parts.notices) notices_ = parts.notices(this, app);
  // Both labels show text put together at run time, so neither may be read as markup.
  for (QLabel* l : {attention_text_, empty_}) l->setTextFormat(Qt::PlainText);
  empty_->setObjectName("projects-empty");
  empty_->setAlignment(Qt::AlignCenter);

  // The order of these calls is the order on screen from top to bottom; the stretch at the end
  // takes the spare height, so the content stays at the top.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  column->addLayout(build_header());
  column->addWidget(build_attention());
  column->addWidget(build_toolbar(app));
  if (notices_) column->addWidget(notices_);
  column->addWidget(batch_);
  tiles_->setObjectName("project-tiles");
  tiles_flow_ = new ui::FlowLayout(tiles_, 14);
  column->addWidget(tiles_);
  column->addWidget(empty_);
  column->addWidget(pager_);
  column->addWidget(hint_);
  column->addStretch(1);
}

QLayout* ProjectsPage::build_header() {
  // The handlers capture a local copy of the guarded pointer instead of the page, and do nothing
  // once App is gone.
  QPointer<App> owner = owner_;
  // The page frame draws the title; its two actions stand at the right under it.
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addStretch(1);
  header->addWidget(open_);
  header->addWidget(new_);
  QObject::connect(open_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->session().open_project_picker();
  });
  QObject::connect(new_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().open_new_project();
  });
  return header;
}

// Holds both the button that turns the attention view on and the one that turns it off; render
// shows one of them at a time.
QWidget* ProjectsPage::build_attention() {
  QPointer<App> owner = owner_;
  auto* attention = new QHBoxLayout(attention_row_);
  attention->setContentsMargins(0, 0, 0, 0);
  attention->setSpacing(10);
  attention->addWidget(attention_text_);
  attention->addWidget(attention_on_);
  attention->addWidget(attention_off_);
  attention->addStretch(1);
  QObject::connect(attention_on_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().set_attention(true);
  });
  QObject::connect(attention_off_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().set_attention(false);
  });
  return attention_row_;
}

QWidget* ProjectsPage::build_toolbar(App& app) {
  QPointer<App> owner(&app);
  auto* tools = new QHBoxLayout(toolbar_);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(10);
  // The search input comes from the library and is only placed here. The stretch of 1 gives it the
  // width the buttons leave over.
  TextInput* search = app.library().projects_search_input();
  // Sized once, before the toolbar is first laid out, so that the first frame holds it whole.
  search->setFixedHeight(34);
  ui::set_role(search->editor_widget(), "projects-search");
  tools->addWidget(search, 1);
  search->show();
  tools->addWidget(sort_);
  // Capturing the page is sound because the page is also the connection's receiver: Qt drops the
  // connection when the page is destroyed.
  QObject::connect(sort_, &QPushButton::clicked, this, [owner, this] {
    const QPointF at = ui::pointer_in_window(sort_);
    if (owner) owner->shell().open_sort_menu(static_cast<float>(at.x()), static_cast<float>(at.y()));
  });
  if (entry_) tools->addWidget(entry_);
  tools->addWidget(trash_);
  QObject::connect(trash_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->shell().navigate(Screen::trash);
  });
  return toolbar_;
}

// Refreshes the whole page from the state and may run as often as needed: apart from the tiles, it
// only sets properties on widgets that already exist.
void ProjectsPage::render(const App& app, const Palette& pal) {
  const ProjectBrowser& b = app.library().state().browser;
  const bool ready = library::catalog_ready(b.catalog);
  // A failed catalog or one with an error counts as well as a ready one, so the entry and the
  // notices can still appear when the catalog could not be had.
  const bool cloud_view = b.catalog_failed || b.catalog_error.has_value() || ready;

  open_->setText(ui::trq("action.open_project"));
  // The refusal is a translation key: when present it disables the button and becomes the tooltip
  // that tells why; when absent the tooltip is cleared.
  const std::optional<std::string_view> refusal = app.session().open_picker_refusal();
  open_->setEnabled(!refusal);
  open_->setToolTip(refusal ? ui::trq(*refusal) : QString());
  new_->setText(ui::trq("action.new_project"));

  // The count stays 0 until the catalog is ready. It is taken from its own call of project_rows,
  // with other arguments than the list the tiles are drawn from, so it can differ from the number
  // of tiles.
  std::size_t unknown = 0;
  if (ready) {
    // The comparison adds 1 for an unknown row and 0 otherwise: states unknown, other, unknown
    // give 2.
    for (const ProjectRow& r : app.library().project_rows(false, false)) unknown += r.state == library::Membership::unknown;
  }
  // The row appears only for a count above zero. Inside it, b.attention chooses between the note
  // with the button to leave, and the button to enter that names the count.
  attention_row_->setVisible(unknown > 0);
  const std::string n = std::to_string(unknown);
  attention_text_->setVisible(b.attention);
  attention_text_->setText(ui::qs(i18n::trf("catalog.attention_on", {{"n", n}})));
  ui::set_role(attention_text_, "projects-note");
  attention_on_->setVisible(!b.attention);
  attention_on_->setText(ui::qs(i18n::trf("catalog.attention_enter", {{"n", n}})));
  attention_off_->setVisible(b.attention);
  attention_off_->setText(ui::trq("catalog.attention_clear"));

  sort_->setText(ui::trq(sort_label(b.sort)) + QString::fromUtf8(" ▾"));
  // The entry's render stands first in the condition on purpose: with cloud_view first, && would
  // skip it and the widget would not be updated while cloud_view is false. The notices below
  // follow the same order.
  if (entry_) entry_->setVisible(entry_->render(app, pal) && cloud_view);
  trash_->setText(ui::trq("nav.trash"));
  trash_->setIcon(QIcon(icon_pixmap("icons/delete.svg", ui::qcolor(pal.ink_soft), 16)));
  if (notices_) notices_->setVisible(notices_->render(app, pal) && cloud_view);

  batch_->render(app);
  render_tiles(app, pal, cloud_view);
  hint_->render(app);
}

// Works in three steps: it collects the data of the current page's tiles, rebuilds the widgets if
// that data may look different, then sets the empty message and the pager.
void ProjectsPage::render_tiles(const App& app, const Palette& pal, bool cloud_view) {
  const ProjectBrowser& b = app.library().state().browser;
  const std::vector<ProjectRow> rows = app.library().project_rows(true, true);
  // The stored page can lie past the end after rows have gone, so it is limited for drawing while
  // the state is left as it is. A stored page 5 with a last page of 2 draws page 2.
  const std::uint64_t page = std::min(app.library().state().projects_page, library::last_page(rows.size()));
  const std::size_t first = static_cast<std::size_t>(page * library::kTilesPerPage);
  // The last page may be short. If a page held 12 tiles, page 1 of 20 rows would cover rows 12 to
  // 19.
  const std::size_t end = std::min(rows.size(), first + static_cast<std::size_t>(library::kTilesPerPage));
  const bool english = i18n::EN.load();

  std::vector<TileData> tiles;
  for (std::size_t i = first; i < end; ++i) {
    const ProjectRow& row = rows[i];
    TileData t;
    t.tile.click.state = row.state;
    t.tile.title = app.library().row_title(row);
    if (row.local) {
      // row.local is an index into the library's rows, so it holds only for the state that
      // project_rows was just computed from.
      const ProjectMeta& p = app.library().state().rows[*row.local];
      t.tile.click.root = p.root;
      t.selected = app.library().state().batch_selected.count(p.root) > 0;
      t.stats = ui::qs(library::row_line("projects.tile_stats_line", p, english));
    }
    // The index is checked against the catalog's size before use; a row without a matching book
    // leaves the lineage unset.
    if (row.book && b.catalog && *row.book < b.catalog->books.size()) {
      t.tile.click.lineage = b.catalog->books[*row.book].lineage;
      t.tile.click.key_available = b.catalog->books[*row.book].key_available;
    }
    // The folder path is preferred, then the lineage, then an empty string. The object names of
    // the tile, its title and its menu button are all built from this key.
    t.tile.key = ui::qs(t.tile.click.root.value_or(t.tile.click.lineage.value_or("")));
    tiles.push_back(std::move(t));
  }
  // The tiles show the library's rows with the added badges, in the language and the palette.
  ui::DrawnFrom from{{app.library().revision(), english, cloud_view},
                     {ui::css(pal.surface).toStdString(), ui::css(pal.accent_ink).toStdString()}};
  // A feature that adds badges puts what they depend on into the comparison here; otherwise a
  // changed badge would not cause a rebuild.
  if (parts_.tiles_drawn_from) parts_.tiles_drawn_from(app, from);
  // Equal values keep the existing widgets. Anything new that make_tile shows must become part of
  // this comparison, or the old tiles stay on screen.
  if (from != tiles_drawn_) {
    tiles_drawn_ = std::move(from);
    tiles_flow_->clear();
    // The order must be complete before the first tile is made, because every tile takes its own
    // copy and a Shift range may reach tiles that come later. Tiles without a folder are left out.
    std::vector<std::string> order;
    for (const TileData& t : tiles) {
      if (t.tile.click.root) order.push_back(*t.tile.click.root);
    }
    for (const TileData& t : tiles) {
      tiles_flow_->addWidget(make_tile(tiles_, app, owner_, t, pal, parts_, cloud_view, order));
    }
  }
  tiles_->setVisible(!tiles.empty());

  // The reasons are tried in order and the first that fits wins: a search without a match is
  // reported even during a refresh. A query of spaces alone is trimmed away and does not count as
  // a search.
  empty_->setVisible(rows.empty());
  if (rows.empty()) {
    const char* key = "catalog.empty";
    if (!tessomar_common::utf8::trim(app.library().state().projects_query).empty()) {
      key = "projects.search_no_match";
    } else if (b.refreshing) {
      key = "catalog.checking";
    } else if (b.attention && library::catalog_ready(b.catalog)) {
      key = "catalog.attention_none";
    }
    empty_->setText(ui::trq(key));
    ui::set_role(empty_, "projects-empty");
  }
  QPointer<App> owner = owner_;
  // The pager does not turn the page itself: it passes the requested number to the library, and
  // the next render draws that page.
  pager_->render("proj", rows.size(), library::kTilesPerPage, app.library().state().projects_page, [owner](std::uint64_t p) {
    if (owner) owner->library().goto_projects_page(p);
  });
}

}  // namespace tessomar_desktop
