// Unsaved text whose card vanished: another program deleted or moved the card's file while the
// editor held text that was not on disk. The text is kept as a file of its own in the data
// root's recovery folder before the editor lets go of the card.

#include <ctime>

#include "common/clock.h"
#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "project/names.h"

namespace tessomar_desktop::save {

namespace {

// "<YYYYMMDD-HHMMSS-mmm> <title>.md": sorted by time, and two copies never share a name.
std::string recovery_name(const std::string& title) {
  const std::uint64_t ms = tessomar_common::now_ms();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return tessomar_project::safe_file_name(std::string(stamp) + "-" + std::to_string(ms % 1000) + " " + title) + ".md";
}

}  // namespace

void Save::keep_recovery_copy(const std::string& title) {
  const auto path = tessomar_common::root() / "recovery" / recovery_name(title);
  if (auto st = tessomar_common::atomic_write_durable(path, text_to_save()); !st) {
    // The text stays in the editor, where the author can still copy it.
    app().flash_err(i18n::trf("toast.recovery_copy_failed", {{"e", i18n::error_text(st.error(), path.string())}}));
    return;
  }
  state_.dirty = false;
  app().editor()->clear();
  app().flash_err(i18n::trf("toast.recovery_copy_kept", {{"path", path.string()}}));
}

}  // namespace tessomar_desktop::save
