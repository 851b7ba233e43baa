#pragma once
// The one window state object. `App` holds every piece of interface state of the main window, one
// part per feature (`app.cards`, `app.studio`, `app.menus`, …), each declared in its feature's
// folder of desktop/. Every feature changes that state through `App`'s methods on the UI thread
// and then asks for a render pass with `notify()`; the methods live in their feature's folder.
// Views mirror the state in `render(App&)` and change it only through these methods.
//
// Features that are not built yet hold their records with the least content. Only the UI thread
// touches `App`; the shared flags and the job handles carry their own synchronisation.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/process.h"
#include "desktop/ai/ai_state.h"
#include "desktop/analysis/analysis_state.h"
#include "desktop/app/app_types.h"
#include "desktop/app/feature.h"
#include "desktop/app/inputs.h"
#include "desktop/app/quit_gate.h"
#include "desktop/app/work_pool.h"
#include "desktop/cards/cards_state.h"
#include "desktop/cards/tree_rows.h"
#include "desktop/chat/chat_state.h"
#include "desktop/cloud/cloud_state.h"
#include "desktop/jobs/jobs.h"
#include "desktop/keys/key_focus.h"
#include "desktop/library/library_state.h"
#include "desktop/look/font_register.h"
#include "desktop/look/layout_prefs.h"
#include "desktop/look/look_state.h"
#include "desktop/rooms/rooms_state.h"
#include "desktop/save/editor_state.h"
#include "desktop/settings/settings_state.h"
#include "desktop/shell/account.h"
#include "desktop/shell/menus.h"
#include "desktop/shell/shell_state.h"
#include "desktop/shell/toast.h"
#include "desktop/studio/studio_state.h"
#include "desktop/studio/switcher_rows.h"
#include "desktop/update/update_state.h"
#include "project/copy_scope.h"
#include "project/outline.h"
#include "project/project.h"
#include "project/snapshot.h"

namespace tessomar_desktop {

namespace session {
class Session;
}  // namespace session
namespace timeline {
class Timeline;
}  // namespace timeline

using jobs::JobHandle;
using tessomar_common::process::ReapLatch;
using Project = tessomar_project::Project;
using Card = tessomar_project::model::Card;

class App : public QObject {
  Q_OBJECT
 public:
  // Builds the window state for `window`: creates the 24 text inputs (children of the window,
  // hidden until a view places them), reads the layout preferences through `prefs`, subscribes to
  // the inputs and fills every other field with its initial value. Starts no timer, task or job.
  App(QWidget* window, PrefGet prefs);
  ~App() override;

  // The features, in their declared order (desktop/layers). The composition root builds them, each
  // after those it uses, and hands them to `hold`.
  struct Features {
    session::Session* session = nullptr;
    timeline::Timeline* timeline = nullptr;
  };
  session::Session& session() { return *features_.session; }
  const session::Session& session() const { return *features_.session; }
  timeline::Timeline& timeline() { return *features_.timeline; }
  const timeline::Timeline& timeline() const { return *features_.timeline; }
  // Keeps `feature` until `App` goes (features go in the reverse of their order) and answers it
  // through its slot from then on.
  template <class F>
  F& hold(std::unique_ptr<F> feature, F* Features::*slot) {
    F& held = *feature;
    features_.*slot = &held;
    held_.push_back(std::move(feature));
    return held;
  }
  // Tells every feature, in their order, of a window event (one of `Feature`'s hooks).
  void tell(void (Feature::*hook)());

  // Asks for one render pass; requests in one turn of the event loop are coalesced into one pass.
  void notify();
  // Runs `task` on the UI thread after the next render pass, once the window has painted what that
  // pass drew (it waits behind the paint); asks for the pass. Tasks still waiting when `App` goes
  // are dropped unrun.
  void after_next_draw(std::function<void()> task);
  // True while a task waits for the next render pass.
  bool draw_tasks_waiting() const { return !after_draw_.empty(); }

  // Runs `work` on the shared thread pool and hands its result to `done` on the UI thread, unless
  // `App` is gone by then. `work` gets no access to `App`.
  template <class Work, class Done>
  void run_in_background(Work work, Done done);

  // Input handling (one-way: the inputs call these, they change state and ask for a pass).
  void on_editor_changed();
  void on_editor_blur();

  // The quit gate (desktop/app/quit_gate.cpp): true when a quit must be held back because a
  // cloud-backup step is running; it then cancels the step once, starts the background wait and
  // shows the wait toast.
  bool hold_quit_once();
  // True when the editor is saved for a quit, or when its save already failed for an earlier quit
  // (so a save that keeps failing cannot keep the application open).
  bool saved_for_quit();
  // Files a released backup job among the jobs still waiting to be reaped.
  void release_shelf_job(JobHandle job, const std::string& path);

