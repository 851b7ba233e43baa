// Everyday edits of a project's tree: creating, renaming, moving, status and sibling order.

#include "project/edit_nodes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/fill.h"
#include "common/folder.h"
#include "project/body.h"
#include "project/edit_names.h"
#include "project/errors.h"
#include "project/names.h"
#include "project/project.h"
#include "project/setup.h"

namespace tessomar_project {

using ops::kCollisionLimit;
using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;

namespace edit {

std::string join_rel(std::string_view parent_rel, std::string_view name) {
  if (parent_rel.empty()) return std::string(name);
  return fill("{}/{}", parent_rel, name);
}

std::string_view last_segment(std::string_view rel) {
  std::size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

// Names are compared without their card extension, so a sibling `plan.txt` also keeps `plan.md`
// from being picked. The result is only a proposal drawn from the known tree; the creating or
// moving call on disk decides whether the name is really free.
std::string pick_name(const Project& p, const std::string& parent_id, std::string_view title, bool is_folder,
                      const std::optional<std::string>& exclude, std::string_view ext,
                      const std::vector<std::string>& blocked) {
  std::vector<std::string> taken = blocked;
  for (const auto& [id, r] : p.built().resolved) {
    // Without `exclude`, a node being renamed would find its own present name taken and be given a
    // different one.
    if (r.parent_id != parent_id || (exclude && id == *exclude)) continue;
    auto meta = p.tree().nodes.find(id);
    // The recorded path is preferred, and the resolved one stands in when the node has no record.
    std::string_view path = meta != p.tree().nodes.end() ? std::string_view(meta->second.path) : r.rel;
    taken.push_back(model::strip_card_ext(last_segment(path)));
  }
  // A file's budget leaves room for the dot and the extension: with `md` the slug gets 197, and
  // 197 + 1 + 2 makes the same 200 a folder gets. An extension of 199 or more gives 0, since the
  // unsigned subtraction would otherwise wrap to a huge number.
  std::size_t budget = is_folder ? 200 : (ext.size() >= 199 ? 0 : 199 - ext.size());
  std::string name = format::unique_slug(title, taken, budget);
  if (is_folder || ext.empty()) return name;
  return fill("{}.{}", name, ext);
}

}  // namespace edit

std::string Project::child_name(const std::string& parent_id, std::string_view title, bool is_folder,
                                const std::optional<std::string>& exclude, std::string_view ext) const {
  return edit::pick_name(*this, parent_id, title, is_folder, exclude, ext, {});
}

// -- Protocol steps ------------------------------------------------------------------------------

Status Project::commit_tree_edit(const std::function<void(TreeFile&)>& edit) {
  // The whole tree is copied first so that a failed write can put it back, leaving memory in step
  // with the record still on disk. `edit` works on `tree_` itself, not on a copy.
  TreeFile saved = tree_;
  edit(tree_);
  if (Status st = persist_tree(); !st) {
    tree_ = std::move(saved);
    return st;
  }
  // Reached only after the record is written. An error from here does not roll the edit back: it
  // stays in memory and on disk.
  return rebuild();
}

// For failures that come after the disk has already changed. `paths` are the places touched, which
// are scanned again before the error is returned marked as landed.
Error Project::landed_but(Error first, const std::vector<std::string>& paths) {
  // The first error is the one the author needs to see; this rescan only brings the handle as
  // close to the disk as it can.
  (void)reload_local(paths);
  return errors::landed(std::move(first));
}

// Called once the file or folder has moved on disk, hence both failures count as landed. The
// record is pointed at the new path and written before the rescan, so the scan meets the node
// under its new path instead of a record still naming the old one.
Status Project::record_move(const std::string& old_rel, const std::string& new_rel) {
  repath(old_rel, new_rel);
  if (Status st = persist_tree(); !st) return landed_but(std::move(st).error(), {old_rel, new_rel});
  if (Status st = reload_local({old_rel, new_rel}); !st) return landed_but(std::move(st).error(), {old_rel, new_rel});
  return {};
}

// Lost nodes are passed over: a record may still name this path although its file is gone, and its
// id must not be handed out for a new file.
std::optional<std::string> Project::live_id_at(std::string_view rel) const {
  for (const auto& [id, meta] : tree_.nodes)
    if (!meta.lost && meta.path == rel) return id;
  return std::nullopt;
}

// Prepares the next attempt after the disk reported a name as taken. The rescan lets `pick_name`
// see the file if the tree lists it; otherwise the name goes into `blocked`, without its extension
// because that is how names are compared there.
Status Project::collided(const std::string& rel, const std::string& name, bool is_folder,
                               std::vector<std::string>& blocked) {
  if (Status st = reload_local({rel}); !st) return std::move(st).error();
  // A file the tree does not list (hidden, ignored, not a card) keeps the name taken; without
  // this the same name would be picked again until the attempts run out.
  if (!live_id_at(rel)) blocked.push_back(is_folder ? name : model::strip_card_ext(name));
  return {};
}

// -- Creating -----------------------------------------------------------------------------------

Result<std::string> Project::add_card_fmt(const std::optional<std::string>& parent, std::string_view title,
                                          std::string_view body, bool is_folder, std::string_view format) {
  // The name is chosen from the known tree, but the creating call refuses an existing entry, so a
  // file that appeared in between is not overwritten. Such a clash leads to a rescan and another
  // name, up to `kCollisionLimit` attempts. A folder leaves `ext` empty and its `format`
  // unchecked.
  std::string ext;
  if (!is_folder) {
    Result<std::string> fmt = parse_card_format(format);
    if (!fmt) return std::move(fmt).error();
    ext = std::move(fmt).value();
  }
  std::string parent_id = kRootId;
  std::string parent_rel;
  if (parent) {
    auto r = built_.resolved.find(*parent);
    if (r == built_.resolved.end()) return Error::msg("父节点不存在", ErrorKind::not_found);
    if (!r->second.is_dir) return Error::msg("父节点不是目录节点", ErrorKind::invalid);
    parent_id = *parent;
    // Id and path are copied so that the loop holds nothing pointing into `built_` when a rescan
    // runs between attempts.
    parent_rel = r->second.rel;
  }

  std::vector<std::string> blocked;
  for (int attempt = 0; attempt < kCollisionLimit; ++attempt) {
    std::string name = edit::pick_name(*this, parent_id, title, is_folder, std::nullopt, ext, blocked);
    std::string rel = edit::join_rel(parent_rel, name);
    // A path that `abs` refuses ends the call before anything is created. The absolute path itself
    // serves just the error message; the work on disk uses `rel` below the opened root.
    Result<fs::path> target = abs(root_, rel);
    if (!target) return std::move(target).error();
    // Everything lands through the folders opened from the project's root, never through a path.
    Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root_);
    if (!top) return std::move(top).error().wrap("打开项目文件夹失败");

    if (is_folder) {
      std::string folder_name;
      Result<tessomar_common::Folder> holder = top->holding(rel, false, folder_name);
      // The parent is in the tree but its folder is missing on disk. It is made again and the loop
      // starts over, which uses up one of the attempts.
      if (!holder && holder.error().errnum() == ENOENT) {
        if (Result<tessomar_common::Folder> made = top->make_below(parent_rel); !made)
          return std::move(made).error().wrap("补建父目录失败");
        continue;
      }
      if (!holder) return std::move(holder).error().wrap("建目录节点失败");
      // `mkdirat` fails with EEXIST whatever holds the name, be it a file, a folder or a link. The
      // process umask narrows the mode given here.
      if (::mkdirat(holder->fd(), folder_name.c_str(), 0777) != 0) {
        // Saved at once, since later calls may overwrite `errno`.
        int err = errno;
        if (err == EEXIST) {
          if (Status again = collided(rel, name, true, blocked); !again) return std::move(again).error();
          continue;
        }
        return Error::sys(err).wrap("建目录节点失败");
      }
      // From here on the folder exists: every failure is reported as landed.
      if (!body.empty()) {
        // A folder's text lives in its `_.md`. An empty body writes no such file.
        if (Status st = format::write_body(root_, rel + "/_.md", body); !st) return landed_but(std::move(st).error(), {rel});
      }
    } else {
      Status st = top->create_new(rel, format::canonical(body));
      if (!st) {
        if (st.error().errnum() == EEXIST) {
          if (Status again = collided(rel, name, false, blocked); !again) return std::move(again).error();
          continue;
        }
        return std::move(st).error().wrap(fill("新建卡落盘失败: {}", *target));
      }
    }

    // The new file gets its id through the rescan, which brings it into the tree; the id is then
    // looked up by path.
    if (Status st = reload_local({rel}); !st) return landed_but(std::move(st).error(), {rel});
    if (std::optional<std::string> id = live_id_at(rel)) return std::move(*id);
    // The file is on disk but the scan did not list it, so there is no id to return and the
    // failure counts as landed.
    return errors::landed(Error::msg(is_folder ? "新目录节点未就位" : "新节点未就位"));
  }
  if (is_folder) return Error::msg(fill("建目录连续 {} 次撞名仍无法取得唯一名（疑似并发风暴）", kCollisionLimit));
  return Error::msg(fill("新建卡连续 {} 次撞名仍无法取得唯一文件名（疑似并发风暴）", kCollisionLimit));
}

Result<std::string> Project::add_card(const std::optional<std::string>& parent, std::string_view title,
                                      std::string_view body, bool is_folder) {
  return add_card_fmt(parent, title, body, is_folder, "md");
}

Result<std::string> Project::add_card_after(const std::string& anchor, std::string_view title, std::string_view body,
                                            bool is_folder, std::string_view format) {
  auto a = built_.resolved.find(anchor);
  if (a == built_.resolved.end()) return errors::anchor_missing();
  // A parent equal to `kRootId` becomes an absent one, which is how `add_card_fmt` is told to
  // create at the top level.
  std::optional<std::string> parent;
  if (a->second.parent_id != kRootId) parent = a->second.parent_id;

  Result<std::string> id = add_card_fmt(parent, title, body, is_folder, format);
  if (!id) return id;
  // Copied out of the returned view before `move_to_anchor` edits the tree, because the error path
  // still needs it.
  std::string rel(*node_rel_path(*id));
  // The node exists by now; a failure to place it is a partial change the caller must see.
  if (Status st = move_to_anchor(*id, anchor, true); !st) return landed_but(std::move(st).error(), {rel});
  return id;
}

// -- Renaming and moving ------------------------------------------------------------------------

Status Project::move_node(const std::string& id, const std::string& parent_id, const std::string& parent_rel,
                          std::string_view title, const char* failure, const char* storm) {
  // Serves both renaming and moving to another folder, as either is one move on disk to a newly
  // picked name. `failure` wraps an error of the move, and `storm` is the message for running out
  // of attempts, with a placeholder for their number.
  std::vector<std::string> blocked;
  for (int attempt = 0; attempt < kCollisionLimit; ++attempt) {
    // Looked up anew on each attempt, since the rescan after a clash may have changed the node's
    // path or dropped it.
    auto r = built_.resolved.find(id);
    if (r == built_.resolved.end()) return errors::no_node();
    std::string old_rel = r->second.rel;
    bool is_dir = r->second.is_dir;
    // The extension is taken from the present path, so neither renaming nor moving changes a
    // card's format. Passing `id` as the excluded node keeps its own name available.
    std::string name = edit::pick_name(*this, parent_id, title, is_dir, id, raw_ext(old_rel, is_dir), blocked);
    std::string new_rel = edit::join_rel(parent_rel, name);
    // The file already has the picked name and place, so nothing is touched. `rename` still goes
    // on to keep the title, which may differ even though the file name does not.
    if (new_rel == old_rel) return {};

    if (Result<fs::path> from = abs(root_, old_rel); !from) return std::move(from).error();
    if (Result<fs::path> to = abs(root_, new_rel); !to) return std::move(to).error();
    Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root_);
    Status st = top ? top->move(old_rel, *top, new_rel) : Status(std::move(top).error());
    if (st) return record_move(old_rel, new_rel);
    // Only a taken name is worth another attempt; any other error, including a failure to open the
    // root, ends the call.
    if (st.error().errnum() != EEXIST) return std::move(st).error().wrap(failure);
    if (Status again = collided(new_rel, name, is_dir, blocked); !again) return std::move(again).error();
  }
  return Error::msg(fill(storm, kCollisionLimit));
}

