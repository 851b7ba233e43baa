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
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "common/process.h"
#include "desktop/app/app_types.h"
#include "desktop/app/feature.h"
#include "desktop/app/inputs.h"
#include "desktop/app/quit_gate.h"
#include "desktop/app/toast.h"
#include "desktop/app/work_pool.h"
#include "desktop/cards/cards_state.h"
#include "desktop/cards/tree_rows.h"
#include "desktop/jobs/jobs.h"
#include "desktop/keys/key_focus.h"
#include "desktop/library/library_state.h"
#include "desktop/look/layout_prefs.h"
#include "desktop/shell/menus.h"
#include "project/copy_scope.h"
#include "project/project.h"
#include "project/snapshot.h"

namespace tessomar_desktop {

namespace keys {
class Keys;
}  // namespace keys
namespace shell {
class Shell;
}  // namespace shell
namespace account {
class Account;
}  // namespace account
namespace session {
class Session;
}  // namespace session
namespace save {
class Save;
}  // namespace save
namespace search {
class Search;
}  // namespace search
namespace library {
class Library;
}  // namespace library
namespace studio {
class Studio;
}  // namespace studio
namespace timeline {
class Timeline;
}  // namespace timeline
namespace settings {
class Settings;
}  // namespace settings
namespace analysis {
class Analysis;
}  // namespace analysis
namespace ai {
class Ai;
}  // namespace ai
namespace chat {
class Chat;
}  // namespace chat
namespace cloud {
class Cloud;
}  // namespace cloud
namespace rooms {
class Rooms;
}  // namespace rooms
namespace update {
class Update;
}  // namespace update
namespace tray {
class Tray;
}  // namespace tray
namespace palette {
class Palette;
}  // namespace palette

struct MoveUndo;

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
    keys::Keys* keys = nullptr;
    shell::Shell* shell = nullptr;
    account::Account* account = nullptr;
    session::Session* session = nullptr;
    save::Save* save = nullptr;
    search::Search* search = nullptr;
    studio::Studio* studio = nullptr;
    timeline::Timeline* timeline = nullptr;
    library::Library* library = nullptr;
    settings::Settings* settings = nullptr;
    analysis::Analysis* analysis = nullptr;
    ai::Ai* ai = nullptr;
    chat::Chat* chat = nullptr;
    cloud::Cloud* cloud = nullptr;
    rooms::Rooms* rooms = nullptr;
    update::Update* update = nullptr;
    palette::Palette* palette = nullptr;
    tray::Tray* tray = nullptr;
  };
  keys::Keys& keys() { return *features_.keys; }
  const keys::Keys& keys() const { return *features_.keys; }
  shell::Shell& shell() { return *features_.shell; }
  const shell::Shell& shell() const { return *features_.shell; }
  account::Account& account() { return *features_.account; }
  const account::Account& account() const { return *features_.account; }
  session::Session& session() { return *features_.session; }
  const session::Session& session() const { return *features_.session; }
  save::Save& save() { return *features_.save; }
  const save::Save& save() const { return *features_.save; }
  search::Search& search() { return *features_.search; }
  const search::Search& search() const { return *features_.search; }
  studio::Studio& studio() { return *features_.studio; }
  const studio::Studio& studio() const { return *features_.studio; }
  timeline::Timeline& timeline() { return *features_.timeline; }
  const timeline::Timeline& timeline() const { return *features_.timeline; }
  library::Library& library() { return *features_.library; }
  const library::Library& library() const { return *features_.library; }
  settings::Settings& settings() { return *features_.settings; }
  const settings::Settings& settings() const { return *features_.settings; }
  analysis::Analysis& analysis() { return *features_.analysis; }
  const analysis::Analysis& analysis() const { return *features_.analysis; }
  ai::Ai& ai() { return *features_.ai; }
  const ai::Ai& ai() const { return *features_.ai; }
  chat::Chat& chat() { return *features_.chat; }
  const chat::Chat& chat() const { return *features_.chat; }
  cloud::Cloud& cloud() { return *features_.cloud; }
  const cloud::Cloud& cloud() const { return *features_.cloud; }
  rooms::Rooms& rooms() { return *features_.rooms; }
  const rooms::Rooms& rooms() const { return *features_.rooms; }
  update::Update& update() { return *features_.update; }
  const update::Update& update() const { return *features_.update; }
  tray::Tray& tray() { return *features_.tray; }
  const tray::Tray& tray() const { return *features_.tray; }
  palette::Palette& palette() { return *features_.palette; }
  const palette::Palette& palette() const { return *features_.palette; }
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
  // The same, for an event with details.
  template <class... P, class... A>
  void tell(void (Feature::*hook)(P...), const A&... details) {
    for (const std::unique_ptr<Feature>& feature : held_) ((*feature).*hook)(details...);
  }
  // Asks the features, in their order, one of `Feature`'s questions: true at the first that
  // answers yes; those after it are not asked.
  template <class... P, class... A>
  bool any(bool (Feature::*question)(P...), const A&... details) {
    for (const std::unique_ptr<Feature>& feature : held_) {
      if (((*feature).*question)(details...)) return true;
    }
    return false;
  }
  template <class... P, class... A>
  bool any(bool (Feature::*question)(P...) const, const A&... details) const {
    for (const std::unique_ptr<Feature>& feature : held_) {
      if (((*feature).*question)(details...)) return true;
    }
    return false;
  }

  // Asks for one render pass; requests in one turn of the event loop are coalesced into one pass.
  void notify();
  // Runs `task` on the UI thread after the next render pass, once the window has painted what that
  // pass drew (it waits behind the paint); asks for the pass. Tasks still waiting when `App` goes
  // are dropped unrun.
  void after_next_draw(std::function<void()> task);
  // True while a task waits for the next render pass.
  bool draw_tasks_waiting() const { return !after_draw_.empty(); }

  // Runs `work` on the shared thread pool and hands its result to `done` on the UI thread, unless
  // `App` is gone by then. `work` gets no access to `App`. A call that may take minutes (a
  // generation, a font download) runs on a thread of its own instead, so it holds no pool thread.
  enum class Runs { on_pool, on_own_thread };
  template <class Work, class Done>
  void run_in_background(Work work, Done done, Runs where = Runs::on_pool);

  // The quit gate (desktop/main/quit_gate.cpp): true when a quit must be held back because a
  // cloud-backup step is running; it then cancels the step once, starts the background wait and
  // shows the wait toast.
  bool hold_quit_once();
  // True when the editor is saved for a quit, or when its save already failed for an earlier quit
  // (so a save that keeps failing cannot keep the application open).
  bool saved_for_quit();
  // Saves the editor's card before the window leaves it (a quit, another screen); false when it
  // cannot be saved now, once the author was told why. The composition root connects it to the save.
  std::function<bool()> save_editor;

  // Toasts (desktop/app/toast.cpp). Texts are finished texts (a `tr`/`trf` lookup); every "**" is
  // removed before a text is shown. An information toast lasts 2 s, an error 12 s. Every toast but
  // `flash_undo`'s drops the pending undo offer, unrun.
  void flash(std::string_view text);
  void flash_err(std::string_view text);
  void flash_outcome(std::string_view text, bool is_error);
  // An information toast for 5 s that offers to undo what it tells: `undo` is what taking the offer
  // runs, on the UI thread, once. The offering feature's `undo` finds the open project itself and,
  // with none open, drops what it kept for the offer without a toast.
  void flash_undo(std::string_view text, std::function<void()> undo);
  void dismiss_toast();
  // Takes the pending undo offer and runs it; nothing when there is none.
  void do_undo();
  // The copy button of an error toast: a confirmed copy dismisses the toast and says so; otherwise
  // the toast stays and shows that the copy failed.
  void copy_toast();
  // The copy button of a dialog's error row: the text as given, bold markers included.
  void copy_error_text(const std::string& text);
  // How a toast's expiry is scheduled: after `seconds`, on the UI thread. Tests put a manual clock
  // here; the default is a timer with `App` as its context.
  std::function<void(int seconds, std::function<void()> fire)> toast_timer;

  // Revealing the open project's folder in the file manager (desktop/shell/reveal.cpp).
  void reveal_project_root();

  // The card list's helpers (desktop/cards/card_list_ops.cpp).
  // The folder new cards go into: the wall's folder in wall mode, else the edited card's parent.
  std::optional<std::string> active_parent() const;
  bool editing_is_file() const;

  // Picks made in popup menus (desktop/shell/menus.cpp). A draft and no status are the same when
  // compared: choosing the status a card has only closes the menu; a failed write keeps it open.
  void set_card_status(const std::string& id, const std::optional<std::string>& status);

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


  // What the card keys act on (desktop/cards/key_target_ops.cpp); `focus` says whether the card
  // tree or the card editor holds the keyboard. Refusals are information toasts or silence.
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
  // Opens the nearest file card after (or before) the edited one among the tree's visible rows;
  // with none edited, the first (or last).
  void go_adjacent_card(bool forward);
  // The rows that walk goes over: the visible tree rows' card ids, empty for a folder's row.
  std::vector<std::string> adjacent_card_rows() const;

  // The trash page's pager of the card trash (desktop/cards/trash_ops.cpp): the page, bounded by
  // the list's last page.
  void goto_trash_card_page(std::uint64_t page);

  // Code changed the editor's text (a quotation, a format key), as typing would: every feature is
  // told (the save takes it as typing).
  void after_editor_edit();

  // The command palette's first row that can run, as its feature answers it; none without one.
  std::optional<std::uint64_t> cmdk_enabled_idx() const;
  std::function<std::optional<std::uint64_t>()> cmdk_first_runnable;

  // Operations of features not built yet, with the least behaviour the window core relies on.
  void set_tree_filters(const std::string& text, const std::optional<std::string>& status);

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
  // Shows `text` for `seconds`, keeping the pending undo offer and the error flag as they are.
  void flash_inner(std::string_view text, int seconds);
  void subscribe_inputs();
  void start_quit_wait(Generation gen, std::shared_ptr<ReapLatch> latch);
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
  ToastState toast;
  CardsState cards;
  NavState nav;
  TrashState trash;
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
void App::run_in_background(Work work, Done done, Runs where) {
  QPointer<App> self(this);
  auto run = [self, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, done = std::move(done), result = std::move(result)]() mutable {
          if (self) done(*self, std::move(result));
        },
        Qt::QueuedConnection);
  };
  if (where == Runs::on_own_thread) {
    std::thread(std::move(run)).detach();
  } else {
    work_pool().start(std::move(run));
  }
}

}  // namespace tessomar_desktop
