// Listing an open project as cards in tree order, single lookups by node id, and the size figures.
// Nothing here writes to disk; only the body cache and `repath` change the handle.

#include <cstring>
#include <functional>

#include "common/fill.h"
#include "common/fs.h"
#include "common/parallel.h"
#include "common/prefault.h"
#include "project/body.h"
#include "project/errors.h"
#include "project/names.h"
#include "project/newest_time.h"
#include "project/project.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::fill;

namespace {

std::string text_or_empty(format::BodyRead read) {
  if (auto* text = std::get_if<format::BodyRead::Text>(&read.v)) return std::move(text->text);
  return {};
}

bool bad_piece(std::string_view piece) {
  return piece.empty() || piece == "." || piece == ".." || piece.find('\0') != std::string_view::npos;
}

}  // namespace

Result<fs::path> abs(const fs::path& root, std::string_view rel) {
  fs::path out = root;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = rel.find('/', start);
    std::string_view piece = rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (bad_piece(piece))
      return Error::msg(fill("「{}」不是项目里的相对路径（有空段、.、.. 或是绝对路径）——拒绝使用", rel));
    out /= piece;
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

namespace tree {

std::string display_title(const NodeMeta* meta, std::string_view rel, bool is_dir) {
  if (meta && meta->title) return *meta->title;
  std::size_t slash = rel.rfind('/');
  std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  if (is_dir) return std::string(name);
  return model::strip_card_ext(name);
}

}  // namespace tree

tessomar_common::SharedText Project::cached_body(const std::string& id, const fs::path& abs_path,
                                                const std::optional<Fingerprint>& sha256) const {
  if (tessomar_common::is_cloud_placeholder(abs_path)) return {};
  if (!sha256) return text_or_empty(format::read_body_result(abs_path, root_));
  if (auto hit = body_cache_.find(id); hit != body_cache_.end() && hit->second.first == *sha256)
    return hit->second.second;
  tessomar_common::SharedText text = text_or_empty(format::read_body_result(abs_path, root_));
  body_cache_.insert_or_assign(id, std::pair(*sha256, text));
  return text;
}

tessomar_common::SharedText Project::folder_body(const tree::ResolvedNode& node) const {
  if (auto hit = folder_body_cache_.find(node.rel); hit != folder_body_cache_.end()) return hit->second;
  if (node.body_file && !tessomar_common::is_cloud_placeholder(*node.body_file))
    return text_or_empty(format::read_body_result(*node.body_file, root_));
  return {};
}

namespace {

// Fills in the fields of a card that a listing and get_card build alike; `meta` is the node's
// record, if any. A listing fills its cards where they stand in the list.
void fill_card(model::Card& card, const Project& p, const std::string& id, const tree::ResolvedNode& r,
               const NodeMeta* meta, Project::Bodies bodies) {
  card.id = id;
  card.kind = r.is_dir ? NodeKind::folder : NodeKind::file;
  card.title = tree::display_title(meta, r.rel, r.is_dir);
  if (bodies == Project::Bodies::read)
    card.body = r.is_dir ? p.folder_body(r) : p.cached_body(id, r.abs(p.root().native()), meta ? meta->sha256 : std::nullopt);
  if (meta) card.status = meta->status;
  card.format = node_format(r.rel, r.is_dir).value_or("");
}

// A listing without texts takes another thread for each this many cards: below that a thread
// costs more than it saves. The threads take the cards in batches.
constexpr std::size_t kCardsPerThread = 1024;
constexpr std::size_t kCardsPerBatch = 256;

// The entries of one of the record's maps (the records, the order lists) by id, open addressed, for
// a listing that looks up every card in both: a lookup in an ordered map walks a dozen nodes and
// compares as many ids, which made the records' the largest part of the fill, and the layout asks
// the order lists of every card for children that most cards do not have. Made in one pass over
// the map.
template <class Map>
class IdTable {
 public:
  explicit IdTable(const Map& map) {
    std::size_t slots = 2;
    while (slots < 2 * map.size()) slots *= 2;
    at_.assign(slots, nullptr);
    const std::size_t mask = slots - 1;
    for (const typename Map::value_type& entry : map) {
      std::size_t s = std::hash<std::string_view>{}(entry.first) & mask;
      while (at_[s] != nullptr) s = (s + 1) & mask;
      at_[s] = &entry;
    }
  }

  const typename Map::mapped_type* find(std::string_view id) const {
    const std::size_t mask = at_.size() - 1;
    for (std::size_t s = std::hash<std::string_view>{}(id) & mask;; s = (s + 1) & mask) {
      if (at_[s] == nullptr) return nullptr;
      if (at_[s]->first == id) return &at_[s]->second;
    }
  }

 private:
  std::vector<const typename Map::value_type*> at_;
};

// A listing is a walk over the order lists from the root, in pre-order, that lays out where each
// card goes, and then a fill of the cards in place. The walk touches only the ids and the resolved
// nodes; the fill, which builds every card's strings and looks up its record, is most of the cost
// and, without texts, is shared among threads, each card being its own. A node's newest time is the
// newest of its own and of its children's subtrees, and a card's children follow it in the list, so
// the times are reduced in one pass back from the end rather than through a map over the whole
// record.
class Lister {
  using ResolvedIt = tree::ResolvedMap::iterator;

 public:
  Lister(const Project& p, Project::Bodies bodies)
      : p_(p), tree_(p.tree()), resolved_(p.built().resolved), orders_(tree_.order), bodies_(bodies) {}

  std::vector<model::Card> list() {
    std::vector<model::Card> out;
    // Each resolved node is listed at most once as the reconciliation leaves the record.
    out.reserve(resolved_.size());
    {
      // Making the list's fresh pages ready for writing costs more than laying the list out, so
      // it runs beside the layout.
      tessomar_common::BackgroundFor ready =
          tessomar_common::prefault_beside(out.data(), out.capacity() * sizeof(model::Card));
      // A large project's records are tabled beside the layout too, which takes longer; a small
      // one's take less than waking a thread.
      tessomar_common::BackgroundFor tabled(1, resolved_.size() >= kCardsPerThread ? 1 : 0,
                                            [this](std::size_t) { records_.emplace(tree_.nodes); });
      slots_.reserve(resolved_.size());
      lay_out_below(kRootId, kNoSlot, 0);
      ready.join();
      tabled.join();
    }
    out.resize(slots_.size());
    // Reading texts fills the handle's caches, which only one thread may do.
    const std::size_t threads =
        bodies_ == Project::Bodies::skip ? std::min(tessomar_common::usable_cores(), slots_.size() / kCardsPerThread) : 1;
    tessomar_common::parallel_for(
        slots_.size(), threads, [&](std::size_t i) { fill(out[i], slots_[i]); }, kCardsPerBatch);
    for (const auto& [at, t] : unlisted_) keep_newest(out[at].newest_mtime, t);
    if (cut_) {
      // A node listed below itself (a record edited into that shape in memory) was cut short, so
      // the reduction would miss part of its subtree: the times are then taken the long way.
      NewestTimeViews newest = newest_time_views(tree_);
      for (model::Card& card : out) {
        const auto t = newest.find(card.id);
        card.newest_mtime = t == newest.end() ? std::nullopt : t->second;
      }
    } else {
      reduce_newest(out);
    }
    return out;
  }

 private:
  static constexpr std::uint32_t kNoSlot = static_cast<std::uint32_t>(-1);

  // Kept small: a large project lays out one per card on one thread, ahead of the fill.
  struct Slot {
    const std::string* id;
    ResolvedIt resolved;
    std::uint32_t parent;  // the parent's slot; kNoSlot directly under the root
    std::uint32_t depth;
  };

  // Appends the slots of the cards below `parent_id`; `parent_slot` is the parent's own, if any.
  void lay_out_below(std::string_view parent_id, std::uint32_t parent_slot, std::uint32_t depth) {
    const std::vector<std::string>* kids = orders_.find(parent_id);
    if (kids == nullptr) return;
    for (const std::string& kid : *kids) {
      const auto resolved = resolved_.find(kid);
      if (resolved == resolved_.end()) {
        const std::optional<std::uint64_t> t = newest_time_of_node(tree_, kid, memo_, in_progress_);
        if (parent_slot != kNoSlot && t) unlisted_.emplace_back(parent_slot, *t);
        continue;
      }
      const auto at = static_cast<std::uint32_t>(slots_.size());
      slots_.push_back({&kid, resolved, parent_slot, depth});
      // The reconciliation never lists a node below itself; a record edited into that shape in
      // memory would recurse forever, so a depth beyond the number of nodes ends the walk.
      if (depth <= resolved_.size()) {
        lay_out_below(kid, at, depth + 1);
      } else {
        cut_ = true;
      }
    }
  }

  void fill(model::Card& card, const Slot& slot) const {
    const NodeMeta* own = records_->find(*slot.id);
    fill_card(card, p_, *slot.id, (*slot.resolved).second, own, bodies_);
    if (slot.parent != kNoSlot) card.parent = *slots_[slot.parent].id;
    card.depth = slot.depth;
    card.newest_mtime = own ? own->mtime : std::nullopt;
  }

  // Each card's own time becomes its subtree's. Walking back from the end, `below[d]` holds the
  // newest subtree time of the cards at depth d passed since the last card above that depth: the
  // children of the next card reached at depth d - 1.
  void reduce_newest(std::vector<model::Card>& out) const {
    std::vector<std::optional<std::uint64_t>> below;
    for (std::size_t i = out.size(); i-- > 0;) {
      model::Card& card = out[i];
      if (below.size() < card.depth + 2) below.resize(card.depth + 2);
      keep_newest(card.newest_mtime, below[card.depth + 1]);
      below[card.depth + 1].reset();
      keep_newest(below[card.depth], card.newest_mtime);
    }
  }

  const Project& p_;
  const TreeFile& tree_;
  const tree::ResolvedMap& resolved_;
  const IdTable<OrderMap> orders_;
  Project::Bodies bodies_;
  std::vector<Slot> slots_;
  std::optional<IdTable<NodeMap>> records_;
  // Slot and newest time of the subtrees its order list names without a card (rare), taken the
  // long way.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> unlisted_;
  NewestTimes memo_;
  std::unordered_set<std::string> in_progress_;
  bool cut_ = false;
};

}  // namespace

std::vector<model::Card> Project::list_cards(Bodies bodies) const { return Lister(*this, bodies).list(); }

Project::BodyCache Project::take_body_cache() { return std::exchange(body_cache_, {}); }

void Project::adopt_body_cache(BodyCache cache) {
  if (body_cache_.empty()) {
    body_cache_ = std::move(cache);
    return;
  }
  body_cache_.merge(cache);
}

std::optional<model::Card> Project::get_card(const std::string& id) const {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return std::nullopt;
  const auto meta = tree_.nodes.find(id);
  model::Card card;
  fill_card(card, *this, id, r->second, meta == tree_.nodes.end() ? nullptr : &meta->second, Bodies::read);
  if (r->second.parent_id != kRootId) card.parent = r->second.parent_id;
  NewestTimes memo;
  std::unordered_set<std::string> in_progress;
  card.newest_mtime = newest_time_of_node(tree_, id, memo, in_progress);
  return card;
}

Result<std::string> Project::strict_body(const std::string& id) const {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  fs::path path;
  if (r->second.is_dir) {
    if (!r->second.body_file) return std::string();
    path = *r->second.body_file;
  } else {
    path = r->second.abs(root_.native());
  }
  format::BodyRead read = format::read_body_result(path, root_);
  if (auto* text = std::get_if<format::BodyRead::Text>(&read.v)) return std::move(text->text);
  if (auto* bad = std::get_if<format::BodyRead::Unreadable>(&read.v))
    return Error::msg(fill("正文文件不可读（{}）", bad->reason));
  return Error::msg("正文文件缺失（可能被外部删除/移动）");
}

MetaStats Project::meta_stats() const {
  MetaStats s;
  for (const auto& [id, r] : built_.resolved) {
    if (r.is_dir) {
      ++s.folders;
      continue;
    }
    ++s.cards;
    auto meta = tree_.nodes.find(id);
    if (meta == tree_.nodes.end() || !meta->second.chars) {
      ++s.uncounted;
    } else if (meta->second.chars->is_unreadable()) {
      ++s.unreadable;
    } else {
      s.chars += meta->second.chars->count();
    }
  }
  return s;
}

std::vector<fs::path> Project::uncounted_files() const {
  std::vector<fs::path> out;
  for (const auto& [id, r] : built_.resolved) {
    if (r.is_dir) continue;
    auto meta = tree_.nodes.find(id);
    if (meta == tree_.nodes.end() || !meta->second.chars) out.push_back(r.abs(root_.native()));
  }
  return out;
}

MetaStats with_unreadable(MetaStats stats, const std::vector<fs::path>& uncounted, const fs::path& root) {
  for (const fs::path& path : uncounted) {
    if (stats.uncounted == 0) break;
    // A cloud placeholder is not downloaded to be counted: it stays uncounted.
    if (tessomar_common::is_cloud_placeholder(path)) continue;
    if (std::holds_alternative<format::BodyRead::Text>(format::read_body_result(path, root).v)) continue;
    --stats.uncounted;
    ++stats.unreadable;
  }
  return stats;
}

std::optional<fs::path> Project::node_abs_path(const std::string& id) const {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return std::nullopt;
  return r->second.abs(root_.native());
}

std::optional<std::string_view> Project::node_rel_path(const std::string& id) const {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return std::nullopt;
  return std::string_view(r->second.rel);
}

void Project::repath(std::string_view old_rel, std::string_view new_rel) {
  for (auto& [id, meta] : tree_.nodes) {
    std::string& path = meta.path;
    if (path == old_rel) {
      path = new_rel;
    } else if (path.size() > old_rel.size() && path.starts_with(old_rel) && path[old_rel.size()] == '/') {
      path = std::string(new_rel) + path.substr(old_rel.size());
    }
  }
}

}  // namespace tessomar_project
