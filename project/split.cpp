// Splitting a card into a folder of cards, one per piece of its text.

#include "common/folder.h"
#include "project/body.h"
#include "project/edit_names.h"
#include "project/edit_nodes.h"
#include "project/errors.h"
#include "project/names.h"
#include "project/project.h"
#include "project/split_text.h"
#include "project/walk.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::ErrorKind;

Result<std::vector<std::string>> Project::split(const std::string& id, split::SplitMode mode) {
  auto r = built_.resolved.find(id);
  if (r == built_.resolved.end()) return errors::no_node();
  if (r->second.is_dir) return Error::msg("文件夹不能拆分（它本就是多张卡的容器）", ErrorKind::invalid);
  Result<std::string> format = split::split_format(r->second.rel);
  if (!format) return std::move(format).error();
  const std::string card_rel = r->second.rel;
  const std::string parent_key = r->second.parent_id;
  const std::optional<std::string> parent =
      parent_key == kRootId ? std::nullopt : std::optional<std::string>(parent_key);

  Result<std::string> body = strict_body(id);
  if (!body) return std::move(body).error().wrap("拆分前读原正文失败");
  std::optional<model::Card> card = get_card(id);
  const std::string base = card ? card->title : std::string("拆分");
  std::vector<split::Piece> pieces = split::pieces(*body, mode);
  if (pieces.size() < 2) return Error::msg("没有可拆分的断点——换一种拆分方式（标题/段落/句子）试试", ErrorKind::invalid);
  std::size_t place = split::place_in_folder(tree_, parent_key, id);
  const std::string parent_rel = parent ? built_.resolved.at(parent_key).rel : std::string();
  // A card listed under a folder that is not the one its path names (its folder was out of sight
  // when it was read: a card whose folder is missing is listed at the top) would be split there.
  if (walk::parent_of(card_rel) != parent_rel)
    return Error::msg("这张卡所在的文件夹此刻没读进来，先不拆分，稍后再试", ErrorKind::would_block);

  // The folder of pieces is filled aside in the card's own folder, held open from the project's
  // root, and moved in whole under its name: a swap of that folder for a link at any moment, or a
  // failure on the way, leaves either the whole split or nothing at all.
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root_);
  Result<tessomar_common::Folder> home = top ? top->open_below(parent_rel) : std::move(top);
  if (!home) return std::move(home).error().wrap("拆分失败：卡片所在的文件夹打不开（符号链接不跟随），什么也没改");
  std::string staging_name;
  Result<tessomar_common::Folder> staging = home->make_fresh(".tessomar-split-", staging_name);
  if (!staging) return std::move(staging).error().wrap("拆分失败，什么也没改");
  const auto undone = [&](Error why, std::string_view made_name) {
    (void)home->remove_all(made_name);
    return std::move(why).wrap("拆分没有完成，什么也没改");
  };
  const std::size_t budget = format->size() >= 199 ? 0 : 199 - format->size();
  std::vector<std::string> taken;
  std::vector<std::pair<std::string, std::string>> files;  // file name, title
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string name = split::piece_name(mode, i + 1, pieces[i].title);
    std::string stem = format::unique_slug(name, taken, budget);
    taken.push_back(stem);
    std::string file = stem + "." + *format;
    if (Status wrote = staging->create_new(file, format::canonical(pieces[i].text)); !wrote) return undone(std::move(wrote).error(), staging_name);
    files.emplace_back(std::move(file), std::move(name));
  }

  std::string folder_name;
  std::vector<std::string> blocked;
  for (int attempt = 0;; ++attempt) {
    if (attempt == ops::kCollisionLimit) return undone(Error::msg("连续撞名，取不到文件夹名"), staging_name);
    folder_name = edit::pick_name(*this, parent_key, base, true, std::nullopt, "", blocked);
    Status moved = home->move(staging_name, *home, folder_name);
    if (moved) break;
    if (moved.error().errnum() != EEXIST) return undone(std::move(moved).error(), staging_name);
    blocked.push_back(folder_name);
  }
  const std::string folder_rel = edit::join_rel(parent_rel, folder_name);
  // Until the card is in the trash the folder is ours alone to take out again.
  const auto taken_out = [&](Error why) {
    Error out = undone(std::move(why), folder_name);
    // Its records go with it: kept as lost they would only pile up.
    erase_if(tree_.nodes, [&](const auto& node) {
      const std::string& path = node.second.path;
      return path == folder_rel || (path.size() > folder_rel.size() && path.starts_with(folder_rel) && path[folder_rel.size()] == '/');
    });
    (void)persist_tree();
    (void)reload_local({folder_rel});
    return out;
  };
  if (Status seen = reload_local({folder_rel}); !seen) return taken_out(std::move(seen).error());
  std::optional<std::string> folder = live_id_at(folder_rel);
  std::vector<std::string> made;
  std::vector<std::pair<std::string, std::string>> titles;
  for (auto& [file, name] : files) {
    std::optional<std::string> one = live_id_at(folder_rel + "/" + file);
    if (!folder || !one) return taken_out(Error::msg("拆出的卡没有就位"));
    titles.emplace_back(*one, std::move(name));
    made.push_back(std::move(*one));
  }

  if (Result<std::string> trashed = move_to_trash(id); !trashed) {
    // A card that reached the trash: the split is whole, only its records are behind.
    if (trashed.error().landed()) return landed_but(std::move(trashed).error(), {card_rel, folder_rel});
    return taken_out(std::move(trashed).error());
  }
  (void)rename(*folder, base);
  (void)move_to_index(*folder, place);
  // The pieces in the order of the text, whatever order the folder lists them in.
  (void)commit_tree_edit([&](TreeFile& tree) { tree.order[*folder] = made; });
  // The pieces keep the words of their text as titles where a file name cannot (a colon, a
  // slash); like the placing, a record that cannot be written leaves the names on disk.
  (void)keep_titles(titles);
  return made;
}

}  // namespace tessomar_project
