/*
 * Supplies the cloud parts of the library's projects page: a toolbar icon, a column of notices and
 * a badge for a tile. The widgets keep no backup state of their own; drawing reads the library's
 * browser state and the cloud's state anew. Clicks on the parts go back to the shell or to Cloud
 * through a QPointer to the App, and do nothing once the App is gone. The page gets all of this
 * from projects_page_parts as a set of factories and callbacks.
 */
#include "desktop/cloud/projects_parts.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/click_label.h"
#include "desktop/components/notice.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/rows.h"
#include "desktop/look/assets.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::cloud {

namespace {

// When the catalog was last checked, in local time; none when unknown or out of range.
std::optional<QString> check_time(const ProjectBrowser& b) {
  if (!b.catalog || !b.catalog->updated_at_ms) return std::nullopt;
  // The stored time is unsigned but Qt takes a signed one. A value above the signed maximum would
  // turn negative in the cast below and read as a date before 1970.
  if (*b.catalog->updated_at_ms > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*b.catalog->updated_at_ms));
  if (!at.isValid()) return std::nullopt;
  // For example, 1700000000000 gives "11-14 22:13" on a computer set to UTC. The year is not
  // shown.
  return at.toLocalTime().toString("MM-dd HH:mm");
}

// The cloud entry: its icon tells a read or download running, or one that failed; a click opens
// the cloud menu under the pointer.
class CatalogEntry : public ProjectsPagePart {
 public:
  CatalogEntry(QWidget* parent, App& app) : ProjectsPagePart(parent), icon_(new ui::ClickLabel(this, "catalog-cloud")) {
    // The part takes exactly the icon's place in the toolbar.
    setFixedSize(32, 28);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(icon_);
    // The click and tooltip callbacks may be called after the App object is destroyed. QPointer
    // turns null then, where a plain pointer would dangle.
    QPointer<App> owner(&app);
    icon_->setFixedSize(32, 28);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setCursor(Qt::PointingHandCursor);
    ui::set_role(icon_, "projects-icon-button");
    icon_->on_click([owner, icon = icon_] {
      const QPointF at = ui::pointer_in_window(icon);
      if (owner) owner->shell().open_cloud_menu(static_cast<float>(at.x()), static_cast<float>(at.y()));
    });
    // Given as a function, not a fixed string, so the check time is read from the browser state at
    // each call. Without a usable time the general tip is used.
    ui::text_tooltip(icon_, [owner]() -> QString {
      if (!owner) return {};
      if (std::optional<QString> at = check_time(owner->library().state().browser)) {
        return ui::qs(i18n::trf("catalog.cloud_tip_checked", {{"time", at->toStdString()}}));
      }
      return ui::trq("catalog.cloud_tip");
    });
  }

  bool render(const App& app, const Palette& pal) override {
    const ProjectBrowser& b = app.library().state().browser;
    const CloudState& cloud = app.cloud().state();
    // Busy is tested before failure, so a retry after a failed read shows the sync icon while it
    // runs.
    const bool busy = b.refreshing || cloud.pull_busy || (cloud.restore_dialog && cloud.restore_dialog->busy());
    // Needed beside pull_error because a pull that finishes with a receipt clears that error. With
    // five books landed and one failed, only the receipt's count turns the icon to the asking one.
    const bool books_failed = cloud.pull_receipt && cloud.pull_receipt->failed > 0;
    const char* icon = busy                                                      ? "icons/tessomar-cloud-sync.svg"
                       : b.catalog_failed || cloud.pull_error || books_failed ? "icons/tessomar-cloud-ask.svg"
                                                                               : "icons/tessomar-cloud-on.svg";
    ui::set_pixmap(icon_, icon_pixmap(icon, ui::qcolor(pal.accent_ink), 18));
    return true;
  }

 private:
  ui::ClickLabel* icon_;
};

