#include "desktop/studio/insert_targets.h"

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/session/card_list.h"

namespace tessomar_desktop::studio {

std::vector<InsertTarget> insert_targets(const std::vector<tessomar_project::model::Card>& cards,
                                         const std::optional<std::string>& editing, std::string_view query,
                                         const std::vector<tessomar_workspace::corpus::CorpusHit>& hits,
                                         const std::string& open_root) {
  std::vector<InsertTarget> out;
  const auto offer = [&](const tessomar_project::model::Card& card) {
    if (card.kind != tessomar_project::NodeKind::file || card.id == editing) return;
    out.push_back({InsertTarget::Kind::local, card.id, 0});
  };
  if (tessomar_common::utf8::is_blank(query)) {
    for (const auto& card : cards) offer(card);
    return out;
  }
  // The title-then-text match over every card is the cost that grows with the book; the card
  // list's filter shares it out over several threads in a large one.
  for (std::size_t i : data::filtered_cards(cards, query, std::nullopt)) offer(cards[i]);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    // The open project's own hits are its cards above. The path is compared piece by piece, so a
    // trailing separator in the search's answer does not list them twice.
    if (!open_root.empty() && tessomar_common::same_components(hits[i].project_path, open_root)) continue;
    out.push_back({InsertTarget::Kind::corpus, {}, i});
  }
  return out;
}

}  // namespace tessomar_desktop::studio
