// Which combined cards can still be undone, and undoing a combination: the sources come back from
// the card trash and the combined card goes there, or stays under a marked name.

#include <algorithm>
#include <set>

#include "common/card_text.h"
#include "common/fill.h"
#include "common/ident.h"
#include "project/errors.h"
#include "project/project.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;
using tessomar_common::fingerprint_text;
namespace card_naming = tessomar_common::card_naming;

namespace {

std::set<std::string> trash_entries(const fs::path& root) {
  std::set<std::string> out;
  for (const restore::TrashItem& item : restore::list_trash(root)) out.insert(item.entry);
  return out;
}

bool all_in(const std::vector<std::string>& entries, const std::set<std::string>& present) {
  return std::all_of(entries.begin(), entries.end(), [&](const std::string& e) { return present.contains(e); });
}

}  // namespace

std::map<std::string, split::Undoable> Project::restorable_combines() const {
  std::map<std::string, split::Undoable> out;
  std::vector<std::pair<std::string, const CombineOrigin*>> combined;
  for (const auto& [id, meta] : tree_.nodes)
    if (meta.combined_from) combined.emplace_back(id, &*meta.combined_from);
  if (combined.empty()) return out;
  std::set<std::string> present = trash_entries(root_);
  for (const auto& [id, from] : combined) {
    if (!all_in(from->trashed_entries, present)) continue;
    std::optional<model::Card> card = get_card(id);
    if (!card) continue;
    out[id] = split::Undoable{from->trashed_entries.size(), fingerprint_text(card->body) != from->fingerprint_at_combine};
  }
  return out;
}

split::UndoCheck Project::can_undo_combine(const std::string& id) const {
  auto node = tree_.nodes.find(id);
  if (node == tree_.nodes.end() || !node->second.combined_from) return {0, split::UndoAnswer::gone};
  const CombineOrigin& from = *node->second.combined_from;
  split::UndoCheck check{from.trashed_entries.size(), split::UndoAnswer::gone};
  if (!all_in(from.trashed_entries, trash_entries(root_))) return check;
  std::optional<model::Card> card = get_card(id);
  if (!card) return check;
  check.answer = fingerprint_text(card->body) == from.fingerprint_at_combine ? split::UndoAnswer::now
                                                                                   : split::UndoAnswer::ask_first;
  return check;
}

Result<std::vector<std::string>> Project::undo_combine(const std::string& id, bool keep) {
  auto node = tree_.nodes.find(id);
  if (node == tree_.nodes.end() || !node->second.combined_from)
    return Error::msg("这张卡不是组合出来的，没有可还原的来源", ErrorKind::not_found);
  const std::vector<std::string> entries = node->second.combined_from->trashed_entries;
  std::set<std::string> present = trash_entries(root_);
  for (const std::string& entry : entries)
    if (!present.contains(entry))
      return Error::msg(fill("回收站里已经没有「{}」了，还原不回去（可能清空过回收站，或它被单独还原走了）", entry),
                        ErrorKind::not_found);

  std::optional<model::Card> card = get_card(id);
  const std::string name = card ? card->title : std::string();
  // The sources take their old names back, which the combined card may hold right now.
  if (!keep)
    if (Status st = rename(id, card_naming::mark_restoring(name)); !st)
      return std::move(st).error().wrap("给组合卡改临时名失败，还原没有开始");

  std::vector<std::string> restored;
  std::size_t failed = 0;
  std::optional<Error> held;
  // Each source went to the trash noting its place among the siblings left by the ones before it,
  // so the last one comes back first: each then lands where it was.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    Result<std::pair<std::string, bool>> back = trash_restore(*entry);
    if (back) {
      restored.push_back(std::move(back->first));
      continue;
    }
    ++failed;
    if (!held) held = std::move(back).error().wrap(fill("从回收站还原「{}」失败", *entry));
  }
  std::reverse(restored.begin(), restored.end());

  // An undo is tried once: the sources that did come back are live cards again.
  if (auto again = tree_.nodes.find(id); again != tree_.nodes.end()) again->second.combined_from.reset();
  (void)persist_tree();

  if (failed == 0) {
    if (keep) {
      (void)rename(id, card_naming::mark_changed_after_combine(name));
    } else if (Result<std::string> trashed = move_to_trash(id); !trashed) {
      (void)rename(id, name);
      return errors::landed(
          std::move(trashed).error().wrap("原卡都还原回来了，但组合卡没能移入回收站——请手动删掉它"));
    } else {
      // Unchanged since combining, the card holds only the text of its sources, which are back:
      // kept in the trash it would be a stray copy. Should the delete fail, the entry stays there.
      (void)trash_purge_one_at(root_, *trashed);
    }
    return restored;
  }
  if (!keep) (void)rename(id, name);
  Error partial = (held ? std::move(*held) : Error::msg("还原失败"))
                      .wrap(fill("只还原回来 {} 张，还有 {} 张没成——没成的那几张还在回收站里，可以手动还原",
                                 restored.size(), failed));
  if (restored.empty()) return partial;
  return errors::landed(std::move(partial));
}

}  // namespace tessomar_project
