// The pick made in the card status menu: the card's status written to its project.

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "project/status.h"

namespace tessomar_desktop {

using cards::Cards;

namespace {

// A draft and no status compare equal.
std::optional<std::string> compared(const std::optional<std::string>& status) {
  if (!status || *status == tessomar_project::status_word(tessomar_project::kDefaultStatus)) return std::nullopt;
  return status;
}

}  // namespace

void Cards::set_card_status(const std::string& id, const std::optional<std::string>& status) {
  const Card* c = app().session().card(id);
  const std::optional<std::string> current = c ? compared(c->status) : std::nullopt;
  // Picking the status the card already has only closes the menu, with no write and no toast. No
  // status against the default word counts as equal, since compared turns both into nullopt.
  if (current == compared(status)) {
    app().shell().close_status_menu();
    return;
  }
  if (!app().session().project()) return;
  // A failed write returns here with the menu still open and the card list not reloaded.
  if (tessomar_common::Status written = app().session().project()->set_status(id, status); !written) {
    app().flash_err(i18n::trf("toast.status_set_failed", {{"e", written.error().message()}}));
    return;
  }
  // The reload makes the list show the written status; c came from the list before it and must not
  // be used from here on.
  app().session().reload();
  app().shell().close_popup<StatusMenu>();
  // The raw argument decides the toast: nullopt, which the default row sends, reports the status
  // as cleared.
  if (status) {
    app().flash(i18n::trf("toast.status_set", {{"s", i18n::status_label(*status)}}));
  } else {
    app().flash(i18n::tr("toast.status_cleared"));
  }
}

}  // namespace tessomar_desktop