  // Toasts (desktop/shell/toast.cpp). Texts are finished texts (a `tr`/`trf` lookup); every "**"
  // is removed before a text is shown. An information toast lasts 2 s, an error 12 s; a toast shown
  // with `flash_inner` directly keeps the pending undo offer (5 s is what undo offers use). Every
  // other toast drops the offer.
  void flash(std::string_view text);
  void flash_err(std::string_view text);
  void flash_outcome(std::string_view text, bool is_error);
  void flash_inner(std::string_view text, int seconds);
  void dismiss_toast();
  // Takes the pending undo offer and carries it out on the open project; with no project open the
  // offer (and a deletion's trash entry name) is dropped without a toast.
  void do_undo();
  // The copy button of an error toast: a confirmed copy dismisses the toast and says so; otherwise
  // the toast stays and shows that the copy failed.
  void copy_toast();
  // The copy button of a dialog's error row: the text as given, bold markers included.
  void copy_error_text(const std::string& text);
  // How a toast's expiry is scheduled: after `seconds`, on the UI thread. Tests put a manual clock
  // here; the default is a timer with `App` as its context.
  std::function<void(int seconds, std::function<void()> fire)> toast_timer;

  // Opening and revealing through the system (desktop/shell/reveal.cpp). Both check the path first
  // and run the opener off the UI thread. A failed reveal shows "toast.reveal_failed"; a failed
  // open says nothing.
  void reveal_path(const std::string& path);
  void reveal_project_root();
  // Opens a file the export wrote; only an existing regular file inside the export folder or the
  // open project is handed on.
  void open_exported_file(const std::string& path);

  // Account status (desktop/shell/account_ops.cpp): asks the companion `auth status` off the UI
  // thread; the newest request's answer is applied, older ones are dropped.
  void refresh_auth();
  void apply_auth(Generation gen, const auth::AuthOutcome& outcome);

  // The window shell (desktop/shell/shell_ops.cpp).
  // True while a popup menu or a window-level dialog that keeps other overlays out is open.
  bool other_overlay_open() const;
  // The shell is covered (rail items leave the Tab order, the root remembers the focus) while an
  // overlay is in the way, a studio overlay is open, the join dialog, the project switcher or the
  // new-project dialog is open.
  bool shell_covered() const;
  // Forgets both remembered focus elements, for an operation that hands the focus to a new input.
  void take_focus();
  // What the render pass asks before it draws. Once no card menu is open, hands over (and
  // forgets) the element that had the focus before the card menu opened.
  QPointer<QWidget> take_focus_before_menu();
  // While the shell is covered, remembers `focused` the first time it is asked; once nothing
  // covers the shell, hands over (and forgets) what it remembered.
  QPointer<QWidget> track_overlay_focus(QWidget* focused);
  // Hands over the page images no preview shows any more, for the image cache to drop.
  std::vector<std::string> take_stale_page_images();
  // Records the screen's scale and the width previews render a page at, as measured by a pass.
  void set_frame_measures(float scale, std::uint32_t page_width);

  // The card list's helpers (desktop/cards/card_list_ops.cpp).
  // The folder new cards go into: the wall's folder in wall mode, else the edited card's parent.
  std::optional<std::string> active_parent() const;
  bool editing_is_file() const;

  // Card status and the popup menus (desktop/shell/menus.cpp). a draft and no status are the same
  // when compared: choosing the status a card has only closes the menu; a failed write keeps it
  // open. Opening a menu closes whichever menu was open and the project switcher.
  void set_card_status(const std::string& id, const std::optional<std::string>& status);
  // Opens the card menu for a card (none: the project or empty space) and gives it the keyboard,
  // remembering where the focus was.
  void open_menu(const std::optional<std::string>& id, float x, float y);
  void close_menu();
  // Closes whichever menu is open (a press on a menu's scrim).
  void dismiss_menu();
  void open_status_menu(const std::string& id, float x, float y);
  void close_status_menu();
  // Menus opened by page controls are anchored 16 px below the click.
  void open_sort_menu(float x, float y);
  void open_cloud_menu(float x, float y);
  void open_paper_tmpl_menu(float x, float y);
  void open_prose_font_menu(float x, float y);
  // The projects page's sort order (recent 0, name 1, most words 2); back to its first page.
  void pick_sort(ProjectSort order);
  // A new typesetting template becomes current and is stored; a failed store is ignored.
  void pick_pdf_template(const std::string& name);

  // The card tree of the studio sidebar (desktop/cards/tree_ops.cpp). The rows are computed afresh
  // by every caller from the card list, the folds and the filters.
  std::vector<data::TreeRow> tree_rows() const;
  bool tree_filter_on() const;
  // Every folder is folded (and there is one).
  bool tree_all_folded() const;
  // The node the tree's keys act on: the cursor while its row is shown (never while the project
  // row is folded without a filter).
  std::optional<std::string> tree_cursor_target() const;
  // Whether the node has a row among those the tree shows now.
  bool tree_shows(const std::string& id) const;
  // The node on the list's top row, by the scroll distance the list last reported.
  std::optional<std::string> tree_top_node() const;
  // Asks the list to bring the node's row into view (centred when it was not fully in view).
  void scroll_tree_to(const std::string& id);
  // Asks the list to put the node's row (else the fallback's) on its top row.
  void scroll_tree_to_top_row(const std::string& id, const std::string& fallback);
  // The list reports its scroll distance; no pass is asked for.
  void on_tree_scrolled(int y);
  // A key pressed in the tree with no modifier; false when the tree leaves it to the bindings.
  bool tree_key(TreeKey key, bool repeat);
  // A click on a row (`alt`: Alt held) or on the project row.
  void click_tree_row(const std::string& id, bool alt);
  void click_tree_root();
  // Folds or unfolds one folder that has children, keeping the top row where it was.
  void toggle_collapse(const std::string& id);
  // Clears the filters, then unfolds every folder when all were folded, else folds them all.
  void toggle_all_folders();
  // Shows the edited card in the tree: filters cleared, its folders unfolded, the cursor on it.
  void reveal_editing_card();
  // The filter controls: a status chip (none: "all"), the chip row's toggle, the clear button of
  // the status filter and the clear button of an empty filtered tree.
  void pick_status_chip(const std::optional<std::string>& status);
  void toggle_status_chips();
  void clear_status_filter();
  void clear_tree_filters();
  void toggle_trash_node();
  // Empties the multi-selection and the selection held by the range anchor.
  void clear_multi_select();

