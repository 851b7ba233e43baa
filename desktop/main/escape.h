#pragma once
// Escape: the window's one walk of what a press closes, over the steps and surfaces the features
// added to the window.

namespace tessomar_desktop {

class App;

// Closes the one topmost thing that is open: what is drawn in place (a menu, a rename) before the
// surfaces, those topmost first, then the screen's own answer, the studio overlay, the side
// panels, focus mode and the cards picked together. False when nothing was open.
bool close_topmost(App& app);

}  // namespace tessomar_desktop
