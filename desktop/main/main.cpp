#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/notice.h"
#include "desktop/main/startup.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "platform/memory.h"
#include "workspace/store.h"

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  // Each open of a project allocates its card list and index anew and frees the last one's: kept
  // for reuse, that memory is not faulted in again, a page at a time, by the next open.
  platform::reuse_freed_memory();
  // The libraries' notes (start-up hints of the store, sweep failures) go where a person running
  // the application from a terminal sees them.
  tessomar_common::notice::set_receiver([](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  return tessomar_desktop::run_application(
      argc, argv, [](std::string_view key) { return tessomar_workspace::pref_get(key); });
}
