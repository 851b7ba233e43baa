#pragma once
// Mixed Markdown for the lowering benchmark: sections of Chinese prose with emphasis, links,
// footnotes and inline formulas, tables, display formulas, lists and code. The same seed and size
// give the same text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsm_bench {

inline constexpr std::uint32_t kMarkdownSeed = 20260816;

struct MarkdownFixture {
  std::string text;
  std::size_t formulas = 0;   // inline and display
  std::size_t footnotes = 0;  // definitions, each referenced once
  std::size_t tables = 0;
};

// At least `bytes` bytes.
MarkdownFixture mixed_markdown(std::uint32_t seed, std::size_t bytes);

}  // namespace tsm_bench