// The file name is a slug of the title and may differ from it, so the exact title is kept in the
// record as a second step. Parent id and path are copied first because `move_node` refreshes the
// tree they come from.
Status Project::rename(const std::string& id, std::string_view title) {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  std::string parent_id = r->second.parent_id;
  std::string parent_rel = walk::parent_of(r->second.rel);
  if (Status st = move_node(id, parent_id, parent_rel, title, "改名失败",
                            "改名连续 {} 次撞名仍无法取得唯一文件名（疑似并发风暴）");
      !st) {
    return st;
  }
  // The file is renamed by now: a title the record could not keep is a partial change.
  if (Status st = keep_titles({{id, std::string(title)}}); !st) return errors::landed(std::move(st).error());
  return {};
}

// A title is stored only where the file name alone does not already show it. When a rename to `x`
// ends under another file name because `x` was taken, `x` is stored; once the file name yields the
// title, the stored one is dropped.
Status Project::keep_titles(const std::vector<std::pair<std::string, std::string>>& titles) {
  // A first pass looks for a real difference, so that a batch in which nothing changes does not
  // write the record. Ids that are unknown or have no record are skipped in both passes.
  bool changes = false;
  for (const auto& [id, title] : titles) {
    const auto r = built_.resolved.find(id);
    const auto node = tree_.nodes.find(id);
    if (r == built_.resolved.end() || node == tree_.nodes.end()) continue;
    const bool named = tree::display_title(nullptr, r->second.rel, r->second.is_dir) == title;
    const NodeMeta& meta = node->second;
    // A title shown by the file name is a change if one is still stored; any other title is a
    // change if none or a different one is stored.
    changes = changes || (named ? meta.title.has_value() : !meta.title || *meta.title != title);
  }
  if (!changes) return {};
  return commit_tree_edit([&](TreeFile& t) {
    for (const auto& [id, title] : titles) {
      const auto r = built_.resolved.find(id);
      const auto node = t.nodes.find(id);
      if (r == built_.resolved.end() || node == t.nodes.end()) continue;
      if (tree::display_title(nullptr, r->second.rel, r->second.is_dir) == title) {
        node->second.title = std::nullopt;
      } else {
        node->second.title = title;
      }
    }
  });
}

