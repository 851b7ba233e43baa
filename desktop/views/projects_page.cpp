/*
 * Builds the projects page once and then redraws it from the app's state. The constructor lays out
 * long-lived controls whose clicks call into the library, cloud, session and shell features
 * through a guarded pointer; the page itself changes no project data. Each render reads the
 * project browser and cloud states, sets texts and visibility, and hands over to render_tiles,
 * which turns one page of library rows into tile data and then into widgets. Click handlers carry
 * copies of that data, so they outlive the render that made them.
 */
#include "desktop/views/projects_page.h"

#include <QCursor>
#include <QGuiApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/elided.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/notice.h"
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
#include "desktop/look/assets.h"
#include "desktop/library/library_hint.h"

namespace tessomar_desktop {

namespace {

using library::BadgeKind;
using library::ProjectRow;

// Returns a translation key, not display text; render translates it and appends the arrow. The
// return after the switch covers a value outside the enumerators, which then reads as the recent
// order.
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

// The pointer in the coordinates of the window's root, where menus are anchored.
QPointF pointer_in_window(const QWidget* w) { return w->window()->mapFromGlobal(QCursor::pos()).toPointF(); }

// When the catalog was last checked, in local time; none when unknown or out of range.
std::optional<QString> check_time(const ProjectBrowser& b) {
  // Two separate absences end here: no catalog at all, and a catalog that carries no check time.
  // The caller then uses the tooltip without a time.
  if (!b.catalog || !b.catalog->updated_at_ms) return std::nullopt;
  // The stored time is unsigned while Qt takes a signed 64-bit count. A value above
  // 9223372036854775807 would turn negative in the cast below and show a date before 1970, so it
  // counts as unknown.
  if (*b.catalog->updated_at_ms > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*b.catalog->updated_at_ms));
  if (!at.isValid()) return std::nullopt;
  // Month, day and minutes, without a year: a check on 7 March at 9:05 reads "03-07 09:05".
  return at.toLocalTime().toString("MM-dd HH:mm");
}

// What make_tile needs for one tile, filled by render_tiles. `root` is set for a row with a local
// project, `lineage` for a row with a book in the catalog; a row can have both. `stats` stays
// empty without a local project, and `key_available` stays false without a book.
struct TileData {
  ProjectRow row;
  QString key;
  QString title;
  std::optional<std::string> root;
  std::optional<std::string> lineage;
  bool key_available = false;
  BadgeKind badge = BadgeKind::busy;
  bool selected = false;
  QString stats;
};

// `order`: the local folders of the page's tiles as it shows them, for Shift's ranges.
QWidget* make_tile(QWidget* parent, QPointer<App> owner, const TileData& t, const Palette& pal, bool cloud_view,
                   const std::vector<std::string>& order) {
  // The tile and its parts share one key behind different prefixes, so a folder /a/b gives
  // "project-/a/b", "cloud-/a/b", "menu-/a/b" and "title-/a/b".
  const QString id = "project-" + t.key;
  auto* tile = new QFrame(parent);
  tile->setObjectName(id);
  tile->setFixedWidth(300);
  tile->setCursor(Qt::PointingHandCursor);
  // Ids hold paths, which a style selector cannot name; the tile is styled by its role instead.
  ui::set_role(tile, t.selected ? "project-tile-selected" : "project-tile");
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(8);
  auto* top = new QHBoxLayout();
  top->setSpacing(6);
  // The badge exists only while cloud backup has something to say. The flag is therefore among the
  // values that trigger a rebuild in render_tiles; otherwise old tiles would keep or lack their
  // badges.
  if (cloud_view) {
    auto* badge = new ui::ClickLabel(tile, qPrintable("cloud-" + t.key));
    badge->setFixedSize(24, 24);
    badge->setAlignment(Qt::AlignCenter);
    ui::set_pixmap(badge, icon_pixmap(library::badge_icon(t.badge), ui::qcolor(pal.accent_ink), 18));
    badge->setProperty("badge_kind", static_cast<int>(t.badge));
    ui::text_tooltip(badge, library::badge_tooltip_key(t.badge));
    // A busy badge still gets the click handler below, but neither the hand cursor nor the button
    // look, so it doesn't present itself as something to press.
    if (t.badge != BadgeKind::busy) {
      badge->setCursor(Qt::PointingHandCursor);
      ui::set_role(badge, "projects-icon-button");
    }
    // Copied out of the tile data because `t` lives in a vector local to render_tiles, while the
    // click comes later.
    const BadgeClick click{t.title.toStdString(), t.root, t.lineage, t.key_available, t.badge};
    badge->on_click([owner, click, badge] {
      const QPointF at = pointer_in_window(badge);
      if (owner) owner->cloud().click_cloud_badge(click, static_cast<float>(at.x()), static_cast<float>(at.y()));
    });
    top->addWidget(badge);
  }
  // The stretch is added whether or not there is a badge or a menu, so the badge keeps to the left
  // edge and the menu to the right even when the other is absent.
  top->addStretch(1);
  // The menu is opened for a local folder, so a tile that exists only in the cloud has none.
  if (t.root) {
    auto* more = new ui::ClickLabel(tile, qPrintable("menu-" + t.key));
    more->setText(QString::fromUtf8("⋯"));
    more->setFixedSize(28, 28);
    more->setAlignment(Qt::AlignCenter);
    more->setCursor(Qt::PointingHandCursor);
    ui::set_role(more, "project-tile-more");
    ui::text_tooltip(more, "common.more");
    more->on_click([owner, root = *t.root, more] {
      const QPointF at = pointer_in_window(more);
      if (owner) owner->shell().open_project_menu(root, static_cast<float>(at.x()), static_cast<float>(at.y()));
    });
    top->addWidget(more);
  }
  column->addLayout(top);
  auto* title = new ui::ElidedLabel(tile, qPrintable("title-" + t.key));
  ui::set_role(title, "project-tile-title");
  title->set_full_text(t.title);
  // The title goes in through a function because a plain string here is a translation key, as with
  // "common.more" above. It gives the full title where the label has cut it short.
  ui::text_tooltip(title, [text = t.title] { return text; });
  column->addWidget(title);
  if (t.root) {
    auto* stats = new QLabel(tile);
    stats->setTextFormat(Qt::PlainText);
    stats->setText(t.stats);
    stats->setWordWrap(true);
    ui::set_role(stats, "project-tile-stats");
    column->addWidget(stats);
  }
  // Carries both identities of the project and its state, so the cloud feature can decide what a
  // plain click does for a local, a cloud-only or a shared project.
  const TileClick click{t.root, t.lineage, t.key_available, t.row.state};
  ui::keyboard_button(tile, t.title, true, [owner, click, order] {
    if (!owner) return;
    // Ctrl toggles a tile in the selection and Shift adds a range; a plain click opens it.
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    // A true result means the click was spent on the selection and must not open the project as
    // well. A cloud-only tile passes an empty root here. The modifiers are read at the moment of
    // activation, since the handler receives no event.
    if (owner->library().select_tile(click.root, mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier), order)) {
      return;
    }
    owner->cloud().click_tile(click);
  });
  return tile;
}

}  // namespace

