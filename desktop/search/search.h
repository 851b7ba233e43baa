#pragma once
// The search over the author's writing behind the insert palette, the chat page and the find
// panel's cross-project mode. Each place owns a slot: a keystroke restarts its slot's search after a
// 200 ms pause with no newer keystroke, cancels the one before, and only the newest search of a slot
// installs its hits. An empty query leaves the slot idle. The palette's and the find panel's hits
// go to the feature that shows them, which says so from its own folder (`show_hits_in`); the chat
// page's are kept here.

#include <array>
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

  // Where a slot's hits are shown, said by the feature above that shows them (the insert palette,
  // the studio's find panel). A slot none shows drops its hits.
  struct HitsShown {
    // The slot's new hits.
    std::function<void(std::vector<CorpusHit> hits)> found;
    // The slot was emptied: its hits go.
    std::function<void()> dropped;
  };
  void show_hits_in(SearchSlot slot, HitsShown shown);

  // How the pause before a search waits; tests put a manual clock here.
  std::function<void(int ms, std::function<void()> fire)> search_timer;

 private:
  friend struct test_access::StateAccess;

  void take_chat_hits(const std::string& key, std::vector<CorpusHit> hits);

  CorpusFindState state_;
  std::array<HitsShown, 3> shown_{};
};

}  // namespace tessomar_desktop::search
