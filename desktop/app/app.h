#pragma once
// The ground floor of the main window. `App` holds the shared services every feature uses (the
// render request, background work, toasts, the card editor and the making of the other text
// inputs, the preference reader) and the
// features themselves, each a class in its own folder of desktop/ that owns its state and its
// operations (`app.cards()`, `app.studio()`, …), held in their declared order (desktop/layers).
// A feature changes its own state on the UI thread and then asks for a render pass with
// `notify()`; views draw from the features read-only in `render(const App&)` and act through the
// features' methods.
//
// Only the UI thread touches `App`; the shared flags and the job handles carry their own
// synchronisation.

#include <QCoreApplication>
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
#include "desktop/app/app_types.h"
#include "desktop/app/feature.h"
#include "desktop/app/inputs.h"
#include "desktop/app/quit_gate.h"
#include "desktop/app/surfaces.h"
#include "desktop/app/toast.h"
#include "desktop/pool/work_pool.h"
#include "desktop/jobs/jobs.h"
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
namespace frame {
class Frame;
}  // namespace frame
namespace account {
class Account;
}  // namespace account
namespace session {
class Session;
}  // namespace session
namespace save {
class Save;
}  // namespace save
namespace cards {
class Cards;
}  // namespace cards
namespace search {
class Search;
}  // namespace search
namespace library {
class Library;
}  // namespace library
namespace wall {
class Wall;
}  // namespace wall
namespace exports {
class Exports;
}  // namespace exports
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

using jobs::JobHandle;
using tessomar_common::process::ReapLatch;
using Project = tessomar_project::Project;
using Card = tessomar_project::model::Card;

class App : public QObject {
  Q_OBJECT
 public:
  // Builds the window state for `window`: makes the card editor (a child of the window, hidden until
  // a view places it) and keeps `prefs` as the preference reader. Starts no timer, task or job.
  App(QWidget* window, PrefGet prefs);
  ~App() override;

  // The features, in their declared order (desktop/layers). The composition root builds them, each
  // after those it uses, and hands them to `hold`.
  struct Features {
    keys::Keys* keys = nullptr;
    shell::Shell* shell = nullptr;
    frame::Frame* frame = nullptr;
    account::Account* account = nullptr;
    session::Session* session = nullptr;
    save::Save* save = nullptr;
    cards::Cards* cards = nullptr;
    search::Search* search = nullptr;
    wall::Wall* wall = nullptr;
    exports::Exports* exports = nullptr;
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
  frame::Frame& frame() { return *features_.frame; }
  const frame::Frame& frame() const { return *features_.frame; }
  account::Account& account() { return *features_.account; }
  const account::Account& account() const { return *features_.account; }
  session::Session& session() { return *features_.session; }
  const session::Session& session() const { return *features_.session; }
  save::Save& save() { return *features_.save; }
  const save::Save& save() const { return *features_.save; }
  cards::Cards& cards() { return *features_.cards; }
  const cards::Cards& cards() const { return *features_.cards; }
  search::Search& search() { return *features_.search; }
  const search::Search& search() const { return *features_.search; }
  wall::Wall& wall() { return *features_.wall; }
  const wall::Wall& wall() const { return *features_.wall; }
  exports::Exports& exports() { return *features_.exports; }
  const exports::Exports& exports() const { return *features_.exports; }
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
  // The second step of the start, once every feature is held: each adds its surfaces, in their
  // order.
  void add_to_window();
  // What the features show over the window and what Escape does there.
  Surfaces& surfaces() { return surfaces_; }
  const Surfaces& surfaces() const { return surfaces_; }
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
  // generation, a move of the projects, a font download) runs on a thread of its own instead, so it
  // holds no pool thread. All background work of the features goes through here (work without an
  // answer with a `done` that does nothing) or, where it has no answer and lasts as long as what
  // it listens to or waits on, through `start_own_thread` (desktop/pool/own_threads.h).
  enum class Runs { on_pool, on_own_thread };
  template <class Work, class Done>
  void run_in_background(Work work, Done done, Runs where = Runs::on_pool);

