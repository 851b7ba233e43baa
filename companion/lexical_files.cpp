#include "companion/lexical_files.h"

#include <variant>

#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/fs.h"
#include "companion/index_match.h"
#include "project/body.h"

namespace tessomar_standin::lexical {

namespace sql = tessomar_workspace::sql;
using tessomar_common::Result;

std::string shard_file(int k) { return "trigram-" + std::to_string(k) + ".sqlite"; }

std::string shard_name(int k) { return "s" + std::to_string(k); }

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

CardText read_card_text(const CatalogCard& card, const fs::path& root) {
  CardText out;
  if (tessomar_common::is_cloud_placeholder(card.path)) return out;
  tessomar_project::format::BodyRead read = tessomar_project::format::read_body_result(card.path, root);
  if (auto* text = std::get_if<tessomar_project::format::BodyRead::Text>(&read.v)) out.body = std::move(text->text);
  std::string folded = fold(out.body);
  if (folded != out.body) out.folded = std::move(folded);
  return out;
}

std::string ancestors_json(const CatalogCard& card) {
  return nlohmann::json(card.ancestors).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ancestor_ids_text(const CatalogCard& card) {
  std::string out = "\x1f";
  for (const std::string& id : card.ancestor_ids) out += id + "\x1f";
  return out;
}

}  // namespace tessomar_standin::lexical
