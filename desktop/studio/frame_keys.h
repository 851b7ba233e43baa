#pragma once
// The keys the studio frame answers to until the full key tables come: Escape everywhere, and
// Ctrl+1, Ctrl+2 and Ctrl+3 for the wall, the editor and the stitch view, and Ctrl+S to keep a
// moment of the timeline, while a project is open in the studio.

#include <vector>

#include "desktop/keys/keymap.h"

namespace tessomar_desktop {

class App;

namespace studio {

std::vector<KeyBinding> frame_bindings();
// Carries out a bound action; the mode actions do nothing away from the studio.
void run_action(App& app, tessomar::Action action);

}  // namespace studio
}  // namespace tessomar_desktop
