/*
 * Works out the insert palette's rows as index lists instead of copied cards. title_targets scans
 * the cards' titles, text_matches keeps the text holders that the title scan did not find, and
 * insert_targets joins the two and appends hits from other projects. InsertRows then turns a row
 * number into a target and back. Places and hit positions are plain indexes, so each step needs
 * the same card list and the same hits, and the rows must be rebuilt when either changes.
 */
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

InsertTarget InsertRows::operator[](std::size_t row) const {
  // Cards fill the first rows and hits follow: with 3 cards and hits_ holding {0, 2}, row 4 reads
  // hits_[1] and so names hit 2.
  if (row < cards_.size()) return {InsertTarget::Kind::local, (*list_)[cards_[row]].id, 0};
  return {InsertTarget::Kind::corpus, {}, hits_[row - cards_.size()]};
}

std::optional<std::size_t> InsertRows::row_of(const InsertTarget& target) const {
  if (target.kind == InsertTarget::Kind::corpus) {
    const auto at = std::find(hits_.begin(), hits_.end(), target.hit);
    if (at == hits_.end()) return std::nullopt;
    return cards_.size() + static_cast<std::size_t>(at - hits_.begin());
  }
  const auto at = std::find_if(cards_.begin(), cards_.end(), [&](std::uint32_t place) { return (*list_)[place].id == target.card_id; });
  if (at == cards_.end()) return std::nullopt;
  return static_cast<std::size_t>(at - cards_.begin());
}

std::vector<std::uint32_t> title_targets(const std::vector<tessomar_project::model::Card>& cards,
                                         const std::optional<std::string>& editing, std::string_view query) {
  std::vector<std::uint32_t> out;
  const std::string lowered = matching_query(query);
  if (lowered.empty()) out.reserve(cards.size());
  for (std::size_t place = 0; place < cards.size(); ++place) {
    const tessomar_project::model::Card& card = cards[place];
    // When no card is being edited, `editing` is empty and compares unequal to every id, so it
    // leaves nothing out.
    if (card.kind != tessomar_project::NodeKind::file || card.id == editing) continue;
    if (lowered.empty() || data::title_holds(card, lowered)) out.push_back(static_cast<std::uint32_t>(place));
  }
  return out;
}

InsertRows insert_targets(const std::vector<tessomar_project::model::Card>& cards, std::vector<std::uint32_t> titled,
                          std::string_view query, const std::vector<std::uint32_t>& by_text,
                          const std::vector<tessomar_workspace::corpus::CorpusHit>& hits,
                          const std::vector<std::string>& open_roots) {
  std::vector<std::uint32_t> local = std::move(titled);
  std::vector<std::size_t> far;
  // A blank query ends here, ignoring by_text and hits. The rows keep the address of `cards`, so
  // that list must outlive them.
  if (matching_query(query).empty()) return {&cards, std::move(local), std::move(far)};
  local.insert(local.end(), by_text.begin(), by_text.end());
  // The hits of one answer name a project's folder the same way every time.
  std::unordered_set<std::string> offered;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    // The open project's own hits are its cards above. The path is compared piece by piece, so a
    // trailing separator in the search's answer does not list them twice.
    const auto in_open = [&](const std::string& root) {
      return !root.empty() && tessomar_common::same_components(hits[i].project_path, root);
    };
    if (std::any_of(open_roots.begin(), open_roots.end(), in_open)) continue;
    // The NUL between path and id keeps "a" + "bc" and "ab" + "c" from forming the same key. A
    // pair already in the set is skipped, so a card's first hit wins.
    if (!offered.insert(hits[i].project_path + '\0' + hits[i].card_id).second) continue;
    far.push_back(i);
  }
  return {&cards, std::move(local), std::move(far)};
}

std::vector<std::uint32_t> text_matches(const data::TextHolders& holders, const std::vector<tessomar_project::model::Card>& cards,
                                        const std::function<const tessomar_project::model::Card*(const std::string&)>& card_of,
                                        const std::optional<std::string>& editing, std::string_view lowered,
                                        const std::vector<std::uint32_t>* titled, std::size_t most) {
  std::vector<std::uint32_t> out;
  const tessomar_project::model::Card* edited = editing ? card_of(*editing) : nullptr;
  // While the holders come in list order, as they do from the list as it is, the cards found by
  // title are walked beside them instead of matching each title again.
  std::size_t next_titled = 0;
  std::uint32_t last = 0;
  bool in_order = titled != nullptr;
  for (std::size_t k = 0; k < holders.ids.size() && out.size() < most; ++k) {
    const tessomar_project::model::Card* card = holders.card_in(cards, k, card_of);
    if (card == nullptr || card == edited) continue;
    // The subtraction is only meaningful while `card` points into `cards` itself, not at a copy.
    const auto place = static_cast<std::uint32_t>(card - cards.data());
    // One step backwards turns the walk off for the rest of the loop, because next_titled never
    // moves back. With titled {1, 4} and holders at 1, 3, 4, only 3 is kept; with holders at 3, 1,
    // the second is checked against its title instead.
    in_order = in_order && place >= last;
    last = place;
    bool by_title = false;
    if (in_order) {
      while (next_titled < titled->size() && (*titled)[next_titled] < place) ++next_titled;
      by_title = next_titled < titled->size() && (*titled)[next_titled] == place;
    } else {
      by_title = data::title_holds(*card, lowered);
    }
    if (!by_title) out.push_back(place);
  }
  return out;
}

}  // namespace tessomar_desktop::palette
