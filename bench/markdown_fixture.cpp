// The lowering benchmark's Markdown.

#include "bench/markdown_fixture.h"

#include <random>
#include <string_view>

#include "bench/support.h"

namespace tsm_bench {

namespace {

constexpr std::string_view kInline[] = {
    "x_{i}^{2}", "\\frac{a}{b}", "\\alpha + \\beta", "\\sqrt{n}", "e^{i\\pi} + 1 = 0", "\\sum_{k=1}^{n} k",
    "f(x) \\le g(x)", "\\mathbb{R}^n", "a \\cdot b", "1.5e3", "\\hat{\\theta}", "\\lim_{n \\to \\infty} a_n",
};
constexpr std::string_view kDisplay[] = {
    "\\int_0^1 f(x)\\,dx = \\frac{1}{2}",
    "\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}",
    "\\sum_{i=1}^{n} \\alpha_i x^{i} \\geq 0",
    "\\begin{cases} x & x > 0 \\\\ -x & x \\le 0 \\end{cases}",
};

// One paragraph of prose with the inline pieces worked in.
std::string paragraph(std::mt19937& rng, MarkdownFixture& f, std::size_t& note) {
  std::string p = prose(rng, 240 + rng() % 240);
  while (!p.empty() && p.back() == '\n') p.pop_back();
  for (std::size_t at = p.find("\n\n"); at != std::string::npos; at = p.find("\n\n", at)) p.replace(at, 2, "");
  std::string out = "**" + p.substr(0, 12) + "**" + p.substr(12, 60);
  out += " $" + std::string(kInline[rng() % std::size(kInline)]) + "$ ";
  ++f.formulas;
  out += p.substr(72);
  if (rng() % 2 == 0) out += "[^n" + std::to_string(++note) + "]";
  if (rng() % 4 == 0) out += " 见[说明](https://example.com/doc/" + std::to_string(rng() % 1000) + ")。";
  return out + "\n\n";
}

}  // namespace

MarkdownFixture mixed_markdown(std::uint32_t seed, std::size_t bytes) {
  std::mt19937 rng(seed);
  MarkdownFixture f;
  std::size_t section = 0;
  std::size_t note = 0;
  while (f.text.size() < bytes) {
    f.text += "## 第" + std::to_string(++section) + "节\n\n";
    const std::size_t first_note = note + 1;
    for (int i = 0; i < 3; ++i) f.text += paragraph(rng, f, note);
    if (section % 2 == 0) {
      f.text += "| 名称 | 数量 | 说明 |\n|:--|--:|:-:|\n";
      for (int r = 0; r < 5; ++r) {
        std::string cell = prose(rng, 24);
        while (!cell.empty() && (cell.back() == '\n')) cell.pop_back();
        f.text += "| " + cell.substr(0, 9) + " | " + std::to_string(rng() % 10000) + " | $x_" + std::to_string(r) + "$ |\n";
        ++f.formulas;
      }
      f.text += "\n";
      ++f.tables;
    }
    if (section % 3 == 0) {
      f.text += "$$\n" + std::string(kDisplay[rng() % std::size(kDisplay)]) + "\n$$\n\n";
      ++f.formulas;
    }
    if (section % 4 == 0) f.text += "- 第一点\n- 第二点\n  - 细节\n- [x] 已完成\n\n```python\nprint(\"hello\")\n```\n\n";
    for (std::size_t n = first_note; n <= note; ++n) {
      f.text += "[^n" + std::to_string(n) + "]: 注释" + std::to_string(n) + "，*补充*说明。\n\n";
      ++f.footnotes;
    }
  }
  return f;
}

}  // namespace tsm_bench
