// The dry run's answer before a folder is made a project: the window shows its counts and formats
// in the confirmation. Reading must end in the whole record or an error whose text is UTF-8.

#include <string_view>

#include "common/utf8.h"
#include "fuzz/fuzz_input.h"
#include "project/precheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tsm_fuzz::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto precheck = tessomar_project::model::read_precheck_text(text);
  if (!precheck) {
    require(tessomar_common::utf8::is_valid(precheck.error().to_string()), "a precheck error is UTF-8");
    return 0;
  }
  for (const auto& [format, count] : precheck->formats) {
    require(tessomar_common::utf8::is_valid(format), "a format name is UTF-8");
    (void)count;
  }
  return 0;
}
