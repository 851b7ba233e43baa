#pragma once
// The palettes over the studio, each an input with a list below it, and the project switcher:
// - the command palette (Ctrl+?), which reaches every studio command, a card by its title, or the
//   search of the typed words, from one input. Its rows are worked out from the window's state
//   whenever they are asked for, the cards whose title matches the query once per query and card
//   list (no card's text is read); it dispatches a command to the feature that does it;
// - the jump list, which goes to a card of the book by part of its title or prose, filtered by tab,
//   with a hand-off to the find panel when no card matches. It shares the command palette's input,
//   query, highlight and list (only one of them is open at a time);
// - the insert palette, which quotes a card of this book or of another project at the caret;
// - the project switcher, a popup of recent projects over the studio.
// Which of them is open is the studio's overlay; the rest of their state is kept here.
//
// Every operation runs on the UI thread and asks for a render pass itself where it says nothing
// else.

#include <QMetaObject>
#include <Qt>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/app/feature.h"
#include "desktop/frame/overlay_id.h"
#include "desktop/palette/command_table.h"
#include "desktop/palette/insert_targets.h"
#include "desktop/palette/palette_state.h"
#include "desktop/palette/switcher_rows.h"

namespace tessomar_desktop::palette {

class Palette : public Feature {
 public:
  // Makes and follows the palettes' text inputs (the insert palette's, and the one the command
  // palette shares with the jump list) and registers the palettes' keys.
  explicit Palette(App& app);
  ~Palette() override;

  const PaletteState& state() const { return state_; }

  // The command palette.
  // The state the commands' refusals read.
  CmdFacts facts() const;
  // The rows for the query typed now.
  std::vector<CmdkGroup> groups() const;
  // The card the commands that need one act on: the card in the editor in body mode, else the
  // node selected in the tree.
  std::optional<std::string> target() const;
  // The folder the merge command combines: the one the wall shows, else the target when it is a
  // folder.
  std::optional<std::string> merge_folder() const;
  // Opens afresh over the shared input (the query emptied, the highlight on the first row that can
  // run, the list at its top, the input focused with the palette's placeholder), or closes when it
  // is the open overlay.
  void toggle();
  // Up, Down and Enter while the palette is open (each taken even when nothing moves or runs);
  // false for every other key, which the input and the bindings get.
  bool key(int key, Qt::KeyboardModifiers modifiers);
  // The row at a flat index runs, as Enter on it would.
  void run_row(std::uint64_t flat);
  // A command: refused with its reason as a toast (the palette stays as it is), else the palette
  // closes and the command's feature does it.
  void run(StudioCmd cmd);
  // The palette closes and the words go to the chat page's question.
  void search_words(const std::string& words);

  // The insert palette.
  // Opens afresh (query, cursor and running search dropped, input focused); says why not unless a
  // file card is in the editor.
  void open_palette();
  // The hits of the search behind the insert palette: new hits put its cursor and scroll back on
  // the first; dropped hits leave it empty. No pass is asked for.
  void show_palette_hits(std::vector<CorpusHit> hits);
  void drop_palette_hits();
  // The rows for the query typed now. They are worked out when the query, the hits, the card list
  // or the card being written changed since the last time, not on every key or drawing. The cards
  // found by title are there at once; matching every text of a large book is not free, so the
  // cards found by their text alone are worked out on the pool and join the rows, after those
  // found by title, when they come in. Only the newest query's answer is taken.
  const InsertRows& palette_targets() const;
  // Up and Down move the highlight (no wrap, the list follows), Enter quotes the highlighted row
  // (taken even when there is none); every other key goes on to the input. True when taken.
  bool palette_key(int key, Qt::KeyboardModifiers modifiers);
  // The row at `index` is quoted at the caret of the card being written.
  void choose_palette_target(std::size_t index);
  // Quotes a card of the open project, or a card of the project at `root` read without writing
  // anything there; the answer is dropped when the open project or the edited card changed.
  void insert_from(const std::string& id);
  void insert_from_corpus(const std::string& root, const std::string& id);

