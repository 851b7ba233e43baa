#include "desktop/palette/insert_targets.h"

#include <algorithm>
#include <unordered_set>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/session/card_list.h"

namespace tessomar_desktop::palette {

std::string matching_query(std::string_view query) {
  return tessomar_common::utf8::to_lower(tessomar_common::utf8::trim(query));
}

std::vector<InsertTarget> title_targets(const std::vector<tessomar_project::model::Card>& cards,
                                        const std::optional<std::string>& editing, std::string_view query) {
  std::vector<InsertTarget> out;
  const std::string lowered = matching_query(query);
  if (lowered.empty()) out.reserve(cards.size());
  for (const auto& card : cards) {
    if (card.kind != tessomar_project::NodeKind::file || card.id == editing) continue;
    if (lowered.empty() || data::title_holds(card, lowered)) out.push_back({InsertTarget::Kind::local, card.id, 0});
  }
  return out;
}

std::vector<InsertTarget> insert_targets(std::vector<InsertTarget> titled, std::string_view query,
                                         const std::vector<std::string>& by_text,
                                         const std::vector<tessomar_workspace::corpus::CorpusHit>& hits,
                                         const std::vector<std::string>& open_roots) {
  std::vector<InsertTarget> out = std::move(titled);
  if (matching_query(query).empty()) return out;
  for (const std::string& id : by_text) out.push_back({InsertTarget::Kind::local, id, 0});
  // The hits of one answer name a project's folder the same way every time.
  std::unordered_set<std::string> offered;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    // The open project's own hits are its cards above. The path is compared piece by piece, so a
    // trailing separator in the search's answer does not list them twice.
    const auto in_open = [&](const std::string& root) {
      return !root.empty() && tessomar_common::same_components(hits[i].project_path, root);
    };
    if (std::any_of(open_roots.begin(), open_roots.end(), in_open)) continue;
    if (!offered.insert(hits[i].project_path + '\0' + hits[i].card_id).second) continue;
    out.push_back({InsertTarget::Kind::corpus, {}, i});
  }
  return out;
}

std::vector<std::string> text_matches(const data::TextHolders& holders,
                                      const std::function<const tessomar_project::model::Card*(const std::string&)>& card_of,
                                      const std::optional<std::string>& editing, std::string_view lowered) {
  std::vector<std::string> out;
  for (const std::string& id : holders.ids) {
    if (id == editing) continue;
    const tessomar_project::model::Card* card = card_of(id);
    if (card != nullptr && !data::title_holds(*card, lowered)) out.push_back(id);
  }
  return out;
}

}  // namespace tessomar_desktop::palette
