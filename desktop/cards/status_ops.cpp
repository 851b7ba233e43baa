// The pick made in the card status menu: the card's status written to its project.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "project/status.h"

namespace tessomar_desktop {

namespace {

// A draft and no status compare equal.
std::optional<std::string> compared(const std::optional<std::string>& status) {
  if (!status || *status == tessomar_project::status_word(tessomar_project::kDefaultStatus)) return std::nullopt;
  return status;
}

}  // namespace

void App::set_card_status(const std::string& id, const std::optional<std::string>& status) {
  const Card* c = session().card(id);
  const std::optional<std::string> current = c ? compared(c->status) : std::nullopt;
  if (current == compared(status)) {
    shell().close_status_menu();
    return;
  }
  if (!session().project()) return;
  if (tessomar_common::Status written = session().project()->set_status(id, status); !written) {
    flash_err(i18n::trf("toast.status_set_failed", {{"e", written.error().message()}}));
    return;
  }
  session().reload();
  shell().close_popup<StatusMenu>();
  if (status) {
    flash(i18n::trf("toast.status_set", {{"s", i18n::status_label(*status)}}));
  } else {
    flash(i18n::tr("toast.status_cleared"));
  }
}

}  // namespace tessomar_desktop
