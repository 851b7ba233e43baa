// The search over the author's writing: each place owns a slot, a keystroke restarts its slot's
// search after a short pause, and only the newest search of a slot installs its hits.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/search/search.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"
#include "project/hit.h"

namespace tessomar_desktop::search {

namespace {

using corpus_search::Scope;

std::size_t at(SearchSlot slot) { return static_cast<std::size_t>(slot); }

corpus_search::Context search_context(const App& app) {
  corpus_search::Context context;
  if (!app.session().project()) return context;
  context.root = tessomar_common::utf8::lossy(app.session().project()->root().native());
  if (app.cards().state().selected_id) {
    std::vector<std::string> ancestors = data::ancestor_ids(app.session().state().list, *app.cards().state().selected_id);
    if (!ancestors.empty()) context.chapter_id = std::move(ancestors.front());
  }
  return context;
}

// The companion's answer as library hits; none for anything but an array of hit records. Hits of
// one project are named after the project as it was when the search started.
std::optional<std::vector<CorpusHit>> read_answer(const Fallible<std::string>& output, Scope scope,
                                                  const std::string& title, const std::string& root) {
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

void Search::find(const std::string& query, SearchSlot slot, Scope wanted) {
  App& a = app();
  const std::string trimmed(tessomar_common::utf8::trim(query));
  const corpus_search::Context context = search_context(a);
  const Scope scope = corpus_search::fall_back(wanted, context);
  reset(slot);
  const Generation gen = state_.generations[at(slot)];
  SharedFlag cancel = std::make_shared<std::atomic<bool>>(false);
  state_.cancels[at(slot)] = cancel;
  if (trimmed.empty()) {
    a.notify();
    return;
  }
  state_.states[at(slot)] = SearchState::searching;
  a.notify();
  std::string key = corpus_search::owner_key(trimmed, scope, context);
  jobs::Args args = corpus_search::search_args(slot, scope, context, trimmed);
  std::string title = a.session().project() ? a.session().project()->title() : std::string();
  const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(corpus_search::kDebounce);
  run_after(search_timer, static_cast<int>(pause.count()),
            [this, self = QPointer<App>(&a), slot, gen, scope, cancel, key = std::move(key), args = std::move(args),
             title = std::move(title), root = context.root.value_or("")] {
              // A newer keystroke or a reset came during the pause: this search never reaches the
              // companion.
              if (!self || state_.generations[at(slot)] != gen) return;
              self->run_in_background(
                  [args, cancel, scope, title, root] {
                    return read_answer(jobs::capture(args, {.limit = corpus_search::kLimit, .cancel = cancel}),
                                       scope, title, root);
                  },
                  [this, slot, gen, key](App&, std::optional<std::vector<CorpusHit>> hits) {
                    take_hits(slot, gen, key, std::move(hits));
                  });
            });
}

void Search::take_hits(SearchSlot slot, Generation gen, const std::string& key,
                       std::optional<std::vector<CorpusHit>> hits) {
  if (state_.generations[at(slot)] != gen) return;
  state_.states[at(slot)] = hits ? SearchState::done : SearchState::failed;
  if (hits) {
    switch (slot) {
      case SearchSlot::palette:
      case SearchSlot::find:
        if (const HitsShown& shown = shown_[at(slot)]; shown.found) shown.found(std::move(*hits));
        break;
      case SearchSlot::chat:
        take_chat_hits(key, std::move(*hits));
        state_.chat_hits_scroll = {state_.chat_hits_scroll.request + 1, 0};
        break;
    }
  }
  app().notify();
}

void Search::show_hits_in(SearchSlot slot, HitsShown shown) { shown_[at(slot)] = std::move(shown); }

void Search::reset(SearchSlot slot) {
  state_.generations[at(slot)] += 1;
  state_.states[at(slot)] = SearchState::idle;
  if (const SharedFlag& cancel = state_.cancels[at(slot)]) cancel->store(true);
  if (const HitsShown& shown = shown_[at(slot)]; shown.dropped) shown.dropped();
  if (slot == SearchSlot::chat) {
    state_.chat_hits_scroll = {state_.chat_hits_scroll.request + 1, 0};
    take_chat_hits("", {});
  }
}

void Search::take_chat_hits(const std::string& key, std::vector<CorpusHit> hits) {
  state_.chat_hits = std::move(hits);
  state_.chat_hits_for = key;
}

void Search::reset_for_project() {
  // An unload leaves the slots as they are; an install drops what was found in the project left.
  if (!app().session().installing()) return;
  for (Generation& g : state_.generations) g += 1;
  state_.states = {};
  state_.chat_hits.clear();
}

}  // namespace tessomar_desktop::search