  // Opening a node (desktop/cards/select_ops.cpp): a folder on the wall, a card in the editor after
  // the card being left is saved. False when nothing was opened.
  bool select(const std::string& id);

  // Creation and inline rename (desktop/cards/create_rename_ops.cpp). Results are told by toasts.
  void new_node_at(const NodePlace& place, bool folder);
  // Starts the rename of a node or of "_root" (the project), in the tree row or in the content
  // area's title; a rename already pending is replaced without being committed.
  void start_rename(const std::string& id, bool in_content);
  void cancel_rename();
  // Applies the pending rename; a second call finds none and does nothing.
  void commit_rename();

  // Deletion and the card trash (desktop/cards/trash_ops.cpp). A deletion saves the open card
  // first, moves the node with everything below it into the project's card trash and offers its
  // undo for 5 s; the undo brings back exactly the entry that deletion made (`cards.last_trashed`).
  void delete_node(const std::string& id);
  // `delete_node` on the card in the editor; nothing when none is open.
  void delete_editing();
  // Reads both trash lists again (the open project's cards, the projects root's projects) and
  // keeps each list's page within its entries.
  void refresh_trash();
  // Brings one card-trash entry back and opens it in the studio.
  void do_trash_restore(const std::string& entry);
  // Copies the node's path ("_root": the project's), relative to the project root or absolute.
  void copy_node_path(const std::string& id, bool relative);

  // Tree moves (desktop/cards/move_ops.cpp). Each runs one structural operation of the open
  // project, reads the card list again (also after a failure) and ends with one toast; a move that
  // ran offers its undo for 5 s, a sort that changed the order offers the former order back. No
  // project open: nothing happens.
  // Out of its folder, right after it.
  void promote_node(const std::string& id);
  // Into the folder just above it (its previous sibling), which unfolds.
  void demote_node(const std::string& id);
  // One step up or down the outline as the tree shows it: past a sibling, into an unfolded folder,
  // or out of its folder at either end. Nothing (and no toast) at the ends of the top level.
  void outline_move(const std::string& id, bool down);
  void drop_at_anchor(const std::string& dragged, const std::string& anchor, bool after);
  void drop_into_folder(const std::string& dragged, const std::string& folder);
  void drop_to_root(const std::string& dragged);
  // The drop on a tree row: where `drop_target` says for this row, else into a folder and before a
  // card. Clears `drop_target`.
  void drop_on_tree_row(const std::string& dragged, const std::string& row_id, bool folder);
  // A drag moves over a row; a pass is asked for only when the target changed.
  void set_drop_target(const std::string& row_id, DropSpot spot);
  // Sorts one level (none: the top level) by name or by newest time within each child.
  void sort_children_of(const std::optional<std::string>& folder, bool by_time, bool reverse);
  // Where the node stands now, for the undo of a move; none when it is not in the card list.
  std::optional<MoveUndo> capture_move_undo(const std::string& id) const;
  // The toast of a move: with the undo offer when the move ran (also when it landed on disk
  // without its record), an error toast otherwise.
  void finish_tree_move(const tessomar_common::Status& result, std::string_view text, std::optional<MoveUndo> undo);

  // Merge, split and the undo of a merge (desktop/cards/merge_split_ops.cpp). Each saves the open
  // card first and stops when that fails.
  // Turns the folder's cards (and its own text) into one card in its place.
  void do_merge(const std::string& folder_id);
  // Turns the multi-selected cards into one card; fewer than two do nothing.
  void do_merge_selected();
  // The text key of why a selection cannot be combined now (a filtered tree, cards of different
  // folders); none when it can.
  std::optional<std::string_view> merge_blocked_reason() const;
  // Undoes the combination at once when the combined card is unchanged since, asks first (the
  // undo-merge question, `cards.merge_undo_card`) when it was edited.
  void plan_undo_merge(const std::string& id);
  // Brings the sources back; `keep` keeps the edited combined card beside them.
  void undo_merge(const std::string& id, bool keep);
  void cancel_undo_merge();
  // Opens the card and, once it is open, the split picker.
  void open_split_picker(const std::string& id);
  // Closes the split picker and splits the card in the editor.
  void do_split(tessomar_project::split::SplitMode mode);

