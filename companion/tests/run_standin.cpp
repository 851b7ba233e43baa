#include "companion/tests/run_standin.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "common/process.h"

namespace tsm_test {

namespace process = tessomar_common::process;

Ran run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::optional<std::string>& input) {
  auto child = process::spawn(program, args, input ? process::Stdin::pipe : process::Stdin::null);
  if (!child.ok()) {
    ADD_FAILURE() << "cannot start " << program << ": " << child.error().to_string();
    return {};
  }
  auto out = process::drain_thread(std::move(child->out), 1 << 20);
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

Ran run_standin(const std::vector<std::string>& args, const std::optional<std::string>& input) {
  return run_program(TSM_STANDIN_PATH, args, input);
}

}  // namespace tsm_test
