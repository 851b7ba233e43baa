// The library refresh's two answers: the companion's list of projects and the open project's
// figures. Each reads whole into its records or fails with a UTF-8 text.

#include <string_view>

#include "common/strict_json.h"
#include "common/utf8.h"
#include "fuzz/fuzz_input.h"
#include "workspace/projects_meta.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace projects = tessomar_workspace::projects;
  namespace utf8 = tessomar_common::utf8;
  using tsm_fuzz::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = projects::read_project_list(text);
  if (list) {
    for (const auto& row : *list) require(utf8::is_valid(row.root), "a listed root is UTF-8");
  } else {
    require(utf8::is_valid(list.error().to_string()), "a list error is UTF-8");
  }
  auto value = tessomar_common::strict_json::parse(text);
  if (!value) return 0;
  auto stats = projects::read_project_stats(*value);
  if (!stats) require(utf8::is_valid(stats.error().to_string()), "a figures error is UTF-8");
  return 0;
}
