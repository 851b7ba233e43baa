#pragma once
// The quit path. The application quits through two doors only (the window's close button without a
// tray, and the tray's Quit item); both ask `放行真退出吗` first.

namespace tessomar_desktop {

// True when the caller may quit now: the quit gate lets it through and the editor has been saved.
// When the gate holds the quit back (a cloud-backup step is finishing) the application is brought
// forward and the quit happens by itself once the step has been reaped (at most 15 s later).
// A caller that gets true stops the room sessions and quits (`quit_application`).
bool 放行真退出吗();

// Stops every live room session and quits the application.
void quit_application();

}  // namespace tessomar_desktop
