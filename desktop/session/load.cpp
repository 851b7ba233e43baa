#include "desktop/session/load.h"

#include <future>

#include "common/fs.h"
#include "common/parallel.h"
#include "common/utf8.h"
#include "desktop/cards/card_list.h"
#include "workspace/corpus.h"

namespace tessomar_desktop::session {

using tessomar_project::Project;
using tessomar_project::model::Card;

std::string root_key(const fs::path& root) { return tessomar_common::utf8::lossy(root.native()); }

namespace {

// What the preferences hold for a project's tree, read apart from its cards.
struct StoredTreeState {
  std::optional<std::string> collapsed;
  std::optional<std::string> trash_open;
};

StoredTreeState read_tree_state(const PrefGet& prefs, const std::string& key) {
  return {prefs("tree_collapsed:" + key), prefs("tree_trash_open:" + key)};
}

TreeState tree_state_of(const StoredTreeState& stored_state, const std::vector<Card>& cards) {
  TreeState state;
  if (const std::optional<std::string>& stored = stored_state.collapsed) {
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
  state.trash_open = stored_state.trash_open == "1";
  return state;
}

}  // namespace

TreeState load_tree_state(const PrefGet& prefs, const fs::path& root, const std::vector<Card>& cards) {
  return tree_state_of(read_tree_state(prefs, root_key(root)), cards);
}

LoadedProject load_ready(Project project, const PrefGet& prefs) {
  // The library's record is written while the cards are listed; it is in before the project is.
  std::future<void> registered = std::async(std::launch::async, [root = project.root(), id = project.id(),
                                                                 title = project.title()] {
    (void)tessomar_workspace::register_meta_at(tessomar_common::root(), root, id, title);
  });
  // Watching every folder of a large project takes as long as a frame; it goes on beside the listing.
  std::future<std::optional<platform::FolderWatch>> watched =
      std::async(std::launch::async, [root = project.root()] { return platform::FolderWatch::start(root); });
  // So are the preferences the listing does not need.
  struct Stored {
    std::optional<std::string> last_card;
    StoredTreeState tree;
  };
  std::future<Stored> stored = std::async(std::launch::async, [&prefs, key = root_key(project.root())] {
    return Stored{prefs("last_card:" + key), read_tree_state(prefs, key)};
  });
  std::vector<Card> cards = project.list_cards(Project::Bodies::skip);
  // The window's lookups of the list and the set of card ids are worked out beside the rest; only
  // texts change meanwhile.
  std::future<data::ListIndex> indexed = std::async(std::launch::async, [&cards] {
    data::ListIndex index;
    index.build(cards);
    return index;
  });
  std::future<std::unordered_set<std::string>> file_ids =
      std::async(std::launch::async, [&cards] { return data::file_card_ids(cards); });
  const Stored prefs_read = stored.get();

  Card* chosen = nullptr;
  if (const std::optional<std::string>& last = prefs_read.last_card) {
    for (Card& c : cards) {
      if (c.id == *last) {
        if (c.kind == tessomar_project::NodeKind::file) chosen = &c;
        break;
      }
    }
  }
  if (chosen == nullptr) {
    for (Card& c : cards) {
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
        // The editor tells an edit from the listed text, so the shown card has its text at once.
        chosen->body = body;
      }
    }
  }

  TreeState tree = tree_state_of(prefs_read.tree, cards);
  if (selected) data::unfold_ancestors(cards, tree.collapsed, *selected);
  std::optional<std::string> work_root = project.work_root();
  std::unordered_set<std::string> file_set = file_ids.get();
  data::ListIndex list_index = indexed.get();
  registered.wait();
  std::optional<platform::FolderWatch> watch = watched.get();
  return LoadedProject{std::move(project),  std::move(cards),   std::move(body),
                       std::move(work_root), std::move(selected), std::move(editing),
                       std::move(file_set),  std::move(tree.collapsed), tree.trash_open,
                       std::move(watch),     std::move(list_index)};
}

namespace {

std::optional<CardBodies> read_bodies_now(const fs::path& root) {
  auto opened = Project::open_impl(root, true);
  if (!opened) return std::nullopt;
  const Project& project = opened.value();
  CardBodies out;
  out.cards = project.list_cards();
  out.sha256.reserve(out.cards.size());
  for (const Card& c : out.cards) {
    const auto meta = project.tree().nodes.find(c.id);
    out.sha256.push_back(meta == project.tree().nodes.end() ? std::nullopt : meta->second.sha256);
  }
  out.cache = opened.value().take_body_cache();
  return out;
}

}  // namespace

std::optional<CardBodies> read_card_bodies(const fs::path& root) {
  // The read starts as the project is installed; its new open of the project would otherwise take
  // every CPU while the window draws the project for the first time.
  std::optional<CardBodies> out;
  tessomar_common::run_yielding([&] { out = read_bodies_now(root); });
  return out;
}

OpenOutcome load_folder(const fs::path& folder, const PrefGet& prefs) {
  auto opened = Project::open_impl(folder, false);
  if (!opened) return opened.error().message();
  return load_ready(std::move(opened).value(), prefs);
}

}  // namespace tessomar_desktop::session