// Moves the node under its present file name and leaves the stored title alone. No place among the
// new siblings is set here; `move_to_anchor` does that afterwards.
Status Project::reparent(const std::string& id, const std::optional<std::string>& parent) {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  std::string rel = r->second.rel;
  bool is_dir = r->second.is_dir;

  std::string target_id = kRootId;
  std::string target_rel;
  if (parent) {
    auto t = built_.resolved.find(*parent);
    if (t == built_.resolved.end()) return Error::msg("目标父节点不存在", ErrorKind::not_found);
    if (!t->second.is_dir) return Error::msg("目标父节点不是目录节点", ErrorKind::invalid);
    target_id = *parent;
    target_rel = t->second.rel;
  }
  // The character after the shared prefix must be a slash for the target to lie inside the folder.
  // With `a/b` being moved, `a/b/c` is refused but `a/bc` is allowed. The size comparison comes
  // first so that the index stays in range.
  if (is_dir && (target_rel == rel || (target_rel.size() > rel.size() && target_rel.starts_with(rel) &&
                                       target_rel[rel.size()] == '/')))
    return Error::msg("不能把目录移入其自身子树", ErrorKind::invalid);

  std::string_view last = edit::last_segment(rel);
  // A card's extension is taken off because `move_node` adds it again. A folder name is kept
  // whole, as an ending that looks like an extension is part of the name.
  std::string base = is_dir ? std::string(last) : model::strip_card_ext(last);
  // The target folder may be in the tree but missing on disk, so it is made before the move. The
  // top level has an empty path and needs none.
  if (!target_rel.empty() && abs(root_, target_rel)) {
    // A failure shows in the move itself.
    if (Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root_)) (void)top->make_below(target_rel);
  }
  return move_node(id, target_id, target_rel, base, "移动失败",
                   "移动连续 {} 次撞名仍无法取得唯一文件名（疑似并发风暴）");
}

