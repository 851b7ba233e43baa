// The cloud catalog of the projects page: its reads (at most one runs and at most one more waits)
// and the download notices.

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/library/library.h"

namespace tessomar_desktop::library {

std::optional<Generation> Library::start_catalog_read(bool refresh) {
  App& a = app();
  ProjectBrowser& b = state_.browser;
  if (b.refreshing) {
    b.queued_refresh = refresh || b.queued_refresh.value_or(false);
    return std::nullopt;
  }
  // A catalog names folders that are then opened; without a signed-in account nothing can vouch
  // for whose catalog it is, so none is read.
  if (!a.account().state().status) return std::nullopt;
  b.refreshing = true;
  b.catalog_generation += 1;
  changed();
  return b.catalog_generation;
}

Library::CatalogEnd Library::finish_catalog_read(Generation gen, std::variant<Catalog, CatalogFault> answer) {
  ProjectBrowser& br = state_.browser;
  if (gen != br.catalog_generation) return {};
  br.refreshing = false;
  const CatalogEnd end{.applied = true, .queued = std::exchange(br.queued_refresh, std::nullopt)};
  if (Catalog* catalog = std::get_if<Catalog>(&answer)) {
    br.catalog_error.reset();
    br.catalog = std::move(*catalog);
    br.catalog_failed = false;
  } else {
    CatalogFault& fault = std::get<CatalogFault>(answer);
    br.catalog_error = std::move(fault.text);
    if (fault.unopenable || !br.catalog) br.catalog_failed = true;
  }
  changed();
  return end;
}

void Library::forget_cloud() {
  const Generation gen = state_.browser.catalog_generation + 1;
  state_.browser = {};
  state_.browser.catalog_generation = gen;
  changed();
}

void Library::begin_download(const std::string& lineage) {
  state_.browser.downloading = lineage;
  state_.browser.download_error.reset();
  state_.browser.download_done.reset();
  changed();
}

bool Library::end_download(const std::string& lineage, Fallible<void> landed) {
  if (state_.browser.downloading != lineage) return false;
  state_.browser.downloading.reset();
  if (!landed) {
    state_.browser.download_error = landed.error().shown();
  } else {
    state_.browser.download_done = lineage;
  }
  changed();
  return true;
}

}  // namespace tessomar_desktop::library