  // The jump list: opens or closes; the list holds file cards found by title, then by prose,
  // through the tab's filter.
  void toggle_jump();
  struct JumpGroup {
    std::string_view title_key;
    std::vector<std::string> ids;
  };
  // Worked out once for what the list depends on; the prose tier comes from the matching of the
  // texts on the pool, so until it is in, the list holds the title tier alone.
  const std::vector<JumpGroup>& jump_groups() const;
  // Whether the list is what it will be for this query: no matching of the texts is still wanted.
  bool jump_settled() const;
  void set_jump_tab(std::uint8_t tab);
  bool jump_key(int key, Qt::KeyboardModifiers modifiers);
  void open_jump_row(std::size_t row);
  // The hand-off when no card matches: the query goes to the find panel.
  void jump_to_find();

  // The project switcher.
  void open_switcher();
  void close_switcher();
  // A row's click: the switcher closes and the project at `root` opens in the studio.
  void switch_to_project(const std::string& root);
  // The rows the switcher lists now.
  std::vector<SwitcherRow> switcher_rows() const;

  void reset_for_project() override;
  void on_cards_replaced() override;
  // The insert palette shows the hits of its own slot of the search.
  void add_to_window(Surfaces& window) override;

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* palette_input() const { return palette_input_; }
  TextInput* cmdk_input() const { return cmdk_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* palette_input_ = nullptr;
  TextInput* cmdk_input_ = nullptr;

  // The command palette's first row that can run; none while it is not the open overlay or no row
  // can run.
  std::optional<std::uint64_t> first_runnable() const;
  // The highlight on `row`, the list brought to its item `item` (each group's heading counted).
  void set_cmdk_highlight(std::uint64_t row, std::uint64_t item);
  // Opens the jump list or the command palette over the shared input, afresh: the query and the
  // input emptied with the overlay's placeholder, the input focused.
  void open_cmdk(OverlayId which, std::string_view placeholder_key);
  // Closes the open overlay; true when the studio shows a file card to insert into, else says why not.
  bool can_insert_here();
  void jump_back_to_top();
  std::vector<std::string> jump_rows() const;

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

  PaletteState state_;
  // What the insert palette's rows were last worked out for, and those rows.
  struct TargetsFor {
    std::string query;
    std::optional<std::string> editing;
    Generation list_revision = 0;
    Generation open_generation = 0;
    Generation hits_revision = 0;
    Generation text_revision = 0;
    bool operator==(const TargetsFor&) const = default;
  };
  mutable std::optional<TargetsFor> targets_for_;
  mutable InsertRows targets_;
  // What the cards found by their text alone are worked out for.
  struct TextFor {
    std::string query;  // trimmed and lower-cased
    std::optional<std::string> editing;
    Generation list_revision = 0;
    Generation open_generation = 0;
    bool operator==(const TextFor&) const = default;
  };
  // What the insert palette's first rows, those found by title, were worked out for, and those
  // rows: answers by text and hits arriving later leave them as they are.
  mutable std::optional<TextFor> titled_for_;
  mutable std::vector<std::uint32_t> titled_;
  // The first `most` cards found by their text alone for `text` (`text_matches` over the session's
  // answer, the newest one while the list as it is now is still searched, beside `titled` when
  // given), as places in the list; none before any answer.
  std::optional<std::vector<std::uint32_t>> found_by_text(const TextFor& text, const std::vector<std::uint32_t>* titled,
                                                          std::size_t most = SIZE_MAX) const;
  // What the jump list's groups were last worked out for, and those groups.
  struct JumpFor {
    TextFor text;
    std::uint8_t tab = 0;
    std::vector<std::string> recent;
    Generation text_revision = 0;
    bool operator==(const JumpFor&) const = default;
  };
  mutable std::optional<JumpFor> jump_for_;
  mutable std::vector<JumpGroup> jump_groups_;
  mutable bool jump_settled_ = true;
  // What the matching of the texts is asked for while the jump list shows `query`.
  TextFor jump_text_for(std::string_view query) const;
  std::vector<QMetaObject::Connection> subscriptions_;
};

}  // namespace tessomar_desktop::palette
