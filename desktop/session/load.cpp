#include "desktop/session/load.h"

#include "common/fs.h"
#include "common/parallel.h"
#include "common/utf8.h"
#include "desktop/session/card_list.h"
#include "project/body.h"
#include "project/setup.h"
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

namespace {

struct Stored {
  std::optional<std::string> last_card;
  StoredTreeState tree;
};

// What needs only the project's folder, started before the project is read: watching every folder
// of a large project takes as long as a frame, and neither it nor the preferences need the record.
// The watch then sees every change made since before the cards are listed. Made, taken and dropped
// on one thread; a piece no helper has started by the time it is taken runs on that thread.
class FolderWork {
 public:
  // `prefs` must outlive the work.
  FolderWork(const fs::path& root, const PrefGet& prefs)
      : watching_(1, 1, [this, root](std::size_t) { watch_ = platform::FolderWatch::start(root); }, 1),
        reading_(1, 1, [this, &prefs, key = root_key(root)](std::size_t) {
          stored_ = Stored{prefs("last_card:" + key), read_tree_state(prefs, key)};
        }, 1) {}

  Stored take_stored() {
    reading_.join();
    return std::move(stored_);
  }
  std::optional<platform::FolderWatch> take_watch() {
    watching_.join();
    return std::move(watch_);
  }

 private:
  // Written by the work below, so made before it starts and dropped after it is joined.
  std::optional<platform::FolderWatch> watch_;
  Stored stored_;
  tessomar_common::BackgroundFor watching_;
  tessomar_common::BackgroundFor reading_;
};

// The card the listing will most likely choose, found without listing: the remembered card when
// the project holds it as a file, else the first file in the order of the tree. Only the early
// text depends on it, so a rare miss costs that one read.
std::optional<std::string> likely_chosen(const Project& project, const std::optional<std::string>& last) {
  const tessomar_project::tree::ResolvedMap& resolved = project.built().resolved;
  if (last) {
    const auto at = resolved.find(*last);
    if (at != resolved.end() && !(*at).second.is_dir) return last;
  }
  const tessomar_project::OrderMap& order = project.tree().order;
  std::vector<std::pair<const std::vector<std::string>*, std::size_t>> path;
  if (const auto top = order.find(tessomar_project::kRootId); top != order.end()) path.emplace_back(&top->second, 0);
  // A record edited into a loop would never end the walk: no more steps than the project has nodes.
  for (std::size_t steps = 0; !path.empty() && steps <= resolved.size(); ++steps) {
    auto& [kids, next] = path.back();
    if (next == kids->size()) {
      path.pop_back();
      continue;
    }
    const std::string& kid = (*kids)[next++];
    const auto at = resolved.find(kid);
    if (at == resolved.end()) continue;
    if (!(*at).second.is_dir) return kid;
    if (const auto below = order.find(kid); below != order.end()) path.emplace_back(&below->second, 0);
  }
  return std::nullopt;
}

using EarlyRead = std::optional<std::pair<std::string, tessomar_common::Result<tessomar_project::format::BodyRead>>>;

// Reads the likely card's text and hands it on; the read is kept for the chosen card.
EarlyRead read_early(const Project& project, const std::optional<std::string>& last, const EarlyText& early) {
  if (!early) return std::nullopt;
  std::optional<std::string> id = likely_chosen(project, last);
  if (!id) return std::nullopt;
  auto read = project.read_body_for_edit(*id);
  if (read) {
    if (auto* text = std::get_if<tessomar_project::format::BodyRead::Text>(&read.value().v)) early(text->text);
  }
  return std::pair(std::move(*id), std::move(read));
}

LoadedProject ready_with(Project project, FolderWork& started, const EarlyText& early = {}) {
  // The library's record is written while the cards are listed; it is in before the project is.
  tessomar_common::Status registered;
  tessomar_common::BackgroundFor registering(
      1, 1,
      [&registered, root = project.root(), id = project.id(), title = project.title()](std::size_t) {
        registered = tessomar_workspace::register_meta_at(tessomar_common::root(), root, id, title);
      },
      1);
  // Where the other cards' texts are read from comes from the project alone, beside the listing.
  std::optional<TextSources> text_sources;
  tessomar_common::BackgroundFor sourcing(1, 1, [&text_sources, &project](std::size_t) { text_sources.emplace(project); },
                                          1);
  const Stored prefs_read = started.take_stored();
  EarlyRead early_read = read_early(project, prefs_read.last_card, early);
  std::vector<Card> cards = project.list_cards(Project::Bodies::skip);
  // The window's lookups of the list are worked out beside the rest; only texts change meanwhile.
  data::ListIndex list_index;
  tessomar_common::BackgroundFor indexing(1, 1, [&list_index, &cards](std::size_t) { list_index.build(cards); }, 1);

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
    auto read = early_read && early_read->first == chosen->id ? std::move(early_read->second)
                                                              : project.read_body_for_edit(chosen->id);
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
  std::string canonical_root = tessomar_common::utf8::lossy(tessomar_common::canon_path(project.root()).native());
  indexing.join();
  sourcing.join();
  registering.join();
  std::optional<platform::FolderWatch> watch = started.take_watch();
  return LoadedProject{std::move(project),        std::move(canonical_root), std::move(cards),
                       std::move(body),           std::move(work_root),      std::move(selected),
                       std::move(editing),        std::move(tree.collapsed), tree.trash_open,
                       std::move(watch),          std::move(list_index),     std::move(*text_sources),
                       std::move(registered)};
}

}  // namespace

LoadedProject load_ready(Project project, const PrefGet& prefs) {
  FolderWork started(project.root(), prefs);
  return ready_with(std::move(project), started);
}

OpenOutcome load_folder(const fs::path& folder, const PrefGet& prefs, const EarlyText& early) {
  // A folder that is no project is refused at once by the open; watching every folder below it
  // first would hold that answer up for as long as the folder is large (a home folder, say).
  std::optional<FolderWork> started;
  if (tessomar_project::setup::is_project_dir(folder)) started.emplace(folder, prefs);
  auto opened = Project::open_impl(folder, false);
  if (!opened) return std::move(opened).error();
  Project project = std::move(opened).value();
  if (!started) started.emplace(project.root(), prefs);
  return ready_with(std::move(project), *started, early);
}

}  // namespace tessomar_desktop::session
