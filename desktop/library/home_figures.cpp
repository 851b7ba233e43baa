/*
 * Turns plain state passed in by the caller into what the home page displays, and keeps nothing
 * between calls. The statistics lines are built from the inside out: the translated figures first,
 * then the note on uncounted cards, then the one on unreadable cards, each added only when its
 * count is above zero.
 */
#include "desktop/library/home_figures.h"

#include "desktop/cards/tree_cursor.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::library {

using tessomar_desktop::logic::short_count;
using tessomar_desktop::logic::with_thousands;

// One pass serves both cases: the first file is remembered while the search for the selected one
// goes on. With files A and B, selecting B gives B; selecting a folder, or an id no longer in the
// list, gives A. A list without files gives nothing.
std::optional<std::string> resume_card(const std::vector<Card>& cards, const std::optional<std::string>& selected) {
  const Card* first_file = nullptr;
  for (const Card& c : cards) {
    if (c.kind != tessomar_project::NodeKind::file) continue;
    if (selected && c.id == *selected) return c.id;
    if (first_file == nullptr) first_file = &c;
  }
  if (first_file == nullptr) return std::nullopt;
  return first_file->id;
}

// An open project outranks `opening`: while another project loads, the hero still offers the one
// that is open.
HeroState hero_state(bool project_open, bool has_resume_card, bool opening) {
  if (project_open) return has_resume_card ? HeroState::continue_writing : HeroState::start_writing;
  return opening ? HeroState::opening : HeroState::no_project;
}

LibraryTotals library_totals(const std::vector<tessomar_workspace::projects::ProjectMeta>& rows) {
  LibraryTotals t;
  t.projects = rows.size();
  // A row whose record cannot be read still counts as a project.
  for (const auto& r : rows) {
    t.cards += r.stats.cards;
    t.chars += r.stats.chars;
    t.uncounted += r.stats.uncounted;
    t.unreadable += r.stats.unreadable;
  }
  return t;
}

std::string with_uncounted(std::string text, std::uint64_t n, const char* key) {
  if (n == 0) return text;
  // The note is joined on without a separator, so its translation has to bring its own.
  return text + i18n::trf(key, {{"n", std::to_string(n)}});
}

std::optional<std::string> unreadable_note(const char* key, std::uint64_t n) {
  if (n == 0) return std::nullopt;
  return i18n::trf(key, {{"n", std::to_string(n)}});
}

namespace {

// `text` with the unreadable note of `key`, when there is one.
std::string with_unreadable(std::string text, std::uint64_t n, const char* key) {
  if (std::optional<std::string> note = unreadable_note(key, n)) text += *note;
  return text;
}

}  // namespace

std::string open_project_line(const ProjectStats& stats, bool english) {
  return with_unreadable(with_uncounted(i18n::trf("home.stats_line", {{"chars", short_count(stats.chars, english)},
                                                                      {"cards", with_thousands(stats.cards)},
                                                                      {"folders", with_thousands(stats.folders)}}),
                                        stats.uncounted, "home.stats_uncounted"),
                         stats.unreadable, "home.stats_unreadable");
}

std::string project_line(const char* key, const ProjectStats& stats, bool english) {
  return with_unreadable(with_uncounted(i18n::trf(key, {{"chars", short_count(stats.chars, english)},
                                                        {"cards", with_thousands(stats.cards)},
                                                        {"folders", with_thousands(stats.folders)}}),
                                        stats.uncounted, "home.card_uncounted"),
                         stats.unreadable, "home.card_unreadable");
}

std::string row_line(const char* key, const tessomar_workspace::projects::ProjectMeta& row, bool english) {
  if (row.unreadable) return std::string(i18n::tr("projects.record_unreadable"));
  return project_line(key, row.stats, english);
}

// Loading is looked at first, so a failure shows only once no load is running. Rows already on
// screen need no loading line; after a failure they decide between the stale hint and the load
// error.
std::optional<LibraryHint> library_hint(bool loading, bool failed, bool has_rows) {
  if (loading) {
    if (has_rows) return std::nullopt;
    return LibraryHint{"home.loading", false};
  }
  if (!failed) return std::nullopt;
  return LibraryHint{has_rows ? "home.stale_hint" : "home.load_error", true};
}

}  // namespace tessomar_desktop::library
