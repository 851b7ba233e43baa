#pragma once
// The open project: making a folder the open project and letting it go, its card list, the watch
// over its folder and the upkeep of its search index.
//
// Every way of opening a folder ends in `open_project_async`: it refuses while a long action holds
// the library or that folder, saves the editor, then loads the project on the background executor.
// Only the newest open's result is installed; a cancel, a newer open or a move of the projects
// folder drops it. The install and the unload tell every feature `reset_for_project`, so both
// reset the same things; a new card list tells them `on_cards_replaced`.
//
// The watch: a change made to the open project's folder by another program raises the watcher's
// flag; the pump looks at it every 400 ms and starts a rescan on the background executor when the
// spacing and the back-off allow. A rescan's result is merged into the open project only while it
// is the newest rescan of that project and nothing changed locally while it ran; the card list is
// then refreshed and the editor brought in step.
//
// The index upkeep: every successful save restarts a five-minute wait, after which the companion
// is asked what the open book's index lacks and, when anything, indexes it. Entering the chat
// screen asks at once and shows the outcome in the index status text. One check and one index job
// at a time.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_text.h"
#include "desktop/app/feature.h"
#include "desktop/app/requests.h"
#include "desktop/i18n/phrase.h"
#include "desktop/session/open_types.h"
#include "desktop/session/resolve.h"
#include "desktop/session/session_state.h"
#include "desktop/session/text_holders.h"
#include "project/snapshot.h"

namespace tessomar_desktop::session {

using Card = tessomar_project::model::Card;

class Session : public Feature {
 public:
  explicit Session(App& app) : Feature(app) {}
  // No read on the pool holds the card list once the session is gone.
  ~Session() override {
    state_.list_readers->hold_still();
    data::use_texts(this, {}, nullptr);
  }

  // Its keys: the project picker and the rescan of the tree.
  void add_to_window(Surfaces& window) override;
  // Entering the chat screen brings the open book's search index up to date.
  void screen_changed(Screen from, Screen to) override;

  const SessionState& state() const { return state_; }

  // The open project; null while none is open. Operations on the project's tree go through it.
  tessomar_project::Project* project() { return state_.project ? &*state_.project : nullptr; }
  const tessomar_project::Project* project() const { return state_.project ? &*state_.project : nullptr; }

  // The card list. After every change of the open project's tree the caller lists its cards
  // afresh without their texts (`Project::Bodies::skip`) and hands them to `reload_with_cards`,
  // which installs them and tells every feature `on_cards_replaced`; with no project open it does
  // nothing. Neither asks for a render pass. The cards that held their text (the edited card, texts
  // written) hold it again, as their files hold it now; the others read theirs when shown.
  void reload_with_cards(std::vector<Card> fresh);
  void reload();
  // The first card of the list with that id.
  const Card* card(const std::string& id) const;
  // A listed card's text: the one it holds, else read from its file now (kept within a bound). What
  // shows or searches a card's text asks here rather than reading `body`, which only the edited
  // card and texts just written fill.
  tessomar_common::SharedText text_of(const Card& card) const;
  // The listed file cards whose text holds `lowered` (a query trimmed and lower-cased, not empty),
  // in list order. They are found off the window's thread (`data::find_holders`, the project's
  // search index first), and the window is told when they are in: until then `current` is false
  // and `found` the newest answer to that query found before the list last changed in this open,
  // if any. Only the newest query is searched for.
  struct Holders {
    std::shared_ptr<const data::TextHolders> found;
    bool current = false;
  };
  Holders cards_holding(const std::string& lowered) const;
  // Raised each time an answer of `cards_holding` comes in.
  Generation holders_revision() const { return holders_revision_; }
  // The card of the open project whose file lies at `rel_path` (relative to its root).
  std::optional<std::string> card_at(std::string_view rel_path) const;
  // While `reset_for_project` or `on_cards_replaced` is told: the card with that id in the list
  // just replaced, for what a feature keeps of a card that is gone. Null otherwise.
  const Card* replaced_card(const std::string& id) const;
  // A write put `stored` on disk as the card's text, with the fingerprint `fingerprint` (none when
  // not known): the list holds it from now on, and a new list made while the card's record keeps
  // that fingerprint takes it over without reading the file again. Answers the text the list held
  // before (empty when the card is not listed).
  tessomar_common::SharedText take_written_body(const std::string& id, tessomar_common::SharedText stored,
                                                const std::optional<std::string>& fingerprint = std::nullopt);
  // A card's text was read for the editor: the list holds it from now on, when it holds none for
  // the card yet, so the editor tells an edit from the listed text.
  void take_read_body(const std::string& id, const tessomar_common::SharedText& text);

  // The open road. `spawn_open` starts `loader` for `path` and shows the studio unless `after` is
  // stay; `same` means the open already in flight serves. No refusal is applied there.
  void open_project_async(const std::string& path, const AfterOpen& after);
  void spawn_open(const std::string& path, const AfterOpen& after, bool same, ProjectLoader loader);
  // The open-finished step, on the UI thread, for the open that captured `gen`.
  void finish_open(Generation gen, OpenOutcome outcome, const AfterOpen& after);
  // The studio's cancel of the open in flight: back to the home page, and its result is dropped.
  void cancel_open();
  // Starts drawing the first screen of `text`, the card the open that captured `gen` will most
  // likely show, ahead of that open's result; nothing once that open is stale or finished.
  void warm_early_text(Generation gen, std::string text);
  // The window's warm-up steps start, and have all run: a result they held comes in.
  void warm_up_started();
  void warm_up_done();
  // Makes a loaded project the open one, replacing every piece of the previous project's state.
  void install(LoadedProject loaded);
  // While `reset_for_project` is told by an install: what the open read besides the project and
  // its list (the card to show and its text, the folds). Null otherwise, as in an unload.
  const LoadedProject* installing() const { return installing_; }
  // Drops the open project and everything that points into it; leaves the screen and the
  // preferences alone.
  void unload();