// The initialisers depend on the declaration order in the header: `attention_row_` and `toolbar_`
// must stay declared before the controls that take them as parent, or those controls would receive
// an uninitialised pointer. Buttons start with no text; render fills it in, which also lets the
// language change without rebuilding the page.
ProjectsPage::ProjectsPage(QWidget* parent, App& app)
    : QWidget(parent), owner_(&app), open_(ui::secondary_button(this, "open-proj-head", {})),
      new_(ui::primary_button(this, "new-proj-head", {})), attention_row_(new QWidget(this)),
      attention_text_(new QLabel(attention_row_)),
      attention_on_(ui::secondary_button(attention_row_, "projects-attention", {})),
      attention_off_(ui::quiet_button(attention_row_, "projects-attention-clear", {})), toolbar_(new QWidget(this)),
      sort_(ui::quiet_button(toolbar_, "project-sort", {})), cloud_(new ui::ClickLabel(toolbar_, "catalog-cloud")),
      trash_(ui::quiet_button(toolbar_, "open-trash", {})), tiles_(new QWidget(this)), empty_(new QLabel(this)),
      batch_(new BatchBar(this, app)), pager_(new ui::Pager(this)), hint_(new LibraryHintRow(this, app)) {
  setObjectName("projects-page");
  // Handlers hold the app by QPointer, which becomes null when the app is destroyed, so a late
  // click does nothing instead of reaching a dead object.
  QPointer<App> owner(&app);
  // Every ✕ puts all of the page's notices away (a receipt that names failures excepted).
  auto dismiss = [owner] {
    if (owner) owner->cloud().dismiss_project_notices();
  };
  catalog_error_ = new ui::DismissibleNotice(this, "catalog-error-dismiss", dismiss);
  download_error_ = new ui::DismissibleNotice(this, "catalog-download-error-dismiss", dismiss);
  download_done_ = new ui::DismissibleNotice(this, "catalog-download-done-dismiss", dismiss);
  downloading_ = new QLabel(this);
  downloading_->setObjectName("catalog-downloading");
  receipt_ = new ui::DismissibleNotice(this, "catalog-receipt-dismiss", dismiss);
  keys_missing_ = new QLabel(this);
  keys_missing_->setObjectName("catalog-keys-missing");
  all_download_error_ = new ui::DismissibleNotice(this, "catalog-all-download-error-dismiss", dismiss);
  paused_ = new QLabel(this);
  paused_->setObjectName("catalog-paused");
  for (QLabel* l : {downloading_, keys_missing_, paused_}) l->setWordWrap(true);
  // Plain text keeps Qt from guessing the format: a text containing something like <b> is shown as
  // written.
  for (QLabel* l : {attention_text_, empty_, downloading_, keys_missing_, paused_}) l->setTextFormat(Qt::PlainText);
  empty_->setObjectName("projects-empty");
  empty_->setAlignment(Qt::AlignCenter);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  column->addLayout(build_header());
  column->addWidget(build_attention());
  column->addWidget(build_toolbar(app));
  // The order here is the order on screen. The element type is spelled out because the list mixes
  // notices and labels, from which no common type could be deduced. Hidden widgets take no room in
  // a box layout, so the notices that don't apply leave no gaps.
  for (QWidget* w : std::initializer_list<QWidget*>{catalog_error_, download_error_, download_done_, downloading_, receipt_,
                                                    keys_missing_, all_download_error_, paused_}) {
    column->addWidget(w);
  }
  column->addWidget(batch_);
  tiles_->setObjectName("project-tiles");
  tiles_flow_ = new ui::FlowLayout(tiles_, 14);
  column->addWidget(tiles_);
  column->addWidget(empty_);
  column->addWidget(pager_);
  column->addWidget(hint_);
  // Takes the spare height at the bottom, so a page with few tiles stays packed at the top instead
  // of spreading its parts.
  column->addStretch(1);
}