  // Multi-selection (desktop/cards/multi_select_ops.cpp). A click on a card of the tree or the wall
  // with Ctrl (`toggle`) or Shift (`range`) held; `shown` are the ids of the items in display
  // order. True when the click was taken; false when it is an ordinary click.
  bool card_clicked(const std::string& id, bool toggle, bool range, const std::vector<std::string>& shown);

  // The card menu (desktop/cards/card_menu_ops.cpp). Runs a menu item on the menu's node after
  // closing the menu; an arrow key or Enter while the menu is open (false when not taken).
  void pick_menu_item(NodeAction action);
  bool menu_key(TreeKey key);

  // Navigation history and caret memory (desktop/cards/nav_ops.cpp).
  void remember_recent(const std::string& id);
  // Called when the open project is unloaded, replaced or deleted.
  void clear_nav_history();
  // One step back or forward through the visited cards; entries that are the open card or no
  // longer a card of the project are dropped on the way.
  void nav_go(bool back);
  // (project root as text, card id); none while no project is open.
  std::optional<std::pair<std::string, std::string>> cursor_memory_key(const std::string& id) const;

  // Writes the open project's folded folders and trash-section flag; failures are ignored.
  void persist_tree_state();
  // Switches the screen: refused while the library moves and when the editor cannot be saved;
  // closes what belongs to the screen being left and refreshes what the target draws from.
  void navigate(Screen target);

  // Shows the confirmation that offers making `path` a project (desktop/library/adopt_ops.cpp); a
  // folder that already is one is opened instead.
  void open_init_confirm(const std::string& path, const session::Precheck& precheck);

  // Interface preferences of the session (desktop/session/interface_prefs.cpp). Each changes the
  // window at once and then stores the choice; widths and the prose layout are stored 400 ms after
  // the last change of a run.
  void set_lang(bool english);
  void set_theme(ThemeKind kind);
  void set_prose(const ProseLayout& layout);
  void set_prose_font(const std::optional<std::string>& family);
  void set_settings_cat(SettingsCategory cat);
  void set_sidebar_width(float width);
  void reset_sidebar_width();
  void set_chat_side_width(float width);
  // A drag of a width handle: `pointer_x` is the pointer's horizontal position; the first move
  // after a press records the offset that keeps the edge under the pointer.
  void drag_sidebar_width(float pointer_x);
  void drag_chat_side_width(float pointer_x);
  void press_width_handle();
  void toggle_sidebar_collapsed();
  void toggle_chat_side_collapsed();
  void set_show_rule_lines(bool show);
  // How much a search hit's copy takes, from its stored word; a paragraph unless the word says else.
  tessomar_project::copy_scope::CopyScope copy_scope() const;
  // How the delayed writes are scheduled: after `ms`, on the UI thread, with `App` as context.
  // Tests put a manual clock here.
  std::function<void(int ms, std::function<void()> fire)> pref_timer;

  // The studio's mode (desktop/studio/mode_ops.cpp). Entering body never saves; entering wall or
  // stitch saves the editor first and stops there when that fails, then leaves focus mode, closes
  // the split picker, the history panel and the import result and the card preview. Wall shows
  // the selected folder (or the selected card's folder) from the top of its grid; stitch starts a
  // book preview every time; leaving stitch cancels the running one. A pending rename is committed
  // first whatever the target.
  void set_mode(StudioMode target);
  // The toolbar's save indicator: in body a pointer to the editor's banner, elsewhere back to body.
  void click_save_indicator();
  // Leaves focus mode for the mode it was entered from.
  void exit_focus();
  void close_body_preview();
  // Shows the card's preview in place of the editor, or goes back to editing; refused in focus
  // mode with a note.
  void toggle_body_preview();

  // The studio's overlays (desktop/studio/overlay_ops.cpp). One at a time: opening one replaces
  // the open one and closes the project switcher.
  void open_studio_overlay(StudioOverlay which);
  // Closes the overlay when it is the open one, else opens it.
  void toggle_studio_overlay(StudioOverlay which);
  // Closes the open overlay and leaves the keyboard where it is.
  void close_studio_overlay();
  // Closes the open overlay, forgets the remembered focus and hands the keyboard to the writing
  // surface.
  void close_overlay_return_keyboard();
  // Asks the studio view to give the keyboard to the editor on its next pass.
  void return_focus_to_writing();
  // Escape: closes the one topmost thing that is open (menus, then dialogs, then the studio
  // overlay, then the side panels, then focus mode, then the card multi-selection). False when
  // nothing was open.
  bool on_esc();
  // The studio's cancel of the running import: the import ends and keeps what it brought in
  // (desktop/library/import_ops.cpp).
  void cancel_import();

