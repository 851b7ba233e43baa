#pragma once
// The process entry of the application: the language and the command line (help, the version and
// refused options end the process before any display is needed), the platform application, the
// handler of handed-over links, then the start closure (diagnostics, key dispatcher, the main
// window, and a notice of what is wrong with the data folder).

#include "desktop/look/layout_prefs.h"

namespace tessomar_desktop {

// Runs the application; returns its exit status once it has quit. A second launch hands its
// arguments to the running instance and returns 0 at once.
int run_application(int argc, char** argv, PrefGet prefs);

// True exactly when the stored `lang` preference is the two characters "en".
bool english_from_pref(const std::optional<std::string>& value);

}  // namespace tessomar_desktop
