#pragma once
// Escape: the window's one chain of what a press closes, over every feature's public operations.

namespace tessomar_desktop {

class App;

// Closes the one topmost thing that is open: menus and confirmations before dialogs, dialogs
// before the studio overlay, the overlay before the side panels, those before focus mode and the
// card multi-selection. False when nothing was open.
bool close_topmost(App& app);

}  // namespace tessomar_desktop
