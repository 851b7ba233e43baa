#pragma once
// Runs the stand-in companion built beside the tests (and other programs) as whole processes.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tsm_test {

struct Ran {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// `program` with `args`; `input` (when given) is its whole standard input, else it reads the null
// device.
Ran run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::optional<std::string>& input = std::nullopt);

// The stand-in with `args`; `input` (when given) is its whole standard input, else it reads the
// null device.
Ran run_standin(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt);

}  // namespace tsm_test
