#pragma once
// The self-update's part of the window state.

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/i18n/phrase.h"
#include "desktop/update/updater.h"

namespace tessomar_desktop {

struct UpdateState {
  // A newer build found by the last check the author started, not yet installed.
  std::optional<updater::Release> release;
  // The verified archive in the staging folder, waiting to be installed.
  std::optional<std::string> ready;
  // The version of a build installed in place; the running process is still the old one.
  std::optional<std::string> installed;
  // The last status or failure of an operation the author started, worded when shown.
  std::optional<i18n::Phrase> status;
  // A check, download or installation the author started is running.
  bool busy = false;
  // The install root, found once at start-up (none outside an install), or why it could not be
  // looked for.
  std::optional<std::filesystem::path> install_root;
  std::optional<i18n::Phrase> locate_failure;
  // A restart waits for the quit the gate held back.
  bool relaunch_waiting = false;
};

// What the update row shows, in this order of precedence.
enum class UpdateRow { installed, working, ready, found, idle, no_address };

}  // namespace tessomar_desktop
