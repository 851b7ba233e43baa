// The ignore matcher over an ignore file from a project folder and paths of any depth. Beside
// crashes, the fuzzer's time limit per input catches a pattern that makes matching blow up.

#include "fuzz/fuzz_input.h"
#include "project/ignore.h"

namespace {

using tessomar_project::ignore::IgnoreList;
using tessomar_project::ignore::Verdict;
using tsm_fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tsm_fuzz::Input in(data, size);
  IgnoreList list = IgnoreList::parse(in.text());
  while (!in.empty()) {
    std::string_view path = in.text();
    // Paths as the walk gives them: no empty component, no leading or trailing "/".
    if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("//") != std::string_view::npos)
      continue;
    Verdict file = list.matched(path, false);
    Verdict folder = list.matched(path, true);
    // A folder-only pattern adds matches for folders; it never takes one away from a file's verdict
    // unless a later folder-only pattern decides first.
    require(file == Verdict::none || folder != Verdict::none, "a folder matches whatever the same file matches");
  }
  return 0;
}
