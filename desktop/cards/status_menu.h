#pragma once
// The status menu of a card: one row per status, a check mark on the card's own.

namespace tessomar_desktop {
class App;
class Surfaces;
}  // namespace tessomar_desktop

namespace tessomar_desktop::cards {

// Adds the status menu to the window's surfaces; its rows' choices run on `ops`.
void add_status_menu(Surfaces& window, App& ops);

}  // namespace tessomar_desktop::cards
