#pragma once
// The studio, where the open project is written: its three modes (the card wall, the card in the
// editor, the stitched book) and focus mode; the one studio overlay open at a time; opening a node
// of the project; the card wall; the find panel and the outline; the reference card beside the
// editor; copying a search hit; the edits code makes in the card editor; the typeset previews; the
// export dialog, its folder and its launch; and which part of the project is the work.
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
#include "desktop/studio/export_job.h"
#include "desktop/studio/studio_state.h"
#include "project/copy_scope.h"
#include "project/outline.h"
#include "workspace/projects_meta.h"

namespace tessomar_desktop::studio {

struct ProbeSlot;

class Studio : public Feature {
 public:
  // Reads the typesetting template from the preferences, follows the studio's text inputs (the
  // find panel and the reference picker) and registers the studio's keys.
  explicit Studio(App& app);
  ~Studio() override;

  const StudioState& state() const { return state_; }
  const PreviewState& preview() const { return state_.preview; }
  const ExportState& exports() const { return state_.exports; }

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
  // The hits of the search behind the find panel: new hits put its cursor and scroll back on the
  // first; dropped hits leave it empty. No pass is asked for.
  void show_find_hits(std::vector<CorpusHit> hits);
  void drop_find_hits();

  // The card wall: the children of the wall's folder in tree order, narrowed by the tree's status
  // filter.
  std::vector<std::size_t> wall_positions() const;
  std::vector<std::string> wall_ids() const;
  // The wall was laid out with `columns` columns in rows `row_height` high, scrolled `scroll_y`
  // down (the wall view tells on a resize): records the count and gives the row to scroll to the
  // top when the count changed.
  std::optional<std::uint64_t> place_wall(std::uint64_t columns, double scroll_y, int row_height);
  // A click on a tile: Ctrl toggles and Shift takes a range of the multi-selection; Alt on a card
  // opens it as the reference card; otherwise the node opens.
  void click_wall_tile(const std::string& id, bool toggle, bool range, bool alt);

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

  // The card's preview in place of the editor: shown or back to editing; refused in focus mode
  // with a note. A Typst card is saved first and typeset by the companion; its pane stays closed
  // when the save fails or is put off. Any other card shows its own rendering without a run. The
  // preview key does the same while a file card is in the editor and says why not otherwise.
  void toggle_body_preview();
  // Starts a typesetting run of the card in the editor: a new generation in a new folder; the
  // answer is shown only while the pane, the mode, the card and the project are still those of the
  // run.
  void refresh_card_preview();
  // The start of a render pass, once the page width is known: an open Typst card preview or the
  // book preview in stitch mode is typeset again when it went stale and no run of it is going.
  void start_wanted_previews();
  // A click on a link area of a typeset page: web and mail addresses, and files inside the open
  // project or the export folder, go to the system off the UI thread; anything else is refused
  // with a note.
  void open_page_link(const std::string& url);
  bool may_toggle_preview();
  // Folds or unfolds the front matter of the card's preview.
  void toggle_front_matter();
  // The editor took a card's text (another card's, or its own read again): the card preview
  // closes and its front matter folds. No pass is asked for.
  void after_editor_load();
  // The stitched book and its preview cover `node` and what is below it (none: the whole project).
  void scope_book_to(const std::optional<std::string>& node);
  // A card's text was written: the book preview no longer shows the book as it stands.
  void book_changed();
  // Starts a run of the book's typeset preview over the stitched scope: a new generation with a
  // fresh cancel flag (the previous run's is set), in a new folder; the answer is shown only while
  // the mode is stitch and the work scope and the project are still those of the run.
  void refresh_book_preview();
  // The stitch view's way back from a node to the whole work: the scope is dropped and the book
  // typeset again.
  void stitch_whole_work();
  // A new typesetting template becomes current and is stored; a failed store is ignored.
  void pick_pdf_template(const std::string& name);
  // Hands over the page images no preview shows any more, for the image cache to drop.
  std::vector<std::string> take_stale_page_images();
  // The width previews render a page at, in device pixels, as a render pass measured it.
  void set_page_width(std::uint32_t page_width);

  // The export folder: chosen for good (stored; a failed store is told), or for the coming export
  // only. Either drops the mark of a folder whose write probe hung.
  void choose_export_dir(const std::string& folder);
  void choose_export_dir_once(const std::string& folder);
  // Opens the file an export wrote; only an existing regular file inside `folder`, where the export
  // went, is handed on, off the UI thread. A failed open says nothing.
  void open_exported_file(const std::string& path, const std::filesystem::path& folder);

