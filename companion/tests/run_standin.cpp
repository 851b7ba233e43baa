/*
 * Runs programs as child processes for the tests and hands back what they print. run_program waits
 * for the end and collects everything, while Streamed reads line by line from a child that is
 * still running. Streamed keeps unread bytes in pending_ and the end of output in ended_, which
 * both forms of next_line share, and its destructor kills a child that was not reaped.
 */
#include "companion/tests/run_standin.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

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
  // Both drains must be running before the input is written. Otherwise a child that fills its
  // output pipe would stop reading, and both sides would wait on each other.
  auto out = process::drain_thread(std::move(child->out), 1 << 20);
  auto err = process::drain_thread(std::move(child->err), 1 << 20);
  if (input) (void)tessomar_common::write_all(child->in.get(), *input);
  // Closing the pipe is the child's end of input; a child that reads to the end would keep the
  // wait below from returning.
  child->in.reset();
  auto status = process::wait_blocking(child->pid);
  Ran r;
  // A child ended by a signal, or a failed wait, gives -1.
  r.exit_code = status && WIFEXITED(status->raw) ? WEXITSTATUS(status->raw) : -1;
  r.out = process::join_drain(out)->bytes;
  r.err = process::join_drain(err)->bytes;
  return r;
}

Ran run_standin(const std::vector<std::string>& args, const std::optional<std::string>& input) {
  return run_program(TSM_STANDIN_PATH, args, input);
}

std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Parsing without exceptions lets lines that are not JSON be skipped.
    auto v = nlohmann::json::parse(line, nullptr, false);
    if (!v.is_discarded()) out.push_back(std::move(v));
  }
  return out;
}

Streamed::Streamed(const std::vector<std::string>& args, const std::optional<std::string>& input,
                   bool keep_input_open) {
  auto child = process::spawn(TSM_STANDIN_PATH, args, input ? process::Stdin::pipe : process::Stdin::null);
  EXPECT_TRUE(child.ok());
  if (!child.ok()) return;
  child_ = std::move(child).value();
  if (input) (void)tessomar_common::write_all(child_.in.get(), *input);
  if (!keep_input_open) child_.in.reset();
}

Streamed::~Streamed() {
  if (child_.pid > 0) kill_and_reap();
}

std::optional<std::string> Streamed::next_line() {
  // Only text closed by a newline is returned; an unfinished last line stays in pending_.
  for (;;) {
    if (auto nl = pending_.find('\n'); nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    if (ended_) return std::nullopt;
    char buf[4096];
    ssize_t n = ::read(child_.out.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      continue;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

// No value means the limit passed or the output ended. Bytes read before a timeout stay in
// pending_ for the next call.
std::optional<std::string> Streamed::next_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_ && pending_.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{child_.out.get(), POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    char buf[4096];
    ssize_t got = ::read(child_.out.get(), buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ended_ = true;
    else pending_.append(buf, static_cast<std::size_t>(got));
  }
  // Cannot block: a newline is already buffered or the output has ended.
  return next_line();
}

void Streamed::kill_and_reap() {
  if (child_.pid <= 0) return;
  ::kill(child_.pid, SIGKILL);
  // Reads until the pipe closes, before the child is reaped.
  while (next_line()) {
  }
  (void)process::wait_blocking(child_.pid);
  // Makes a later call, including the destructor's, do nothing.
  child_.pid = -1;
}

std::vector<std::string> tree_of(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    out.push_back(std::filesystem::relative(e.path(), dir).string());
  // Directory iteration has no set order, so sorting makes results comparable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tsm_test
