#pragma once
// The studio, where the open project is written: entering focus mode (the frame holds the mode,
// focus mode and the one studio overlay open: desktop/frame/frame.h); opening a node of the
// project; the find panel and the outline; the reference card beside the editor; copying a
// search hit; and the edits code makes in the card editor. The card wall, and the typeset previews
// with the export, are features of their own that the studio shows; the palettes and the project
// switcher are the palette's.
//
// Every operation runs on the UI thread and asks for a render pass itself where it says nothing
// else.

#include <QKeyEvent>
#include <QMetaObject>
#include <Qt>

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
#include "desktop/app/requests.h"
#include "desktop/studio/studio_state.h"
#include "project/copy_scope.h"
#include "project/outline.h"
#include "workspace/projects_meta.h"

namespace tessomar_desktop::studio {

class Studio : public Feature {
 public:
  // Follows the studio's text inputs (the find panel and the reference picker) and registers the
  // studio's keys.
  explicit Studio(App& app);
  ~Studio() override;

  const StudioState& state() const { return state_; }

  // The toolbar's save indicator: in body a pointer to the editor's banner, elsewhere back to body.
  void click_save_indicator();
  // Focus mode is entered only in body with a file card open, after the card is saved; it closes
  // the card preview, the side panels and the history panel, and leaving does not bring them back.
  void enter_focus();
  void toggle_focus();
  // Whether the studio shows a file card of the list in the editor.
  bool writing_file_card() const;
  // Whether the studio is the screen shown, with a project open in it and none opening.
  bool shows_project() const;

  // Opens a node of the open project: a folder on the wall, a card in the editor after the card
  // being left is saved. The tree then shows the node. False when nothing was opened.
  bool select(const std::string& id);
  // The card in the editor is about to be left for another one; its text is still in the editor.
  // The timeline follows it (a checkpoint of the card left).
  Listeners<> before_card_change;
  // "Continue writing": the card opens in the studio with the keyboard in its text, the caret where
  // the author left it or, when nothing says where, after its text, so typing never lands in its
  // heading.
  void resume_writing(const std::string& id);

  // The hits of the search behind the find panel: new hits put its cursor and scroll back on the
  // first; dropped hits leave it empty. No pass is asked for.
  void show_find_hits(std::vector<CorpusHit> hits);
  void drop_find_hits();

  // The find panel: it searches the open book, its chapter or every project and opens a found
  // place, in another project too.
  void open_find();
  // Opens the find panel searching `query` in place of what it held.
  void open_find_for(const std::string& query);
  // Opens the editor's own search over the text of the card in it.
  void open_text_search();
  void set_find_scope(std::uint8_t scope);
  // A key on the panel before its input sees it; true when the panel used it.
  bool find_key(int key, Qt::KeyboardModifiers modifiers);
  void open_hit(const CorpusHit& hit);

  // The outline of the card in the editor, computed afresh from the editor's text each time.
  std::vector<tessomar_project::outline::Section> current_outline() const;
  std::optional<std::size_t> caret_section() const;
  void toggle_outline();
  // The keyboard-shortcut panel: opens it, or closes it when it is open.
  void toggle_shortcuts();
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

  // Edits code makes in the card editor, each treated like typing afterwards: `text` at the caret.
  void insert_into_editor(const std::string& text);
  // The editor's own key: Ctrl+B for bold. True when the key was it.
  bool on_editor_format_key(int key, Qt::KeyboardModifiers modifiers);
  // Tab in the card editor: nests a list item by two spaces at its line's start, leaves a heading,
  // quotation or code fence alone, and types two ideographic spaces anywhere else.
  void on_tab_key();


  // What it shows over the window and what Escape closes of it.
  void add_to_window(Surfaces& window) override;
  void reset_for_project() override;
  void on_cards_replaced() override;
  void after_editor_edit() override;
  // The card menu's reference card item opens the card beside the editor.
  void node_action_chosen(NodeAction action, const std::string& id) override;

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* find_input() const { return find_input_; }
  TextInput* ref_switch_input() const { return ref_switch_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* find_input_ = nullptr;
  TextInput* ref_switch_input_ = nullptr;

  // The studio's actions and its listener (desktop/studio/frame_keys.cpp): Tab in the editor, the
  // modes, focus mode, the preview, the find panel, the outline and the sidebar.
  void register_keys();
  // With the studio on the key's path, no overlay open and no rename pending, the previous- and
  // next-card chords open the neighbouring card (a held key moves one card only). True when the key
  // was taken.
  bool step_card_key(const QKeyEvent& event, const std::vector<std::string>& path);
  void clear_ref_card();
  // The reference card or focus mode takes the place beside the editor: the other side panels close.
  void claim_side_panel();
  void search_find_again();
  StudioState state_;
  std::vector<QMetaObject::Connection> subscriptions_;
};

}  // namespace tessomar_desktop::studio
