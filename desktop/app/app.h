#pragma once
// The one window state object. `App` holds every piece of interface state of the main window; every
// feature changes it through its methods on the UI thread and then asks for a render pass with
// `notify()`. Views mirror it in `render(App&)` and never change it behind its methods.
//
// Fields are grouped by the feature that owns them; features that are not built yet hold their
// records with the least content (pending_types.h). Only the UI thread touches `App`; the shared
// flags and the job handles carry their own synchronisation.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/process.h"
#include "desktop/shell/account.h"
#include "desktop/app/app_types.h"
#include "desktop/look/font_register.h"
#include "desktop/jobs/jobs.h"
#include "desktop/look/layout_prefs.h"
#include "desktop/cards/node_action.h"
#include "desktop/app/pending_types.h"
#include "desktop/cards/range_select.h"
#include "desktop/components/text_input.h"
#include "desktop/cards/undo.h"
#include "project/project.h"

namespace tessomar_desktop {

using jobs::JobHandle;
using jobs::VoidFlags;
using tessomar_common::process::ReapLatch;
using Project = tessomar_project::Project;
using Card = tessomar_project::model::Card;

// The per-project cloud-backup dialog with its job, as far as the quit gate reads it.
struct ShelfState {
  std::optional<JobHandle> job;
  bool running = false;
  Generation gen = 0;
  std::string path;
};

class App : public QObject {
  Q_OBJECT
 public:
  // Builds the window state for `window`: creates the 24 text inputs (children of the window,
  // hidden until a view places them), reads the layout preferences through `prefs`, subscribes to
  // the inputs and fills every other field with its initial value. Starts no timer, task or job.
  App(QWidget* window, PrefGet prefs);
  ~App() override;

  // Asks for one render pass; requests in one turn of the event loop are coalesced into one pass.
  void notify();

  // Runs `work` on the shared thread pool and hands its result to `done` on the UI thread, unless
  // `App` is gone by then. `work` gets no access to `App`.
  template <class Work, class Done>
  void run_in_background(Work work, Done done);

  // Input handling (one-way: the inputs call these, they change state and ask for a pass).
  void on_editor_changed();
  void on_editor_blur();

  // The quit gate: true when a quit must be held back because a cloud-backup step is running; it
  // then cancels the step once, starts the background wait and shows the wait toast.
  bool hold_quit_once();
  // Files a released backup job among the jobs still waiting to be reaped.
  void release_shelf_job(JobHandle job, const std::string& path);

  // Toasts (desktop/shell/toast.cpp). Texts are finished texts (a `tr`/`trf` lookup); every "**" is
  // removed before a text is shown. An information toast lasts 2 s, an error 12 s; a toast shown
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

  // Opening and revealing through the system (desktop/shell/reveal.cpp). Both check the path first and
  // run the opener off the UI thread. A failed reveal shows "toast.reveal_failed"; a failed open
  // says nothing.
  void reveal_path(const std::string& path);
  void reveal_project_root();
  // Opens a file the export wrote; only an existing regular file inside the export folder or the
  // open project is handed on.
  void open_exported_file(const std::string& path);

  // Account status (desktop/shell/account_ops.cpp): asks the companion `auth status` off the UI thread;
  // the newest request's answer is applied, older ones are dropped.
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
  // Switches the screen: refused while the library moves and when the editor cannot be saved; a
  // switch closes the studio overlay and the open menus.
  void navigate(Screen target);

  // The card list (desktop/cards/card_list_ops.cpp). After every change of the open project's tree the
  // caller lists its cards afresh and hands them to `reload_with_cards`, which installs them and
  // drops every reference by id to a card that is gone; with no project open it does nothing.
  // Neither asks for a render pass.
  void reload_with_cards(std::vector<Card> fresh);
  void reload();
  // The first card of `cards` with that id.
  const Card* card(const std::string& id) const;
  // The folder new cards go into: the wall's folder in wall mode, else the edited card's parent.
  std::optional<std::string> active_parent() const;
  bool editing_is_file() const;
  // Saves the folded folders of the open project under "tree_collapsed:<root>", one id a line;
  // a failure to store is ignored.
  void persist_tree_state();