  // The keyboard's actions (desktop/keys/action_ops.cpp); `focus` says whether the card tree or
  // the card editor holds the keyboard. Refusals are information toasts or silence.
  // The node a key action works on: the tree's cursor while the tree has the keyboard in view
  // (a hidden cursor row says so and gives none), else the card in the editor in body mode and the
  // selected node elsewhere.
  std::optional<KeyboardTarget> keyboard_target(KeyFocus focus);
  // True, after saying why, while a tree filter keeps the tree from being reordered.
  bool stop_reorder_while_filtered();
  // Structural keys do nothing while a rename is pending, a studio overlay or the reference
  // switcher is open, or the editor has the keyboard.
  bool structural_keys_blocked(KeyFocus focus) const;
  // The node a move, promotion or demotion acts on; none while blocked or filtered.
  std::optional<std::string> tree_op_target(KeyFocus focus);
  // tree_op_target after the filter's refusal toast: what the move and level keys act on.
  std::optional<std::string> reorder_target(KeyFocus focus);
  // The node the delete key sends to the trash; a tree filter does not stop it.
  std::optional<std::string> delete_target(KeyFocus focus);
  // F2: starts the rename of the keyboard's target, in the content title when it came from the
  // writing surface in body mode; nothing while a rename is pending.
  void on_rename_node(KeyFocus focus);
  // Tab in the card editor: nests a list item by two spaces at its line's start, leaves a heading,
  // quotation or code fence alone, and types two ideographic spaces anywhere else.
  void on_tab_key();
  // Whether the studio shows a file card of the list in the editor.
  bool writing_file_card() const;
  // Opens the insert palette afresh (query, cursor and running search dropped, input focused).
  void open_palette();
  // The preview key: toggles the card's preview while a card is in the editor; says why not
  // otherwise.
  bool may_toggle_preview();
  // Opens the nearest file card after (or before) the edited one among the tree's visible rows;
  // with none edited, the first (or last).
  void go_adjacent_card(bool forward);
  // The next theme: paper, night, sepia, slate, paper again.
  void cycle_theme();
  // Collapses or shows the sidebar; ignored in focus mode.
  void on_toggle_sidebar();

  // The project switcher (desktop/studio/switcher_ops.cpp).
  void open_switcher_menu();
  void close_switcher_menu();
  // A row's click: the switcher closes and the project at `root` opens in the studio.
  void switch_to_project(const std::string& root);
  // The rows the switcher lists now.
  std::vector<studio::SwitcherRow> switcher_rows() const;

  // The new-project dialog (desktop/library/new_project_ops.cpp). Opening always starts from the
  // blank template with its name as the title; closing keeps the typed title. Choosing a template
  // (or a category, which chooses its first template) puts the template's name in the title.
  void open_new_project();
  void close_new_project();
  void choose_template(const std::string& id);
  void choose_template_category(const std::string& category);
  // Creates the project in the projects folder from the chosen template and opens it in the
  // studio; a refusal or a failure keeps the dialog open with what the author chose.
  void create_new_project();

  // The library (desktop/library/refresh_ops.cpp). A refresh reads the companion's project list and
  // the open project's figures off the UI thread and cancels the calls of the refresh before it;
  // only the newest refresh's answer is applied. A missing list or missing figures keep what was
  // held and mark the library failed.
  void refresh_home();
  void apply_library(Generation gen, std::optional<std::vector<ProjectMeta>> rows, std::vector<std::string> roots,
                     std::optional<ProjectStats> stats);
  // Forgets the library (a profile change); a refresh still running is dropped when it answers.
  void reset_home_cache();
  // The projects page's pager: the page, bounded by the last page of the rows the page shows.
  void goto_projects_page(std::uint64_t page);
  // The cloud catalog (desktop/library/catalog_ops.cpp): one read at a time, checked against the
  // signed-in account; a request while one runs queues one more (with `--refresh` when any asked).
  void refresh_project_catalog(bool refresh);
  // The projects page's rows (desktop/library/browse_ops.cpp), filtered by the needs-checking flag and
  // the search text and sorted when asked.
  std::vector<library::ProjectRow> project_rows_inner(bool filter, bool sort) const;
  std::string project_row_title(const library::ProjectRow& row) const;
  // Turns the needs-checking filter on or off; a sort order no longer offered falls back to recent.
  void set_project_attention(bool on);
  // Puts away the catalog and download notices together.
  void dismiss_projects_notices();
  void click_project_tile(const TileClick& click);
  // `x`, `y`: the pointer in the window, where the project menu opens.
  void click_cloud_badge(const BadgeClick& click, float x, float y);
  // The home page's actions for an empty library (desktop/library/home_ops.cpp): an empty join
  // dialog (not while a typesetting dialog is open), and the projects page with the new-project
  // dialog.
  void join_from_home();
  void new_project_from_home();
  // Project lifecycle: import, adopting and releasing folders, moving the projects folder and the
  // folder pickers (desktop/library/import_ops.cpp, adopt_ops.cpp, release_ops.cpp,
  // library_move_ops.cpp, picker_ops.cpp). A move of the library, an import, an adoption and a
  // release never work on one folder at the same time: each refuses with a toast while another holds
  // it, and only one release runs at a time.
  //
  // Import: asks for files and folders, closes the project, streams the companion's import and
  // reopens the project; the studio shows the importing state meanwhile.
  void open_import_picker();
  void start_import(const std::string& root, const std::optional<std::string>& folder_id,
                    const std::vector<std::string>& paths);
  // One event of the import's stream; true when the import is over.
  bool apply_import_event(std::optional<jobs::StreamEvent> event, const std::string& root);
  void close_import_result();
  // Adoption: the confirmation (cancel and confirm), the streamed run and its cancel.
  void close_init_confirm();
  void confirm_init_project();
  void cancel_init_project();
  // One event of the adoption's stream; true when the run is over.
  bool apply_init_event(std::optional<jobs::StreamEvent> event, const std::string& folder);
  // Release: the confirmation of `path` (as the library lists it) titled `title`, its close and its
  // confirm.
  void open_deinit_confirm(const std::string& path, const std::string& title);
  void close_deinit_confirm();
  void confirm_deinit();
  // The move of the projects folder into `target`, or into a folder the author picks. The open
  // project is saved and unloaded first and reopened from the place the move reports for it.
  void start_storage_migration(const std::optional<std::string>& target);
  void cancel_storage_migration();
  // The folder pickers: the export folder for good, for the coming export only, and the projects
  // folder shown in the file manager.
  void pick_export_dir();
  void pick_export_dir_once();
  void reveal_projects_dir();

