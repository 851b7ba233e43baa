#include "companion/lexical_files.h"

#include <variant>

#include "common/fill.h"
#include "common/fs.h"
#include "companion/index_match.h"
#include "project/body.h"
#include "project/project.h"

namespace tessomar_standin::lexical {

namespace sql = tessomar_workspace::sql;
using tessomar_common::Result;

// Built piece by piece: GCC 12 warns wrongly about a chain of string additions here.
std::string shard_file(int k) {
  std::string name = "trigram-";
  name += std::to_string(k);
  name += ".sqlite";
  return name;
}

std::string shard_name(int k) {
  std::string name = "s";
  name += std::to_string(k);
  return name;
}

Result<sql::Db> open_db(const fs::path& path, int flags) {
  sqlite3* raw = nullptr;
  // An absolute path never starts with "file:", so SQLite cannot take it for a URI with options.
  int rc = sqlite3_open_v2(fs::absolute(path).c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  sql::Db db(raw);
  if (rc != SQLITE_OK) {
    return sql::error_of(raw).wrap(tessomar_common::fill("打不开搜索索引：{}", tessomar_common::shown_path(path)));
  }
  if (sqlite3_busy_timeout(raw, 10'000) != SQLITE_OK) return sql::error_of(raw);
  return db;
}

std::int64_t label_of(const CatalogCard& card, const Place& place) {
  // FNV-1a: the same value in every build, unlike std::hash.
  std::uint64_t h = 14695981039346656037ULL;
  for (std::string_view piece : {std::string_view(card.title), std::string_view(place.titles_json),
                                 std::string_view(place.ids_text)}) {
    for (char c : piece) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    h = (h ^ 0x1e) * 1099511628211ULL;
  }
  return static_cast<std::int64_t>(h);
}

CardText read_card_text(const CatalogCard& card, const fs::path& root) {
  CardText out;
  Result<fs::path> path = tessomar_project::abs(root, card.rel);
  if (!path || tessomar_common::is_cloud_placeholder(*path)) return out;
  tessomar_project::format::BodyRead read = tessomar_project::format::read_body_result(*path, root);
  if (auto* text = std::get_if<tessomar_project::format::BodyRead::Text>(&read.v)) out.body = std::move(text->text);
  std::string folded = fold(out.body);
  if (folded != out.body) out.folded = std::move(folded);
  return out;
}

}  // namespace tessomar_standin::lexical
