// Splitting a card into a folder of cards, one per piece of its text.

#include "project/errors.h"
#include "project/project.h"
#include "project/split_text.h"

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

  Result<std::string> folder = add_card_fmt(parent, base, "", true, "md");
  if (!folder) return std::move(folder).error();
  std::vector<std::string> made;
  std::vector<std::pair<std::string, std::string>> titles;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string name = split::piece_name(mode, i + 1, pieces[i].title);
    Result<std::string> one = add_card_fmt(*folder, name, pieces[i].text, false, *format);
    if (one) {
      titles.emplace_back(*one, std::move(name));
      made.push_back(std::move(*one));
      continue;
    }
    // The card is untouched; the half-made folder goes. When even that fails, it stays beside the
    // card and the caller must know the disk changed.
    if (!move_to_trash(*folder)) return errors::landed(std::move(one).error());
    return std::move(one).error();
  }

  if (Result<std::string> trashed = move_to_trash(id); !trashed) {
    std::vector<std::string> touched{card_rel};
    if (std::optional<std::string_view> rel = node_rel_path(*folder)) touched.emplace_back(*rel);
    return landed_but(std::move(trashed).error(), touched);
  }
  (void)rename(*folder, base);
  (void)move_to_index(*folder, place);
  // The pieces keep the words of their text as titles where a file name cannot (a colon, a
  // slash); like the placing, a record that cannot be written leaves the names on disk.
  (void)keep_titles(titles);
  return made;
}

}  // namespace tessomar_project