Status Project::move_to_anchor(const std::string& id, const std::string& anchor, bool after) {
  // `move_relative` makes the same check, but a move across folders changes the disk first. Asking
  // here stops a refused edit before any file has moved.
  if (Status st = guard_structure_write(); !st) return st;
  auto a = built_.resolved.find(anchor);
  if (a == built_.resolved.end()) return errors::anchor_missing();
  auto n = built_.resolved.find(id);
  if (n == built_.resolved.end()) return errors::no_node();
  if (id == anchor) return {};
  // Siblings need just a change of order; the file stays where it is.
  if (n->second.parent_id == a->second.parent_id) return move_relative(id, anchor, after);

  std::optional<std::string> parent;
  if (a->second.parent_id != kRootId) parent = a->second.parent_id;
  if (Status st = reparent(id, parent); !st) return st;
  // The file is already in its new folder, so a failure to place it is a partial change.
  // `move_relative` looks both nodes up again and by then finds them under one parent.
  if (Status st = move_relative(id, anchor, after); !st) return errors::landed(std::move(st).error());
  return {};
}

// -- Structure-only edits -----------------------------------------------------------------------

Status Project::set_status(const std::string& id, const std::optional<std::string>& status) {
  if (Status st = guard_structure_write(); !st) return st;
  if (!built_.resolved.contains(id)) return errors::no_node();
  // Indexing with `[]` would add an empty node for an unknown id, which the check above prevents.
  // An absent `status` clears the stored one.
  return commit_tree_edit([&](TreeFile& t) { t.nodes[id].status = status; });
}

