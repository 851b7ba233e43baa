// The cloud catalog read of the projects page: at most one runs and at most one more waits.

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/sync_failure.h"

namespace tessomar_desktop::library {

namespace {

constexpr std::chrono::seconds kCatalogLimit{90};

using CatalogAnswer = Fallible<Catalog>;

CatalogAnswer read_catalog_now(bool refresh, const std::string& account) {
  jobs::Args args{"--json", "sync", "catalog"};
  if (refresh) args.emplace_back("--refresh");
  // The coded runner keeps the companion's code: a catalog this computer's key cannot open is told
  // apart from other failures.
  Fallible<jobs::Value> out = jobs::call(args, {.limit = kCatalogLimit});
  std::optional<Catalog> catalog;
  if (out) {
    catalog = read_catalog(out.value(), account);
  } else if (out.error().kind != FailureKind::unreadable) {
    return out.error();
  }
  if (!catalog) {
    return 
        Failure::of(FailureKind::unreadable, std::string(i18n::tr("catalog.bad_response")));
  }
  return std::move(*catalog);
}

}  // namespace

void Library::refresh_catalog(bool refresh) {
  App& a = app();
  ProjectBrowser& b = state_.browser;
  if (b.refreshing) {
    b.queued_refresh = refresh || b.queued_refresh.value_or(false);
    return;
  }
  // A catalog names folders that are then opened; without a signed-in account nothing can vouch
  // for whose catalog it is, so none is read.
  if (!a.account().state().status) return;
  b.refreshing = true;
  b.catalog_generation += 1;
  const Generation gen = b.catalog_generation;
  const Generation cloud_gen = sync_generation ? sync_generation() : 0;
  a.notify();
  a.run_in_background([refresh, account = a.account().state().status->email] { return read_catalog_now(refresh, account); },
                      [this, gen, cloud_gen](App& app, CatalogAnswer answer) {
                        ProjectBrowser& br = state_.browser;
                        if (gen != br.catalog_generation || cloud_gen != (sync_generation ? sync_generation() : 0)) return;
                        br.refreshing = false;
                        const bool rebuild = !answer && sync_wire::asks_rebuild(answer.error());
                        if (answer) {
                          br.catalog_error.reset();
                          br.catalog = std::move(answer).value();
                          br.catalog_failed = false;
                        } else if (rebuild) {
                          br.catalog_error = std::string(i18n::tr("catalog.needs_rebuild"));
                          br.catalog_failed = true;
                        } else {
                          br.catalog_error = sync_wire::sync_error_text(answer.error());
                          if (!br.catalog) br.catalog_failed = true;
                        }
                        if (std::optional<bool> queued = std::exchange(br.queued_refresh, std::nullopt)) {
                          refresh_catalog(*queued);
                        }
                        if (rebuild && rebuild_backup) rebuild_backup();
                        app.notify();
                      });
}

void Library::forget_cloud() {
  const Generation gen = state_.browser.catalog_generation + 1;
  state_.browser = {};
  state_.browser.catalog_generation = gen;
}

void Library::begin_download(const std::string& lineage) {
  state_.browser.downloading = lineage;
  state_.browser.download_error.reset();
  state_.browser.download_done.reset();
}

bool Library::end_download(const std::string& lineage, Fallible<void> landed) {
  if (state_.browser.downloading != lineage) return false;
  state_.browser.downloading.reset();
  if (!landed) {
    state_.browser.download_error = std::move(landed).error().message;
  } else {
    state_.browser.download_done = lineage;
  }
  return true;
}

}  // namespace tessomar_desktop::library
