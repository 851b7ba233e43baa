#pragma once
// The studio, where the open project is written: its three modes (the card wall, the card in the
// editor, the stitched book) and focus mode; the one studio overlay open at a time; opening a node
// of the project; the find panel, the jump list, the outline and the insert palette;
// the reference card beside the editor; copying a search hit; the edits code makes in the card
// editor; and the project switcher. The card wall, and the typeset previews with the export, are
// features of their own that the studio shows.
//
// Every operation runs on the UI thread and asks for a render pass itself where it says nothing
// else.

#include <QKeyEvent>
#include <QMetaObject>
#include <Qt>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/app/feature.h"
#include "desktop/studio/insert_targets.h"
#include "desktop/studio/studio_state.h"
#include "desktop/studio/switcher_rows.h"
#include "project/copy_scope.h"
#include "project/outline.h"
#include "workspace/projects_meta.h"

namespace tessomar_desktop::studio {

class Studio : public Feature {
 public:
  // Follows the studio's text inputs (the insert palette, the find panel, the jump list and the
  // reference picker) and registers the studio's keys.
  explicit Studio(App& app);
  ~Studio() override;

  const StudioState& state() const { return state_; }

  // The mode. Entering body never saves; entering wall or stitch saves the editor first and stops
  // there when that fails, then leaves focus mode, closes the split picker, the history panel, the
  // import result and the card preview. Wall shows the selected folder (or the selected card's
  // folder) from the top of its grid; stitch starts a book preview every time; leaving stitch
  // cancels the running one. A pending rename is committed first whatever the target.
  void set_mode(StudioMode target);
  // The author picked a mode (its tab, its key): it is shown and the keyboard goes to it, the
  // editor in the text mode.
  void choose_mode(StudioMode target);
  // The toolbar's save indicator: in body a pointer to the editor's banner, elsewhere back to body.
  void click_save_indicator();
  // Focus mode is entered only in body with a file card open, after the card is saved; it closes
  // the card preview, the side panels and the history panel, and leaving does not bring them back.
  void enter_focus();
  // Leaves focus mode for the mode it was entered from.
  void exit_focus();
  void toggle_focus();
  // Whether the studio shows a file card of the list in the editor.
  bool writing_file_card() const;
  // Whether the studio is the screen shown, with a project open in it and none opening.
  bool shows_project() const;

  // Opens a node of the open project: a folder on the wall, a card in the editor after the card
  // being left is saved. The tree then shows the node. False when nothing was opened.
  bool select(const std::string& id);
  // "Continue writing": the card opens in the studio with the keyboard in its text, the caret where
  // the author left it or, when nothing says where, after its text, so typing never lands in its
  // heading.
  void resume_writing(const std::string& id);

  // The overlays, one at a time: opening one replaces the open one and closes the project switcher.
  void open_overlay(StudioOverlay which);
  // Closes the overlay when it is the open one, else opens it.
  void toggle_overlay(StudioOverlay which);
  // Closes the open overlay and leaves the keyboard where it is.
  void close_overlay();
  // Closes the open overlay, forgets the remembered focus and hands the keyboard to the writing
  // surface.
  void close_overlay_return_keyboard();
  // Escape on the open overlay: an export dialog closes and drops an export still checking its
  // folder; any other overlay closes as `close_overlay_return_keyboard`.
  void escape_overlay();
  // Asks the studio view to give the keyboard to the editor on its next pass.
  void return_focus_to_writing();
  // The command palette, over the jump list's input, query, highlight and list: opens afresh (the
  // query emptied, the highlight on `first()` asked once the query is empty, the list at its top,
  // the input focused with the palette's placeholder), or closes when it is the open overlay.
  void toggle_command_palette(const std::function<std::uint64_t()>& first);
  // The highlight on `row`, the list brought to its item `item` (each group's heading counted).
  void set_cmdk_highlight(std::uint64_t row, std::uint64_t item);
  // Opens the insert palette afresh (query, cursor and running search dropped, input focused);
  // says why not unless a file card is in the editor.
  void open_palette();
  // The hits of the search behind the insert palette and the find panel: new hits put the slot's
  // cursor and scroll back on the first; dropped hits leave the slot empty. No pass is asked for.
  void show_palette_hits(std::vector<CorpusHit> hits);
  // The insert palette's rows for the query typed now. They are worked out when the query, the
  // hits, the card list or the card being written changed since the last time, not on every key
  // or drawing. The cards found by title are there at once; matching every text of a large book
  // is not free, so the cards found by their text alone are worked out on the pool and join the
  // rows, after those found by title, when they come in. Only the newest query's answer is taken.
  const std::vector<InsertTarget>& palette_targets() const;
  // Up and Down move the highlight (no wrap, the list follows), Enter quotes the highlighted row
  // (taken even when there is none); every other key goes on to the input. True when taken.
  bool palette_key(int key, Qt::KeyboardModifiers modifiers);
  // The row at `index` is quoted at the caret of the card being written.
  void choose_palette_target(std::size_t index);
  void show_find_hits(std::vector<CorpusHit> hits);
  void drop_palette_hits();
  void drop_find_hits();

  // The find panel: it searches the open book, its chapter or every project and opens a found
  // place, in another project too.
  void open_find();
  // Opens the editor's own search over the text of the card in it.
  void open_text_search();
  void set_find_scope(std::uint8_t scope);
  // A key on the panel before its input sees it; true when the panel used it.
  bool find_key(int key, Qt::KeyboardModifiers modifiers);
  void open_hit(const CorpusHit& hit);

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