Status Project::swap_sibling(const std::string& id, int step) {
  if (Status st = guard_structure_write(); !st) return st;
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  auto list = tree_.order.find(r->second.parent_id);
  if (list == tree_.order.end()) return errors::no_order();
  const std::vector<std::string>& kids = list->second;
  auto at = std::find(kids.begin(), kids.end(), id);
  if (at == kids.end()) return errors::not_in_order();
  // Signed, so that the first sibling moved up gives -1 and is caught below instead of wrapping
  // round. Stepping past either end succeeds without writing anything.
  long pos = at - kids.begin();
  long target = pos + step;
  if (target < 0 || target >= static_cast<long>(kids.size())) return {};

  const std::string parent = r->second.parent_id;
  return commit_tree_edit([&](TreeFile& t) {
    std::vector<std::string>& edited = t.order[parent];
    std::swap(edited[static_cast<std::size_t>(pos)], edited[static_cast<std::size_t>(target)]);
  });
}

Status Project::move_up(const std::string& id) { return swap_sibling(id, -1); }
Status Project::move_down(const std::string& id) { return swap_sibling(id, 1); }

// Both nodes must share a parent and appear in its order. The checks for the latter matter to the
// edit below, which erases and inserts at the positions found without testing them.
Status Project::move_relative(const std::string& id, const std::string& anchor, bool after) {
  if (Status st = guard_structure_write(); !st) return st;
  auto n = built_.resolved.find(id);
  if (n == built_.resolved.end()) return errors::no_node();
  auto a = built_.resolved.find(anchor);
  if (a == built_.resolved.end()) return errors::anchor_missing();
  if (id == anchor) return {};
  if (n->second.parent_id != a->second.parent_id)
    return Error::msg("move_before/after 要求同级；跨父请先 reparent", ErrorKind::invalid);

  auto list = tree_.order.find(n->second.parent_id);
  if (list == tree_.order.end()) return errors::no_order();
  const std::vector<std::string>& kids = list->second;
  if (std::find(kids.begin(), kids.end(), id) == kids.end()) return errors::not_in_order();
  if (std::find(kids.begin(), kids.end(), anchor) == kids.end())
    return Error::msg("锚点不在顺序中", ErrorKind::not_found);

  const std::string parent = n->second.parent_id;
  return commit_tree_edit([&](TreeFile& t) {
    std::vector<std::string>& edited = t.order[parent];
    edited.erase(std::find(edited.begin(), edited.end(), id));
    // The anchor is searched for after the erase, which shifts what follows. Moving a after c in
    // a, b, c leaves b, c, finds c at 1, steps to 2 and gives b, c, a; moving c before a gives c,
    // a, b.
    auto at = std::find(edited.begin(), edited.end(), anchor);
    if (after) ++at;
    edited.insert(at, id);
  });
}

}  // namespace tessomar_project
