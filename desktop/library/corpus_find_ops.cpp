// The search over the author's writing behind the insert palette, the chat page and the find
// panel: each place owns a slot, a keystroke restarts its slot's search after a short pause, and
// only the newest search of a slot installs its hits.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "project/hit.h"

namespace tessomar_desktop {

namespace {

using corpus_search::Scope;

std::size_t at(SearchSlot slot) { return static_cast<std::size_t>(slot); }

// The scope the slot asks for, before corpus_find_async passes it through fall_back with the
// context at hand. The palette has no choice of its own and searches the whole library.
Scope wanted_scope(const App& app, SearchSlot slot) {
  switch (slot) {
    case SearchSlot::palette:
      return Scope::library;
    case SearchSlot::chat:
      return app.home.chat_scope;
    case SearchSlot::find:
      return corpus_search::scope_from_index(app.studio().state().find_scope);
  }
  return Scope::library;
}

// Without an open project both fields stay unset. The chapter is the first id that ancestor_ids
// gives for the selected card; when that list is empty, chapter_id stays unset.
corpus_search::Context search_context(const App& app) {
  corpus_search::Context context;
  if (!app.session().project()) return context;
  context.root = tessomar_common::utf8::lossy(app.session().project()->root().native());
  if (app.cards.selected_id) {
    std::vector<std::string> ancestors = data::ancestor_ids(app.session().state().list, *app.cards.selected_id);
    if (!ancestors.empty()) context.chapter_id = std::move(ancestors.front());
  }
  return context;
}

// The companion's answer as library hits; none for anything but an array of hit records. Hits of
// one project are named after the project as it was when the search started.
std::optional<std::vector<CorpusHit>> read_answer(const std::optional<std::string>& output, Scope scope,
                                                  const std::string& title, const std::string& root) {
  // No output and output that does not parse both end as nullopt, which take_search_hits turns
  // into the failed state; an empty vector is a finished search without hits.
  if (!output) return std::nullopt;
  if (scope == Scope::library) {
    auto hits = tessomar_workspace::corpus::read_corpus_hits(*output);
    if (!hits) return std::nullopt;
    return std::move(hits).value();
  }
  auto hits = tessomar_project::model::read_hits(*output);
  if (!hits) return std::nullopt;
  std::vector<CorpusHit> out;
  out.reserve(hits->size());
  for (tessomar_project::model::Hit& h : *hits) {
    out.push_back(CorpusHit{title, root, std::move(h.card_id), std::move(h.title), std::move(h.snippet), h.match_span,
                            std::move(h.ancestors), h.body_span});
  }
  return out;
}

}  // namespace

// Runs on each change of the query. Context, scope, arguments, key and title are all taken now,
// before the pause, so a project switched in the meantime does not change what this search looks
// for or how its hits are named.
void App::corpus_find_async(const std::string& query, SearchSlot slot) {
  const std::string trimmed(tessomar_common::utf8::trim(query));
  const corpus_search::Context context = search_context(*this);
  const Scope scope = corpus_search::fall_back(wanted_scope(*this, slot), context);
  // Must come before the next lines: it raises the generation that `gen` then reads, and sets the
  // flag of the previous search. Called after the new flag is stored, it would cancel this search
  // instead.
  reset_find(slot);
  const Generation gen = home.corpus_search_generations[at(slot)];
  SharedFlag cancel = std::make_shared<std::atomic<bool>>(false);
  home.corpus_search_cancel[at(slot)] = cancel;
  // A blank query stops here, with the slot idle and its old hits already dropped by reset_find.
  if (trimmed.empty()) {
    notify();
    return;
  }
  home.corpus_search_state[at(slot)] = SearchState::searching;
  notify();
  std::string key = corpus_search::owner_key(trimmed, scope, context);
  jobs::Args args = corpus_search::search_args(slot, scope, context, trimmed);
  std::string title = session().project() ? session().project()->title() : std::string();
  const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(corpus_search::kDebounce);
  run_after(search_timer, static_cast<int>(pause.count()),
            [self = QPointer<App>(this), slot, gen, scope, cancel, key = std::move(key), args = std::move(args),
             title = std::move(title), root = context.root.value_or("")] {
              // A newer keystroke or a reset came during the pause: this search never reaches the
              // companion.
              if (!self || self->home.corpus_search_generations[at(slot)] != gen) return;
              // The background step works on copies and the shared cancel flag and does not touch
              // App; the result comes back through the second function, which is given App again.
              self->run_in_background(
                  [args, cancel, scope, title, root] {
                    return read_answer(jobs::run_capture_until(args, corpus_search::kLimit, cancel), scope, title,
                                       root);
                  },
                  [slot, gen, key](App& app, std::optional<std::vector<CorpusHit>> hits) {
                    app.take_search_hits(slot, gen, key, std::move(hits));
                  });
            });
}

void App::take_search_hits(SearchSlot slot, Generation gen, const std::string& key,
                           std::optional<std::vector<CorpusHit>> hits) {
  // The second generation check, for a change made while the companion was running. A search
  // started as generation 4 finds 5 here after one more keystroke, and its hits are dropped.
  if (home.corpus_search_generations[at(slot)] != gen) return;
  home.corpus_search_state[at(slot)] = hits ? SearchState::done : SearchState::failed;
  if (hits) {
    switch (slot) {
      case SearchSlot::palette:
        studio().show_palette_hits(std::move(*hits));
        break;
      case SearchSlot::find:
        studio().show_find_hits(std::move(*hits));
        break;
      case SearchSlot::chat:
        take_chat_hits(key, std::move(*hits));
        // The request number goes up each time so that two requests in a row for position 0 still
        // differ.
        home.chat_hits_scroll = {home.chat_hits_scroll.request + 1, 0};
        break;
    }
  }
  notify();
}

// Ends whatever the slot was doing: answers of the older generation no longer match, the running
// search sees its flag set, and the shown hits go. It does not notify, so the caller has to;
// corpus_find_async does so on both its paths.
void App::reset_find(SearchSlot slot) {
  home.corpus_search_generations[at(slot)] += 1;
  home.corpus_search_state[at(slot)] = SearchState::idle;
  // The pointer is null until the slot has had its first search.
  if (const SharedFlag& cancel = home.corpus_search_cancel[at(slot)]) cancel->store(true);
  switch (slot) {
    case SearchSlot::palette:
      studio().drop_palette_hits();
      break;
    case SearchSlot::find:
      studio().drop_find_hits();
      break;
    case SearchSlot::chat:
      home.chat_hits_scroll = {home.chat_hits_scroll.request + 1, 0};
      take_chat_hits("", {});
      break;
  }
}

// Hits and their key change together, so corpus_hits_for names the search that corpus_hits
// answers; reset_find clears both with an empty key.
void App::take_chat_hits(const std::string& key, std::vector<CorpusHit> hits) {
  home.corpus_hits = std::move(hits);
  home.corpus_hits_for = key;
}

}  // namespace tessomar_desktop