  // Start-up and the profile. Reopens the last project, or the guide on a first run, guarded by
  // the start-up marker; a stale marker starts in safe mode. `expect_startup_open`: the start-up
  // open is still to come, and a sign-in's restore waits for it.
  void expect_startup_open();
  void startup_open();
  // After a sign-in switched the profile: reopens the profile's last project, or the guide for an
  // empty library; nothing while the start-up open is still to come.
  void profile_switched() override;
  // After a sign-out: the open project is unloaded when the editor can be saved.
  void signed_out() override;

  // Links and paths the system handed over: handles at most one queued item; called by the pump
  // every 150 ms.
  void drain_pending();
  void open_path_from_system(const std::string& path);
  // The folder picker, and the text key of why it would be refused now (a picker already open,
  // an import, a move of the projects folder, an adoption or a release).
  void open_project_picker();
  // Asks the author for a folder in the system's folder dialog (or the test hook `pick_folder`),
  // its accept button saying `accept_label`; none when the author dismissed it.
  std::optional<std::string> ask_folder(const std::string& accept_label);
  std::optional<std::string_view> open_picker_refusal() const;

  // The folder watch. Both are called once, when the window is built.
  void start_watch_pump();
  void observe_window_activation_rescan();
  void on_window_activated();
  void watch_tick();
  bool may_rescan_automatically() const;
  // `manual` reads every card file again and tells its failures; false when refused (no project,
  // an import into it, the projects folder moving).
  bool rescan_project(bool manual);
  void take_rescan_result(Generation gen, bool manual, std::optional<tessomar_project::FsSnapshot> snapshot);
  // The author's refresh (Ctrl+R).
  void refresh_tree();
  // Shows the open project's folder in the file manager; says why not when there is none.
  void reveal_root();

  // The search index's upkeep.
  void schedule_idle_reindex();
  void index_when_due(bool show);

  // What the features above the session answer for it, each from its own folder: the library
  // `offer_adoption`, the shared rooms `take_link`. Opening a card and whether a long action holds
  // an attempt back it asks of the frame (desktop/frame/requests.h). What an install or a rescan
  // brings the features learn through `Feature::after_install` and `Feature::after_rescan`.
  // Offers making the chosen folder a project (it is none yet); the dry run found `precheck`.
  Request<void(const std::string& path, const Precheck& precheck)> offer_adoption;
  // Takes an invitation link the system handed over (the join dialog confirms it).
  Request<void(const std::string& link)> take_link;

  // The one index job of the application: whether it runs, and that it begins or ends with the
  // status line to show (none: the line shown stays). The settings page's rebuild runs it too, and
  // sets the line for what it does to the index's model (none: no line).
  bool indexing() const { return state_.index_running; }
  void begin_indexing(std::optional<i18n::Phrase> status);
  void end_indexing(std::optional<i18n::Phrase> status);
  void show_index_status(std::optional<i18n::Phrase> status);

  // Test hooks. The system's open dialog; the monotonic clock of the watch's timing; how the
  // index upkeep's idle wait waits. Empty: the system's own.
  FolderPicker pick_folder;
  std::function<Instant()> watch_clock = [] { return std::chrono::steady_clock::now(); };
  std::function<void(int ms, std::function<void()> fire)> index_timer;

 private:
  friend struct test_access::StateAccess;

  bool held_back(Attempt attempt, const std::string& path) const;
  bool open_held() const;
  void let_held_open_in();
  void drop_glyph_warm();
  void step_glyph_warm(std::shared_ptr<editor::GlyphWarm> warm);
  void apply_rescan(tessomar_project::FsSnapshot snapshot, bool manual);
  // Gives the cards of `fresh` that held their text in the list their text again, from `texts`.
  void hold_texts_again(std::vector<Card>& fresh, const data::CardTexts& texts) const;
  // `reload_with_cards` once `fresh` holds its texts again from `texts`, its cards' texts.
  void replace_list(std::vector<Card> fresh, std::shared_ptr<data::CardTexts> texts);
  // Keeps the watcher when it already watches the open project's root, else reads `started`, the
  // watch the open started over the root (none when it could not be made); an unused one is
  // stopped on the pool.
  void watch_project_root(std::optional<platform::FolderWatch> started);
  // Stops the watcher's platform part on the pool; the watcher reports nothing more.
  void drop_watcher_in_background();
  void index_this_book(const std::string& root_text, bool show);
  struct HoldersFor {
    std::string query;
    Generation list_revision = 0;
    Generation open_generation = 0;
    bool operator==(const HoldersFor&) const = default;
  };
  void ask_holders(const HoldersFor& key);
  void take_holders(const HoldersFor& key, std::shared_ptr<const data::TextHolders> found);

  SessionState state_;
  const LoadedProject* installing_ = nullptr;
  const std::vector<Card>* replaced_list_ = nullptr;
  // The answers of `cards_holding`, newest first, and the search in flight with its cancel.
  struct HeldAnswer {
    HoldersFor key;
    std::shared_ptr<const data::TextHolders> found;
  };
  std::deque<HeldAnswer> answers_;
  std::optional<HoldersFor> holders_asked_;
  SharedFlag holders_cancel_;
  Generation holders_revision_ = 0;
};

}  // namespace tessomar_desktop::session
