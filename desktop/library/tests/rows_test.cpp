// The projects page's rows: merging the library with the catalog, the filter, the three orders,
// the pages, the badges and what clicks lead to.

#include <gtest/gtest.h>

#include "desktop/i18n/i18n.h"
#include "desktop/library/rows.h"

namespace tessomar_desktop::library {
namespace {

ProjectMeta project(const std::string& root, const std::string& title, std::optional<std::uint64_t> updated = {},
                    std::uint64_t chars = 0) {
  ProjectMeta p;
  p.root = root;
  p.title = title;
  p.updated_at_ms = updated;
  p.stats.chars = chars;
  return p;
}

CloudBook book(const std::string& lineage, Membership state, std::vector<std::string> paths,
               std::optional<std::string> title = {}, std::optional<std::uint64_t> updated = {}) {
  return CloudBook{lineage, std::move(title), state, std::move(paths), true, updated};
}

Catalog catalog(Availability availability, std::vector<CloudBook> books) {
  Catalog c;
  c.account = "a@b";
  c.availability = availability;
  c.books = std::move(books);
  return c;
}

struct Fixture {
  std::vector<ProjectMeta> projects;
  std::vector<std::string> roots;
  std::optional<Catalog> cat;
  RowSource source() const { return {projects, roots, cat}; }
};

using Row = ProjectRow;
constexpr auto on = Membership::on;
constexpr auto off = Membership::off;
constexpr auto unknown = Membership::unknown;

TEST(Rows, MergeTheLibraryWithTheCatalog) {
  Fixture f;
  f.projects = {project("/p/a", "A"), project("/link/b", "B"), project("/p/c", "C"), project("/p/d", "D")};
  f.roots = {"/p/a", "/p/b", "/p/c", "/p/d"};

  // No catalog: every project is unknown and nothing else is listed.
  EXPECT_EQ(build_rows(f.source(), {}),
            (std::vector<Row>{{0, {}, unknown}, {1, {}, unknown}, {2, {}, unknown}, {3, {}, unknown}}));

  // A missing catalog leaves unmatched projects unknown; a ready one makes them off.
  f.cat = catalog(Availability::missing, {});
  EXPECT_EQ(build_rows(f.source(), {})[0].state, unknown);

  // Matched by root or canonical root; one book listing two projects claims both; an off book
  // adds no cloud-only row; an unclaimed on/unknown book becomes a cloud-only row.
  f.cat = catalog(Availability::ready, {book("L1", on, {"/p/a", "/p/b"}), book("L2", off, {"/p/c"}), book("L3", off, {}),
                            book("L4", unknown, {}), book("L5", on, {"/elsewhere"})});
  EXPECT_EQ(build_rows(f.source(), {}), (std::vector<Row>{{0, 0, on},
                                                         {1, 0, on},
                                                         {2, 1, off},
                                                         {3, {}, off},
                                                         {{}, 3, unknown},
                                                         {{}, 4, on}}));
}

TEST(Rows, TitlesFilterAndSearch) {
  i18n::EN = true;
  Fixture f;
  f.projects = {project("/p/1", "Winter Notes"), project("/p/2", "summer")};
  f.cat = catalog(Availability::ready, {book("0123456789", unknown, {}), book("x", unknown, {}, "")});
  const auto rows = build_rows(f.source(), {});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(row_title(f.source(), rows[0]), "Winter Notes");
  EXPECT_EQ(row_title(f.source(), rows[2]), i18n::trf("catalog.untitled", {{"id", "01234567"}}));
  EXPECT_EQ(row_title(f.source(), rows[3]), "");
  EXPECT_EQ(row_title(f.source(), Row{{}, 9, on}), "");

  auto titles = [&](const RowView& v) {
    std::vector<std::string> out;
    for (const Row& r : build_rows(f.source(), v)) out.push_back(row_title(f.source(), r));
    return out;
  };
  EXPECT_EQ(titles({.filter = true, .query = "  NOTES "}), std::vector<std::string>{"Winter Notes"});
  // The filter keeps only rows that need checking, and only over a ready catalog.
  EXPECT_EQ(titles({.filter = true, .attention = true}).size(), 2u);
  f.cat->availability = Availability::missing;
  f.cat->books.clear();
  EXPECT_EQ(titles({.filter = true, .attention = true}).size(), 2u);
  EXPECT_EQ(titles({.filter = true, .attention = true, .query = "sum"}), std::vector<std::string>{"summer"});
  i18n::EN = false;
}

TEST(Rows, SortOrdersAreStable) {
  Fixture f;
  f.projects = {project("/1", "Beta", {}, 10), project("/2", "alpha", 5, 30), project("/3", "alpha", 9, 30),
                project("/4", "gamma", {}, 0)};
  f.cat = catalog(Availability::ready, {book("L", on, {"/1"}, {}, 7), book("C", on, {}, "cloud", 100)});
  auto order = [&](ProjectSort s) {
    std::vector<std::optional<std::size_t>> out;
    for (const Row& r : build_rows(f.source(), {.sort = true, .order = s})) out.push_back(r.local);
    return out;
  };
  using V = std::vector<std::optional<std::size_t>>;
  // Recent: the book's time stands in for a project without one; no time at all sorts last.
  EXPECT_EQ(order(ProjectSort::recent), (V{std::nullopt, 2, 0, 1, 3}));
  // Name: lower-case a before capital B; equal titles keep their order.
  EXPECT_EQ(order(ProjectSort::name), (V{1, 2, 0, std::nullopt, 3}));
  EXPECT_EQ(order(ProjectSort::chars), (V{1, 2, 0, 3, std::nullopt}));
}

TEST(Rows, PagesSortOffersBadgesAndClicks) {
  EXPECT_EQ(last_page(0), 0u);
  EXPECT_EQ(last_page(12), 0u);
  EXPECT_EQ(last_page(13), 1u);
  EXPECT_EQ(last_page(25), 2u);
  EXPECT_EQ(offered_sorts(true), (std::vector<ProjectSort>{ProjectSort::recent, ProjectSort::name}));
  EXPECT_EQ(offered_sorts(false).size(), 3u);

  struct BadgeCase {
    BadgeInput in;
    BadgeKind kind;
  };
  for (const BadgeCase& c : std::vector<BadgeCase>{
           {{on, true}, BadgeKind::on_cloud},
           {{on, false}, BadgeKind::download},
           {{off, true}, BadgeKind::upload},
           {{unknown, true}, BadgeKind::verify},
           {{unknown, true, false, false, true}, BadgeKind::busy},
           {{on, false, true}, BadgeKind::busy},
           {{off, true, false, true}, BadgeKind::busy},
       }) {
    EXPECT_EQ(badge_kind(c.in), c.kind);
  }

  EXPECT_EQ(tile_action(true, unknown, false), ClickAction::open_project);
  EXPECT_EQ(tile_action(false, unknown, true), ClickAction::check_catalog);
  EXPECT_EQ(tile_action(false, on, true), ClickAction::download);
  EXPECT_EQ(tile_action(false, on, false), ClickAction::restore);
  EXPECT_EQ(badge_action(BadgeKind::upload, true, false, false), ClickAction::backup_on);
  EXPECT_EQ(badge_action(BadgeKind::on_cloud, true, true, true), ClickAction::project_menu);
  EXPECT_EQ(badge_action(BadgeKind::busy, true, true, true), ClickAction::none);
  EXPECT_EQ(badge_action(BadgeKind::verify, false, true, true), ClickAction::check_catalog);
  EXPECT_EQ(badge_action(BadgeKind::download, false, true, false), ClickAction::restore);
  EXPECT_EQ(badge_action(BadgeKind::download, false, true, true), ClickAction::download);
}

}  // namespace
}  // namespace tessomar_desktop::library