  // The "⋯" menu of a project, at the pointer (desktop/shell/menus.cpp).
  void open_project_menu(const std::string& path, float x, float y);

  // Trash and project menus: the trash page, its pop-over and permanent deletions
  // (desktop/library/trash_ops.cpp); the project menu, the project settings dialog and moving one
  // project or a batch of them to the trash (desktop/library/project_menu_ops.cpp,
  // project_settings_ops.cpp, project_delete_ops.cpp, batch_ops.cpp).
  //
  // The trash page's pagers: the page, bounded by the list's last page.
  void goto_trash_proj_page(std::uint64_t page);
  void goto_trash_card_page(std::uint64_t page);
  // A delete or empty button only names what it would delete; the confirmation dialog shows while
  // a scope is pending. Confirming takes the scope out and deletes in the background, confined to
  // the trash the scope names; the outcome is told by a toast.
  void ask_trash_purge(TrashScope scope);
  void cancel_trash_purge();
  void confirm_trash_purge();
  // Moves a project of the projects-root trash back into the library; it is not opened.
  void do_project_trash_restore(const std::string& trash_dir);
  // The sidebar trash's pop-over, for the node (no entry) or one card-trash entry; nothing opens
  // while another overlay is open. Each item closes the pop-over first.
  void open_trash_menu(std::optional<TrashMenuEntry> on, float x, float y);
  void close_trash_menu();
  void trash_menu_toggle_node();
  void trash_menu_purge_cards();
  void trash_menu_restore();
  void trash_menu_purge_entry();
  void trash_menu_reveal();
  void close_project_menu();
  // The library's title for a folder named exactly so; empty when no row has it.
  std::string library_title(const std::string& path) const;
  // The settings dialog reads the record in the background and opens when it arrives; Save checks
  // the name, closes the dialog and writes in the background.
  void open_project_settings(const std::string& path);
  void close_project_settings();
  void pick_project_settings_format(const std::string& fmt);
  void save_project_settings();
  // Moving one project: refused while a cloud backup, a batch or another long action holds it;
  // confirming saves the editor first when the move takes the open project, which is unloaded once
  // the move succeeded.
  void open_project_delete(const std::string& path, const std::string& title);
  void cancel_project_delete();
  void confirm_project_delete();
  // Unloads the open project when moving the folder `canonical` took it away.
  void unload_if_taken(const std::string& canonical);
  // A tile click with Ctrl (toggle) or Shift (range over `order`, the page's tile folders); true
  // when the selection took it. A cloud-only tile (no root) is never selected; while a batch runs
  // every local tile's click is swallowed.
  bool select_project_tile(const std::optional<std::string>& root, bool toggle, bool range,
                           const std::vector<std::string>& order);
  void clear_project_selection();
  // Moves the folders to the trash one after another in the background; one batch at a time. The
  // open project is saved first when the batch would take it, and unloaded when its move succeeded.
  void run_project_batch(const std::vector<std::string>& folders);
  void move_selection_to_trash();
  void dismiss_batch_receipt();
  // Runs the failed projects of the receipt again, those still selected.
  void retry_failed_batch();

  // The editor (desktop/save/): a card's text put in as the new save baseline, clean; and an
  // empty, clean editor with no card.
  void load_editor(const std::string& id, const std::string& text);
  void clear_editor();

  // The save road (desktop/save/autosave_ops.cpp). Card text reaches the disk only through the
  // checked body write, which refuses when the file no longer holds the baseline's text.
  // The debounced save: 900 ms after the last change, unless a newer change came.
  void schedule_autosave();
  // One save of a dirty file card, on the UI thread.
  SaveOutcome autosave();
  // The debounced and blur save: writes in the background and tells each kind of trouble once,
  // when its state is entered.
  void autosave_notify();
  // Takes in the background write still running, waiting for it when it has not finished.
  void settle_background_save();
  void finish_background_save(std::shared_ptr<BackgroundSave> job);
  // True when the caller may leave the card; otherwise a toast says why not.
  bool ensure_saved();
  // After a write: the stored body, the words written today, the new baseline, clean.
  void apply_written(const std::string& id, SavedText saved, const std::string& fingerprint,
                     const std::optional<std::string>& warning);
  // Leaves the card without writing anything; the card list is read again.
  void exit_editing();
  // The editor's whole text as it stands, neither trimmed nor canonical.
  std::string text_to_save() const;
  // text_to_save() with its stored form and the edit count, for a write made now.
  SavedText saved_text() const;
  // Puts the canonical form in the editor (one edit) and answers it.
  std::string normalize_editor_body();
  // How the debounce waits: after `ms`, on the UI thread. Tests put a manual clock here.
  std::function<void(int ms, std::function<void()> fire)> autosave_timer;

