// The card trash: deleting into it, listing, restoring, and purging for good.

#include "project/card_trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <unordered_map>

#include "common/clock.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "project/edit_names.h"
#include "project/edit_nodes.h"
#include "project/errors.h"
#include "project/names.h"
#include "project/project.h"

namespace tessomar_project {

using ops::kCollisionLimit;
using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;
namespace utf8 = tessomar_common::utf8;

namespace restore {

namespace {

// Deletes one entry of the card trash without following a link: a folder with its content,
// anything else itself, through the trash folder as it was opened.
tessomar_common::Status delete_entry(const fs::path& root, const std::string& entry) {
  tessomar_common::Result<tessomar_common::Folder> trash = trash_folder(root, kTrash, false);
  if (!trash) return std::move(trash).error();
  return trash->remove_all(entry);
}

// The raw names of the entries of the folder `rel` of `.tessomar`; none when it cannot be read or
// is reached through a link.
std::optional<std::vector<std::string>> names_in(const fs::path& root, std::string_view rel) {
  tessomar_common::Result<tessomar_common::Folder> folder = trash_folder(root, rel, false);
  if (!folder) return std::nullopt;
  tessomar_common::Result<std::vector<std::string>> names = folder->names();
  if (!names) return std::nullopt;
  return std::move(*names);
}

}  // namespace

fs::path trash_dir_at(const fs::path& root) { return root / ".tessomar" / "trash"; }

tessomar_common::Result<tessomar_common::Folder> trash_folder(const fs::path& root, std::string_view rel, bool make) {
  tessomar_common::Result<tessomar_common::Folder> project = tessomar_common::Folder::open(root);
  if (!project) return project;
  const std::string below = ".tessomar/" + std::string(rel);
  return make ? project->make_below(below) : project->open_below(below);
}

bool safe_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos;
}

std::optional<std::pair<Millis, std::string>> parse_trash_name(std::string_view entry) {
  std::size_t dash = entry.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view number = entry.substr(0, dash);
  std::string_view name = entry.substr(dash + 1);
  if (number.starts_with('+')) number.remove_prefix(1);
  if (!safe_name(name)) return std::nullopt;
  std::optional<Millis> value = tessomar_common::parse_u128(number);
  if (!value) return std::nullopt;
  return std::pair(*value, std::string(name));
}

std::vector<TrashItem> list_trash(const fs::path& root) {
  std::vector<TrashItem> items;
  std::optional<std::vector<std::string>> names = names_in(root, kTrash);
  if (!names) return items;
  for (const std::string& raw : *names) {
    std::string entry = utf8::lossy(raw);
    auto parsed = parse_trash_name(entry);
    if (!parsed) continue;
    // The card's title as it was recorded at the deletion: its name alone gives ":" back as "-"
    // and a namesake's suffix as part of the title.
    std::optional<FormerPlace> former = read_former_place(root, entry);
    std::string name = former && former->title ? std::move(*former->title) : model::strip_card_ext(parsed->second);
    items.push_back(TrashItem{parsed->first, entry, std::move(name)});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const TrashItem& a, const TrashItem& b) { return a.deleted_ms > b.deleted_ms; });
  return items;
}

