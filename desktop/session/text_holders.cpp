#include "desktop/session/text_holders.h"

#include "common/utf8.h"
#include "desktop/session/card_list.h"
#include "desktop/session/card_texts.h"
#include "project/hit.h"

namespace tessomar_desktop::data {

namespace {

std::unordered_set<std::string_view> views_of(const std::vector<std::string>& ids) {
  std::unordered_set<std::string_view> set;
  set.reserve(ids.size());
  for (const std::string& id : ids) set.insert(id);
  return set;
}

}  // namespace

TextHolders::TextHolders(std::vector<std::string> found) : ids(std::move(found)), set(views_of(ids)) {}

jobs::Args index_find_args(const std::filesystem::path& root, std::string_view lowered) {
  return {"--json", "--project", tessomar_common::utf8::lossy(root.native()), "find", "--limit",
          std::to_string(kIndexPlaces), "--", std::string(lowered)};
}

std::optional<IndexFound> read_index_found(std::string_view answer, std::size_t asked) {
  auto hits = tessomar_project::model::read_hits(answer);
  if (!hits) return std::nullopt;
  IndexFound out;
  out.whole = hits->size() < asked;
  std::unordered_set<std::string_view> seen;
  for (const tessomar_project::model::Hit& h : *hits) {
    if (seen.insert(h.card_id).second) out.ids.push_back(h.card_id);
  }
  return out;
}

std::optional<std::vector<std::string>> find_holders(const std::vector<Card>& cards, const std::optional<IndexFound>& index,
                                                    std::string_view lowered, const std::function<bool()>& go_on) {
  // The index lists its cards in tree order, as the list holds them: every card before the last
  // one it found and not found by it holds no match, even when the answer was cut.
  std::unordered_set<std::string_view> found;
  std::size_t answered_to = 0;
  if (index) {
    found.reserve(index->ids.size());
    for (const std::string& id : index->ids) found.insert(id);
    answered_to = index->whole ? cards.size() : 0;
    if (!index->whole) {
      for (std::size_t i = cards.size(); i-- > 0;) {
        if (found.count(cards[i].id) > 0) {
          answered_to = i + 1;
          break;
        }
      }
    }
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Card& card = cards[i];
    if (card.kind != tessomar_project::NodeKind::file) continue;
    if (!go_on()) return std::nullopt;
    bool holds = false;
    if (!card.body.empty()) {
      holds = text_holds(card.body, lowered);
    } else if (i < answered_to) {
      holds = found.count(card.id) > 0;
    } else {
      holds = text_holds(text_of(card), lowered);
    }
    if (holds) out.push_back(card.id);
  }
  return out;
}

}  // namespace tessomar_desktop::data