  // Card status and the popup menus (desktop/shell/menus.cpp). "草稿" and no status are the same when
  // compared: choosing the status a card has only closes the menu; a failed write keeps it open.
  void set_card_status(const std::string& id, const std::optional<std::string>& status);
  // Opens the card menu for a card (none: the project or empty space) and gives it the keyboard,
  // remembering where the focus was.
  void open_menu(const std::optional<std::string>& id, float x, float y);
  void close_menu();
  void open_status_menu(const std::string& id, float x, float y);
  void close_status_menu();
  // Menus opened by page controls are anchored 16 px below the click.
  void open_sort_menu(float x, float y);
  void open_cloud_menu(float x, float y);
  void open_paper_tmpl_menu(float x, float y);
  void open_prose_font_menu(float x, float y);
  // The projects page's sort order (recent 0, name 1, most words 2); back to its first page.
  void pick_sort(std::uint8_t order);
  // A new typesetting template becomes current and is stored; a failed store is ignored.
  void pick_pdf_template(const std::string& name);

  // Navigation history and caret memory (desktop/cards/nav_ops.cpp).
  void remember_recent(const std::string& id);
  // Called when the open project is unloaded, replaced or deleted.
  void clear_nav_history();
  // One step back or forward through the visited cards; entries that are the open card or no
  // longer a card of the project are dropped on the way.
  void nav_go(bool back);
  // (project root as text, card id); none while no project is open.
  std::optional<std::pair<std::string, std::string>> cursor_memory_key(const std::string& id) const;

  // Operations of features not built yet, with the least behaviour the window core relies on.
  void start_device_login();
  void open_device_verification();
  void cancel_device_login();
  bool ensure_saved();
  void schedule_autosave();
  void autosave_notify();
  void normalize_editor_body();
  void set_tree_filters(const std::string& text, const std::optional<std::string>& status);
  void on_chat_search_changed(const std::string& text);
  void corpus_find_async(const std::string& query, int mode);
  std::optional<std::uint64_t> cmdk_enabled_idx() const;
  void chat_ask(const std::string& question);
  void commit_rename();
  void stop_all_collab_sessions();
  // Opens a card; false when it could not be opened.
  bool select(const std::string& id);
  void refresh_trash();

  // Registers the prose font the preference chooses, once per family and run, on a background
  // task (desktop/look/font_register.h). A call while a registration of the family is in flight runs
  // again after it ends.
  void register_prose_font();
  // The outcome of a registration, on the UI thread.
  void on_prose_font_result(const std::string& family, FontOutcome outcome);

  // After a language switch: sets the window title again, then the placeholders of the editor, the
  // tree filter, the insert palette, the command palette, the new-project title, the chat
  // question, the projects search, the rename field and the project settings fields. The other
  // inputs keep the language they were made in until the next start.
  void relabel_for_language();

  // The 24 text inputs in the order they are created.
  std::vector<TextInput*> inputs() const;

 signals:
  // One render pass is due.
  void render_requested();
  // The gate's wait is over and the quit may go on.
  void quit_ready();

 private:
  void make_inputs(QWidget* window);
  void subscribe_inputs();
  void start_quit_wait(Generation gen, std::shared_ptr<ReapLatch> latch);
  void after_quit_wait(Generation gen);

  bool pass_requested_ = false;

 public:

  // Screen and wiring
  // The preference reader `App` was built with.
  PrefGet pref_reader;
  std::vector<QMetaObject::Connection> subscriptions;
  QPointer<QWidget> window_handle;
  bool quit_waiting = false;
  // A quit found the editor's save failing once (its error toast is on screen); the next quit
  // request goes through, so a save that keeps failing cannot keep the application open.
  bool quit_save_failed = false;
  Screen screen = Screen::home;

