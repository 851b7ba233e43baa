#pragma once
// What the command line asks of a launch, read before any window or display is needed: help and
// the version are printed and the process ends; anything else that looks like an option is refused.
// The positional arguments (paths, `tessomar://` links) are what the launch opens.

#include <QStringList>

#include <string>
#include <vector>

namespace tessomar_desktop {

struct CommandLine {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  // For help and version the text for standard output; for a refusal the lines for standard error.
  std::string output;
  // 0 for help and version, 2 for a refusal.
  int exit_code = 0;
  std::vector<std::string> items;
};

// Reads the arguments, the program's own name first. The options the platform layer takes itself
// (-platform, -style, ...) are accepted and passed over.
CommandLine read_command_line(const QStringList& args);

}  // namespace tessomar_desktop
