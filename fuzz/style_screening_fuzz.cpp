// The screening of a typesetting style an author pastes in, often from the web: every text gets a
// verdict, and a refusal is a readable sentence.

#include <algorithm>
#include <string>

#include "common/utf8.h"
#include "export/style_hygiene.h"
#include "export/style_mask.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace hygiene = exporter::style_hygiene;
namespace utf8 = tessomar_common::utf8;
using tsm_fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view style(reinterpret_cast<const char*>(data), size);
  if (auto verdict = hygiene::screen_style(style); !verdict)
    require(utf8::is_valid(verdict.error().message()), "a refusal is UTF-8");
  std::string valid = utf8::lossy(style);
  std::string masked = hygiene::mask(valid).text;
  require(std::count(masked.begin(), masked.end(), '\n') == std::count(valid.begin(), valid.end(), '\n'),
          "masking keeps the lines");
  tsm_fuzz::Input in(data, size);
  std::string_view word = in.text();
  std::string_view text = in.rest();
  if (!word.empty()) {
    if (auto at = hygiene::word_hit_at(text, word)) {
      require(*at + word.size() <= text.size() && text.substr(*at, word.size()) == word, "a hit is the word");
    }
  }
  for (std::size_t n = 1; n <= 3; ++n)
    require(utf8::is_valid(hygiene::nth_line(utf8::lossy(text), n)), "a line is UTF-8");
  return 0;
}
