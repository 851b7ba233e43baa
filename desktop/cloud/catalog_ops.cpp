// The read of the cloud catalog the projects page shows (the library holds what it read) and the
// clicks on the page's tiles and cloud badges.

#include <chrono>
#include <variant>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/cloud/catalog_reader.h"
#include "desktop/cloud/cloud.h"
#include "desktop/cloud/sync_wire.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"

namespace tessomar_desktop::cloud {

namespace {

constexpr std::chrono::seconds kCatalogLimit{90};

Fallible<library::Catalog> read_catalog_now(bool refresh, const std::string& account) {
  jobs::Args args{"--json", "sync", "catalog"};
  if (refresh) args.emplace_back("--refresh");
  // The coded runner keeps the companion's code: a catalog this computer's key cannot open is told
  // apart from other failures.
  Fallible<jobs::Value> out = jobs::call(args, {.limit = kCatalogLimit});
  std::optional<library::Catalog> catalog;
  if (out) {
    catalog = read_catalog(out.value(), account);
  } else if (out.error().kind != FailureKind::unreadable) {
    return out.error();
  }
  if (!catalog) return Failure::of(FailureKind::unreadable, i18n::Phrase::of("catalog.bad_response"));
  return std::move(*catalog);
}

// What the library keeps of a read's answer: the catalog, or the author's text of its failure.
std::variant<library::Catalog, library::Library::CatalogFault> catalog_outcome(Fallible<library::Catalog> answer) {
  if (answer) return std::move(answer).value();
  if (sync_wire::asks_rebuild(answer.error())) {
    return library::Library::CatalogFault{i18n::Phrase::of("catalog.needs_rebuild"), true};
  }
  return library::Library::CatalogFault{sync_wire::sync_error_phrase(answer.error()), false};
}

}  // namespace

void Cloud::click_tile(const TileClick& click) {
  carry_out(app().library().click_tile(click), click.root, click.lineage, {});
}

void Cloud::click_cloud_badge(const BadgeClick& click, float x, float y) {
  carry_out(app().library().click_cloud_badge(click, x, y), click.root, click.lineage, click.title);
}

void Cloud::carry_out(library::ClickAction action, const std::optional<std::string>& root,
                      const std::optional<std::string>& lineage, const std::string& title) {
  switch (action) {
    case library::ClickAction::check_catalog:
      refresh_catalog(true);
      return;
    case library::ClickAction::download:
      download_project(*lineage);
      return;
    case library::ClickAction::restore:
      open_restore();
      return;
    case library::ClickAction::backup_on:
      open_shelf_on(*root, title);
      return;
    case library::ClickAction::open_project:
    case library::ClickAction::project_menu:
    case library::ClickAction::none:
      return;
  }
}

void Cloud::refresh_catalog(bool refresh) {
  App& a = app();
  const std::optional<Generation> gen = a.library().start_catalog_read(refresh);
  if (!gen) return;
  const Generation job = state_.sync_job_generation;
  a.run_in_background([refresh, account = a.account().state().status->email] { return read_catalog_now(refresh, account); },
                      [this, gen = *gen, job](App& app, Fallible<library::Catalog> answer) {
                        if (job != state_.sync_job_generation) return;
                        const bool rebuild = !answer && sync_wire::asks_rebuild(answer.error());
                        const library::Library::CatalogEnd end =
                            app.library().finish_catalog_read(gen, catalog_outcome(std::move(answer)));
                        if (!end.applied) return;
                        if (end.queued) refresh_catalog(*end.queued);
                        // A cloud copy this computer cannot open is offered its rebuild, never
                        // rebuilt here: it may be the only copy of a book, and replacing it is the
                        // author's call ("Back up again" in the backup's error).
                        if (rebuild) {
                          state_.backup_error = SyncFailure{i18n::Phrase::of("sync.err_needs_rebuild"), true};
                        } else if (state_.backup_error && state_.backup_error->needs_rebuild) {
                          // Read again without asking for one (whole now, or still arriving from
                          // the sync client): an offer made on an earlier read no longer holds.
                          state_.backup_error.reset();
                        }
                        app.cloud().changed();
                      });
}

}  // namespace tessomar_desktop::cloud
