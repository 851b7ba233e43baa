/*
 * Turns the library list and the cloud catalog into the rows the projects page shows, and decides
 * what a tile or its badge displays and does. Rows hold indexes, not copies, so build_rows makes
 * the list, and sorting and title lookup go back to the same RowSource to read it. Filtering and
 * sorting work on the finished list, while the badge and click functions depend only on the values
 * passed in. Nothing is kept between calls, so a row is valid only against the lists it was built
 * from.
 */
#include "desktop/library/rows.h"

#include <algorithm>
#include <unordered_map>

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::library {

namespace utf8 = tessomar_common::utf8;

bool catalog_ready(const std::optional<Catalog>& catalog) { return catalog && catalog->ready(); }

namespace {

// The project's own edit time wins even when its book carries a later one; the book's time is used
// only if the project has none. A row with neither gets 0 and sinks to the end of the recent
// order.
std::uint64_t recent_key(const RowSource& s, const ProjectRow& r) {
  if (r.local && s.projects[*r.local].updated_at_ms) return *s.projects[*r.local].updated_at_ms;
  if (r.book && s.catalog && *r.book < s.catalog->books.size() && s.catalog->books[*r.book].updated_at_ms) {
    return *s.catalog->books[*r.book].updated_at_ms;
  }
  return 0;
}

// A cloud-only book has no local count, so it sorts as 0, level with an empty project.
std::uint64_t chars_key(const RowSource& s, const ProjectRow& r) {
  return r.local ? s.projects[*r.local].stats.chars : 0;
}

// Each key is computed once per row, before sorting, rather than at every comparison. The sorts
// are stable, so rows with equal keys keep the order build_rows gave them: projects in library
// order, then cloud-only books.
void sort_rows(const RowSource& source, ProjectSort order, std::vector<ProjectRow>& rows) {
  auto by_number = [&](auto key) {
    std::vector<std::pair<std::uint64_t, ProjectRow>> keyed;
    keyed.reserve(rows.size());
    for (const ProjectRow& r : rows) keyed.emplace_back(key(source, r), r);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
  };
  switch (order) {
    case ProjectSort::recent:
      by_number(recent_key);
      return;
    case ProjectSort::chars:
      by_number(chars_key);
      return;
    case ProjectSort::name: {
      std::vector<std::pair<std::string, ProjectRow>> keyed;
      keyed.reserve(rows.size());
      for (const ProjectRow& r : rows) keyed.emplace_back(utf8::to_lower(row_title(source, r)), r);
      // Lower-cased titles are compared byte by byte, not by language rules: "project 10" comes
      // before "project 2", and "é" after "z".
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
      return;
    }
  }
}

// What the cloud flag of project `i` says of it; none without a flag or for an undetermined one.
std::optional<Membership> flagged_state(const RowSource& source, std::size_t i) {
  if (!source.flags) return std::nullopt;
  auto it = source.flags->find(source.projects[i].root);
  if (it == source.flags->end()) return std::nullopt;
  switch (it->second.flag) {
    case CloudFlag::on: return Membership::on;
    case CloudFlag::off: return Membership::off;
    case CloudFlag::skipped: return Membership::unknown;
    case CloudFlag::unknown: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::vector<ProjectRow> build_rows(const RowSource& source, const RowView& view) {
  const bool ready = catalog_ready(source.catalog);
  std::unordered_map<std::string_view, std::size_t> by_path;
  if (source.catalog) {
    for (std::size_t b = 0; b < source.catalog->books.size(); ++b) {
      // The keys are views into the catalog's own strings, so the map must not outlive it. When
      // two books list the same path, emplace keeps the first and the later one gets no match
      // through that path.
      for (const std::string& p : source.catalog->books[b].local_paths) by_path.emplace(p, b);
    }
  }
  std::vector<ProjectRow> rows;
  rows.reserve(source.projects.size());
  std::vector<bool> claimed(source.catalog ? source.catalog->books.size() : 0, false);
  for (std::size_t i = 0; i < source.projects.size(); ++i) {
    auto found = by_path.find(source.projects[i].root);
    if (found == by_path.end() && i < source.canonical_roots.size()) found = by_path.find(source.canonical_roots[i]);
    if (found != by_path.end()) {
      // Marks the book as shown by a project, so that the loop below doesn't add it again as a
      // cloud-only row. Two projects may claim the same book.
      claimed[found->second] = true;
      rows.push_back({i, found->second, source.catalog->books[found->second].state});
    } else {
      // The flag outranks the catalog: a skipped project stays unknown even with a ready catalog,
      // while one without a flag becomes off.
      rows.push_back({i, std::nullopt, flagged_state(source, i).value_or(ready ? Membership::off : Membership::unknown)});
    }
  }
  if (source.catalog) {
    for (std::size_t b = 0; b < source.catalog->books.size(); ++b) {
      const Membership state = source.catalog->books[b].state;
      if (!claimed[b] && state != Membership::off) rows.push_back({std::nullopt, b, state});
    }
  }
  if (view.filter) {
    // Until the catalog is ready the needs-checking filter is ignored, and only the search text
    // narrows the rows.
    const bool attention = view.attention && ready;
    std::erase_if(rows, [&](const ProjectRow& r) { return !row_stays(r.state, row_title(source, r), attention, view.query); });
  }
  if (view.sort) sort_rows(source, view.order, rows);
  return rows;
}

std::string row_title(const RowSource& source, const ProjectRow& row) {
  if (row.local) return source.projects[*row.local].title;
  if (!row.book || !source.catalog || *row.book >= source.catalog->books.size()) return {};
  const CloudBook& book = source.catalog->books[*row.book];
  if (book.title) return *book.title;
  return i18n::trf("catalog.untitled", {{"id", utf8::take_chars(book.lineage, 8)}});
}

bool row_stays(Membership state, std::string_view title, bool attention, std::string_view query) {
  if (attention && state != Membership::unknown) return false;
  const std::string needle = utf8::to_lower(utf8::trim(query));
  if (needle.empty()) return true;
  return utf8::to_lower(title).find(needle) != std::string::npos;
}

std::vector<ProjectSort> offered_sorts(bool attention_on_ready) {
  if (attention_on_ready) return {ProjectSort::recent, ProjectSort::name};
  return {ProjectSort::recent, ProjectSort::name, ProjectSort::chars};
}

// Twelve rows give 11 / 12 = 0, a single page, and thirteen give 12 / 12 = 1. The test for 0 keeps
// the unsigned subtraction from wrapping round to a huge page number.
std::uint64_t last_page(std::size_t count) { return count == 0 ? 0 : (count - 1) / kTilesPerPage; }

BadgeKind badge_kind(const BadgeInput& in) {
  // A running download outranks the state, so every badge turns busy, not just that of the book
  // being fetched.
  if (in.is_downloading || in.download_running) return BadgeKind::busy;
  switch (in.state) {
    case Membership::on:
      return in.has_project ? BadgeKind::on_cloud : BadgeKind::download;
    case Membership::off:
      return BadgeKind::upload;
    case Membership::unknown:
      break;
  }
  // A catalog read shows as busy only on unknown rows; those already on or off keep their badge
  // meanwhile.
  return in.refreshing ? BadgeKind::busy : BadgeKind::verify;
}

const char* badge_tooltip_key(BadgeKind kind) {
  switch (kind) {
    case BadgeKind::upload:
      return "badge.upload";
    case BadgeKind::on_cloud:
      return "badge.on_cloud";
    case BadgeKind::busy:
      return "badge.busy";
    case BadgeKind::verify:
      return "badge.verify";
    case BadgeKind::download:
      return "badge.download";
  }
  return "";
}

const char* badge_icon(BadgeKind kind) {
  switch (kind) {
    case BadgeKind::upload:
      return "icons/tessomar-cloud-up.svg";
    case BadgeKind::on_cloud:
      return "icons/tessomar-cloud-on.svg";
    case BadgeKind::busy:
      return "icons/tessomar-cloud-sync.svg";
    case BadgeKind::verify:
      return "icons/tessomar-cloud-ask.svg";
    case BadgeKind::download:
      return "icons/tessomar-cloud-down.svg";
  }
  return "";
}

ClickAction tile_action(bool has_project, Membership state, bool key_available) {
  if (has_project) return ClickAction::open_project;
  if (state != Membership::on) return ClickAction::check_catalog;
  return key_available ? ClickAction::download : ClickAction::restore;
}

// Unlike a click on the tile, this never opens the project. Kinds that need a local project or a
// lineage do nothing without one.
ClickAction badge_action(BadgeKind kind, bool has_project, bool has_lineage, bool key_available) {
  switch (kind) {
    case BadgeKind::upload:
      return has_project ? ClickAction::backup_on : ClickAction::none;
    case BadgeKind::on_cloud:
      return has_project ? ClickAction::project_menu : ClickAction::none;
    case BadgeKind::busy:
      return ClickAction::none;
    case BadgeKind::verify:
      return ClickAction::check_catalog;
    case BadgeKind::download:
      if (!has_lineage) return ClickAction::none;
      return key_available ? ClickAction::download : ClickAction::restore;
  }
  return ClickAction::none;
}

}  // namespace tessomar_desktop::library
