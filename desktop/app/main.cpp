/*
 * Runs the application, once the heap restart has had its turn, with the workspace store answering
 * preference reads.
 */
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app/startup.h"
#include "platform/heap.h"
#include "workspace/store.h"

int main(int argc, char** argv) {
  platform::restart_with_huge_page_heap(argv);
  return tessomar_desktop::run_application(
      argc, argv, [](std::string_view key) { return tessomar_workspace::pref_get(key); });
}
