// The list of old copies a library move still has to remove, read back from the move's target
// folder by the next run. Any text gives pairs of texts; pairs written again read back the same.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input.h"
#include "workspace/migrate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tsm_fuzz::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto pairs = tessomar_workspace::read_pending_removals(text);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [from, to] : pairs) list.push_back({from, to});
  require(tessomar_workspace::read_pending_removals(list.dump()) == pairs, "pairs read back as they were written");
  return 0;
}
