#pragma once
// Notes for whoever runs the program that are not failures of the call that meets them: a start-up
// hint of the profile store, a cleanup that will be tried again. Libraries hand them here and never
// print; the program decides where they go (the companion writes them to its standard error, the
// application to its own). Without a receiver they are dropped. Safe to use from any thread.

#include <functional>
#include <string_view>

namespace tessomar_common::notice {

using Receiver = std::function<void(std::string_view line)>;

// Installs the receiver for the whole process (an empty one drops notes from now on) and returns
// the one it replaces, so a test can put it back.
Receiver set_receiver(Receiver receiver);
// Hands one line (without its line feed) to the receiver.
void post(std::string_view line);

}  // namespace tessomar_common::notice
