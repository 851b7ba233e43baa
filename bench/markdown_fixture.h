#pragma once
// Markdown for the lowering benchmark. The Chinese fixture: sections of Chinese prose with
// emphasis, links, footnotes and inline formulas, tables, display formulas, lists and code. The
// mixed fixture: the CommonMark examples, plain prose in English and Chinese, and the Chinese
// fixture, in turns of a few kilobytes each. The same seed and size give the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsm_bench {

inline constexpr std::uint32_t kMarkdownSeed = 20260816;

struct MarkdownFixture {
  std::string text;
  std::size_t formulas = 0;   // inline and display
  std::size_t footnotes = 0;  // definitions, each referenced once
  std::size_t tables = 0;
  std::size_t examples = 0;   // CommonMark examples (the mixed fixture)
};

// At least `bytes` bytes.
MarkdownFixture chinese_markdown(std::uint32_t seed, std::size_t bytes);
MarkdownFixture mixed_markdown(std::uint32_t seed, std::size_t bytes, const std::vector<std::string>& examples);

// The Markdown of every example of the CommonMark text that leaves no block open behind it (a
// fence, an HTML block, a list item), so that examples in a row stay apart; tabs written as "→"
// are tabs.
std::vector<std::string> commonmark_examples(std::string_view text);

}  // namespace tsm_bench
