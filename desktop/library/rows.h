#pragma once
// The projects page's rows: every project of the library and every book of the cloud catalog that
// has no project on this machine, with their display titles, the needs-checking filter with the
// search text, the three sort orders, the pages of twelve tiles and what a tile or its cloud badge
// does when clicked. Pure logic; rows refer to the lists by index and are rebuilt for every use.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/library/cloud_flags.h"
#include "desktop/library/catalog.h"
#include "workspace/projects_meta.h"

namespace tessomar_desktop {

// The projects page's sort order: recently edited, by name, most words.
enum class ProjectSort : std::uint8_t { recent, name, chars };

}  // namespace tessomar_desktop

namespace tessomar_desktop::library {

using ProjectMeta = tessomar_workspace::projects::ProjectMeta;

inline constexpr std::uint64_t kTilesPerPage = 12;

struct ProjectRow {
  std::optional<std::size_t> local;  // index into the library list
  std::optional<std::size_t> book;   // index into the catalog's books
  Membership state = Membership::unknown;
  bool operator==(const ProjectRow&) const = default;
};

// What the rows are built from; every list must outlive the rows.
struct RowSource {
  const std::vector<ProjectMeta>& projects;
  // One canonical root per project, same order (may be shorter while a refresh is applied).
  const std::vector<std::string>& canonical_roots;
  const std::optional<Catalog>& catalog;
  // The cloud flags of the projects, projected from the last backup status that fitted the
  // library; none when no status is held or the projection failed.
  const ProjectFlags* flags = nullptr;
};

// How the rows are narrowed and ordered; `filter` and `sort` say whether each applies.
struct RowView {
  bool filter = false;
  bool sort = false;
  bool attention = false;
  ProjectSort order = ProjectSort::recent;
  std::string_view query{};
};

// A catalog is held and it says "ready".
bool catalog_ready(const std::optional<Catalog>& catalog);
// Projects in library order (matched to a book by their root, else their canonical root; else by
// their cloud flag where it says on, off or skipped (unknown); else off when the catalog is ready
// and unknown otherwise), then the unclaimed books that are not off.
std::vector<ProjectRow> build_rows(const RowSource& source, const RowView& view);
// A project's title as stored; a cloud-only book's title, or "catalog.untitled" with the first 8
// characters of its lineage; the empty string for a row that points nowhere.
std::string row_title(const RowSource& source, const ProjectRow& row);
// Whether a row passes the needs-checking filter (`attention` already combined with a ready
// catalog) and the search text (trimmed, compared without letter case).
bool row_stays(Membership state, std::string_view title, bool attention, std::string_view query);
// The orders the sort menu offers; without "most words" while the needs-checking filter is on.
std::vector<ProjectSort> offered_sorts(bool attention_on_ready);
// The last zero-based page of `count` rows; 0 for none.
std::uint64_t last_page(std::size_t count);

// The cloud badge of a tile.
enum class BadgeKind : std::uint8_t { upload, on_cloud, busy, verify, download };
struct BadgeInput {
  Membership state = Membership::unknown;
  bool has_project = false;
  bool is_downloading = false;   // the row's book is the one being downloaded
  bool download_running = false;  // any cloud download or restore runs
  bool refreshing = false;        // a catalog read runs
};
BadgeKind badge_kind(const BadgeInput& in);
// The key of a badge's tooltip text and its icon.
const char* badge_tooltip_key(BadgeKind kind);
const char* badge_icon(BadgeKind kind);

// What a click on a tile or a badge leads to.
enum class ClickAction : std::uint8_t { none, open_project, check_catalog, download, restore, backup_on, project_menu };
// A tile that was not taken by the multi-selection: a project opens; a cloud-only book is checked
// again while its state is not on, downloaded when this machine holds its key, else restored.
ClickAction tile_action(bool has_project, Membership state, bool key_available);
ClickAction badge_action(BadgeKind kind, bool has_project, bool has_lineage, bool key_available);

}  // namespace tessomar_desktop::library