std::optional<FormerPlace> read_former_place(const fs::path& root, std::string_view entry) {
  if (!safe_name(entry)) return std::nullopt;
  tessomar_common::Result<tessomar_common::Folder> meta = trash_folder(root, kTrashMeta, false);
  tessomar_common::Result<std::string> bytes =
      meta ? meta->read(entry, tessomar_common::file_bound::kRecord) : tessomar_common::Result<std::string>(meta.error());
  if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
  std::string_view text = *bytes;
  const std::size_t newline = text.find('\n');
  std::string_view rel = utf8::trim(text.substr(0, newline));
  if (rel.empty() || rel.starts_with('/') || rel.find('\\') != std::string_view::npos) return std::nullopt;
  for (std::size_t start = 0;;) {
    std::size_t slash = rel.find('/', start);
    std::string_view piece = rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (piece == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  FormerPlace place{std::string(rel), std::nullopt, std::nullopt, {}};
  if (newline != std::string_view::npos) {
    std::string_view rest = text.substr(newline + 1);
    const std::size_t title_at = rest.find('\n');
    if (title_at != std::string_view::npos) {
      std::string_view title = rest.substr(title_at + 1);
      const std::size_t order_at = title.find('\n');
      if (order_at != std::string_view::npos) {
        for (std::string_view lines = title.substr(order_at + 1); !lines.empty();) {
          const std::size_t end = lines.find('\n');
          if (std::string_view line = lines.substr(0, end); !line.empty()) place.order.emplace_back(line);
          lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        }
      }
      title = title.substr(0, order_at);
      if (!utf8::trim(title).empty()) place.title = std::string(title);
    }
    std::string_view number = utf8::trim(rest.substr(0, title_at));
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
    if (ec == std::errc() && end == number.data() + number.size() && !number.empty()) place.index = index;
  }
  return place;
}

void record_former_place(const fs::path& root, std::string_view entry, std::string_view rel,
                         std::optional<std::size_t> index, const std::optional<std::string>& title,
                         const std::vector<std::string>& order) {
  if (!safe_name(entry)) return;
  std::string note(rel);
  if (index || title || !order.empty()) note += fill("\n{}", index ? std::to_string(*index) : std::string());
  if (title || !order.empty()) note += fill("\n{}", title.value_or(std::string()));
  for (const std::string& inside : order) note += fill("\n{}", inside);
  // Without the note the entry restores to the top level, titled by its name; nothing else
  // depends on it.
  if (tessomar_common::Result<tessomar_common::Folder> meta = trash_folder(root, kTrashMeta, true))
    (void)meta->write(entry, note, false);
}

void clear_former_place(const fs::path& root, std::string_view entry) {
  if (!safe_name(entry)) return;
  if (tessomar_common::Result<tessomar_common::Folder> meta = trash_folder(root, kTrashMeta, false))
    (void)meta->remove(entry);
}

}  // namespace restore

// -- Deleting -----------------------------------------------------------------------------------

namespace {

// The nodes inside the folder `id` at `rel`, in the tree's order (each folder's children after
// it), by their paths relative to it: the trash keeps no record, so a restore puts them back in
// this order.
std::vector<std::string> subtree_order(const TreeFile& tree, const tree::Resolved& built, const std::string& id,
                                       const std::string& rel) {
  std::vector<std::string> out;
  std::vector<std::string> stack{id};
  std::set<std::string> seen;
  // Depth first in order: a stack of ids, each folder's children pushed in reverse.
  while (!stack.empty()) {
    std::string at = std::move(stack.back());
    stack.pop_back();
    if (!seen.insert(at).second) continue;
    if (at != id) {
      auto r = built.resolved.find(at);
      if (r == built.resolved.end()) continue;
      const std::string& path = r->second.rel;
      if (path.size() <= rel.size() + 1 || !path.starts_with(rel) || path[rel.size()] != '/') continue;
      out.push_back(path.substr(rel.size() + 1));
    }
    if (auto kids = tree.order.find(at); kids != tree.order.end())
      for (auto k = kids->second.rbegin(); k != kids->second.rend(); ++k) stack.push_back(*k);
  }
  return out;
}

}  // namespace

Result<std::string> Project::move_to_trash(const std::string& id) {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  std::string rel = r->second.rel;
  std::optional<std::size_t> index;
  if (auto kids = tree_.order.find(r->second.parent_id); kids != tree_.order.end()) {
    auto at = std::find(kids->second.begin(), kids->second.end(), id);
    if (at != kids->second.end()) index = static_cast<std::size_t>(at - kids->second.begin());
  }

  // Reached without a link: the trash replaced by one would carry the card out of the project.
  tessomar_common::Result<tessomar_common::Folder> trash = restore::trash_folder(root_, restore::kTrash, true);
  if (!trash) return std::move(trash).error().wrap("移入废纸篓失败");

  tessomar_common::Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root_);
  if (!top) return std::move(top).error().wrap("移入废纸篓失败");
  std::string name(edit::last_segment(rel));
  // The record's title goes with the entry: the name alone gives it back with ":" made "-".
  std::optional<std::string> title;
  if (auto node = tree_.nodes.find(id); node != tree_.nodes.end() && node->second.title) {
    if (*node->second.title != tree::display_title(nullptr, rel, r->second.is_dir)) title = *node->second.title;
  }
  std::string entry;
  for (std::uint64_t ms = tessomar_common::now_ms();; ++ms) {
    entry = fill("{}-{}", ms, name);
    Status st = top->move(rel, *trash, entry);
    if (st) break;
    if (st.error().errnum() != EEXIST) return std::move(st).error().wrap("移入废纸篓失败");
  }
  restore::record_former_place(root_, entry, rel, index, title, r->second.is_dir ? subtree_order(tree_, built_, id, rel) : std::vector<std::string>{});

  erase_if(tree_.nodes, [&](const auto& node) {
    const std::string& path = node.second.path;
    return path == rel || (path.size() > rel.size() && path.starts_with(rel) && path[rel.size()] == '/');
  });
  if (Status st = persist_tree(); !st) return landed_but(std::move(st).error(), {rel});
  if (Status st = reload_local({rel}); !st) return landed_but(std::move(st).error(), {rel});
  return entry;
}

