#pragma once
// The quit gate's part of the window state; the gate itself belongs to the composition root
// (desktop/main/quit_gate.h).

namespace tessomar_desktop {

struct QuitState {
  // A held quit waits for the cancelled backup step to be reaped.
  bool waiting = false;
  // A quit found the editor's save failing once (its error toast is on screen); the next quit
  // request goes through, so a save that keeps failing cannot keep the application open.
  bool save_failed = false;
};

}  // namespace tessomar_desktop
