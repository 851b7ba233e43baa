#pragma once
// One-time work that the first open of a fresh process would otherwise do inside its own turns of
// the event loop: the store's first open, the prose font's first lookup and shaping, the first
// style polish of the studio's widgets. Done ahead, one short step per turn, so that no turn of
// that open holds the window for longer than a frame.

#include <QObject>

#include <functional>
#include <vector>

namespace tessomar_desktop {

using WarmStep = std::function<void()>;

// Runs `steps` in order on `context`'s thread, each in a turn of its own started by a zero-time
// timer, the first after the current turn. Steps not yet run when `context` goes are dropped.
void run_one_per_turn(QObject& context, std::vector<WarmStep> steps);

}  // namespace tessomar_desktop
