/*
 * Drives the self-update from looking for a release to restarting into it. The author's steps and
 * an automatic loop share one `state_`: a check, download or installation runs a copied function
 * from `works` in a background task, and its completion callback writes the outcome into `state_`
 * and calls changed(). `busy` marks a step the author started; the loop leaves it alone and offers
 * a release only when the author has nothing under way. remember_install_root() has to come before
 * an installation or restart that needs the install root. Once `installed` is set, the loop ends
 * and a restart is the next step.
 */
#include <QProcess>
#include <QTimer>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/app/quit_gate.h"
#include "desktop/app/version.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/rooms.h"
#include "desktop/settings/engine_records.h"
#include "desktop/shell/single_instance.h"
#include "desktop/update/install.h"
#include "desktop/update/net.h"
#include "desktop/update/update.h"

namespace tessomar_desktop::update {

namespace fs = std::filesystem;

namespace {

// One installation at a time for this user: the lock lives in the user's private runtime folder,
// else in the data root.
fs::path install_lock_path() {
  if (std::optional<std::string> socket = instance_socket_path()) {
    // The lock sits next to the single-instance socket, so only the folder is taken from the
    // socket's path.
    return fs::path(*socket).parent_path() / "install.lock";
  }
  return tessomar_common::root() / ".tessomar-desktop-install.lock";
}

// Why a found release waits for the author's download: its size, or that the manifest names none.
i18n::Phrase ask_text(const updater::Release& release) {
  if (!release.size) return i18n::Phrase::of("update.ask_download_unsized");
  return i18n::Phrase::of("update.ask_download", {i18n::Phrase::arg("size", engines::size_text(*release.size))});
}

// The started program does not depend on this process and goes on after it quits. Success means
// only that the process was started, not that the new build came up.
Fallible<void> start_detached(const fs::path& program) {
  QProcess process;
  process.setProgram(QString::fromStdString(program.string()));
  if (process.startDetached()) return {};
  return Failure::of(FailureKind::not_started, process.errorString().toStdString());
}

}  // namespace

// The production set of blocking operations. Each check and each download makes its own CurlNet,
// so an author's check and one from the loop share no connection object.
UpdateWorks real_works() {
  UpdateWorks works;
  works.check = [](const std::string& server) {
    updater::CurlNet net;
    return updater::check(net, server, kAppVersion);
  };
  works.download = [](const updater::Release& release, const fs::path& dir) {
    updater::CurlNet net;
    return updater::download_and_verify(net, release, dir);
  };
  // The author's installations and the loop's both come through here and so take the same lock
  // path.
  works.install = [](const fs::path& archive, const std::optional<fs::path>& root) {
    return updater::install(archive, root, install_lock_path());
  };
  return works;
}

// `launch` starts out as the real process start and can be replaced before a restart uses it.
Update::Update(App& app) : Feature(app) {
  launch = start_detached;
  // A restart the gate held back goes on with the quit it waited for.
  QObject::connect(&app, &App::quit_ready, &app, [this] {
    // quit_ready by itself does not mean a restart; the flag set by restart() tells a quit that
    // should bring up the new build from a plain one.
    if (state_.relaunch_waiting) relaunch();
  });
}

// The order of the tests is the precedence. After a download both `release` and `ready` are set,
// and the row must be `ready`, not `found`; while `busy` is set, both are hidden behind `working`.
UpdateRow Update::row() const {
  if (state_.installed) return UpdateRow::installed;
  if (state_.busy) return UpdateRow::working;
  if (state_.ready) return UpdateRow::ready;
  if (state_.release) return UpdateRow::found;
  return server() ? UpdateRow::idle : UpdateRow::no_address;
}

// The configured server address without outer white space and trailing slashes, or nothing when
// that leaves no text. " host/base// " becomes "host/base"; kManifestPath brings its own leading
// slash.
std::optional<std::string> Update::server() const {
  if (!app().prefs()) return std::nullopt;
  std::optional<std::string> value = app().pref(kServerPref);
  if (!value) return std::nullopt;
  std::string_view trimmed = tessomar_common::utf8::trim(*value);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Fills either `install_root` or `locate_failure`. A lookup that works but finds no install leaves
// both empty, and restart() then uses its own text. With `clean`, the build left from before the
// last installation is removed in the background; nothing waits for that or reports it.
void Update::remember_install_root(bool clean) {
  Fallible<std::optional<fs::path>> located = updater::locate_install_root();
  if (!located) {
    state_.locate_failure = located.error().shown();
    return;
  }
  state_.install_root = *located;
  if (clean && state_.install_root) {
    app().run_in_background([root = *state_.install_root] {
      updater::remove_previous_build(root);
      return true;
    }, [](App&, bool) {});
  }
}

// Empties the folder of earlier update files each time the path is asked for, so call it only when
// a new download is about to begin. The folder need not exist yet: download_and_verify() creates
// it.
fs::path Update::staging_dir() {
  const fs::path dir = tessomar_common::root() / "updates";
  updater::clear_staging(dir);
  return dir;
}

void Update::check_update() {
  if (state_.busy) return;
  // The running process still carries the old version number and would find the same release
  // again, so no request is made.
  if (state_.installed) {
    state_.status = i18n::Phrase::of("update.installed_restart", {i18n::Phrase::arg("v", *state_.installed)});
    changed();
    return;
  }
  const std::optional<std::string> address = server();
  if (!address) return;
  state_.busy = true;
  state_.status.reset();
  // An archive from an earlier check must not be installed after this one. `release` stays until
  // the outcome arrives, hidden meanwhile by `busy`.
  state_.ready.reset();
  changed();
  app().run_in_background([check = works.check, address = *address] { return check(address); },
                          [this](App&, Fallible<updater::CheckOutcome> result) { apply_check_outcome(std::move(result)); });
}

// Ends the author's check. The old `release` goes whatever the outcome, so a failed check or an
// up-to-date answer leaves no stale offer and the row falls back to `idle`.
void Update::apply_check_outcome(Fallible<updater::CheckOutcome> result) {
  state_.busy = false;
  state_.release.reset();
  if (!result) {
    state_.status = result.error().shown();
  } else {
    const updater::CheckOutcome& outcome = *result;
    if (std::holds_alternative<updater::UpToDate>(outcome)) {
      state_.status = i18n::Phrase::of("update.up_to_date");
    } else if (auto* pending = std::get_if<updater::PendingPlatform>(&outcome)) {
      // A newer version exists but has no build for this platform: the status names it, and with
      // `release` empty there is no download to offer.
      state_.status = i18n::Phrase::of("update.pending_platform", {i18n::Phrase::arg("v", pending->version)});
    } else {
      state_.release = std::get<updater::Available>(outcome).release;
      state_.status.reset();
      // The text only informs. download_update() does not ask again, since starting it is the
      // author's word.
      if (updater::needs_authors_word(*state_.release)) state_.status = ask_text(*state_.release);
    }
  }
  changed();
}

// Fetches the found release. `release` is kept on both outcomes: after a failure it lets the
// author try again, and after a success install_update() reads the version from it.
void Update::download_update() {
  if (!state_.release || state_.busy) return;
  state_.busy = true;
  state_.status = i18n::Phrase::of("update.downloading", {i18n::Phrase::arg("v", state_.release->version)});
  changed();
  app().run_in_background(
      [download = works.download, release = *state_.release, dir = staging_dir()] { return download(release, dir); },
      [this](App&, Fallible<fs::path> result) {
        state_.busy = false;
        if (!result) {
          state_.status = result.error().shown();
        } else {
          state_.ready = result->string();
          state_.status = i18n::Phrase::of("update.ready");
        }
        changed();
      });
}

// Installs the archive in `ready`. A failure leaves `ready` in place, so the same archive can be
// tried again without another download.
void Update::install_update() {
  if (!state_.ready || state_.busy) return;
  state_.busy = true;
  state_.status = i18n::Phrase::of("update.installing");
  changed();
  app().run_in_background(
      [install = works.install, archive = fs::path(*state_.ready), root = state_.install_root] { return install(archive, root); },
      [this](App&, Fallible<fs::path> result) {
        state_.busy = false;
        if (!result) {
          state_.status = result.error().shown();
          changed();
          return;
        }
        // From here the build on disk is the new one: should the relaunch not happen now, the author
        // restarts from the installed state.
        state_.installed = state_.release ? state_.release->version : std::string();
        // Dropped only after the version has been read from it.
        state_.release.reset();
        state_.ready.reset();
        state_.status.reset();
        changed();
        // Comes last because it may end the program; if it stops early, the row already offers the
        // restart.
        restart();
      });
}

// Restarts into the installed build, now or after a quit that is being held back. It can be called
// again whenever an attempt stopped early.
void Update::restart() {
  if (!state_.install_root) {
    state_.status = state_.locate_failure.value_or(i18n::Phrase::of("update.err_not_in_app"));
    changed();
    return;
  }
  App& a = app();
  // With a quit already waiting, hold_quit() is not called a second time. In both cases the
  // relaunch comes later, from the quit_ready handler.
  if (a.quit().waiting || hold_quit()) {
    state_.relaunch_waiting = true;
    return;
  }
  // Unsaved text is never left behind: a save that fails has told the author why, and nothing ends.
  if (!a.save_editor()) return;
  relaunch();
}

// Starts the new build and quits this one. The order matters: sessions end and the instance socket
// goes quiet before the new process starts, and this one quits only after that start succeeded.
void Update::relaunch() {
  state_.relaunch_waiting = false;
  app().rooms().stop_all_sessions();
  // Still listening, this process would take the new one's hand-over and the new one would end.
  if (instance_socket) instance_socket(false);
  if (Fallible<void> launched = launch(*state_.install_root / std::string(updater::kProgramName)); !launched) {
    // This process stays after all, so it listens for hand-overs again. `installed` is still set,
    // which keeps the restart on offer.
    if (instance_socket) instance_socket(true);
    state_.status = i18n::Phrase::of("update.err_relaunch", {i18n::Phrase::arg("e", launched.error().shown())});
    app().flash_err(state_.status->text());
    changed();
    return;
  }
  if (quit) quit();
}

// One entry point that takes whatever step comes next. From an empty state, successive calls
// check, download and install, and a successful installation goes on to the restart by itself.
void Update::advance_update() {
  if (state_.installed) {
    restart();
  } else if (state_.busy) {
    return;
  } else if (state_.ready) {
    install_update();
  } else if (!state_.release) {
    check_update();
  } else {
    download_update();
  }
}

// Starts the loop, which then keeps itself going. Each call would start another loop beside the
// first, so call it once.
void Update::auto_update_check() { loop_pass(); }

// One round of the automatic update. Every ending arms the next round through loop_again() except
// an installed build, after which there is nothing to look for until the restart.
void Update::loop_pass() {
  if (state_.installed) return;
  const std::optional<std::string> address = server();
  // The loop stays alive without an address, so a server set later is picked up in a following
  // round.
  if (!address) {
    loop_again();
    return;
  }
  app().run_in_background([check = works.check, address = *address] { return check(address); },
                          [this](App&, Fallible<updater::CheckOutcome> result) {
                            // A failed check and an answer without a build both pass silently
                            // here: the author did not ask, so no status is written.
                            auto* available = result ? std::get_if<updater::Available>(&*result) : nullptr;
                            if (available == nullptr) {
                              loop_again();
                              return;
                            }
                            // Copied because `available` points into `result`, which does not
                            // outlive this callback, while the next task still needs the release.
                            const updater::Release release = available->release;
                            // A large archive, or one of unnamed size, is the author's to fetch.
                            if (updater::needs_authors_word(release)) {
                              offer(release, ask_text(release));
                              loop_again();
                              return;
                            }
                            // Download and installation form one task, so the loop never sets
                            // `ready` and the row does not show a half-finished step. The first
                            // failure ends the task and becomes its result.
                            app().run_in_background(
                                [works = works, release, dir = staging_dir(),
                                 root = state_.install_root]() -> Fallible<std::string> {
                                  Fallible<fs::path> archive = works.download(release, dir);
                                  if (!archive) return std::move(archive).error();
                                  Fallible<fs::path> installed = works.install(*archive, root);
                                  if (!installed) return std::move(installed).error();
                                  return release.version;
                                },
                                [this, release](App&, Fallible<std::string> installed) {
                                  // Unlike install_update(), this does not restart: the author may
                                  // be in the middle of work, and the row now offers the restart.
                                  if (installed) {
                                    state_.installed = *installed;
                                    state_.release.reset();
                                    state_.ready.reset();
                                    changed();
                                    return;
                                  }
                                  // What the loop could not do becomes an offer with the reason
                                  // beside it, and the author can try by hand.
                                  offer(release, installed.error().shown());
                                  loop_again();
                                });
                          });
}

// Puts a release found by the loop into the author's state, or drops it without a word when the
// author is further along.
void Update::offer(const updater::Release& release, i18n::Phrase why) {
  // What the author is doing with the update comes first.
  if (state_.busy || state_.ready || state_.installed) return;
  state_.release = release;
  state_.status = std::move(why);
  changed();
}

// Arms a single shot, in milliseconds. Since a round calls this only when it has finished, rounds
// of one loop do not overlap. `loop_timer` replaces the Qt timer when set.
void Update::loop_again() {
  auto fire = [this] { loop_pass(); };
  if (loop_timer) {
    loop_timer(kLoopSeconds * 1000, std::move(fire));
  } else {
    QTimer::singleShot(kLoopSeconds * 1000, &app(), std::move(fire));
  }
}

}  // namespace tessomar_desktop::update
