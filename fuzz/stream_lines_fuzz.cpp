// The lines the companion streams while it adopts a folder, imports files, or turns a book's cloud
// backup on or off. Any line, and any run of lines, reads into a record or into nothing, and every
// text a record holds is UTF-8.

#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "desktop/jobs/jobs.h"
#include "desktop/library/stream_lines.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace jobs = tessomar_desktop::jobs;
  using tessomar_desktop::FailureKind;
  namespace library = tessomar_desktop::library;
  namespace utf8 = tessomar_common::utf8;
  using tsm_fuzz::require;
  tsm_fuzz::Input in(data, size);
  const bool ok = (in.byte() & 1) != 0;
  // The lines of one stream are cut at NUL bytes, so a run of lines reads as the window reads it.
  std::vector<std::string> lines;
  while (!in.empty()) {
    const std::string_view line = in.text();
    (void)library::read_init_line(line);
    if (auto imported = library::read_import_line(line); imported && imported->items) {
      for (const auto& item : *imported->items) require(utf8::is_valid(item.src), "an imported item's path is UTF-8");
    }
    lines.emplace_back(utf8::lossy(line));
  }
  for (const jobs::StreamEnd& end : {jobs::read_backup_on_end(ok, lines), jobs::read_backup_off_end(ok, lines)}) {
    if (end) {
      require(utf8::is_valid(end.value().lineage), "a receipt's lineage is UTF-8");
      continue;
    }
    require(utf8::is_valid(end.error().message), "a stream's failure is UTF-8");
    require(end.error().code.has_value() == (end.error().kind == FailureKind::refused),
            "a failure carries a code exactly when the companion refused");
  }
  return 0;
}
