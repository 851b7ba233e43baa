#pragma once
// The keys of the window: the key tables installed into the one dispatcher, each bound action
// carried out on `App`, and the studio's own listener that looks at a key before any binding (the
// previous and next card).

#include <functional>
#include <string>
#include <vector>

#include "desktop/keys/keymap.h"

class QKeyEvent;

namespace tessomar_desktop {

class App;

namespace studio {

// Installs the input table's bindings, then the bound table's, with the handlers below; `app`
// answers the window's `App`, or null before the window exists.
void install_keys(KeyDispatcher& keys, std::function<App*()> app);
// Carries out a bound action. The studio's actions do nothing unless a project is open in it.
void run_action(App& app, tessomar::Action action);
// The studio's listener: with the studio on the key's path, no overlay open and no rename
// pending, the previous- and next-card chords open the neighbouring card (a held key moves one
// card only). True when the key was taken.
bool studio_key_listener(App& app, const QKeyEvent& event, const std::vector<std::string>& path);

}  // namespace studio
}  // namespace tessomar_desktop
