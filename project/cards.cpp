// Listing an open project as cards in tree order, single lookups by node id, and the size figures.
// Nothing here writes to disk; only the body cache and `repath` change the handle.

#include <cstring>

#include "common/fill.h"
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

// The fields of a card that walk_order and get_card build alike.
model::Card card_of(const Project& p, const std::string& id, const tree::ResolvedNode& r, Project::Bodies bodies) {
  auto found = p.tree().nodes.find(id);
  const NodeMeta* meta = found == p.tree().nodes.end() ? nullptr : &found->second;
  model::Card card;
  card.id = id;
  card.kind = r.is_dir ? NodeKind::folder : NodeKind::file;
  card.title = tree::display_title(meta, r.rel, r.is_dir);
  if (bodies == Project::Bodies::read)
    card.body = r.is_dir ? p.folder_body(r) : p.cached_body(id, r.abs(p.root().native()), meta ? meta->sha256 : std::nullopt);
  if (meta) card.status = meta->status;
  card.format = node_format(r.rel, r.is_dir).value_or("");
  return card;
}

}  // namespace

void Project::walk_order(const std::string& parent_id, const std::optional<std::string>& parent_value,
                         unsigned depth, const NewestTimeViews& newest, Bodies bodies,
                         std::vector<model::Card>& out) const {
  auto kids = tree_.order.find(parent_id);
  if (kids == tree_.order.end()) return;
  for (const std::string& kid : kids->second) {
    auto r = built_.resolved.find(kid);
    if (r == built_.resolved.end()) continue;
    model::Card card = card_of(*this, kid, r->second, bodies);
    card.parent = parent_value;
    if (auto t = newest.find(kid); t != newest.end()) card.newest_mtime = t->second;
    card.depth = depth;
    out.push_back(std::move(card));
    // The reconciliation never lists a node below itself; a record edited into that shape in
    // memory would recurse forever, so a depth beyond the number of nodes ends the walk.
    if (depth <= built_.resolved.size()) walk_order(kid, kid, depth + 1, newest, bodies, out);
  }
}

std::vector<model::Card> Project::list_cards(Bodies bodies) const {
  NewestTimeViews newest = newest_time_views(tree_);
  std::vector<model::Card> out;
  out.reserve(built_.resolved.size());
  walk_order(kRootId, std::nullopt, 0, newest, bodies, out);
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
  model::Card card = card_of(*this, id, r->second, Bodies::read);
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