  // The banner's actions (desktop/save/conflict_ops.cpp).
  void retry_save();
  void conflict_take_disk();
  void conflict_keep_mine();
  // Keeps the editor's version as a new card right after this one and loads the disk version.
  void conflict_keep_both();
  void recover_missing_file();
  void discard_editing();
  void retry_reconcile();
  // Writes the editor text now, dirty or not: the text written, or why not.
  std::variant<std::string, SyncRefusal> sync_editor_to_disk(const std::string& id);
  // Writes unsaved text of a card that vanished into the recovery folder and empties the editor;
  // when that fails the text stays in the editor (desktop/save/recovery_copy.cpp).
  void keep_recovery_copy(const std::string& title);
  // A clean editor shows its card's new text; a dirty one keeps its text and meets the conflict
  // (desktop/save/editor_ops.cpp).
  void sync_editing_body();

  // The search over the author's writing (desktop/library/corpus_find_ops.cpp). Each slot's search
  // starts after a 200 ms pause with no newer keystroke, cancels the one before, and installs its
  // hits only while no newer search of the slot started. An empty query leaves the slot idle.
  void corpus_find_async(const std::string& query, SearchSlot slot);
  void take_search_hits(SearchSlot slot, Generation gen, const std::string& key,
                        std::optional<std::vector<CorpusHit>> hits);
  void reset_find(SearchSlot slot);
  // The chat page's hits and the owner key of the search that found them.
  void take_chat_hits(const std::string& key, std::vector<CorpusHit> hits);
  // How the pause before a search waits; tests put a manual clock here.
  std::function<void(int ms, std::function<void()> fire)> search_timer;

  // The card editor (desktop/editor/). Focus mode is entered only in the editor with a file card
  // open, after the card is saved; it closes the preview, the side panels and the history panel,
  // and leaving does not bring them back. Code's edits of the text (quotations, the bold key) end
  // in `after_editor_edit`, which treats them like typing.
  void enter_focus();
  void toggle_focus();
  // Folds or unfolds the front-matter panel of the card's preview.
  void toggle_front_matter();
  void after_editor_edit();
  void insert_into_editor(const std::string& text);
  // Quotes a card of the open project, or a card of the project at `root` read without writing
  // anything there; the answer is dropped when the open project or the edited card changed.
  void insert_from(const std::string& id);
  void insert_from_corpus(const std::string& root, const std::string& id);
  // The editor's own key: Ctrl+B for bold. True when the key was it.
  bool on_editor_format_key(int key, Qt::KeyboardModifiers modifiers);

  // The card wall (desktop/studio/wall_ops.cpp). The cards on the wall are the children of the
  // wall's folder in tree order, narrowed by the tree's status filter.
  std::vector<std::size_t> wall_positions() const;
  std::vector<std::string> wall_ids() const;
  // A drawing of the wall with `columns` columns, scrolled `scroll_y` down: records the count and
  // gives the row to scroll to the top when the count changed since the last drawing.
  std::optional<std::uint64_t> place_wall(std::uint64_t columns, double scroll_y);
  // A click on a tile: Ctrl toggles and Shift takes a range of the multi-selection; Alt on a card
  // opens it as the reference card; otherwise the node opens.
  void click_wall_tile(const std::string& id, bool toggle, bool range, bool alt);

  // The find panel (desktop/studio/find_ops.cpp): it searches the open book, its chapter or every
  // project and opens a found place, in another project too.
  void open_find();
  void set_find_scope(std::uint8_t scope);
  // A key on the panel before its input sees it; true when the panel used it.
  bool find_key(int key, Qt::KeyboardModifiers modifiers);
  void open_hit(const CorpusHit& hit);

  // The jump list (desktop/studio/jump_ops.cpp): opens or closes; the list holds file cards found
  // by title, then by prose, through the tab's filter.
  void toggle_jump();
  struct JumpGroup {
    std::string_view title_key;
    std::vector<std::string> ids;
  };
  std::vector<JumpGroup> jump_groups() const;
  void set_jump_tab(std::uint8_t tab);
  bool jump_key(int key, Qt::KeyboardModifiers modifiers);
  void open_jump_row(std::size_t row);
  // The hand-off when no card matches: the query goes to the find panel.
  void jump_to_find();

  // The outline of the card in the editor (desktop/studio/outline_ops.cpp), computed afresh from
  // the editor's text each time.
  std::vector<tessomar_project::outline::Section> current_outline() const;
  std::optional<std::size_t> caret_section() const;
  void toggle_outline();
  bool outline_key(int key, Qt::KeyboardModifiers modifiers);
  void go_to_section(std::size_t index);