  // The outline of the card in the editor, computed afresh from the editor's text each time.
  std::vector<tessomar_project::outline::Section> current_outline() const;
  std::optional<std::size_t> caret_section() const;
  void toggle_outline();
  bool outline_key(int key, Qt::KeyboardModifiers modifiers);
  void go_to_section(std::size_t index);

  // The reference card beside the editor. Opening it closes the other side panels.
  void open_ref_card(const std::string& id);
  void close_ref_card();
  void toggle_ref_switch();
  void close_ref_switch();
  // The picker's candidates: (card id, snippet when the card was found by its prose).
  std::vector<std::pair<std::string, std::optional<std::string>>> ref_candidates() const;

  // Copying a search hit with its sentence, paragraph or card: the companion shows the card's text
  // off the UI thread; the outcome is told by a toast.
  void copy_hit(const std::string& root, const std::string& card_id, const std::string& snippet,
                std::optional<std::size_t> match_start, const std::string& matched);
  void finish_copy_hit(const std::optional<std::string>& body, const std::string& snippet,
                       std::optional<std::size_t> match_start, const std::string& matched,
                       tessomar_project::copy_scope::CopyScope scope);

  // Edits code makes in the card editor, each treated like typing afterwards. Quotes a card of the
  // open project, or a card of the project at `root` read without writing anything there; the
  // answer is dropped when the open project or the edited card changed.
  void insert_from(const std::string& id);
  void insert_from_corpus(const std::string& root, const std::string& id);
  // The editor's own key: Ctrl+B for bold. True when the key was it.
  bool on_editor_format_key(int key, Qt::KeyboardModifiers modifiers);
  // Tab in the card editor: nests a list item by two spaces at its line's start, leaves a heading,
  // quotation or code fence alone, and types two ideographic spaces anywhere else.
  void on_tab_key();

  // The project switcher: a popup of recent projects over the studio.
  void open_switcher();
  void close_switcher();
  // A row's click: the switcher closes and the project at `root` opens in the studio.
  void switch_to_project(const std::string& root);
  // The rows the switcher lists now.
  std::vector<SwitcherRow> switcher_rows() const;

  void reset_for_project() override;
  void on_cards_replaced() override;
  void after_editor_edit() override;
  // The open overlay closes with the screen it was opened on, and covers the shell while open.
  void screen_changed(Screen from, Screen to) override;
  bool covers_shell() const override;

  // Hooks, each connected by the composition root (desktop/main/assembly.cpp) to the library.
  // The library's list of projects, which the project switcher shows, and a way to have it read.
  // The library sits above the studio: the composition root connects both.
  struct LibraryList {
    // The projects and their root keys, index-aligned, as last read; never null once connected.
    const std::vector<tessomar_workspace::projects::ProjectMeta>* rows = nullptr;
    const std::vector<std::string>* keys = nullptr;
    // A read of the list is running.
    bool reading = false;
  };
  std::function<LibraryList()> library_list;
  std::function<void()> read_library;

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* palette_input() const { return palette_input_; }
  TextInput* find_input() const { return find_input_; }
  TextInput* cmdk_input() const { return cmdk_input_; }
  TextInput* ref_switch_input() const { return ref_switch_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* palette_input_ = nullptr;
  TextInput* find_input_ = nullptr;
  TextInput* cmdk_input_ = nullptr;
  TextInput* ref_switch_input_ = nullptr;

  // The studio's actions and its listener (desktop/studio/frame_keys.cpp): Tab in the editor, the
  // palette, the modes, focus mode, the preview, the find panel, the jump list, the outline and the
  // sidebar.
  void register_keys();
  // With the studio on the key's path, no overlay open and no rename pending, the previous- and
  // next-card chords open the neighbouring card (a held key moves one card only). True when the key
  // was taken.
  bool step_card_key(const QKeyEvent& event, const std::vector<std::string>& path);
  void clear_ref_card();
  // Closes the open overlay; true when the studio shows a file card to insert into, else says why not.
  bool can_insert_here();
  void insert_into_editor(const std::string& text);
  // The reference card or focus mode takes the place beside the editor: the other side panels close.
  void claim_side_panel();
  void search_find_again();
  void jump_back_to_top();
  std::vector<std::string> jump_rows() const;
  // Opens the jump list or the command palette over the shared input, afresh: the query and the
  // input emptied with the overlay's placeholder, the input focused.
  void open_cmdk(StudioOverlay which, std::string_view placeholder_key);
  StudioState state_;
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
  mutable std::vector<InsertTarget> targets_;
  // What the cards found by their text alone are worked out for.
  struct TextFor {
    std::string query;  // trimmed and lower-cased
    std::optional<std::string> editing;
    Generation list_revision = 0;
    Generation open_generation = 0;
    bool operator==(const TextFor&) const = default;
  };
  // What the insert palette's first rows, those found by title, were worked out for, and how many
  // they are: answers by text and hits arriving later leave them as they are.
  mutable std::optional<TextFor> titled_for_;
  mutable std::size_t titled_ = 0;
  // The cards found by their text alone for `text` (`text_matches` over the session's answer, the
  // newest one while the list as it is now is still searched); none before any answer.
  std::optional<std::vector<std::string>> found_by_text(const TextFor& text) const;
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

}  // namespace tessomar_desktop::studio
