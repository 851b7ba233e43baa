// Gathering the sources of a combination, recording where a combined card came from, and placing a
// node within its folder.

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "common/fill.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "project/errors.h"
#include "project/names.h"
#include "project/project.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;
using split::CombineSource;

namespace {

Error too_few() { return Error::msg("组合至少需要 2 张不同的卡", ErrorKind::invalid); }

// The pointer leads into `cards`, so it holds only while that vector lives and is not changed.
// Null means the id is not in the listing.
const model::Card* find_card(const std::vector<model::Card>& cards, const std::string& id) {
  auto it = std::find_if(cards.begin(), cards.end(), [&](const model::Card& c) { return c.id == id; });
  return it == cards.end() ? nullptr : &*it;
}

}  // namespace

// Callers read the place while the source is still in the order, because `move_to_index` later
// needs the spot the source held. A result of 0 can also mean that the node is not listed.
std::size_t split::place_in_folder(const TreeFile& tree, const std::string& parent_key, const std::string& id) {
  auto kids = tree.order.find(parent_key);
  if (kids == tree.order.end()) return 0;
  auto at = std::find(kids->second.begin(), kids->second.end(), id);
  return at == kids->second.end() ? 0 : static_cast<std::size_t>(at - kids->second.begin());
}

// Turns picked ids into ingredients in listing order, whatever order they were picked in. Nothing
// in the project is changed here, so a refusal at any step leaves the sources as they were.
Result<std::vector<CombineSource>> Project::combine_sources(const std::vector<std::string>& ids) const {
  std::vector<std::string> chosen;
  // A repeated id counts once: picking a, b, a leaves a, b, while a, a leaves one card and is
  // refused below.
  for (const std::string& id : ids)
    if (std::find(chosen.begin(), chosen.end(), id) == chosen.end()) chosen.push_back(id);
  if (chosen.size() < 2) return too_few();

  std::vector<model::Card> cards = list_cards();
  std::unordered_map<std::string, std::size_t> place;
  for (std::size_t i = 0; i < cards.size(); ++i) place.emplace(cards[i].id, i);
  // An id missing from the listing ranks last. The front of the sorted ids is therefore a known
  // card unless none of them is known, and the loop below still refuses a missing one further
  // back.
  auto rank = [&](const std::string& id) {
    auto p = place.find(id);
    return p == place.end() ? std::numeric_limits<std::size_t>::max() : p->second;
  };
  std::stable_sort(chosen.begin(), chosen.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });

  const model::Card* first = find_card(cards, chosen.front());
  if (!first) return errors::no_node();
  const std::optional<std::string> parent = first->parent;
  std::vector<CombineSource> out;
  for (const std::string& id : chosen) {
    const model::Card* card = find_card(cards, id);
    if (!card) return errors::no_node();
    if (card->kind != NodeKind::file)
      return Error::msg("选中项含文件夹——组合只针对写作卡（整个文件夹请用「组合子卡为一张卡」）", ErrorKind::invalid);
    // Both sides are optionals, so two cards directly under the root, each without a parent, count
    // as being on the same level.
    if (card->parent != parent) return Error::msg("只能组合同一层级（同一文件夹下）的卡", ErrorKind::invalid);
    // The body is read anew rather than taken from the listed card, and one source that cannot be
    // read stops the whole combination.
    Result<std::string> body = strict_body(id);
    if (!body) return std::move(body).error().wrap("组合前读卡正文失败");
    std::optional<std::string_view> rel = node_rel_path(id);
    out.push_back(CombineSource{id, card->title, std::move(*body), card->parent,
                          rel ? node_format(*rel, false) : std::nullopt});
  }
  return out;
}

// Unlike `combine_sources`, this sets no minimum of two: a folder with a single card passes and
// yields one ingredient, or two with the folder's own text.
Result<std::vector<CombineSource>> Project::folder_combine_sources(const std::string& folder_id) const {
  std::vector<model::Card> cards = list_cards();
  const model::Card* folder = find_card(cards, folder_id);
  if (!folder) return errors::no_node();
  if (folder->kind != NodeKind::folder)
    return Error::msg("只能组合文件夹（把其下的卡组合成一张）", ErrorKind::invalid);
  std::vector<const model::Card*> children;
  // The listing's order is kept, and the pointers stay good because `cards` is not touched again.
  // A card at the top level has no parent and so cannot match.
  for (const model::Card& c : cards)
    if (c.parent == folder_id) children.push_back(&c);
  if (children.empty()) return Error::msg("空文件夹里没有可组合的卡", ErrorKind::invalid);
  // Subfolders are refused before any body is read, as only direct children are gathered and
  // deeper cards would be left out of the combined text.
  for (const model::Card* c : children)
    if (c->kind == NodeKind::folder)
      return Error::msg("含子文件夹——请先组合子文件夹，再组合本层", ErrorKind::invalid);

  std::vector<CombineSource> out;
  // The folder's own text comes ahead of its cards. When it is blank it adds no ingredient, so the
  // joined body does not open with an empty piece.
  Result<std::string> own = strict_body(folder_id);
  if (!own) return std::move(own).error().wrap("组合前读文件夹正文失败");
  if (!tessomar_common::utf8::is_blank(*own))
    out.push_back(CombineSource{folder_id, "", std::move(*own), folder->parent, "md"});
  for (const model::Card* c : children) {
    Result<std::string> body = strict_body(c->id);
    if (!body) return std::move(body).error().wrap("组合前读子卡正文失败");
    std::optional<std::string_view> rel = node_rel_path(c->id);
    out.push_back(CombineSource{c->id, c->title, std::move(*body), c->parent,
                          rel ? node_format(*rel, false) : std::nullopt});
  }
  return out;
}

