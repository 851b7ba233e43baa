#pragma once
// The command palette: the studio overlay that reaches every studio command, a card by its title,
// or the search of the typed words, from one input. It shares the jump list's input, query,
// highlight and list (kept by the studio); its rows are worked out from the window's state whenever
// they are asked for, the cards whose title matches the query once per query and card list (no
// card's text is read). The palette dispatches to the features below it.

#include <Qt>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/app/feature.h"
#include "desktop/palette/command_table.h"
#include "desktop/studio/overlay_lists.h"

namespace tessomar_desktop::palette {

class Palette : public Feature {
 public:
  // Registers the palette's key (it opens and closes the palette) and answers the first row that
  // can run for the studio's input handler.
  explicit Palette(App& app);
  ~Palette() override;

  // The state the commands' refusals read.
  studio::CmdFacts facts() const;
  // The rows for the query typed now.
  std::vector<studio::CmdkGroup> groups() const;
  // The card the commands that need one act on: the card in the editor in body mode, else the
  // node selected in the tree.
  std::optional<std::string> target() const;
  // The folder the merge command combines: the one the wall shows, else the target when it is a
  // folder.
  std::optional<std::string> merge_folder() const;

  void toggle();
  // Up, Down and Enter while the palette is open (each taken even when nothing moves or runs);
  // false for every other key, which the input and the bindings get.
  bool key(int key, Qt::KeyboardModifiers modifiers);
  // The row at a flat index runs, as Enter on it would.
  void run_row(std::uint64_t flat);
  // A command: refused with its reason as a toast (the palette stays as it is), else the palette
  // closes and the command's feature does it.
  void run(studio::StudioCmd cmd);
  // The palette closes and the words go to the chat page's question.
  void search_words(const std::string& words);

 private:
  // The cards found by title for a query, kept while the query, the card list, the card in the editor and
  // the recent cards stay as they were; dropped when the palette opens or closes.
  struct FoundCards {
    std::string project;
    std::string query;
    Generation list_revision = 0;
    std::optional<std::string> editing;
    std::vector<std::string> recent;
    std::vector<std::string> cards;
  };
  const std::vector<std::string>& found_cards() const;
  mutable std::optional<FoundCards> found_;
};

}  // namespace tessomar_desktop::palette
