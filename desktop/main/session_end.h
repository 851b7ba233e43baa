#pragma once
// The session's end. A logout, a shutdown or `kill` sends SIGTERM (a closed terminal SIGHUP), and
// the session manager asks the application to keep its data before it ends: each of these keeps the
// typed text before the process ends, as the window's own quit does.

class QApplication;

namespace tessomar_desktop {

class App;

// Routes SIGTERM and SIGHUP through the quit gate and the session manager's request through the
// same save. The signal handler only writes to a pipe the event loop reads, so everything the end
// does runs on the UI thread. Called once, before the event loop starts.
void end_with_the_session(QApplication& qapp);

// What a session's end does once the UI thread has it: the editor's text saved, or journaled where
// the next start offers it back when the save cannot be made; then the quit through the gate, which
// may wait for a cloud-backup step for at most the gate's bound. `quit` false keeps the application
// running (the session manager ends it later).
void end_session(App& app, bool quit);

}  // namespace tessomar_desktop
