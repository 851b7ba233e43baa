// The stand-in companion program `tessomar`: answers the commands the application sends, in the
// argument order and JSON records it expects, so every feature can run and be tested here.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "common/fs.h"
#include "common/notice.h"
#include "companion/ai_commands.h"
#include "companion/cli.h"
#include "companion/commands.h"
#include "companion/script.h"
#include "platform/fs.h"

namespace {

std::string read_all_stdin() {
  auto input = tessomar_common::read_fd(0);
  return input ? std::move(*input) : std::string();
}

int run(int argc, char** argv) {
  using namespace tessomar_standin;
  // The libraries' notes are the companion's own lines on standard error.
  tessomar_common::notice::set_receiver([](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  // Tests run as the superuser, whom permission bits never stop; this lets a test see the stand-in
  // refused a card as its author would be.
  if (const char* v = std::getenv("TESSOMAR_STANDIN_OWNER_READS"); v && *v == '1') platform::read_as_owner();
  Call call;
  call.args.assign(argv + 1, argv + argc);

  ScriptLookup script = find_script_entry(call.args);
  if (script.failure) {
    report(*script.failure);
    return script.failure->exit_code;
  }
  // A person typing at a terminal gets an answer without having to end the input first.
  // A streamed run's input stays open until the caller asks it to stop.
  if (entry_reads_stdin(script.entry) && !::isatty(0) && (script.entry || !holds_input_open(call.args)))
    call.input = read_all_stdin();
  log_call(call.args, call.input);
  if (script.entry) return play(*script.entry, call.input);

  if (auto failure = parse_globals(call)) {
    report(*failure);
    return failure->exit_code;
  }
  return dispatch(call);
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever a command meets (a record too deep to parse, memory that ran out over a file someone
  // planted) ends it with an error the caller can read, never with an abort.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    tessomar_standin::report({"internal.out_of_memory", "内存不够，这一步没有做完。"});
  } catch (const std::exception& e) {
    tessomar_standin::report({"internal.failed", std::string("这一步没有做完：") + e.what()});
  }
  return tessomar_standin::kExitFailed;
}
