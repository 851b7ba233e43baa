#pragma once
// Runs the stand-in companion built beside the tests (and other programs) as whole processes: to
// their end, or streamed line by line so a test can act (kill it) while it works.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/process.h"
#include "common/tests/support.h"

namespace tsm_test {

struct Ran {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A test of the stand-in's commands on a data root of its own: `data_` under a temporary `dir_`,
// which is also HOME, with no script or call log taken from the caller's environment.
class StandinDataTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::filesystem::path data_ = dir_ / "data";
  EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                {"TESSOMAR_STANDIN_LOG", std::nullopt},
                {"HOME", dir_.path().string()},
                {"TESSOMAR_ROOT", data_.string()}};
};

// `program` with `args`; `input` (when given) is its whole standard input, else it reads the null
// device.
Ran run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::optional<std::string>& input = std::nullopt);

// The stand-in with `args`; `input` (when given) is its whole standard input, else it reads the
// null device.
Ran run_standin(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt);
// The same, under the short name the tests of the commands call it by.
inline Ran run(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
  return run_standin(args, input);
}

// Every line of `text` that is a JSON value, in order.
std::vector<nlohmann::json> json_lines(const std::string& text);

// The stand-in started with `args`, read one output line at a time. `input` (when given) is its
// whole standard input, closed after it unless `keep_input_open`; else it reads the null device.
class Streamed {
 public:
  explicit Streamed(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt,
                    bool keep_input_open = false);
  ~Streamed();
  // The next line without its line feed; none at the end of the output.
  std::optional<std::string> next_line();
  // The same, giving up (none) when no line has come within `limit`: a bound for a line that may
  // never come, not a measure of speed.
  std::optional<std::string> next_line(std::chrono::milliseconds limit);
  // Kills the stand-in as the application's cancel does, reads its output to the end and reaps it.
  void kill_and_reap();

 private:
  tessomar_common::process::Child child_;
  std::string pending_;
  bool ended_ = false;
};

// Every entry under `dir` (hidden ones included) as relative paths, sorted.
std::vector<std::string> tree_of(const std::filesystem::path& dir);

// Waits up to `limit` until `done()` holds; whether it did.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::usleep(20'000);
  }
  return true;
}

}  // namespace tsm_test