// Returns a layout without a parent; the constructor's addLayout adopts it. The buttons are
// already children of the page, so they need no new parent.
QLayout* ProjectsPage::build_header() {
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

// Lays out both filter buttons side by side; render shows one at a time, depending on whether the
// filter is on.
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

// Unlike the other parts, the search field is not created here: the library feature supplies it,
// and this toolbar places it in its layout. The app is taken by non-const reference for that call.
QWidget* ProjectsPage::build_toolbar(App& app) {
  QPointer<App> owner(&app);
  auto* tools = new QHBoxLayout(toolbar_);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(10);
  TextInput* search = app.library().projects_search_input();
  // Sized once, before the toolbar is first laid out, so that the first frame holds it whole.
  search->setFixedHeight(34);
  ui::set_role(search->editor_widget(), "projects-search");
  tools->addWidget(search, 1);
  // Adding the field to the layout can change its parent, and Qt hides a widget whose parent
  // changes, so it is shown explicitly.
  search->show();
  tools->addWidget(sort_);
  QObject::connect(sort_, &QPushButton::clicked, this, [owner, this] {
    const QPointF at = pointer_in_window(sort_);
    if (owner) owner->shell().open_sort_menu(static_cast<float>(at.x()), static_cast<float>(at.y()));
  });
  cloud_->setCursor(Qt::PointingHandCursor);
  cloud_->on_click([owner, this] {
    const QPointF at = pointer_in_window(cloud_);
    if (owner) owner->shell().open_cloud_menu(static_cast<float>(at.x()), static_cast<float>(at.y()));
  });
  // Given as a function so that the check time and the language are read when the text is asked
  // for, not fixed while the toolbar is built.
  ui::text_tooltip(cloud_, [owner]() -> QString {
    if (!owner) return {};
    if (std::optional<QString> at = check_time(owner->library().state().browser)) {
      return ui::qs(i18n::trf("catalog.cloud_tip_checked", {{"time", at->toStdString()}}));
    }
    return ui::trq("catalog.cloud_tip");
  });
  tools->addWidget(cloud_);
  tools->addWidget(trash_);
  QObject::connect(trash_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->shell().navigate(Screen::trash);
  });
  return toolbar_;
}