  // Saves the editor's card before the window leaves it (a quit, another screen); false when it
  // cannot be saved now, once the author was told why. True while nothing is connected.
  bool save_editor();
  // The composition root connects the save to `save_editor` (desktop/main/assembly.cpp); tests may
  // put their own.
  void connect_save_editor(std::function<bool()> save) { save_editor_ = std::move(save); }

  // The window `App` serves, and the preference reader it was built with: `pref` reads one
  // preference (absent when there is no reader). Tests may put their own reader.
  QWidget* window() const { return window_; }
  const PrefGet& prefs() const { return pref_reader_; }
  std::optional<std::string> pref(std::string_view key) const;
  void set_prefs(PrefGet prefs) { pref_reader_ = std::move(prefs); }

  // The toast on screen and the quit gate's part of the window state. Only `App`'s toast
  // operations change the toast; the quit gate (desktop/main/quit_gate.cpp) sets its own flags.
  const ToastState& toast() const { return toast_; }
  const QuitState& quit() const { return quit_; }
  void set_quit_waiting(bool waiting) { quit_.waiting = waiting; }
  void set_quit_save_failed(bool failed) { quit_.save_failed = failed; }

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
  void set_toast_timer(std::function<void(int seconds, std::function<void()> fire)> timer) {
    toast_timer_ = std::move(timer);
  }

  // Code changed the editor's text (a quotation, a format key), as typing would: every feature is
  // told (the save takes it as typing).
  void after_editor_edit();

  // The window's text inputs (desktop/app/inputs.h). `make_input` makes one as a hidden child of the
  // window and lists it; the features make theirs when they are built. The card editor, which
  // every feature that edits the card shares, is `App`'s own.
  TextInput* make_input(const InputSpec& spec);
  TextInput* editor() const { return editor_; }
  // Every input of the window, in the order they were made.
  std::vector<TextInput*> inputs() const;

  // After a language switch: sets the window title again, then the placeholders of the inputs that
  // follow the language (the editor, the tree filter, the insert palette, the command palette, the
  // new-project title, the chat question, the projects search, the rename field, the project
  // settings fields, the room links and the backup's passphrase fields). The other inputs keep the
  // language they were made in until the next start.
  void relabel_for_language();

 signals:
  // One render pass is due.
  void render_requested();
  // The gate's wait is over and the quit may go on.
  void quit_ready();

 private:
  friend struct test_access::StateAccess;
  // Tells a failed bookkeeping write once, through the toast's own flag.
  friend bool store_bookkeeping(App& app, std::string_view key, std::string_view value);

  // Shows `text` for `seconds`, keeping the pending undo offer and the error flag as they are.
  void flash_inner(std::string_view text, int seconds);

  bool event(QEvent* event) override;

  Features features_;
  // In their order; `~App` lets them go last first, before anything else of `App`.
  std::vector<std::unique_ptr<Feature>> held_;
  Surfaces surfaces_;
  bool pass_requested_ = false;
  // The tasks waiting for the next render pass.
  std::vector<std::function<void()>> after_draw_;
  std::function<bool()> save_editor_;
  std::function<void(int seconds, std::function<void()> fire)> toast_timer_;
  PrefGet pref_reader_;
  QPointer<QWidget> window_;
  QuitState quit_;
  ToastState toast_;
  // The inputs made, each with its spec, in their order.
  std::vector<std::pair<TextInput*, InputSpec>> made_inputs_;
  TextInput* editor_ = nullptr;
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
  auto run = answering(this, std::move(work), std::move(done));
  if (where == Runs::on_own_thread) {
    start_own_thread(std::move(run));
  } else {
    work_pool().start(std::move(run));
  }
}

}  // namespace tessomar_desktop
