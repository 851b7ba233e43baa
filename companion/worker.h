#pragma once
// Commands that must leave a folder as it was when they are cancelled. The application cancels a
// streamed command by killing it outright, which leaves a process no chance to undo anything, so
// such a command does its work in a child process: when the parent dies the system signals the
// child at once, the child stops writing to the shared output (so the application sees the stream
// end without waiting for it) and the work, checking cancel_requested() between its steps, undoes
// what it did before it ends. Interrupting the command from a terminal cancels it the same way.

#include <functional>

namespace tessomar_standin {

// Runs `work` in a child process and gives its exit code. When no child can be started the work
// runs in this process, without the protection.
int run_in_worker(const std::function<int()>& work);

// Whether the command has been cancelled (always false outside a worker).
bool cancel_requested();

}  // namespace tessomar_standin
