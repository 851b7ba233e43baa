#pragma once
// Runs the built stand-in program as the application would: arguments, optional standard input,
// and both output streams read to their end.

#include <sys/wait.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/process.h"

namespace tsm_test {

struct Ran {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline Ran run_standin(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
  namespace process = tessomar_common::process;
  auto child = process::spawn(TSM_STANDIN_PATH, args, input ? process::Stdin::pipe : process::Stdin::null);
  EXPECT_TRUE(child.ok());
  auto out = process::drain_thread(std::move(child->out), 1 << 24);
  auto err = process::drain_thread(std::move(child->err), 1 << 20);
  if (input) process::write_all(child->in.get(), *input);
  child->in.reset();
  auto status = process::wait_blocking(child->pid);
  Ran r;
  r.exit_code = status && WIFEXITED(status->raw) ? WEXITSTATUS(status->raw) : -1;
  r.out = process::join_drain(out)->bytes;
  r.err = process::join_drain(err)->bytes;
  return r;
}

}  // namespace tsm_test
