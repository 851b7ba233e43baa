/*
 * Supplies the rows of the status menu and registers the menu as a surface of the window. The rows
 * are built from the open menu's card id and the session's card list, and picking one goes through
 * Cards::set_card_status.
 */
#include "desktop/cards/status_menu.h"

#include <optional>
#include <string>
#include <vector>

#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cards/cards.h"
#include "desktop/components/popup_menu.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/menu_surface.h"
#include "desktop/shell/shell.h"
#include "project/status.h"

namespace tessomar_desktop::cards {

namespace {

std::vector<MenuRow> status_menu_rows(const App& app, App& ops) {
  std::vector<MenuRow> rows;
  const StatusMenu* menu = app.shell().menus().get<StatusMenu>();
  if (!menu) return rows;
  const std::string id = menu->card_id;
  const Card* c = app.session().card(id);
  using tessomar_project::CardStatus;
  // A card without a status, or one no longer in the list, gets the check mark on the default
  // status.
  const std::string current = c && c->status ? *c->status : std::string(status_word(tessomar_project::kDefaultStatus));
  for (CardStatus status : tessomar_project::kCardStatuses) {
    const std::string word(status_word(status));
    // The default status is passed on as no status at all, so picking its row clears the card's
    // status.
    std::optional<std::string> chosen =
        status == tessomar_project::kDefaultStatus ? std::nullopt : std::optional<std::string>(word);
    // id and chosen are captured by value because the row outlives this call; ops is held by
    // reference and must outlive the row.
    rows.push_back({ui::qs(i18n::status_label(word)), word == current,
                    [&ops, id, chosen] { ops.cards().set_card_status(id, chosen); }});
  }
  return rows;
}

}  // namespace

void add_status_menu(Surfaces& window, App& ops) {
  window.add(menu_surface<StatusMenu>("status menu", "status", 180, [](App& a) { a.shell().close_status_menu(); },
                                      [&ops](const App& app, const StatusMenu&) { return status_menu_rows(app, ops); }));
}

}  // namespace tessomar_desktop::cards
