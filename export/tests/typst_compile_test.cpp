// What the lowering writes compiles with a real Typst: the pinned compiler that scripts/setup
// installs, run through Node.js, all documents of a test in one process.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "common/process.h"
#include "common/tests/support.h"
#include "export/book.h"
#include "export/lower.h"
#include "export/math/command_tables.h"
#include "export/math/latex_to_typst.h"

namespace exporter {
namespace {

namespace process = tessomar_common::process;
using nlohmann::json;

struct Document {
  std::string name;
  std::string typst;
};

std::string run_node(const std::vector<std::string>& args) {
  auto child = process::spawn(TSM_NODE, args, process::Stdin::null);
  if (!child) return "spawn failed: " + child.error().to_string();
  process::Drain out = process::drain_thread(std::move(child->out), 256 << 20);
  process::Drain err = process::drain_thread(std::move(child->err), 1 << 20);
  auto status = process::wait_blocking(child->pid);
  auto output = process::join_drain(out);
  auto errors = process::join_drain(err);
  if (!status || !status->success()) return "node failed: " + (errors ? errors->bytes : std::string());
  return output ? output->bytes : std::string();
}

// The documents that fail, each with Typst's errors; "compiled" counts them all.
json compile_all(const std::vector<Document>& documents, const json& files = json::object()) {
  tsm_test::TempDir dir;
  json job = {{"files", files}, {"documents", json::array()}};
  for (const Document& d : documents) job["documents"].push_back({{"name", d.name}, {"typst", d.typst}});
  std::ofstream(dir / "job.json") << job.dump();
  const std::string out = run_node({TSM_SOURCE_DIR "/export/tests/typst_check.js", TSM_DEPS_DIR, (dir / "job.json").string()});
  json result = json::parse(out, nullptr, false);
  if (result.is_discarded()) return {{"compiled", 0}, {"failed", {{{"name", "(checker)"}, {"errors", {out}}}}}};
  return result;
}

std::string lowered(std::string_view markdown, LoweringLedger ledger = {}) { return lower_body_into(markdown, ledger); }

void expect_all_compile(const std::vector<Document>& documents, const json& files = json::object()) {
  const json result = compile_all(documents, files);
  EXPECT_EQ(result["compiled"], documents.size()) << result.dump(2);
  for (const json& f : result["failed"]) {
    std::string typst;
    for (const Document& d : documents) {
      if (d.name == f["name"]) typst = d.typst;
    }
    ADD_FAILURE() << f["name"].get<std::string>() << ": " << f["errors"].dump() << "\n" << typst;
  }
}

TEST(TypstCompile, TableOfDocumentsCompiles) {
  const char* markdown[] = {
      "# Title\n\n## Sub *it*\n\npara **b** ~~s~~ `c`",
      "　缩进的段落\n\n行一  \n行二\\\n行三",
      "- a\n  - b\n    - c\n- d\n\n5. five\n6. six\n\n- [ ] todo\n- [x] done",
      "| a | b |\n|:-:|--:|\n| 1 | 2 |\n| 3 |\n\n|x|\n|-|",
      "```python\nprint(\"x\")\n```\n\n    indented\n\n```rust ignore\nfn\n```",
      "> quote\n> > nested\n\n---\n\n***",
      "[link](https://example.com/a?b=1#c) [anchor](#title) [empty]() [mail](mailto:a@b.c) [file](/tmp/a b.md)",
      "![img](a.png) text ![inline](b.png)",
      "Ref[^1] and[^A] and [^missing].\n\n[^1]: Note *x* `y` $z$\n    - list\n\n[^a]: other",
      "<div>\nhtml\n</div>\n\ninline <span>x</span> html",
      "a // b http://x.org /* c */ d",
      "a--b c---d e...f What-? -1 x - 2 ~ nbsp",
      "2024\\. 是个好年\n\n第一行  \n2024\\. 是个好年",
      "1\\. one\n\n\\- dash\n\n\\+ plus\n\n\\= eq\n\n\\/ slash",
      "#hash $dollar *star <lt> @at [br] \\back _under `tick ~tilde",
      "$x^2$ $\\frac{a}{b}$ $\\sqrt[3]{x}$ $5 and $6 $中文ab$ $#x$ $^2$",
      "$$\n\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}\n$$\n\n$$\\begin{cases} x & x > 0 \\\\ -x & else \\end{cases}$$",
      "$$\\begin{aligned} a \\end{aligned}$$ and $\\unknown{x}$ and $\\frac12$",
      "$v_{rev}$ $wave$ $x_{eq}$ $\\text{a\\}$ $\\text{say \"hi\"}$ $\\operatorname{ar\\g}$",
      "$\\equiv \\varphi \\varepsilon \\vartheta \\dashrightarrow \\bigl( x \\bigr)$",
      "$a // b$ $x\\$ $\\{ x \\}$ $1e5 2.5E-3$ $\\underset{n \\to \\infty}{\\lim}$",
      "$\\alpha \\beta \\Gamma \\infty \\partial \\nabla \\sum_{i=1}^n \\int_0^1 \\leftrightsquigarrow$",
      "$\\mathbb{R} \\mathcal{A} \\hat{x} \\vec{v} \\overline{z} \\dot{x} \\ddot{x} \\bar{y} \\tilde{n}$",
      "x\n\n<!-- comment -->\n\n<script>\nalert(1)\n</script>",
      "# 中文标题\n\n正文，带有**强调**和`代码`。\n\n> 引用\n\n1. 一\n2. 二",
      "**- a** **/ e** *1. x* [= y](u)\n\n|h|\n|-|\n|+ z|\n|$x$|",
      "脚注[^a]里有块[^a]。\n\n[^a]: 一段[^b]\n\n    > 引用\n\n    # 标题\n\n[^b]: 里面的[^a] [^nope]",
  };
  std::vector<Document> documents;
  for (std::size_t i = 0; i < std::size(markdown); ++i) {
    documents.push_back({"markdown " + std::to_string(i), lowered(markdown[i])});
    LoweringLedger lossless;
    lossless.lossless = true;
    documents.push_back({"lossless " + std::to_string(i), lowered(markdown[i], lossless)});
  }
  LoweringLedger filled;
  filled.anchors = linked_heading_anchors("# Title\n\n## Title\n\n[a](#title) [b](#title-1)", "p1-");
  filled.image_files = {{"a.png", "pic.svg"}, {"b.png", "pic.svg"}};
  filled.shared_footnotes = {{"n", "[^n]: shared *note*[^m]\n"}, {"m", "[^m]: nested\n"}};
  documents.push_back(
      {"filled ledger", lowered("# Title\n\n## Title\n\n[a](#title) [b](#title-1)\n\n![x](a.png?v=1)\n\nword ![y](b.png)\n\n"
                                "Note[^n].\n\n[^n]: own",
                                filled)});
  // Nesting deeper than Typst takes, of every kind and mixed, still compiles.
  auto repeated = [](std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  const std::string deep[] = {
      repeated("- ", 300) + "x",
      repeated("> ", 300) + "x",
      repeated("*", 400) + "x" + repeated("*", 400),
      repeated("> - ", 150) + "x",
      repeated("> ", 20) + repeated("- ", 40) + repeated("**a *b ~~c [d", 10) + "x" + repeated("](u)~~*", 10),
      repeated("> ", 20) + "x[^a]\n\n[^a]: " + repeated("> ", 20) + "y[^b]\n\n[^b]: " + repeated("- ", 40) + "*z*",
  };
  for (std::size_t i = 0; i < std::size(deep); ++i) documents.push_back({"deep " + std::to_string(i), lowered(deep[i])});
  for (std::string_view layout : book::kLayouts)
    documents.push_back({"deep under " + std::string(layout), *book::layout_preamble(layout) + lowered(deep[5])});
  // Every word the conversion keeps whole is a name Typst defines on its own.
  for (const std::string& word : math::known_words()) documents.push_back({"word " + word, "$" + word + "$"});
  expect_all_compile(documents, {{"pic.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"}});
}

TEST(TypstCompile, FormulasAsLatexMeansThem) {
  struct Case {
    const char* tex;
    const char* typst;
  };
  const Case cases[] = {
      // A slash is a slash, not a stacked fraction.
      {"a/b", "a\\/b"},
      {"(a+b)/2", "(a+b)\\/2"},
      {"\\partial f / \\partial x", "diff f \\/ diff x"},
      // The columns of cases stand apart, flush left.
      {"\\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}", "cases(& x && quad x >= 0, & -x && quad x < 0)"},
      // Limits above and below, or beside, as the operator asks.
      {"\\sum\\limits_{i=1}^{n} a_i", "limits(sum)_(i=1)^(n) a_i"},
      {"\\int\\nolimits_0^1 f", "scripts(integral)_0^1 f"},
      // LaTeX's epsilon and phi are the lunate and the straight ones.
      {"\\epsilon, \\varepsilon, \\phi, \\varphi", "epsilon.alt, epsilon, phi.alt, phi"},
      // Bold of \\mathbf is upright.
      {"\\mathbf{E}[X]", "upright(bold(E))[X]"},
      // Nested fractions and roots, aligned rows, and aligned rows inside a term.
      {"\\frac{\\frac{a}{b}}{c}", "frac(frac(a, b), c)"},
      {"\\sqrt{1+\\sqrt{x}}", "sqrt(1+sqrt(x))"},
      {"\\begin{align} f(x) &= (x+1)^2 \\\\ &= x^2 + 2x + 1 \\end{align}",
       "f(x) &= (x+1)^2 \\ &= x^2 + 2 x + 1"},
      {"f(x) = \\left\\{ \\begin{aligned} x &\\ge 0 \\\\ -x &< 0 \\end{aligned} \\right.",
       "f(x) = lr(\\{ mat(delim: #none, x &>= 0; -x &< 0) )"},
      {"\\begin{pmatrix} f(x,y) & 1, 2 \\end{pmatrix}", "mat(delim: \"(\", f(x,y), 1\\, 2)"},
  };
  std::vector<Document> documents;
  for (const Case& c : cases) {
    auto typst = math::latex_to_typst_math(c.tex);
    ASSERT_TRUE(typst) << c.tex << ": " << typst.error().message();
    EXPECT_EQ(*typst, c.typst) << c.tex;
    documents.push_back({std::string("inline ") + c.tex, lowered(std::string("a $") + c.tex + "$ b")});
    documents.push_back({std::string("display ") + c.tex, lowered(std::string("$$") + c.tex + "$$")});
  }
  expect_all_compile(documents);
}

TEST(TypstCompile, EveryCommonMarkAndGfmExampleCompiles) {
  const std::string examples = run_node({TSM_SOURCE_DIR "/export/tests/markdown_examples.mjs", TSM_DEPS_DIR});
  const json list = json::parse(examples, nullptr, false);
  ASSERT_TRUE(list.is_array() && list.size() > 1000) << "run scripts/setup: " << examples.substr(0, 400);
  std::vector<Document> documents;
  for (const json& e : list) documents.push_back({e["name"], lowered(e["markdown"].get<std::string>())});
  expect_all_compile(documents);
}

}  // namespace
}  // namespace exporter