  // Layout preferences and theme
  std::uint32_t width_drag = 0;
  Generation chat_side_width_generation = 0;
  Generation sidebar_width_generation = 0;
  Generation prose_generation = 0;
  float chat_side_width = 248;
  float sidebar_width = 248;
  float scale_factor = 1.0f;
  ProseLayout prose;
  bool sidebar_collapsed = false;
  bool chat_side_collapsed = false;
  bool show_rule_lines = true;
  ThemeKind theme = ThemeKind::paper;

  // Focus handles
  FocusHandle studio_focus{"studio"};
  FocusHandle root_focus{"root"};
  FocusHandle tree_focus{"tree"};
  FocusHandle menu_focus{"menu"};
  // The element that had the focus when the card menu opened, and when an overlay first came in
  // the way; the render pass gives the focus back to them.
  QPointer<QWidget> focus_before_menu;
  QPointer<QWidget> focus_before_overlay;

  // Open project, card list and tree
  std::optional<Project> project;
  std::string project_path;
  std::optional<std::string> opening_path;
  std::vector<Card> cards;
  std::optional<std::string> selected_id;
  std::vector<std::string> multi_selected_ids;
  std::map<std::string, tessomar_project::split::Undoable> restorable_combos;
  std::optional<std::string> merge_undo_card;
  std::optional<RangeAnchor> range_anchor;
  std::optional<std::string> ref_card_id;
  std::string ref_card_text;
  std::string ref_switch_query;
  TextInput* ref_switch_input = nullptr;
  std::optional<std::string> wall_folder_id;
  std::unordered_set<std::string> collapsed_ids;
  ScrollHandle tree_scroll;
  std::optional<std::pair<std::string, bool>> name_row_pending;
  ScrollHandle wall_scroll;
  std::optional<std::string> tree_status_filter;
  std::optional<std::string> tree_top_before_filter;
  std::optional<std::pair<std::string, bool>> renaming;
  TextInput* rename_input = nullptr;
  TextInput* tree_search_input = nullptr;
  std::string tree_query;
  std::map<std::pair<std::string, std::string>, CaretPos> card_marks;
  std::optional<std::string> tree_cursor_id;
  std::optional<std::uint64_t> wall_columns;
  bool ref_switch_open = false;
  bool tree_scroll_pending = false;
  bool tree_state_loaded = false;
  bool tree_reveal_pending = false;

  // Navigation history
  std::unordered_set<std::string> nav_known;
  std::vector<std::string> nav_back;
  std::vector<std::string> nav_forward;
  std::vector<std::string> recent_ids;
  bool nav_in_progress = false;

  // Editor and saving
  std::optional<std::string> editing_id;
  std::optional<std::string> baseline_sha;
  std::optional<std::string> conflict_disk_sha;
  std::optional<std::string> conflict_disk_text;
  TextInput* editor = nullptr;
  Generation autosave_generation = 0;
  std::optional<ScrollPosition> wall_scroll_restore;
  std::optional<ScrollPosition> editor_scroll_restore;
  bool dirty = false;
  bool editor_loading = false;
  SaveState save_state = SaveState::clean;

  // Toast and undo offer
  std::optional<std::string> toast_text;
  std::optional<UndoKind> undo_offer;
  Generation toast_generation = 0;
  bool toast_is_error = false;
  bool toast_copy_failed = false;

  // Popup menus
  MenuAnchor card_menu;
  MenuAnchor status_menu;
  MenuAnchor sort_menu;
  MenuAnchor cloud_menu;
  MenuAnchor paper_template_menu;
  MenuAnchor prose_font_menu;
  MenuAnchor project_menu;
  std::optional<TrashMenuState> trash_menu;
  bool switcher_open = false;
  std::optional<NodeAction> menu_cursor;