  // The reference card beside the editor (desktop/studio/ref_card_ops.cpp).
  void open_ref_card(const std::string& id);
  void close_ref_card();
  // Drops the reference without moving the keyboard or asking for a pass.
  void clear_ref_card();
  void toggle_ref_switch();
  void close_ref_switch();
  // The picker's candidates: (card id, snippet when the card was found by its prose).
  std::vector<std::pair<std::string, std::optional<std::string>>> ref_candidates() const;

  // Copying a search hit with its sentence, paragraph or card (desktop/studio/copy_hit_ops.cpp):
  // the companion shows the card's text off the UI thread; the outcome is told by a toast.
  void copy_hit(const std::string& root, const std::string& card_id, const std::string& snippet,
                std::optional<std::size_t> match_start, const std::string& matched);
  void finish_copy_hit(const std::optional<std::string>& body, const std::string& snippet,
                       std::optional<std::size_t> match_start, const std::string& matched,
                       tessomar_project::copy_scope::CopyScope scope);

  // Operations of features not built yet, with the least behaviour the window core relies on.
  void start_device_login();
  void open_device_verification();
  void cancel_device_login();
  void set_tree_filters(const std::string& text, const std::optional<std::string>& status);
  void on_chat_search_changed(const std::string& text);
  std::optional<std::uint64_t> cmdk_enabled_idx() const;
  void chat_ask(const std::string& question);
  void stop_all_collab_sessions();
  void open_share(const std::string& path);
  // Characters written today.
  std::uint64_t today_words() const;
  void download_cloud_project(const std::string& lineage);
  void open_sync_restore();
  void open_shelf_on(const std::string& root, const std::string& title);
  // Starts a run of the whole book's typeset preview: a new generation with a fresh cancel flag.
  void refresh_book_preview_async();

  // Registers the prose font the preference chooses, once per family and run, on a background
  // task (desktop/look/font_register.h). A call while a registration of the family is in flight
  // runs again after it ends.
  void register_prose_font();
  // The outcome of a registration, on the UI thread.
  void on_prose_font_result(const std::string& family, FontOutcome outcome);

  // After a language switch: sets the window title again, then the placeholders of the editor, the
  // tree filter, the insert palette, the command palette, the new-project title, the chat
  // question, the projects search, the rename field and the project settings fields. The other
  // inputs keep the language they were made in until the next start.
  void relabel_for_language();

 signals:
  // One render pass is due.
  void render_requested();
  // The gate's wait is over and the quit may go on.
  void quit_ready();

 private:
  void make_inputs(QWidget* window);
  // The file card a save would write, or none when there is nothing to save.
  const Card* savable_card() const;
  SaveOutcome take_write_outcome(const std::string& id, SavedText saved,
                                 tessomar_common::Result<tessomar_project::ops::BodyWriteOutcome> outcome);
  void announce_save_trouble(SaveState before, SaveOutcome outcome);
  // A resolution action found no card being edited: the state is reset and the author told.
  bool conflict_card_gone();
  // Closes the open overlay; true when the studio shows a file card to insert into, else says why not.
  bool can_insert_here();
  // Reads the card list again and loads the disk version of the edited card.
  void take_disk_version();
  void subscribe_inputs();
  void start_quit_wait(Generation gen, std::shared_ptr<ReapLatch> latch);
  // Closes the project switcher, makes `menu` the one open menu and asks for a pass.
  void open_one_menu(OpenMenu menu);
  void after_quit_wait(Generation gen);

  bool event(QEvent* event) override;

  Features features_;
  // In their order; `~App` lets them go last first, before anything else of `App`.
  std::vector<std::unique_ptr<Feature>> held_;
  bool pass_requested_ = false;
  // The tasks waiting for the next render pass.
  std::vector<std::function<void()>> after_draw_;
  std::vector<QMetaObject::Connection> subscriptions_;

 public:
  // The preference reader `App` was built with, and the window it serves.
  PrefGet pref_reader;
  QPointer<QWidget> window_handle;

  // The window state, one part per feature, each declared in its feature's folder.
  Inputs inputs;
  QuitState quit;
  LookState look;
  ShellState shell;
  ToastState toast;
  MenusState menus;
  AccountState account;
  CardsState cards;
  NavState nav;
  EditorState editor;
  StudioState studio;
  PreviewState preview;
  ExportState exports;
  AnalysisState analysis;
  AiState ai;
  ChatState chat;
  HomeState home;
  LibraryState library;
  LifecycleState lifecycle;
  TrashState trash;
  CloudState cloud;
  RoomsState rooms;
  SettingsState settings;
  PrefsState prefs;
  EnginesState engines;
  PaperState paper;
  UpdateState update;
};

// Runs `fire` after `ms` on the UI thread: through `hook` when a test set one, else on a timer.
inline void run_after(const std::function<void(int ms, std::function<void()> fire)>& hook, int ms,
                      std::function<void()> fire) {
  if (hook) {
    hook(ms, std::move(fire));
  } else {
    QTimer::singleShot(ms, QCoreApplication::instance(), std::move(fire));
  }
}

template <class Work, class Done>
void App::run_in_background(Work work, Done done) {
  QPointer<App> self(this);
  work_pool().start([self, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, done = std::move(done), result = std::move(result)]() mutable {
          if (self) done(*self, std::move(result));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tessomar_desktop
