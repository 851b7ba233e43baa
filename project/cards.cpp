// Listing an open project as cards in tree order, single lookups by node id, and the size figures.
// Nothing here writes to disk; only the body cache and `repath` change the handle.

#include <cstring>

#include "common/fill.h"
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

std::string Project::cached_body(const std::string& id, const fs::path& abs_path,
                                 const std::optional<Fingerprint>& sha256) const {
  if (tessomar_common::is_cloud_placeholder(abs_path)) return {};
  if (!sha256) return text_or_empty(format::read_body_result(abs_path, root_));
  if (auto hit = body_cache_.find(id); hit != body_cache_.end() && hit->second.first == *sha256)
    return hit->second.second;
  std::string text = text_or_empty(format::read_body_result(abs_path, root_));
  body_cache_.insert_or_assign(id, std::pair(*sha256, text));
  return text;
}

std::string Project::folder_body(const tree::ResolvedNode& node) const {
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

void raise(std::optional<std::uint64_t>& best, std::optional<std::uint64_t> t) {
  if (t && (!best || *t > *best)) best = t;
}

// One pass over the order lists from the root, in pre-order. A node's newest time is the newest of
// its own and of its children's subtrees, and a card's children are listed right after it, so the
// times are reduced on the way back up rather than through a map over the whole record. The
// record's two maps and the resolved nodes are looked up once per node, through one hash table of
// views built in a single run over each.
class Lister {
 public:
  Lister(const Project& p, Project::Bodies bodies, std::vector<model::Card>& out)
      : p_(p), tree_(p.tree()), resolved_(p.built().resolved), bodies_(bodies), out_(out) {
    records_.reserve(resolved_.size() + tree_.order.size());
    for (const auto& [id, node] : resolved_) records_[id].resolved.emplace(node);
    for (const auto& [id, meta] : tree_.nodes) records_[id].meta = &meta;
    for (const auto& [parent, kids] : tree_.order) records_[parent].kids = &kids;
  }

  void list() {
    static const std::string root = kRootId;
    (void)list_below(root, nullptr, 0);
    // A node listed below itself (a record edited into that shape in memory) was cut short, so
    // the reduction above missed part of its subtree: the times are then taken the long way.
    if (cut_) {
      NewestTimeViews newest = newest_time_views(tree_);
      for (model::Card& card : out_) {
        const auto t = newest.find(card.id);
        card.newest_mtime = t == newest.end() ? std::nullopt : t->second;
      }
    }
  }

 private:
  struct Record {
    std::optional<tree::ResolvedNode> resolved;
    const NodeMeta* meta = nullptr;
    const std::vector<std::string>* kids = nullptr;
  };

  const Record* record(const std::string& id) const {
    const auto found = records_.find(id);
    return found == records_.end() ? nullptr : &found->second;
  }

  // Appends the cards below `parent_id` and gives the newest time among their subtrees and the
  // ids the order lists reach from there without a card.
  std::optional<std::uint64_t> list_below(const std::string& parent_id, const std::string* parent_value,
                                          unsigned depth) {
    const Record* parent = record(parent_id);
    if (parent == nullptr || parent->kids == nullptr) return std::nullopt;
    std::optional<std::uint64_t> best;
    for (const std::string& kid : *parent->kids) {
      const Record* own = record(kid);
      if (own == nullptr || !own->resolved) {
        raise(best, newest_time_of_node(tree_, kid, memo_, in_progress_));
        continue;
      }
      const NodeMeta* meta = own->meta;
      const std::size_t at = out_.size();
      model::Card& card = out_.emplace_back();
      fill_card(card, p_, kid, *own->resolved, meta, bodies_);
      if (parent_value != nullptr) card.parent = *parent_value;
      card.depth = depth;
      std::optional<std::uint64_t> newest = meta ? meta->mtime : std::nullopt;
      // The reconciliation never lists a node below itself; a record edited into that shape in
      // memory would recurse forever, so a depth beyond the number of nodes ends the walk.
      if (depth <= resolved_.size()) {
        if (own->kids != nullptr) raise(newest, list_below(kid, &kid, depth + 1));
      } else {
        cut_ = true;
      }
      out_[at].newest_mtime = newest;
      raise(best, newest);
    }
    return best;
  }

  const Project& p_;
  const TreeFile& tree_;
  const decltype(tree::Resolved::resolved)& resolved_;
  Project::Bodies bodies_;
  std::vector<model::Card>& out_;
  std::unordered_map<std::string_view, Record> records_;
  // For ids the order lists name without a card (rare): their subtrees the long way.
  NewestTimes memo_;
  std::unordered_set<std::string> in_progress_;
  bool cut_ = false;
};

}  // namespace

std::vector<model::Card> Project::list_cards(Bodies bodies) const {
  std::vector<model::Card> out;
  out.reserve(built_.resolved.size());
  tessomar_common::prefault(out.data(), out.capacity() * sizeof(model::Card));
  Lister(*this, bodies, out).list();
  return out;
}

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