  // Studio mode and overlays
  ScrollHandle palette_scroll;
  TextInput* palette_input = nullptr;
  std::string palette_query;
  TextInput* cmdk_input = nullptr;
  std::string cmdk_query;
  ScrollHandle cmdk_scroll;
  std::vector<CorpusHit> palette_hits;
  TextInput* find_input = nullptr;
  std::string find_query;
  std::vector<CorpusHit> find_hits;
  ScrollHandle find_scroll;
  std::uint64_t cmdk_cursor = 0;
  std::uint64_t outline_cursor = 0;
  std::uint64_t palette_cursor = 0;
  std::uint64_t find_cursor = 0;
  bool focus_mode = false;
  StudioMode studio_mode = StudioMode::body;
  StudioMode mode_before_focus = StudioMode::body;
  std::uint8_t jump_tab = 0;
  std::uint8_t find_scope = 1;
  StudioOverlay studio_overlay = StudioOverlay::none;

  // Typeset previews
  std::string book_template = "essay";
  ScrollHandle book_pages_scroll;
  std::vector<std::pair<std::string, std::string>> book_pages;
  std::optional<std::string> book_scope_id;
  std::vector<std::string> book_page_images;
  std::optional<std::string> book_error;
  std::vector<std::string> stale_page_images;
  std::unordered_map<std::string, std::string> book_links;
  std::vector<std::string> card_page_images;
  std::optional<std::string> card_preview_dir;
  std::unordered_map<std::string, std::string> card_links;
  std::optional<std::string> card_error;
  std::optional<std::pair<std::string, std::string>> card_preview_of;
  // The device-pixel width previews render a page at; absent until the first render pass.
  std::optional<std::uint32_t> preview_page_width;
  std::uint64_t book_words = 0;
  Generation book_preview_generation = 0;
  Generation card_preview_generation = 0;
  bool book_preview_wanted = false;
  bool body_preview_open = false;
  bool book_preview_stale = false;
  bool book_preview_running = false;
  bool card_preview_too_large = false;
  bool card_preview_running = false;
  bool card_preview_stale = false;

  // Export dialog and work scope
  std::string export_template = "essay";
  std::optional<std::string> work_root_id;
  std::optional<std::string> export_dir;
  std::optional<std::string> export_result_path;
  std::optional<std::string> export_scope_id;
  Generation export_generation = 0;
  bool export_running = false;
  bool export_more_open = false;
  std::uint8_t export_format = 0;

  // Text analysis
  std::optional<StatsState> stats;
  std::optional<Report> meta_report;
  bool analysis_open = false;
  bool meta_pending = false;

  // Version timeline
  std::vector<Moment> moments;
  TextInput* moment_note_input = nullptr;
  std::unordered_set<std::string> checkpoint_roots;
  std::unordered_set<std::string> checkpoint_marks;
  std::vector<std::pair<std::string, std::string>> history_rows;
  std::unordered_set<std::string> timeline_enabling;
  std::optional<Instant> last_auto_checkpoint;
  std::uint32_t edits_since_checkpoint = 0;
  std::uint32_t timeline_generation = 0;
  bool checkpoint_running = false;
  bool timeline_loading = false;
  std::optional<bool> timeline_on;

  // Background work bookkeeping
  VoidFlags void_flags;
  Generation open_generation = 0;
  Generation idle_index_generation = 0;
  bool index_pending = false;
  bool ai_index_running = false;

  // Folder watch
  std::optional<ProjectWatcher> watcher;
  std::optional<Generation> rescan_running;
  std::optional<Generation> abandoned_rescan;
  std::optional<Instant> rescan_started;
  std::optional<Instant> rescan_backoff_since;
  std::uint32_t rescan_failures = 0;
  Generation watch_generation = 0;

  // AI panel
  std::optional<AiPanelState> ai_current;
  std::array<std::optional<AiPanelState>, 4> ai_slots;
  std::unordered_map<std::string, std::string> ai_run_tokens;
  std::optional<std::vector<PromptRow>> typeset_prompts;
  TextInput* typeset_hint_input = nullptr;
  std::optional<AiCaps> ai_caps;
  std::uint32_t ai_long_counter = 0;
  Generation typeset_prompts_generation = 0;
  bool ai_panel_open = false;
  bool ai_long_stopping = false;
  bool ai_panel_opened = false;
  bool typeset_prompts_loading = false;
  bool typeset_prompt_saving = false;
  bool typeset_prompts_loaded = false;

