#include "project/work_scope.h"

#include <algorithm>

#include "common/fill.h"

namespace tessomar_project {

tessomar_common::Result<std::vector<model::Card>> cards_in_scope(std::vector<model::Card> cards,
                                                                 const std::optional<std::string>& work_root,
                                                                 const std::optional<std::string>& scope) {
  const std::optional<std::string>& top = scope ? scope : work_root;
  if (!top) return cards;
  auto at = std::find_if(cards.begin(), cards.end(), [&](const model::Card& c) { return c.id == *top; });
  if (at == cards.end()) {
    if (!scope) return cards;  // a work root that names nothing any more: the whole book
    return tessomar_common::Error::msg(tessomar_common::fill("导出范围里的卡片（{}）已经不在项目里了。", *scope));
  }
  std::vector<model::Card> taken;
  if (at->kind == NodeKind::file) {
    taken.push_back(std::move(*at));
    taken.back().depth = 0;
    return taken;
  }
  // In tree order a folder's descendants follow it, deeper than it, up to the next node that is not.
  const unsigned base = at->depth + 1;
  for (auto it = at + 1; it != cards.end() && it->depth >= base; ++it) {
    taken.push_back(std::move(*it));
    taken.back().depth -= base;
  }
  return taken;
}

}  // namespace tessomar_project