Status Project::delete_node(const std::string& id) {
  Result<std::string> entry = move_to_trash(id);
  if (!entry) return std::move(entry).error();
  return {};
}

std::vector<restore::TrashItem> Project::trash_list() const { return restore::list_trash(root_); }

// -- Restoring ----------------------------------------------------------------------------------

Result<std::pair<std::string, bool>> Project::trash_restore(std::string_view entry) {
  if (!restore::safe_name(entry)) return Error::msg("非法回收站项名", ErrorKind::invalid);
  auto parsed = restore::parse_trash_name(entry);
  if (!parsed) return Error::msg("不是有效的回收站项名（应形如 时间戳-名）", ErrorKind::invalid);
  const std::string& name = parsed->second;
  tessomar_common::Result<tessomar_common::Folder> trash = restore::trash_folder(root_, restore::kTrash, false);
  struct stat st{};
  if (!trash || ::fstatat(trash->fd(), std::string(entry).c_str(), &st, 0) != 0)
    return Error::msg("回收站里没有这一项", ErrorKind::not_found);
  tessomar_common::Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root_);
  if (!top) return std::move(top).error().wrap("从回收站移回失败");
  bool is_folder = S_ISDIR(st.st_mode);
  std::string title = is_folder ? name : model::strip_card_ext(name);
  std::string ext = raw_ext(name, is_folder);

  // Where it lands: the recorded folder while a live folder node sits there, else the top level;
  // within the folder, at its recorded position.
  std::string parent_id = kRootId;
  std::string parent_rel;
  bool in_place = false;
  std::optional<restore::FormerPlace> former = restore::read_former_place(root_, entry);
  // The title is the card's record, not its name: a free name found beside a namesake changes
  // only the file name.
  if (former && former->title) title = *former->title;
  if (former) {
    std::string folder = walk::parent_of(former->rel);
    const auto find_folder = [&] {
      for (const auto& [id, meta] : tree_.nodes) {
        if (meta.lost || meta.path != folder) continue;
        auto r = built_.resolved.find(id);
        if (r == built_.resolved.end() || !r->second.is_dir) break;
        parent_id = id;
        parent_rel = r->second.rel;
        in_place = true;
        break;
      }
    };
    if (folder.empty()) {
      in_place = true;
    } else {
      find_folder();
      // A folder the records lost may only have been out of sight while a scan passed (swapped for
      // a link a moment): the disk decides. A folder there is read in again and taken; one that is
      // not a folder now is in doubt and nothing moves; only a folder that is gone sends the card
      // to the top level.
      if (!in_place) {
        Result<tessomar_common::Folder> there = top->open_below(folder);
        if (!there && there.error().kind() == ErrorKind::not_regular)
          return Error::msg(fill("原来的文件夹「{}」此刻不是文件夹，先不移回，稍后再试", folder), ErrorKind::would_block);
        if (there) {
          if (Status seen = reload_local({folder}); !seen) return std::move(seen).error().wrap("从回收站移回失败");
          find_folder();
          if (!in_place) return Error::msg(fill("原来的文件夹「{}」还读不进来，先不移回，稍后再试", folder), ErrorKind::would_block);
        }
      }
    }
  }

  // Each folder of the restored one lists its children in their recorded order; what the record
  // does not name follows in the order the rescan gave it.
  auto restore_order = [&](const std::string& rel, const std::vector<std::string>& order) -> Status {
    std::unordered_map<std::string, std::size_t> rank;
    for (std::size_t i = 0; i < order.size(); ++i) rank.emplace(rel + "/" + order[i], i);
    auto rank_of = [&](const std::string& child) {
      auto r = built_.resolved.find(child);
      if (r == built_.resolved.end()) return order.size();
      auto at = rank.find(r->second.rel);
      return at == rank.end() ? order.size() : at->second;
    };
    return commit_tree_edit([&](TreeFile& t) {
      for (auto& [folder, kids] : t.order) {
        auto r = built_.resolved.find(folder);
        if (r == built_.resolved.end()) continue;
        const std::string& path = r->second.rel;
        if (path != rel && !(path.size() > rel.size() && path.starts_with(rel) && path[rel.size()] == '/')) continue;
        std::stable_sort(kids.begin(), kids.end(),
                         [&](const std::string& a, const std::string& b) { return rank_of(a) < rank_of(b); });
      }
    });
  };

  std::vector<std::string> blocked;
  for (int attempt = 0; attempt < kCollisionLimit; ++attempt) {
    std::string picked = edit::pick_name(*this, parent_id, title, is_folder, std::nullopt, ext, blocked);
    std::string rel = edit::join_rel(parent_rel, picked);
    Result<fs::path> to = abs(root_, rel);
    if (!to) return std::move(to).error();
    Status moved = trash->move(entry, *top, rel);
    if (!moved) {
      if (moved.error().errnum() != EEXIST) return std::move(moved).error().wrap("从回收站移回失败");
      if (Status again = collided(rel, picked, is_folder, blocked); !again) return std::move(again).error();
      continue;
    }
    restore::clear_former_place(root_, entry);
    if (Status rescanned = reload_local({rel}); !rescanned) return landed_but(std::move(rescanned).error(), {rel});
    std::optional<std::string> id = live_id_at(rel);
    if (!id) return errors::landed(Error::msg("还原后节点未就位"));
    if (in_place && former->index) {
      if (Status placed = move_to_index(*id, *former->index); !placed) return errors::landed(std::move(placed).error());
    }
    if (is_folder && former && !former->order.empty()) {
      if (Status ordered = restore_order(rel, former->order); !ordered) return errors::landed(std::move(ordered).error());
    }
    if (Status titled = keep_titles({{*id, title}}); !titled) return errors::landed(std::move(titled).error());
    return std::pair(std::move(*id), in_place);
  }
  return Error::msg(fill("还原连续 {} 次撞名仍无法取得唯一文件名（疑似并发风暴）", kCollisionLimit));
}

