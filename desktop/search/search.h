#pragma once
// The search over the author's writing behind the insert palette, the chat page and the find
// panel's cross-project mode. Each place owns a slot: a keystroke restarts its slot's search after a
// 200 ms pause with no newer keystroke, cancels the one before, and only the newest search of a slot
// installs its hits. An empty query leaves the slot idle. The palette's and the find panel's hits
// go to the studio, the chat page's are kept here; the features above connect through the hooks.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/feature.h"
#include "desktop/search/search_state.h"

namespace tessomar_desktop::search {

class Search : public Feature {
 public:
  explicit Search(App& app) : Feature(app) {}

  const CorpusFindState& state() const { return state_; }

  // Starts the search of `query` over `scope` (narrowed to what is open, see `corpus_search::fall_back`)
  // for `slot`, after the pause.
  void find(const std::string& query, SearchSlot slot, corpus_search::Scope scope);
  // A search of `slot` that started at `gen` answered; `key` names what it looked for, `hits` is
  // none when the answer was unusable.
  void take_hits(SearchSlot slot, Generation gen, const std::string& key, std::optional<std::vector<CorpusHit>> hits);
  // Empties the slot and drops the search still running for it.
  void reset(SearchSlot slot);

  // An install drops every slot's hits and the answers still coming for them.
  void reset_for_project() override;

  // Hooks: what the search tells the features above it, each connected by the composition root
  // (desktop/main/assembly.cpp) to the insert palette and the studio: `hits_found`, `hits_dropped`.
  // The palette's or the find panel's new hits.
  std::function<void(SearchSlot slot, std::vector<CorpusHit> hits)> hits_found;
  // A slot was emptied: the palette's or the find panel's hits go, and an answer of the chat
  // still coming for its earlier hits is dropped.
  std::function<void(SearchSlot slot)> hits_dropped;

  // How the pause before a search waits; tests put a manual clock here.
  std::function<void(int ms, std::function<void()> fire)> search_timer;

 private:
  friend struct test_access::StateAccess;

  void take_chat_hits(const std::string& key, std::vector<CorpusHit> hits);

  CorpusFindState state_;
};

}  // namespace tessomar_desktop::search
