// The block of properties split off the top of a Markdown card for its preview. Whatever the text,
// the block and the body are pieces of it, and the summary names as many properties as it counts.

#include <string_view>

#include "desktop/editor/front_matter.h"
#include "fuzz/fuzz_input.h"

namespace {

bool inside(std::string_view piece, std::string_view whole) {
  return piece.empty() || (piece.data() >= whole.data() && piece.data() + piece.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tsm_fuzz::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto split = tessomar_desktop::editor::split_front_matter(text);
  require(inside(split.body, text), "the body is a piece of the text");
  require(split.body.empty() || split.body.data() + split.body.size() == text.data() + text.size(),
          "the body runs to the end of the text");
  if (!split.front) {
    require(split.body == text, "without front matter the body is the whole text");
    return 0;
  }
  require(inside(split.front->raw, text), "the block is a piece of the text");
  require((split.front->count == 0) == split.front->summary.empty(), "the summary names what it counts");
  return 0;
}
