// Installing a loaded project: every piece of the previous project's window state is replaced in
// one pass, in a fixed order; and the tree state that survives a restart.

#include <QTimer>

#include <algorithm>
#include <memory>

#include "desktop/app/app.h"
#include "desktop/app/work_pool.h"
#include "desktop/session/last_project.h"
#include "desktop/session/load.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace {

// What an install replaces, and the texts read after it once taken, freed on the pool: freeing ten
// thousand cards and their texts takes longer than a frame.
struct Replaced {
  std::optional<tessomar_project::Project> project;
  std::vector<Card> cards;
  data::ListIndex list_index;
  session::CardBodies texts;
};

// The pool takes a copyable task and a project cannot be copied, so the task holds it by pointer.
void free_in_background(std::shared_ptr<Replaced> held) {
  work_pool().start([held = std::move(held)]() mutable { held.reset(); });
}

void free_in_background(Replaced replaced) { free_in_background(std::make_shared<Replaced>(std::move(replaced))); }

// Cards whose texts are taken over in one turn of the event loop: comparing the recorded sha256 of
// ten thousand cards at once would hold the window for longer than a frame.
constexpr std::size_t kFillStep = 1000;

// Gives the listed cards the texts read after the install, from the `from`th on, while the list is still
// the one installed (no reload has replaced it since) and each card is still recorded with the
// sha256 its text was read at. At the end the handle keeps the texts for its next listing.
void fill_card_bodies(App& app, Generation gen, std::shared_ptr<session::CardBodies> read, std::size_t from) {
  if (!app.cards.bodies_pending || gen != app.cards.bodies_generation || !app.session.project) {
    free_in_background({std::nullopt, {}, {}, std::move(*read)});
    return;
  }
  std::vector<Card>& list = app.cards.list;
  const auto& recorded = app.session.project->tree().nodes;
  const std::size_t count = read->texts.size();
  const std::size_t end = std::min(from + kFillStep, count);
  std::string id;
  for (std::size_t i = from; i < end; ++i) {
    // The texts come in the order of the project's walk; each finds its card in the list by id.
    id = read->sources.id(i);
    const Card* listed = app.cards.list_index.find(list, app.cards.list_revision, id);
    if (listed == nullptr) continue;
    const auto meta = recorded.find(id);
    const bool same = meta == recorded.end() ? !read->sha256[i] : meta->second.sha256 == read->sha256[i];
    if (same) list[static_cast<std::size_t>(listed - list.data())].body = std::move(read->texts[i]);
  }
  app.cards.list_revision += 1;
  app.cards.list_index.texts_changed(app.cards.list, app.cards.list_revision);
  if (end < count) {
    QTimer::singleShot(0, &app, [&app, gen, read = std::move(read), end] { fill_card_bodies(app, gen, read, end); });
    return;
  }
  app.cards.bodies_pending = false;
  app.session.project->adopt_body_cache(std::move(read->cache));
  free_in_background({std::nullopt, {}, {}, std::move(*read)});
  app.notify();
}

}  // namespace

void App::install_project(LoadedProject loaded) {
  // The book being closed keeps what it needs while its project and texts are still in place.
  tell(&Feature::before_project_change);

  const std::string root_text = session::root_key(loaded.project.root());
  session::remember_last_project(root_text);

  session.safe_mode = false;
  inputs.tree_search_input->clear();
  cards.tree_query.clear();

  session.canonical_root = std::move(loaded.canonical_root);
  Replaced replaced{std::move(session.project), std::move(cards.list), std::move(cards.list_index), {}};
  session.project = std::move(loaded.project);
  session.project_path = root_text;
  // A rescan still running for the old project is dropped when it answers.
  watch::reset(watch);
  watch_project_root(std::move(loaded.watch));

  cards.list = std::move(loaded.cards);
  cards.list_revision += 1;
  cards.list_index = std::move(loaded.list_index);
  cards.list_index.handed_over(cards.list, cards.list_revision);
  cards.bodies_pending = true;
  const Generation bodies_gen = ++cards.bodies_generation;
  run_in_background([sources = std::move(loaded.text_sources)]() mutable {
                      return std::make_shared<session::CardBodies>(session::read_card_bodies(std::move(sources)));
                    },
                    [bodies_gen](App& app, std::shared_ptr<session::CardBodies> read) {
                      fill_card_bodies(app, bodies_gen, std::move(read), 0);
                    });
  cards.work_root_id = std::move(loaded.work_root);
  cards.selected_id = std::move(loaded.selected);
  cards.multi_selected_ids.clear();
  cards.range_anchor.reset();

  clear_nav_history();
  if (loaded.editing) remember_recent(*loaded.editing);

  cards.collapsed_ids = std::move(loaded.collapsed);
  cards.trash_open = loaded.trash_open;

  tell(&Feature::reset_for_project);

  cards.tree_cursor_id.reset();
  cards.tree_status_filter.reset();
  for (Generation& g : home.corpus_search_generations) g += 1;
  home.corpus_search_state = {};
  home.corpus_hits.clear();
  cards.renaming.reset();

  if (cards.trash_open) {
    refresh_trash();
  } else {
    trash.cards.clear();
  }

  if (loaded.editing) {
    load_editor(*loaded.editing, loaded.body);
    cards.tree_reveal_pending = true;
  } else {
    clear_editor();
  }
  find_recovery_offers();
  // The memory of the project replaced is nothing the first frame shows: it is given back once
  // that frame is drawn, without waking a thread before the pass or freeing beside it and its
  // paint. Asked for last, after the editor took the text: the editor settles its scroll bar on a
  // queued call, which must come before the pass that shows the editor. The task hands its hold
  // over: kept, it was the last one whenever the pool finished first, and the UI thread freed it all.
  after_next_draw([old = std::make_shared<Replaced>(std::move(replaced))]() mutable {
    free_in_background(std::move(old));
  });
}

void App::persist_tree_state() {
  if (!session.project) return;
  std::string joined;
  for (const std::string& id : cards.collapsed_ids) {
    if (!joined.empty()) joined.push_back('\n');
    joined += id;
  }
  const std::string root = session::root_key(session.project->root());
  (void)tessomar_workspace::pref_set("tree_collapsed:" + root, joined);
  (void)tessomar_workspace::pref_set("tree_trash_open:" + root, cards.trash_open ? "1" : "0");
}

void App::unload_project() {
  session.project.reset();
  session.project_path.clear();
  session.project_epoch += 1;
  watch::reset(watch);
  drop_watcher_in_background();
  watch.watcher.reset();
  clear_nav_history();
  session.canonical_root.clear();
  trash.cards.clear();
  trash.cards_page = 0;
  editor.recovery_offers.clear();
  tell(&Feature::reset_for_project);
}

}  // namespace tessomar_desktop
