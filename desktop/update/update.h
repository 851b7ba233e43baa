#pragma once
// The self-update: checking the manifest, downloading and verifying a newer build, installing it
// over the install root and relaunching, and the automatic loop that checks at start-up and four
// hours after each pass and installs a newer build by itself, after which the author restarts. The
// loop fetches only an archive whose manifest names a size within `updater::kAskAbove`; a larger
// one, one of unnamed size, and one it could not take (refused, broken off) are offered in the
// update row with the reason, for the author's own download. A failed check stays silent.
//
// The work runs off the UI thread; the state changes on it. A relaunch leaves through the quit
// gate: the editor saved (or nothing happens), room sessions stopped, the instance socket released
// so the new process does not hand itself to this one, then the new process started and this one
// ended. Without a configured update server nothing is checked and the row says so.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "desktop/app/feature.h"
#include "desktop/update/update_state.h"
#include "desktop/update/updater.h"

namespace tessomar_desktop::update {

// The preference that names the update server (its manifest is kManifestPath below it).
inline constexpr const char* kServerPref = "update_server";
// The wait between two passes of the automatic loop.
inline constexpr int kLoopSeconds = 14400;

// The blocking work of the update, run off the UI thread; tests put their own here.
struct UpdateWorks {
  std::function<Fallible<updater::CheckOutcome>(const std::string& server)> check;
  std::function<Fallible<std::filesystem::path>(const updater::Release&, const std::filesystem::path& dir)> download;
  std::function<Fallible<std::filesystem::path>(const std::filesystem::path& archive,
                                                const std::optional<std::filesystem::path>& root)>
      install;
};
// Over the network and the disk, with the running version.
UpdateWorks real_works();

class Update : public Feature {
 public:
  explicit Update(App& app);

  const UpdateState& state() const { return state_; }
  UpdateRow row() const;
  // The configured update server; none when the preference is unset or blank.
  std::optional<std::string> server() const;

  // Finds the install root from the running program (once, at start-up) and removes the build an
  // earlier installation left beside it when `clean` (this process is the one instance).
  void remember_install_root(bool clean);

  void check_update();
  void download_update();
  void install_update();
  // The installed state's restart; also what follows a finished installation.
  void restart();
  // The next step in one click: restart, install, check or download as the state stands.
  void advance_update();
  // Starts the automatic loop; called once at start-up.
  void auto_update_check();
  // The staging folder under the data root, cleared of earlier update files.
  std::filesystem::path staging_dir();

  UpdateWorks works = real_works();
  // Schedules the loop's next pass after `ms`; tests run it by hand.
  std::function<void(int ms, std::function<void()> fire)> loop_timer;
  // Starts `program` on its own; a failure's text is the system's description.
  std::function<Fallible<void>(const std::filesystem::path& program)> launch;
  // Ends this process after a relaunch (the quit path; the composition root connects it).
  std::function<void()> quit;
  // The quit gate: true when the quit is held back while a backup step finishes (the relaunch then
  // waits for `App::quit_ready`).
  std::function<bool()> hold_quit;
  // Stops (false) or resumes (true) listening on the instance socket; the composition root connects it.
  std::function<void(bool listen)> instance_socket;

 private:
  friend struct test_access::StateAccess;

  void apply_check_outcome(Fallible<updater::CheckOutcome> result);
  void relaunch();
  void loop_pass();
  void loop_again();
  // The loop found `release` and did not install it (`why`): it is offered to the author in the
  // found state, unless the author's own update work is under way or done.
  void offer(const updater::Release& release, i18n::Phrase why);
  std::filesystem::path lock_file() const;

  UpdateState state_;
};

}  // namespace tessomar_desktop::update