// Brings the existing widgets into line with the state and may be called repeatedly. Optional
// values are tested before their text is read, while visibility is set on both outcomes, so a
// notice whose cause has gone disappears on the next call.
void ProjectsPage::render(const App& app, const Palette& pal) {
  const ProjectBrowser& b = app.library().state().browser;
  const bool ready = library::catalog_ready(b.catalog);
  // A failed read counts as well as a successful one; otherwise the error notices, which all
  // depend on this flag, would stay hidden exactly when the catalog could not be read.
  const bool cloud_view = b.catalog_failed || b.catalog_error.has_value() || ready;

  open_->setText(ui::trq("action.open_project"));
  // The refusal is a translation key for the reason. It both disables the button and explains why
  // in the tooltip; without one the tooltip is cleared, so an old reason doesn't linger.
  const std::optional<std::string_view> refusal = app.session().open_picker_refusal();
  open_->setEnabled(!refusal);
  open_->setToolTip(refusal ? ui::trq(*refusal) : QString());
  new_->setText(ui::trq("action.new_project"));

  // Stays at zero until the catalog is ready, which hides the whole row. Each comparison adds 0 or
  // 1, so three rows of unknown state among ten give 3.
  std::size_t unknown = 0;
  if (ready) {
    for (const ProjectRow& r : app.library().project_rows(false, false)) unknown += r.state == library::Membership::unknown;
  }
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
  cloud_->setVisible(cloud_view);
  const CloudState& cloud = app.cloud().state();
  const bool cloud_busy = b.refreshing || cloud.pull_busy || (cloud.restore_dialog && cloud.restore_dialog->busy());
  const bool books_failed = cloud.pull_receipt && cloud.pull_receipt->failed > 0;
  // Work in progress outranks trouble: during a refresh the sync icon shows even if the last
  // receipt counts 2 failed books, and the asking icon takes over once nothing is busy.
  const char* cloud_icon = cloud_busy                                              ? "icons/tessomar-cloud-sync.svg"
                           : b.catalog_failed || cloud.pull_error || books_failed ? "icons/tessomar-cloud-ask.svg"
                                                                                   : "icons/tessomar-cloud-on.svg";
  ui::set_pixmap(cloud_, icon_pixmap(cloud_icon, ui::qcolor(pal.accent_ink), 18));
  cloud_->setFixedSize(32, 28);
  cloud_->setAlignment(Qt::AlignCenter);
  ui::set_role(cloud_, "projects-icon-button");
  trash_->setText(ui::trq("nav.trash"));
  trash_->setIcon(QIcon(icon_pixmap("icons/delete.svg", ui::qcolor(pal.ink_soft), 16)));

  catalog_error_->setVisible(cloud_view && b.catalog_error);
  if (b.catalog_error) catalog_error_->render(ui::qs(b.catalog_error->text()), ui::NoticeTone::warning);
  download_error_->setVisible(cloud_view && b.download_error);
  if (b.download_error) {
    download_error_->render(ui::qs(i18n::trf("catalog.download_error", {{"error", b.download_error->text()}})),
                            ui::NoticeTone::warning);
  }
  download_done_->setVisible(cloud_view && b.download_done);
  if (b.download_done) {
    // Starts from a generic word and is replaced when the catalog holds the downloaded lineage
    // with a title, so the notice reads properly for an untitled book or one no longer listed.
    std::string title(i18n::tr("catalog.project"));
    if (b.catalog) {
      for (const library::CloudBook& book : b.catalog->books) {
        if (book.lineage == *b.download_done && book.title) title = *book.title;
      }
    }
    download_done_->render(ui::qs(i18n::trf("catalog.download_done", {{"title", title}})), ui::NoticeTone::plain);
  }
  downloading_->setVisible(cloud_view && cloud.pull_busy);
  // A named download in the browser state means a single project is being fetched; a pull without
  // one is reported as fetching all.
  downloading_->setText(ui::trq(b.downloading ? "catalog.downloading" : "catalog.downloading_all"));
  ui::set_role(downloading_, "projects-note");
  receipt_->setVisible(cloud_view && cloud.pull_receipt.has_value());
  keys_missing_->setVisible(cloud_view && cloud.pull_receipt && cloud.pull_receipt->room_key_missing > 0);
  if (const std::optional<sync_wire::PullReceipt>& r = cloud.pull_receipt) {
    // One failure is enough for the warning tone: 3 landed, 1 updated, 1 failed warns, while the
    // same receipt with 0 failed is muted.
    receipt_->render(ui::qs(i18n::trf("catalog.last_download_receipt", {{"landed", std::to_string(r->landed)},
                                                                           {"updated", std::to_string(r->updated)},
                                                                           {"failed", std::to_string(r->failed)}})),
                     books_failed ? ui::NoticeTone::warning : ui::NoticeTone::muted);
    keys_missing_->setText(
        ui::qs(i18n::trf("catalog.download_keys_missing", {{"count", std::to_string(r->room_key_missing)}})));
    ui::set_role(keys_missing_, "projects-note");
  }
  const std::optional<std::string> all_error = app.cloud().pull_all_error_text();
  all_download_error_->setVisible(cloud_view && all_error.has_value());
  if (all_error) {
    all_download_error_->render(ui::qs(i18n::trf("catalog.all_download_error", {{"error", *all_error}})),
                                ui::NoticeTone::warning);
  }
  paused_->setVisible(cloud_view && b.catalog && b.catalog->enabled == false);
  paused_->setText(ui::trq("catalog.paused"));
  ui::set_role(paused_, "projects-note");

  batch_->render(app);
  render_tiles(app, pal, cloud_view);
  hint_->render(app);
}

