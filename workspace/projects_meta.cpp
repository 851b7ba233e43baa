/*
 * Turns the companion's JSON project list into ProjectMeta values. The list reader parses the text
 * and hands the elements to the project reader, which passes the nested figures on to the stats
 * reader. Each reader stops at its first failure, so a caller gets a complete record or an error.
 */
#include "workspace/projects_meta.h"

namespace tessomar_workspace::projects {

namespace sj = tessomar_common::strict_json;
using tessomar_common::Result;

Result<ProjectStats> read_project_stats(const sj::Value& value) {
  // For an array the position decides the field, so this key order must stay that of the struct.
  Result<sj::Record> r = sj::Record::read(value, "ProjectStats", {"chars", "cards", "folders", "uncounted", "unreadable"},
                                          sj::Unknown::skip);
  if (!r) return std::move(r).error();
  ProjectStats stats;
  // Each pair holds a pointer into stats, so the loop's copy of the pair still fills the record.
  for (auto [field, out] : {std::pair{"chars", &stats.chars}, {"cards", &stats.cards}, {"folders", &stats.folders}}) {
    Result<std::uint64_t> n = r->required_u64(field);
    if (!n) return std::move(n).error();
    *out = *n;
  }
  // Absent figures become 0: {"chars":900,"cards":3,"folders":1} gives uncounted 0 and unreadable
  // 0.
  for (auto [field, out] : {std::pair{"uncounted", &stats.uncounted}, {"unreadable", &stats.unreadable}}) {
    Result<std::uint64_t> n = r->u64_or(field, 0);
    if (!n) return std::move(n).error();
    *out = *n;
  }
  return stats;
}

Result<ProjectMeta> read_project_meta(const sj::Value& value) {
  Result<sj::Record> r = sj::Record::read(
      value, "ProjectMeta", {"root", "title", "stats", "author", "default_card_format", "updated_at_ms", "unreadable"},
      sj::Unknown::skip);
  if (!r) return std::move(r).error();
  ProjectMeta meta;
  Result<std::string> root = r->required_string("root");
  if (!root) return std::move(root).error();
  meta.root = std::move(*root);
  Result<std::string> title = r->required_string("title");
  if (!title) return std::move(title).error();
  meta.title = std::move(*title);
  const sj::Value* stats_value = r->get("stats");
  if (!stats_value) return r->missing("stats");
  Result<ProjectStats> stats = read_project_stats(*stats_value);
  // The inner reader knows only its own field names, so the outer key is added to its error here.
  if (!stats) return tessomar_common::within("stats", std::move(stats).error());
  meta.stats = *stats;
  Result<std::optional<std::string>> author = r->optional_string("author");
  if (!author) return std::move(author).error();
  meta.author = std::move(*author);
  Result<std::string> fmt = r->string_or("default_card_format", "");
  if (!fmt) return std::move(fmt).error();
  meta.default_card_format = std::move(*fmt);
  Result<std::optional<std::uint64_t>> updated = r->optional_u64("updated_at_ms");
  if (!updated) return std::move(updated).error();
  meta.updated_at_ms = *updated;
  // A set reason relaxes nothing above: such an entry must still carry root, title and stats.
  Result<std::optional<std::string>> unreadable = r->optional_string("unreadable");
  if (!unreadable) return std::move(unreadable).error();
  meta.unreadable = std::move(*unreadable);
  return meta;
}

Result<std::vector<ProjectMeta>> read_project_list(std::string_view json) {
  Result<sj::Value> v = sj::parse(json);
  if (!v) return std::move(v).error();
  return sj::read_list(*v, read_project_meta);
}

}  // namespace tessomar_workspace::projects