  // The export dialog. Opening is refused while a window-level dialog is open; each opening starts
  // from PDF, folded options, the stored layout and the stored folder, with the scope `target`, or
  // without one the card in the editor (body mode) or the tree's selection (wall and stitch).
  void open_export(const std::optional<std::string>& target);
  void set_export_format(std::uint8_t format);
  // None is the whole work.
  void set_export_scope(const std::optional<std::string>& id);
  void set_export_layout(const std::string& slug);
  void toggle_export_more();
  // The scrim, Cancel and Escape: the dialog closes and an export still checking its folder is
  // dropped.
  void dismiss_export();
  // The Export button: refused while an export runs, and at once for a folder that did not answer
  // in the last 300 s; otherwise the folder is probed off the UI thread (at most 8 s), then the
  // export is checked once more and handed to the companion, the file it wrote opened afterwards.
  void do_export();
  // The card the dialog offers as the scope when none was given; none when there is no such card.
  std::optional<std::string> export_candidate() const;
  // The folder the export goes to: the one chosen for this export, else the stored one.
  std::filesystem::path export_destination() const;
  // A card's title trimmed, or the untitled text.
  std::string card_label(const std::string& id) const;
  // How the export waits between looks at the folder probe: after `ms`, on the UI thread. Tests
  // put a manual clock here; by default a timer.
  std::function<void(int ms, std::function<void()> fire)> probe_timer;
  // The write probe of a folder, run on a thread of its own. Tests put a stand-in here.
  std::function<Fallible<void>(const std::filesystem::path&)> folder_probe = probe_export_folder;
  // A hook the composition root (desktop/main/assembly.cpp) connects to the settings.
  // Has the list of the author's typesetting styles read again in the background: the export
  // dialog offers them after the built-in layouts. The settings own the list.
  std::function<void()> refresh_styles;

  // The work: a folder marked as the part of the project that is exported and stitched. Marking
  // the folder that is the work unmarks it; clearing makes the whole book the work. Each change is
  // stored by the project first and makes the book preview out of date.
  void set_as_work(const std::string& id);
  void clear_work();

  void reset_for_project() override;
  void on_cards_replaced() override;
  void after_editor_edit() override;
  // The open overlay closes with the screen it was opened on, and covers the shell while open.
  void screen_changed(Screen from, Screen to) override;
  bool covers_shell() const override;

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
  // The card preview goes back to the editor; no pass is asked for.
  void close_body_preview();
  // The reference card or focus mode takes the place beside the editor: the other side panels close.
  void claim_side_panel();
  // The typeset previews' folders: one private parent folder per process, made on first use (the
  // folders earlier processes left behind are removed then) and removed with the studio; each run
  // gets "<kind>-<generation>" inside it, which the companion fills.
  std::optional<std::filesystem::path> preview_folder(std::string_view kind, Generation generation);
  // Forgets a run's folder and removes it off the UI thread, ignoring errors.
  void discard_preview_dir(std::optional<std::string>& dir);
  void drop_preview_result(const std::string& dir, std::optional<std::string>& current);
  void finish_card_preview(Generation generation, const std::string& card_id, const std::string& root,
                           const std::string& dir, std::variant<std::string, exporter::preview::Answer> result);
  // What a book preview run brings back: its pages (none when it failed), and whether the companion
  // found no node of the scope it was given in the project.
  struct BookRun {
    std::optional<exporter::preview::Answer> answer;
    bool scope_gone = false;
  };
  void finish_book_preview(Generation generation, const std::optional<std::string>& work_scope, const std::string& root,
                           const std::string& dir, BookRun run);
  // The folder the wall shows for the tree's selection: the selected folder, a selected card's
  // folder, else the top level.
  std::optional<std::string> wall_folder_for_selection() const;
  void search_find_again();
  // The export's steps after the button: a look at the probe's slot, the probe's answer (none when
  // it did not come in time), the launch and the companion's outcome.
  void look_for_probe(std::shared_ptr<ProbeSlot> slot, ExportJob job, Generation generation, int looks_left);
  void probe_answered(ExportJob job, Generation generation, std::optional<Fallible<void>> answer);
  void launch_export(ExportJob job);
  void finish_export(std::uint8_t format, const std::filesystem::path& folder,
                     Fallible<std::optional<jobs::ExportLanding>> result);

  StudioState state_;
  std::optional<std::filesystem::path> preview_root_;
  std::vector<QMetaObject::Connection> subscriptions_;
};

}  // namespace tessomar_desktop::studio