// -- Purging ------------------------------------------------------------------------------------

Status Project::trash_purge_one_at(const fs::path& root, std::string_view entry) {
  std::vector<restore::TrashItem> items = restore::list_trash(root);
  bool listed = std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.entry == entry; });
  if (!listed) return Error::msg(fill("回收站里没有这一项：{}", entry), ErrorKind::not_found);
  if (Status st = restore::delete_entry(root, std::string(entry)); !st)
    return std::move(st).error().wrap(fill("彻底删除回收站项失败：{}", entry));
  restore::clear_former_place(root, entry);
  return {};
}

std::size_t Project::trash_purge_all_at(const fs::path& root) {
  std::optional<std::vector<std::string>> names = restore::names_in(root, restore::kTrash);
  if (!names) return 0;
  std::size_t count = 0;
  for (const std::string& raw : *names) {
    if (!restore::parse_trash_name(utf8::lossy(raw))) continue;
    if (!restore::delete_entry(root, raw)) continue;
    restore::clear_former_place(root, raw);
    ++count;
  }

  tessomar_common::Result<tessomar_common::Folder> meta = restore::trash_folder(root, restore::kTrashMeta, false);
  std::optional<std::vector<std::string>> notes = restore::names_in(root, restore::kTrashMeta);
  if (meta && notes) {
    std::set<std::string> present;
    if (std::optional<std::vector<std::string>> left = restore::names_in(root, restore::kTrash))
      present.insert(left->begin(), left->end());
    for (const std::string& note : *notes)
      if (!present.contains(note)) (void)meta->remove(note);
    std::optional<std::vector<std::string>> rest = restore::names_in(root, restore::kTrashMeta);
    if (rest && rest->empty()) {
      if (auto top = tessomar_common::Folder::open(root)) (void)top->remove(".tessomar/" + std::string(restore::kTrashMeta), true);
    }
  }
  return count;
}

}  // namespace tessomar_project
