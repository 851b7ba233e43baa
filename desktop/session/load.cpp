#include "desktop/session/load.h"

#include "common/utf8.h"
#include "desktop/cards/card_list.h"
#include "workspace/corpus.h"

namespace tessomar_desktop::session {

using tessomar_project::Project;
using tessomar_project::model::Card;

std::string root_key(const fs::path& root) { return tessomar_common::utf8::lossy(root.native()); }

TreeState load_tree_state(const PrefGet& prefs, const fs::path& root, const std::vector<Card>& cards) {
  TreeState state;
  const std::string key = root_key(root);
  if (std::optional<std::string> stored = prefs("tree_collapsed:" + key)) {
    std::string_view rest = *stored;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (line.ends_with('\r')) line.remove_suffix(1);
      state.collapsed.emplace(line);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  } else {
    state.collapsed = data::default_collapsed(cards);
  }
  state.trash_open = prefs("tree_trash_open:" + key) == "1";
  return state;
}

LoadedProject load_ready(Project project, const PrefGet& prefs) {
  (void)tessomar_workspace::corpus_register_open(project);
  std::vector<Card> cards = project.list_cards();
  const fs::path root = project.root();

  const Card* chosen = nullptr;
  if (std::optional<std::string> last = prefs("last_card:" + root_key(root))) {
    for (const Card& c : cards) {
      if (c.id == *last) {
        if (c.kind == tessomar_project::NodeKind::file) chosen = &c;
        break;
      }
    }
  }
  if (chosen == nullptr) {
    for (const Card& c : cards) {
      if (c.kind == tessomar_project::NodeKind::file) {
        chosen = &c;
        break;
      }
    }
  }

  std::optional<std::string> selected;
  std::optional<std::string> editing;
  std::string body;
  if (chosen != nullptr) {
    selected = chosen->id;
    auto read = project.read_body_for_edit(chosen->id);
    if (read) {
      if (auto* text = std::get_if<tessomar_project::format::BodyRead::Text>(&read.value().v)) {
        body = std::move(text->text);
        editing = chosen->id;
      }
    }
  }

  TreeState tree = load_tree_state(prefs, root, cards);
  if (selected) data::unfold_ancestors(cards, tree.collapsed, *selected);
  std::optional<std::string> work_root = project.work_root();
  return LoadedProject{std::move(project), std::move(cards), std::move(body), std::move(work_root),
                       std::move(selected),  std::move(editing), std::move(tree.collapsed), tree.trash_open};
}

OpenOutcome load_folder(const fs::path& folder, const PrefGet& prefs) {
  auto opened = Project::open_impl(folder, false);
  if (!opened) return opened.error().message();
  return load_ready(std::move(opened).value(), prefs);
}

}  // namespace tessomar_desktop::session