  // Chat page
  TextInput* chat_input = nullptr;
  std::vector<ChatTurn> chat_turns;
  std::optional<std::string> chat_session_id;
  std::optional<std::string> chat_turn_id;
  std::vector<ChatSession> chat_sessions;
  ScrollHandle chat_scroll;
  TextInput* chat_search_input = nullptr;
  std::string chat_history_query;
  std::optional<std::string> chat_error;
  std::string chat_history_error;
  std::optional<std::uint64_t> chat_clear_expected;
  std::optional<PendingRecord> chat_card_mark;
  std::optional<std::uint64_t> chat_clear_count;
  std::optional<PendingRecord> chat_history_state;
  Generation chat_ask_generation = 0;
  std::uint64_t chat_history_offset = 0;
  Generation chat_clear_generation = 0;
  Generation chat_history_generation = 0;
  std::uint64_t chat_history_total = 0;
  Generation chat_search_generation = 0;
  bool chat_search_dirty = false;
  bool chat_clear_confirm_open = false;
  bool chat_search_open = false;
  bool chat_filter_expanded = false;

  // Home page and corpus search
  std::vector<CorpusHit> corpus_hits;
  std::string corpus_hits_for;
  std::array<std::uint64_t, 5> home_counts{};
  Generation home_generation = 0;
  std::array<Generation, 3> corpus_search_generations{};
  bool home_stale = true;
  bool home_load_failed = false;
  std::array<std::uint8_t, 3> corpus_search_state{};

  // Projects page and new-project modal
  std::map<std::string, std::string> batch_selected;
  std::optional<std::string> batch_anchor;
  std::optional<BatchReceipt> batch_receipt;
  std::vector<ProjectMeta> library_rows;
  std::vector<std::string> library_roots;
  ProjectBrowser browser;
  TextInput* projects_search_input = nullptr;
  std::string projects_query;
  std::string new_project_template = "blank";
  TextInput* new_project_title_input = nullptr;
  std::optional<std::string> projects_notice;
  std::optional<PendingRecord> projects_notice_state;
  std::uint64_t projects_page = 0;
  bool batch_running = false;
  bool new_project_open = false;

  // Opening, adopting, importing and moving the library
  ScrollHandle import_scroll;
  std::optional<InitConfirm> init_confirm;
  std::optional<std::string> init_path;
  std::optional<JobHandle> init_job;
  std::optional<std::pair<std::string, std::string>> deinit_confirm;
  std::optional<std::string> deinit_path;
  std::unordered_set<std::string> opening_roots;
  std::vector<ImportItem> import_items;
  std::optional<JobHandle> import_job;
  std::optional<std::string> import_reopen_path;
  SharedFlag storage_cancel;
  std::optional<std::string> storage_target;
  std::array<std::uint64_t, 2> init_progress{};
  bool init_cancelling = false;
  std::uint64_t import_events = 0;
  Generation storage_generation = 0;
  bool startup_open_done = false;
  bool import_running = false;
  bool picker_open = false;
  bool import_stopping = false;
  bool storage_migrating = false;
  bool picker_busy = false;

  // Trash page
  std::optional<std::string> deleted_card_path;
  std::vector<TrashedCard> trash_cards;
  std::vector<TrashedProject> trash_projects;
  TrashScope trash_purge = TrashScope::none;
  std::uint64_t trash_projects_page = 0;
  std::uint64_t trash_cards_page = 0;

  // Window-level dialogs
  std::optional<std::tuple<std::string, std::string, std::string>> project_settings_form;
  std::optional<std::string> share_panel_path;
  std::optional<std::pair<std::string, std::string>> delete_project_confirm;
  TextInput* psettings_title_input = nullptr;
  TextInput* psettings_author_input = nullptr;
  DialogState style_dialog;
  DialogState ai_style_dialog;
  DialogState restore_dialog;
  std::uint64_t ai_style_request = 0;
  bool ai_style_busy = false;
  bool sync_stop_open = false;