// The notices of the catalog's read, the downloads and the last pull of every book, and the
// backup being paused. Every ✕ puts all of them away (a receipt that names failures excepted).
class CatalogNotices : public ProjectsPagePart {
 public:
  // Makes all eight notices once, hidden or shown later by render, and gives the dismissible ones
  // the same dismiss action.
  CatalogNotices(QWidget* parent, App& app) : ProjectsPagePart(parent) {
    QPointer<App> owner(&app);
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
    // The notices stand in the page's column, spaced as its own parts are.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The order here is the order in the column, and render goes through this list to tell whether
    // anything shows. A new notice has to be added here to be laid out and counted.
    all_ = {catalog_error_, download_error_, download_done_,      downloading_,
            receipt_,       keys_missing_,   all_download_error_, paused_};
    for (QWidget* w : all_) column->addWidget(w);
    for (QLabel* l : {downloading_, keys_missing_, paused_}) {
      l->setWordWrap(true);
      // Plain text keeps Qt from reading characters such as "<" in a message as markup.
      l->setTextFormat(Qt::PlainText);
    }
  }

  // Sets the visibility of every notice on each call, so one whose cause has gone is hidden again.
  // Returns whether at least one is showing.
  bool render(const App& app, const Palette&) override {
    const ProjectBrowser& b = app.library().state().browser;
    const CloudState& cloud = app.cloud().state();
    catalog_error_->setVisible(b.catalog_error.has_value());
    if (b.catalog_error) catalog_error_->render(ui::qs(b.catalog_error->text()), ui::NoticeTone::warning);
    download_error_->setVisible(b.download_error.has_value());
    if (b.download_error) {
      download_error_->render(ui::qs(i18n::trf("catalog.download_error", {{"error", b.download_error->text()}})),
                              ui::NoticeTone::warning);
    }
    download_done_->setVisible(b.download_done.has_value());
    if (b.download_done) {
      // download_done holds a lineage, not a title, so the title is looked up in the catalog. The
      // general word stands in when there is no catalog, or the book is not in it or has no title.
      std::string title(i18n::tr("catalog.project"));
      if (b.catalog) {
        for (const library::CloudBook& book : b.catalog->books) {
          if (book.lineage == *b.download_done && book.title) title = *book.title;
        }
      }
      download_done_->render(ui::qs(i18n::trf("catalog.download_done", {{"title", title}})), ui::NoticeTone::plain);
    }
    downloading_->setVisible(cloud.pull_busy);
    // pull_busy is set both by the download of one book and by the pull of all of them; the
    // browser's downloading value tells which text fits.
    downloading_->setText(ui::trq(b.downloading ? "catalog.downloading" : "catalog.downloading_all"));
    ui::set_role(downloading_, "projects-note");
    receipt_->setVisible(cloud.pull_receipt.has_value());
    // Part of the receipt's story: it shows only while a receipt is held that counts at least one
    // missing key.
    keys_missing_->setVisible(cloud.pull_receipt && cloud.pull_receipt->room_key_missing > 0);
    if (const std::optional<sync_wire::PullReceipt>& r = cloud.pull_receipt) {
      // One failed book is enough for the warning tone; three landed, two updated and none failed
      // stays muted.
      receipt_->render(ui::qs(i18n::trf("catalog.last_download_receipt", {{"landed", std::to_string(r->landed)},
                                                                             {"updated", std::to_string(r->updated)},
                                                                             {"failed", std::to_string(r->failed)}})),
                       r->failed > 0 ? ui::NoticeTone::warning : ui::NoticeTone::muted);
      keys_missing_->setText(
          ui::qs(i18n::trf("catalog.download_keys_missing", {{"count", std::to_string(r->room_key_missing)}})));
      ui::set_role(keys_missing_, "projects-note");
    }
    // Either the pull's own error or, without one, the reasons of the failed books joined into one
    // text. Empty when there is neither.
    const std::optional<std::string> all_error = app.cloud().pull_all_error_text();
    all_download_error_->setVisible(all_error.has_value());
    if (all_error) {
      all_download_error_->render(ui::qs(i18n::trf("catalog.all_download_error", {{"error", *all_error}})),
                                  ui::NoticeTone::warning);
    }
    // Needs a catalog that says backup is not enabled; with no catalog read yet, nothing is
    // claimed.
    paused_->setVisible(b.catalog && b.catalog->enabled == false);
    paused_->setText(ui::trq("catalog.paused"));
    ui::set_role(paused_, "projects-note");
    // isHidden tells only what setVisible set above. isVisible would also be false while a parent
    // is not on screen, and the column would then report itself empty before its first showing.
    return std::any_of(all_.begin(), all_.end(), [](const QWidget* w) { return !w->isHidden(); });
  }

