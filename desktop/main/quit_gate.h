#pragma once
// The quit path. The application quits through two doors only (the window's close button without a
// tray, and the tray's Quit item); both ask `may_really_quit` first.

#include <chrono>

namespace tessomar_desktop {

class App;

// True when the caller may quit now: the quit gate lets it through and the editor has been saved.
// When the gate holds the quit back (a cloud-backup step is finishing) the application is brought
// forward and the quit happens by itself once the step has been reaped (at most 15 s later).
// A caller that gets true stops the room sessions and quits (`quit_application`).
bool may_really_quit();

// The gate: true when a quit must be held back because a cloud-backup step is running; it then
// cancels the step once, starts the background wait (which emits `App::quit_ready` when it is
// over) and shows the wait toast.
bool hold_quit_once(App& app);
// True when the editor is saved for a quit, or when its save already failed for an earlier quit
// (so a save that keeps failing cannot keep the application open).
bool saved_for_quit(App& app);

// Stops every live room session and quits the application.
void quit_application();

// The longest wait for a cancelled backup child before the quit goes on anyway (15 s); tests
// shorten it.
std::chrono::milliseconds quit_wait_limit();
void set_quit_wait_limit(std::chrono::milliseconds limit);

}  // namespace tessomar_desktop