// Works in two stages: the page's tile data is computed on every call, but widgets are replaced
// only if the values they depend on differ from the last build. The empty text and the pager are
// updated either way.
void ProjectsPage::render_tiles(const App& app, const Palette& pal, bool cloud_view) {
  const ProjectBrowser& b = app.library().state().browser;
  const std::vector<ProjectRow> rows = app.library().project_rows(true, true);
  // The stored page can lie past the end once a search or a removal shortens the list, so it is
  // limited here for drawing; the state itself is const and stays as it was.
  const std::uint64_t page = std::min(app.library().state().projects_page, library::last_page(rows.size()));
  // Pages count from zero. At twelve tiles a page, page 2 of 30 rows starts at 24 and ends at 30,
  // the smaller of 30 and 36.
  const std::size_t first = static_cast<std::size_t>(page * library::kTilesPerPage);
  const std::size_t end = std::min(rows.size(), first + static_cast<std::size_t>(library::kTilesPerPage));
  const bool english = i18n::EN.load();

  std::vector<TileData> tiles;
  for (std::size_t i = first; i < end; ++i) {
    TileData t;
    t.row = rows[i];
    t.title = ui::qs(app.library().row_title(t.row));
    if (t.row.local) {
      const ProjectMeta& p = app.library().state().rows[*t.row.local];
      t.root = p.root;
      t.selected = app.library().state().batch_selected.count(p.root) > 0;
      t.stats = ui::qs(library::project_line("projects.tile_stats_line", p.stats, english));
    }
    // `book` is an index into the catalog's list, so it is used only if a catalog is present and
    // the index falls inside it; otherwise the tile is built without a lineage.
    if (t.row.book && b.catalog && *t.row.book < b.catalog->books.size()) {
      t.lineage = b.catalog->books[*t.row.book].lineage;
      t.key_available = b.catalog->books[*t.row.book].key_available;
    }
    // The local folder wins over the lineage, so a project present in both places is named by its
    // folder and a cloud-only one by its lineage.
    t.key = ui::qs(t.root.value_or(t.lineage.value_or("")));
    t.badge = library::badge_kind({.state = t.row.state,
                                   .has_project = t.root.has_value(),
                                   .is_downloading = t.lineage && b.downloading == t.lineage,
                                   .download_running = app.cloud().state().pull_busy,
                                   .refreshing = b.refreshing});
    tiles.push_back(std::move(t));
  }
  // The tiles show the library's rows with cloud backup's badges, in the language and the palette.
  ui::DrawnFrom from{{app.library().revision(), app.cloud().revision(), english, cloud_view},
                     {ui::css(pal.surface).toStdString(), ui::css(pal.accent_ink).toStdString()}};
  if (from != tiles_drawn_) {
    tiles_drawn_ = std::move(from);
    tiles_flow_->clear();
    // Complete before the first tile is made, because each tile keeps its own copy. Cloud-only
    // tiles are left out, and a Shift range can reach no further than this page.
    std::vector<std::string> order;
    for (const TileData& t : tiles) {
      if (t.root) order.push_back(*t.root);
    }
    for (const TileData& t : tiles) tiles_flow_->addWidget(make_tile(tiles_, owner_, t, pal, cloud_view, order));
  }
  tiles_->setVisible(!tiles.empty());

  empty_->setVisible(rows.empty());
  if (rows.empty()) {
    // The first matching reason wins, from the most specific: a search that finds nothing says so
    // even during a refresh. The query is trimmed, so one made of spaces counts as no search.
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
  // The pager gets the count of all rows rather than of the tiles on this page, and page changes
  // go back through the library, which holds the page number.
  pager_->render("proj", rows.size(), library::kTilesPerPage, app.library().state().projects_page, [owner](std::uint64_t p) {
    if (owner) owner->library().goto_projects_page(p);
  });
}

}  // namespace tessomar_desktop