// The new card is created before any source is moved away, so a failed creation leaves all sources
// in place. The trash entries are gathered next, then the origin is recorded, and the name and
// place are settled last.
Result<std::string> Project::write_combined(const std::vector<CombineSource>& ingredients, std::string_view name,
                                   std::string_view format, std::string_view body) {
  if (ingredients.size() < 2) return too_few();
  const std::optional<std::string>& parent = ingredients.front().parent;
  // Taken before the tree changes. With siblings x, a, b, y and a, b combined, the place is 1;
  // once a and b have left the order, index 1 puts the new card between x and y.
  std::size_t place = split::place_in_folder(tree_, parent.value_or(kRootId), ingredients.front().id);
  Result<std::string> made = add_card_fmt(parent, name, body, false, format);
  if (!made) return made;

  std::vector<std::string> entries;
  std::size_t stuck = 0;
  // One source that cannot be moved does not stop the others; it is counted and reported at the
  // end.
  for (const CombineSource& source : ingredients) {
    Result<std::string> entry = move_to_trash(source.id);
    if (entry) entries.push_back(std::move(*entry));
    else ++stuck;
  }
  // With a source stuck outside the trash no origin is recorded, so `undo_combine` treats the card
  // as not combined instead of restoring part of its sources next to the one that stayed.
  if (stuck == 0) record_combine_origin(*made, entries);
  // The sources have just freed their names, so the wanted name may be free now; the card already
  // exists under another one when not.
  (void)rename(*made, name);
  (void)move_to_index(*made, place);
  // The combined card exists and holds the full text at this point, so the failure is reported as
  // a partial change rather than as nothing done.
  if (stuck > 0)
    return errors::landed(Error::msg(fill(
        "已组合为新卡「{}」，但有 {} 张原卡未能移入回收站（可能被外部占用）——请手动删除重复项", name, stuck)));
  return made;
}

// The combined card takes over the folder's title, parent and place. Whether the folder suits
// combining is checked in `folder_combine_sources`; here the id only has to be listed.
Result<std::string> Project::write_folder_combined(const std::string& folder_id, std::string_view format,
                                         std::string_view body) {
  std::vector<model::Card> cards = list_cards();
  const model::Card* folder = find_card(cards, folder_id);
  if (!folder) return errors::no_node();
  const std::string name = folder->title;
  const std::optional<std::string> parent = folder->parent;
  std::size_t place = split::place_in_folder(tree_, parent.value_or(kRootId), folder_id);
  Result<std::string> made = add_card_fmt(parent, name, body, false, format);
  if (!made) return made;
  Result<std::string> entry = move_to_trash(folder_id);
  // The new card and the old folder now stand side by side. The origin, the final name and the
  // place are all skipped.
  if (!entry) return errors::landed(std::move(entry).error());
  // The folder went to the trash as one entry, so an undo restores that single entry instead of
  // one per card.
  record_combine_origin(*made, {*entry});
  (void)rename(*made, name);
  (void)move_to_index(*made, place);
  return made;
}

// The fingerprint is taken from the body `get_card` returns, the same source the undo checks use.
// Comparing like with like means that a difference found later comes from a changed text, not from
// another way of reading it.
void Project::record_combine_origin(const std::string& id, const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  std::optional<model::Card> card = get_card(id);
  auto node = tree_.nodes.find(id);
  if (!card || node == tree_.nodes.end()) return;
  node->second.combined_from = CombineOrigin{entries, tessomar_common::fingerprint_text(card->body)};
  // A record that could not be written is dropped again: an undo offered now would rest on a
  // record tree.yaml does not hold.
  if (!persist_tree()) node->second.combined_from.reset();
}

// `index` counts positions in the list without the node itself. Moving a to 2 in a, b, c first
// leaves b, c and then gives b, c, a. An index past the end puts the node last.
Status Project::move_to_index(const std::string& id, std::size_t index) {
  if (Status st = guard_structure_write(); !st) return st;
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  auto kids = tree_.order.find(r->second.parent_id);
  if (kids == tree_.order.end()) return errors::no_order();
  const std::vector<std::string>& current = kids->second;
  // A node its folder's order does not list is left alone and reported as success, where
  // `move_relative` returns an error. The check also guarantees that the erase below finds its
  // element.
  if (std::find(current.begin(), current.end(), id) == current.end()) return {};
  const std::string parent = r->second.parent_id;
  return commit_tree_edit([&](TreeFile& t) {
    std::vector<std::string>& list = t.order[parent];
    list.erase(std::find(list.begin(), list.end(), id));
    // The size is read after the erase, so the clamp matches the shortened list and the insert
    // position cannot lie beyond its end.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), id);
  });
}

}  // namespace tessomar_project