 private:
  ui::DismissibleNotice* catalog_error_;
  ui::DismissibleNotice* download_error_;
  ui::DismissibleNotice* download_done_;
  QLabel* downloading_;
  ui::DismissibleNotice* receipt_;
  QLabel* keys_missing_;
  ui::DismissibleNotice* all_download_error_;
  QLabel* paused_;
  // All of them, top to bottom.
  std::vector<QWidget*> all_;
};

// A tile's badge: the book's backup state, whose click takes the action it offers.
QWidget* tile_badge(QWidget* tile, const App& app, QPointer<App> owner, const ProjectTile& t, const Palette& pal) {
  const ProjectBrowser& b = app.library().state().browser;
  const std::optional<std::string>& lineage = t.click.lineage;
  // The test for a lineage before the comparison matters: two empty optionals are equal, so
  // without it each tile that has no lineage would count as downloading while no download runs.
  const library::BadgeKind kind = library::badge_kind({.state = t.click.state,
                                                       .has_project = t.click.root.has_value(),
                                                       .is_downloading = lineage && b.downloading == lineage,
                                                       .download_running = app.cloud().state().pull_busy,
                                                       .refreshing = b.refreshing});
  auto* badge = new ui::ClickLabel(tile, qPrintable("cloud-" + t.key));
  badge->setFixedSize(24, 24);
  badge->setAlignment(Qt::AlignCenter);
  ui::set_pixmap(badge, icon_pixmap(library::badge_icon(kind), ui::qcolor(pal.accent_ink), 18));
  badge->setProperty("badge_kind", static_cast<int>(kind));
  ui::text_tooltip(badge, library::badge_tooltip_key(kind));
  // A busy badge gets no hand cursor or button look, yet its click handler is still set below; the
  // kind is passed along so that click_cloud_badge can tell.
  if (kind != library::BadgeKind::busy) {
    badge->setCursor(Qt::PointingHandCursor);
    ui::set_role(badge, "projects-icon-button");
  }
  // Carries the kind as it was drawn, so a click acts on what the author saw even if the state has
  // changed since.
  const BadgeClick click{t.title, t.click.root, t.click.lineage, t.click.key_available, kind};
  badge->on_click([owner, click, badge] {
    const QPointF at = ui::pointer_in_window(badge);
    if (owner) owner->cloud().click_cloud_badge(click, static_cast<float>(at.x()), static_cast<float>(at.y()));
  });
  return badge;
}

}  // namespace

// tile_badge reads pull_busy, which belongs to the cloud's state and not the library's. That is
// why tiles_drawn_from adds the cloud's revision; without it, tiles could keep old badges when a
// pull starts or ends.
ProjectsPageParts projects_page_parts() {
  return {.entry = [](QWidget* parent, App& app) -> ProjectsPagePart* { return new CatalogEntry(parent, app); },
          .notices = [](QWidget* parent, App& app) -> ProjectsPagePart* { return new CatalogNotices(parent, app); },
          .tile_badge = tile_badge,
          .click_tile = [](App& app, const TileClick& click) { app.cloud().click_tile(click); },
          // The badges follow the downloads.
          .tiles_drawn_from =
              [](const App& app, ui::DrawnFrom& from) { from.numbers.push_back(app.cloud().revision()); }};
}

}  // namespace tessomar_desktop::cloud