  // Account and sign-in
  bool signed_in = false;
  std::optional<AccountStatus> account;
  std::optional<LoginPending> login_pending;
  std::optional<ChildProcess> login_child;
  Generation login_attempt = 0;
  Generation auth_generation = 0;
  bool login_running = false;

  // Cloud backup
  std::optional<SyncPane> sync_pane;
  std::optional<std::tuple<std::string, bool, bool>> sync_error;
  std::vector<std::string> enroll_queue;
  std::optional<std::string> sync_notice;
  std::optional<std::tuple<std::string, bool, bool>> enroll_error;
  std::optional<ShelfState> shelf;
  StatusWire sync_status = StatusWire::unknown;
  std::vector<std::pair<std::string, std::shared_ptr<ReapLatch>>> shelf_reaps;
  std::optional<SyncDialog> sync_dialog;
  Generation sync_generation = 0;
  Generation catalog_generation = 0;
  Generation shelf_generation = 0;
  bool sync_busy = false;
  bool backup_running = false;
  bool pull_running = false;
  std::optional<bool> backup_on;

  // Shared rooms
  std::unordered_map<std::string, RoomStatus> collab_status;
  std::unordered_set<std::string> collab_busy;
  TextInput* join_link_input = nullptr;
  TextInput* invite_link_field = nullptr;
  TextInput* join_title_input = nullptr;
  std::optional<JoinCollab> join;
  std::unordered_map<std::string, std::string> invite_links;
  std::unordered_map<std::string, RoomSession> sessions;
  Generation room_write_generation = 0;
  Generation session_generation = 0;
  Generation join_generation = 0;

  // AI engine and embedding model
  EmbedModelState embed_state;
  std::optional<JobHandle> embed_download_job;
  std::optional<std::string> index_status;
  std::optional<std::string> embed_download_error;
  EnginePanel engine_panel;

  // Typesetting styles and fonts
  std::optional<ListOrFailure<StyleRow>> style_list;
  TextInput* ai_style_input = nullptr;
  TextInput* style_name_input = nullptr;
  TextInput* style_base_input = nullptr;
  TextInput* style_rules_input = nullptr;
  std::optional<ListOrFailure<FontRow>> font_list;
  std::optional<std::string> font_downloading;
  std::map<std::string, std::string> font_status;
  std::map<std::string, std::string> registered_fonts;
  std::optional<std::string> paper_error;
  Generation style_generation = 0;
  Generation new_style_generation = 0;
  Generation font_list_generation = 0;
  Generation font_register_generation = 0;
  bool font_registering = false;
  ProseFonts prose_fonts;
  FontDatabase font_database = qt_font_database();
  bool paper_deleting = false;

  // Preference assets
  std::vector<PreferenceGroup> pref_kinds;
  std::optional<std::string> prefs_error;
  std::optional<std::pair<std::string, std::string>> pref_edit_target;
  std::optional<std::string> pref_kind_open;
  std::optional<std::tuple<std::string, std::string, std::uint64_t>> pref_detail;
  std::optional<PendingDelete> pref_delete;
  TextInput* pref_name_input = nullptr;
  TextInput* pref_content_input = nullptr;
  std::uint64_t prefs_page = 0;
  bool prefs_loaded = false;
  bool pref_saving = false;
  bool prefs_reloading = false;
  bool prefs_show_builtin = false;

  // Settings page
  std::string projects_dir_shown;
  bool projects_dir_custom = false;
  bool storage_switch = false;
  std::optional<SettingsCategory> settings_category;

  // Self-update
  std::optional<Release> release;
  std::optional<std::string> update_staged_path;
  std::optional<std::string> update_note;
  std::optional<std::string> update_error;
  bool update_busy = false;

};

template <class Work, class Done>
void App::run_in_background(Work work, Done done) {
  QPointer<App> self(this);
  QThreadPool::globalInstance()->start([self, work = std::move(work), done = std::move(done)]() mutable {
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
