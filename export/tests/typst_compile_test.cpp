// What the lowering writes compiles with a real Typst: the pinned compiler that scripts/setup
// installs, run through Node.js, all documents of a test in one process.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <nlohmann/json.hpp>

#include "common/process.h"
#include "common/utf8.h"
#include "common/tests/support.h"
#include "export/book.h"
#include "export/lower.h"
#include "export/math/command_tables.h"
#include "export/math/latex_to_typst.h"
#include "export/math/marks.h"
#include "export/tests/neighbours.h"

namespace exporter {
namespace {

namespace process = tessomar_common::process;
using nlohmann::json;

struct Document {
  std::string name;
  std::string typst;
  std::optional<std::string> shows = std::nullopt;  // the characters its page should show
  bool fonts = false;  // whether the answer gives its pieces of text with their fonts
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
json compile_all(const std::vector<Document>& documents, const json& files = json::object(), bool texts = false) {
  tsm_test::TempDir dir;
  json job = {{"files", files}, {"documents", json::array()}};
  for (const Document& d : documents) {
    job["documents"].push_back({{"name", d.name}, {"typst", d.typst}, {"text", texts}});
    if (d.shows) job["documents"].back()["shows"] = *d.shows;
    if (d.fonts) job["documents"].back()["fonts"] = true;
  }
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
      "$\\int\\!\\!\\int f$ $\\boxed{\\boxed{x}}$ $a\\hskip 1em plus 1fil b$ $\\text{a\\hspace{1em}b}$ $\\overset{\\frown}{AB}$\n\n"
      "$$\\begin{aligned} a&=b \\tag{1}\\\\ c&=d \\end{aligned}$$",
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
      {"\\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}", "cases(& x && quad x gt.eq 0, & -x && quad x < 0)"},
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
       "f(x) &= (x+1)^2 & quad #counter(math.equation).step()#context counter(math.equation).display(\"(1)\") \\ "
       "&= x^2 + 2 x + 1 & quad #counter(math.equation).step()#context counter(math.equation).display(\"(1)\")"},
      {"\\begin{align*} f(x) &= (x+1)^2 \\\\ &= x^2 + 2x + 1 \\end{align*}",
       "f(x) &= (x+1)^2 \\ &= x^2 + 2 x + 1"},
      {"f(x) = \\left\\{ \\begin{aligned} x &\\ge 0 \\\\ -x &< 0 \\end{aligned} \\right.",
       "f(x) = lr(\\{ mat(delim: #none, x &gt.eq 0; -x &< 0) )"},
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

// A Typst math text as the tokens Typst reads: names (a dotted name whole), numbers, runs of
// shorthand characters, string literals, "#" words and single characters; spaces only separate.
// Two texts with the same tokens typeset the same; a symbol that merged with a neighbour is a
// token of its own no more.
std::vector<std::string> typst_tokens(std::string_view typst) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto shorthand = [](char c) { return std::string_view("<>=-!|:~").find(c) != std::string_view::npos; };
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (at < typst.size()) {
    const char c = typst[at];
    std::size_t end = at + 1;
    if (c == ' ' || c == '\n') {
      ++at;
      continue;
    }
    if (letter(c) || (c == '#' && end < typst.size() && letter(typst[end]))) {
      auto modifier = [&](std::size_t i) { return typst[i] == '.' && i + 1 < typst.size() && letter(typst[i + 1]); };
      while (end < typst.size() && (letter(typst[end]) || modifier(end))) ++end;
    } else if (digit(c)) {
      while (end < typst.size() && (digit(typst[end]) || typst[end] == '.')) ++end;
    } else if (shorthand(c)) {
      while (end < typst.size() && shorthand(typst[end])) ++end;
    } else if (c == '"') {
      while (end < typst.size() && typst[end] != '"') end += typst[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, typst.size());
    } else if (c == '\\') {
      end = std::min(at + 2, typst.size());
    } else {
      while (end < typst.size() && (static_cast<unsigned char>(typst[end]) & 0xC0) == 0x80) ++end;
    }
    tokens.emplace_back(typst.substr(at, end - at));
    at = end;
  }
  return tokens;
}

// The first two bytes of the private-use characters the conversion marks its working text with:
// none may be left in what it gives.
constexpr std::string_view kPrivateMarks = "\xEE\x80";

std::string joined(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& t : tokens) out += (out.empty() ? "" : " ") + t;
  return out;
}

// A formula the way a mathematician writes it, tight or spaced out, gives the Typst a careful
// reader expects, compiles, and is no placeholder.
TEST(TypstCompile, FormulasWrittenWithAndWithoutSpaces) {
  struct Case {
    const char* want;
    std::vector<std::string_view> written;
  };
  const Case cases[] = {
      // A symbol never merges with the letters around it.
      {R"(x in [0,1])", {R"(x\in[0,1])", R"(x \in [0, 1])"}},
      {R"(s in S)", {R"(s\in S)", R"(s \in S)"}},
      {R"(m in M)", {R"(m\in M)", R"(m \in M)"}},
      {R"(b eta)", {R"(b\eta)", R"(b \eta)"}},
      {R"(z eta)", {R"(z\eta)"}},
      {R"(t h eta)", {R"(th\eta)", R"(th \eta)"}},
      {R"(x infinity)", {R"(x\infty)", R"(x \infty)"}},
      {R"(alpha beta gamma)", {R"(\alpha\beta\gamma)", R"(\alpha \beta \gamma)"}},
      {R"(中 x in A)", {R"(中x\in A)", R"(中 x \in A)"}},
      {R"(2 pi r)", {R"(2\pi r)", R"(2 \pi r)"}},
      {R"(x - arrow.r y)", {R"(x-\to y)"}},
      {R"(a < lt.eq b)", {R"(a<\le b)"}},
      {R"(alpha . b)", {R"(\alpha.b)"}},
      {R"(dots.h .)", {R"(\ldots.)"}},
      // A command straight before one that takes an argument.
      {R"(x in bb(R))", {R"(x\in\mathbb{R})", R"(x \in \mathbb{R})", R"(x\in\mathbb R)"}},
      {R"(alpha in bb(R))", {R"(\alpha\in\mathbb{R})"}},
      {R"(a dot.c upright(bold(w)))", {R"(a\cdot\mathbf{w})", R"(a \cdot \mathbf{w})", R"(a\cdot\mathbf w)"}},
      {R"(x plus.minus sqrt(y))", {R"(x\pm\sqrt{y})", R"(x \pm \sqrt{y})", R"(x\pm\sqrt y)"}},
      {R"(sum frac(1, n^2))", {R"(\sum\frac{1}{n^2})", R"(\sum \frac{1}{n^2})", R"(\sum\frac1{n^2})"}},
      {R"(lt.eq frac(1, 2))", {R"(\le\frac12)", R"(\le \frac{1}{2})"}},
      {R"(nabla dot.c upright(bold(E)))", {R"(\nabla\cdot\mathbf{E})", R"(\nabla \cdot \mathbf{E})"}},
      {R"(frac(frac(a, b), c))", {R"(\frac{\frac{a}{b}}{c})", R"(\frac{\frac ab}c)"}},
      {R"(x in mat(delim: "(", a))", {R"(x\in\begin{pmatrix}a\end{pmatrix})"}},
      {R"(det mat(delim: "(", a, b; c, d))", {R"(\det\begin{pmatrix}a&b\\c&d\end{pmatrix})"}},
      {R"(bb(N) subset bb(Z) subset bb(Q))", {R"(\mathbb{N}\subset\mathbb{Z}\subset\mathbb{Q})"}},
      {R"(arrow(v) dot.c arrow(w))", {R"(\vec{v}\cdot\vec{w})", R"(\vec v \cdot \vec w)"}},
      // A call written for a command is one argument, as the command was.
      {R"(sqrt(frac(1, 2)))", {R"(\sqrt\frac12)", R"(\sqrt{\frac12})", R"(\sqrt \frac{1}{2})"}},
      {R"(hat(bb(R)))", {R"(\hat\mathbb{R})", R"(\hat{\mathbb R})"}},
      {R"(overline(sqrt(x)) + hat(lr((x))))", {R"(\overline\sqrt x+\hat\left(x\right))"}},
      {R"(hat(lr(\{x\})) x)", {R"(\hat\left\{x\right\}x)"}},
      {R"(e^(-frac(x^2, 2)))", {R"(e^{-\frac{x^2}{2}})", R"(e^{- \frac{x^2}{2}})"}},
      // What stood between two tokens goes, and they stay two.
      {R"(alpha x)", {R"(\alpha\label{a}x)", R"(\alpha\nonumber x)"}},
      {R"(x in A)", {R"({x}\in A)", R"(x\in{A})"}},
      // A negative thin space is a space of its own between them.
      {R"(a #h(-1em / 6) in B)", {R"(a\!\in B)"}},
      {R"(lr(\(, size: #1.9em) x lr(\), size: #1.9em))", {R"(\Big(x\Big))", R"(\Bigl( x \Bigr))"}},
      {R"(lr(\[, size: #1.3em) x lr(|, size: #2.5em) y lr(\], size: #3.1em))", {R"(\bigl[x\biggm|y\Biggr])"}},
      {R"(lr(\{, size: #1.3em) lr(chevron.l, size: #1.3em) lr(bar.v.double, size: #1.3em) x)", {R"(\big\{\big\langle\big\|x)"}},
      {R"(x)", {R"(\big.x)", R"(\Bigr. x)"}},
      // Relations, negated and not.
      {R"(a eq.not b)", {R"(a\ne b)", R"(a \ne b)", R"(a\neq b)", R"(a\not=b)", R"(a \not = b)"}},
      {R"(a in.not B)", {R"(a\not\in B)", R"(a \not \in B)", R"(a\notin B)"}},
      {R"(A subset.eq.not B)", {R"(A\not\subseteq B)", R"(A\nsubseteq B)"}},
      {R"(a tilde.not b)", {R"(a\not\sim b)"}},
      {R"(a lt.eq.not b)", {R"(a\not\le b)", R"(a\nleq b)"}},
      {R"(f colon X arrow.r Y)", {R"(f\colon X\to Y)", R"(f \colon X \to Y)"}},
      {R"(f arrow.r.bar g)", {R"(f\mapsto g)", R"(f \mapsto g)"}},
      {R"(arrow.r.long.bar)", {R"(\longmapsto)"}},
      {R"(x arrow.l y)", {R"(x\gets y)", R"(x \leftarrow y)"}},
      {R"(arrow.l.r.double.long)", {R"(\iff)", R"(\Longleftrightarrow)"}},
      {R"(arrow.l.r.double)", {R"(\Leftrightarrow)"}},
      {R"(a equiv b quad (mod n))", {R"(a\equiv b\pmod{n})", R"(a \equiv b \pmod n)"}},
      {R"(a mod b)", {R"(a\bmod b)"}},
      {R"(x divides y)", {R"(x\mid y)"}},
      {R"(a perp b)", {R"(a\perp b)"}},
      {R"(x times y)", {R"(x\times y)", R"(x \times y)"}},
      {R"(p and q)", {R"(p\wedge q)", R"(p\land q)"}},
      {R"(not p or q)", {R"(\neg p\vee q)", R"(\lnot p \lor q)"}},
      {R"(forall epsilon.alt > 0 exists delta > 0)", {R"(\forall\epsilon>0\exists\delta>0)", R"(\forall \epsilon > 0 \exists \delta > 0)"}},
      // Delimiters.
      {R"(lr((frac(a, b) mid(|) c)))", {R"(\left(\frac{a}{b}\middle|c\right))", R"(\left( \frac{a}{b} \middle| c \right))"}},
      {R"(lr(\{x mid(bar.v) x > 0\}))", {R"(\left\{x\middle\vert x>0\right\})"}},
      {R"(lr(chevron.l psi chevron.r))", {R"(\left\langle\psi\right\rangle)", R"(\left\langle \psi \right\rangle)"}},
      {R"(chevron.l x, y chevron.r)", {R"(\langle x,y\rangle)", R"(\langle x, y \rangle)"}},
      {R"(floor.l x floor.r)", {R"(\lfloor x\rfloor)"}},
      {R"(\{x\} union \{y\})", {R"(\{x\}\cup\{y\})"}},
      {R"(norm(x))", {R"(\|x\|)", R"(\| x \|)", R"(\lVert x\rVert)", R"(\Vert x\Vert)"}},
      {R"(norm(x)_2)", {R"(\|x\|_2)", R"(\| x \|_2)"}},
      {R"(norm(x+y) lt.eq norm(x)+norm(y))", {R"(\|x+y\|\le\|x\|+\|y\|)", R"(\|x + y\| \le \|x\| + \|y\|)"}},
      {R"(norm(a(norm(b))))", {R"(\|a(\|b\|)\|)"}},
      {R"(lr(bar.v.double x bar.v.double))", {R"(\left\|x\right\|)"}},
      {R"(bar.v.double bar.v.double)", {R"(\|\|)", R"(\lVert\rVert)"}},
      // Braces with notes, stacked scripts, stretched arrows.
      {R"(overbrace(a+b, n))", {R"(\overbrace{a+b}^{n})", R"(\overbrace{a+b}^n)", R"(\overbrace{a + b} ^ {n})"}},
      {R"(overbrace(a+b))", {R"(\overbrace{a+b})"}},
      {R"(underbrace(1+dots.h.c+1, n " times"))", {R"(\underbrace{1+\cdots+1}_{n\text{ times}})"}},
      {R"(sum_(i<n \ j<m) a_(i j))", {R"(\sum_{\substack{i<n\\j<m}}a_{ij})", R"(\sum_{\substack{i<n \\ j<m}} a_{ij})"}},
      {R"(A stretch(arrow.r)^(f) B)", {R"(A\xrightarrow{f}B)", R"(A \xrightarrow{f} B)"}},
      {R"(A stretch(arrow.r)_(g)^(f) B)", {R"(A\xrightarrow[g]{f}B)"}},
      {R"(A stretch(arrow.l)^(f) B)", {R"(A\xleftarrow{f}B)"}},
      {R"(limits(sum)_(i=1)^n)", {R"(\sum\limits_{i=1}^n)"}},
      // Letters in the faces LaTeX gives them.
      {R"(italic(Gamma) italic(Omega))", {R"(\varGamma\varOmega)", R"(\varGamma \varOmega)"}},
      {R"(A italic(Delta) x)", {R"(A\varDelta x)"}},
      {R"(upright(sans(A)) upright(sans(B)))", {R"(\mathsf{A}\mathsf{B})", R"(\mathsf A \mathsf B)"}},
      {R"(bold("Note"): x)", {R"(\textbf{Note}: x)", R"(\textbf{Note} : x)"}},
      {R"(italic("if") space x)", {R"(\textit{if}\ x)"}},
      {R"(op(upright(e s s thin s u p), limits: #true)_x f)", {R"(\mathop{\mathrm{ess\,sup}}_x f)"}},
      {R"(op("sn") x)", {R"(\operatorname{sn}x)", R"(\operatorname{sn} x)"}},
      {R"(upright(d) x)", {R"(\mathrm{d}x)", R"(\mathrm d x)"}},
      {R"(cal(L)\{f\})", {R"(\mathcal{L}\{f\})"}},
      {R"(hat(theta))", {R"(\hat\theta)", R"(\hat{\theta})"}},
      {R"(overline(z))", {R"(\overline{z})", R"(\overline z)"}},
      {R"(planck omega)", {R"(\hbar\omega)"}},
      {R"(diff_x f)", {R"(\partial_x f)"}},
      {R"(diameter nothing)", {R"(\varnothing\emptyset)", R"(\varnothing \emptyset)"}},
      // Fractions and binomials in the style asked for.
      {R"(inline(frac(1, 2)))", {R"(\tfrac{1}{2})", R"(\tfrac12)"}},
      {R"(display(frac(a, b)))", {R"(\dfrac{a}{b})", R"(\dfrac ab)"}},
      {R"(binom(n, k))", {R"(\binom{n}{k})", R"(\binom nk)"}},
      {R"(inline(binom(n, k)))", {R"(\tbinom{n}{k})"}},
      {R"(sqrt(alpha))", {R"(\sqrt\alpha)", R"(\sqrt{\alpha})", R"(\sqrt \alpha)"}},
      {R"(sqrt(alpha beta))", {R"(\sqrt{\alpha\beta})"}},
      // Whole formulas.
      {R"(x^(alpha beta))", {R"(x^{\alpha\beta})", R"(x^{\alpha \beta})"}},
      {R"(e^(i pi)+1=0)", {R"(e^{i\pi}+1=0)", R"(e^{i \pi} + 1 = 0)"}},
      {R"(lim_(x arrow.r 0) frac(sin x, x)=1)", {R"(\lim_{x\to0}\frac{\sin x}{x}=1)", R"(\lim_{x \to 0} \frac{\sin x}{x} = 1)"}},
      {R"(integral_0^infinity e^(-x) d x)", {R"(\int_0^\infty e^{-x}dx)", R"(\int_0^\infty e^{-x} dx)"}},
      {R"(sum_(i=1)^n i=frac(n(n+1), 2))", {R"(\sum_{i=1}^n i=\frac{n(n+1)}{2})"}},
      {R"(log_2 n)", {R"(\log_2 n)"}},
      {R"(sin theta cos theta)", {R"(\sin\theta\cos\theta)", R"(\sin \theta \cos \theta)"}},
      {R"(sin^2 x+cos^2 x=1)", {R"(\sin^2x+\cos^2x=1)"}},
      {R"(x_1, dots.h, x_n)", {R"(x_1,\ldots,x_n)", R"(x_1, \ldots, x_n)"}},
      {R"(a thin b)", {R"(a\,b)", R"(a \, b)"}},
      {R"(x med y)", {R"(x\:y)"}},
      {R"(f: RR arrow.r RR)", {R"(f:\R\to\R)", R"(f : \R \to \R)"}},
  };
  std::vector<Document> documents;
  for (const Case& c : cases) {
    for (std::string_view tex : c.written) {
      auto typst = math::latex_to_typst_math(tex);
      ASSERT_TRUE(typst) << tex << ": " << typst.error().message();
      EXPECT_EQ(joined(typst_tokens(*typst)), joined(typst_tokens(c.want))) << tex << "\n" << *typst;
      EXPECT_EQ(typst->find(kPrivateMarks), std::string::npos) << tex;
      LoweringLedger ledger;
      const std::string markdown = "a $" + std::string(tex) + "$ b\n\n$$" + std::string(tex) + "$$";
      documents.push_back({std::string(tex), lower_body_into(markdown, ledger)});
      EXPECT_TRUE(ledger.unrendered_formulas.empty()) << tex;
    }
  }
  expect_all_compile(documents);
}

// The text of a PDF as its reader copies it: math italic letters as the letters they are, no white
// space.
std::string copied_text(std::string_view pdf_text) {
  std::string out;
  std::size_t at = 0;
  while (at < pdf_text.size()) {
    const std::size_t start = at;
    const char32_t c = tessomar_common::utf8::next(pdf_text, at);
    if (c == ' ' || c == '\n' || c == '\f' || c == '\t') continue;
    if (c >= 0x1D434 && c <= 0x1D44D) out.push_back(static_cast<char>('A' + (c - 0x1D434)));
    else if (c >= 0x1D44E && c <= 0x1D467) out.push_back(static_cast<char>('a' + (c - 0x1D44E)));
    else if (c == 0x210E) out.push_back('h');
    else out.append(pdf_text.substr(start, at - start));
  }
  return out;
}

// What the author typed prints as typed: no run of characters becomes one of Typst's shorthand
// symbols (an arrow, the unequal sign, a double bar, a stroked bracket, an ellipsis), and no run of
// letters a name (the operator sin, the letter π).
// What a piece of Markdown shows on the page: its text without the marks of emphasis, code and
// links.
std::string shown(std::string piece) {
  if (piece.starts_with("[")) piece = piece.substr(1, piece.find(']') - 1);
  std::erase_if(piece, [](char c) { return c == '*' || c == '`'; });
  return piece;
}

// The text as a reader copies it, without the line feeds of its lines and the word joiners that
// hold marks to an object before them.
std::string without_invisibles(std::string text) {
  for (std::string_view invisible : {"\n", "\u2060", "\f"}) {
    for (std::size_t at = text.find(invisible); at != std::string::npos; at = text.find(invisible, at)) text.erase(at, invisible.size());
  }
  return text;
}

// Read back from the page: a pair of Chinese pieces with a line break between prints no space;
// every pair prints as the same pair written joined (Typst puts its own quarter of an em between
// Chinese and Latin text, which a reader copies as a space) or, both Latin, with a space.
TEST(TypstCompile, ALineBreakPrintsASpaceOnlyBetweenLatinNeighbours) {
  const std::vector<neighbours::Piece> pieces = neighbours::pieces();
  auto all_chinese = [](std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
      const char32_t c = tessomar_common::utf8::next(text, at);
      if (c < 0x2000) return false;
    }
    return true;
  };
  std::string typst;
  struct Pair {
    std::string name;
    bool chinese;  // both sides print Chinese characters and marks only
  };
  std::vector<Pair> pairs;
  for (const neighbours::Piece& l : pieces) {
    for (const neighbours::Piece& r : pieces) {
      const std::string n = std::to_string(pairs.size());
      const std::string written = !(l.chinese || r.chinese)   ? lowered(l.left + " " + r.right)
                                  : l.delimited && r.delimited ? lowered(l.left) + lowered(r.right)
                                                               : lowered(l.left + r.right);
      typst += "BREAK" + n + "\n\n" + lowered(l.left + "\n" + r.right) + "\n\nJOIN" + n + "\n\n" + written + "\n\n";
      pairs.push_back({l.left + " | " + r.right, all_chinese(shown(l.left)) && all_chinese(shown(r.right))});
    }
  }
  typst += "BREAK" + std::to_string(pairs.size()) + "\n";
  for (std::string_view layout : book::kLayouts) {
    const std::string name(layout);
    // One page as long as the text, without page numbers among the text.
    const json result = compile_all(
        {{name, *book::layout_preamble(layout) + "#set page(height: auto, numbering: none)\n" + typst}}, json::object(), true);
    ASSERT_TRUE(result["failed"].empty()) << result["failed"].dump(2);
    const std::string text = result["texts"][name].get<std::string>();
    auto between = [&](const std::string& open, const std::string& close) {
      const std::size_t from = text.find(open + "\n");
      const std::size_t to = text.find(close + "\n", from);
      if (from == std::string::npos || to == std::string::npos) return std::string("(missing)");
      return without_invisibles(text.substr(from + open.size() + 1, to - from - open.size() - 1));
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const std::string n = std::to_string(i);
      const std::string broken = between("BREAK" + n, "JOIN" + n);
      EXPECT_EQ(broken, between("JOIN" + n, "BREAK" + std::to_string(i + 1))) << layout << ": " << pairs[i].name;
      if (pairs[i].chinese) {
        EXPECT_EQ(broken.find(' '), std::string::npos) << layout << ": " << pairs[i].name << ": " << broken;
      }
    }
  }
}

// Every shared mark that is Chinese by its neighbours in the paragraph is drawn from the layout's
// Chinese font, whatever stands beside it: a formula, code, emphasis, a link, a line break; in
// English text it stays in the Latin font.
TEST(TypstCompile, ChineseMarksAreSetInTheChineseFontWhateverTheirNeighbour) {
  const std::vector<std::string> chinese = {
      "\u4ed6\u8bf4\u201c$a+b$\u201d", "\u201c**\u5f3a\u8c03**\u201d", "\u201c[\u94fe\u63a5](https://e.org)\u201d",
      "$x$\u2026\u2026$y$", "\u2018$x$\u2019\u548c\u2018$y$\u2019", "\u8bbe$x$\u2014\u2014$y$",
      "\u4ed6\u8bf4\u201c`code`\u201d", "\u5199\u4e86\u2018*\u8239\u592b\u8001\u5468*\u2019",
      "\u7b54\u201c\n$x$\n\u201d\u3002", "\u201c$x$\u201d\u662f\u516c\u5f0f", "**\u52a0\u7c97**\u201d\u2019",
      "\u5f15\u6587\uff1a\u201c[link](https://e.org)\u201d\u3002",
      "$x$\uff0c`c`\u3002**\u52a0\u7c97**\uff1b[\u94fe](https://e.org)\uff1a\u300a$y$\u300b\uff08$z$\uff09\uff01\uff1f"};
  const std::vector<std::string> english = {"He said \u201c$x$\u201d and \u201c**so**\u201d.", "He said \u2018`c`\u2019 -- it\u2019s"};
  // The shared marks, and the full-width ones that are Chinese by their code point.
  auto is_mark = [](char32_t c) {
    return c == 0x201C || c == 0x201D || c == 0x2018 || c == 0x2019 || c == 0x2014 || c == 0x2026 ||
           (c >= 0x3001 && c <= 0x3011) || (c >= 0xFF01 && c <= 0xFF1F);
  };
  for (std::string_view layout : book::kLayouts) {
    std::vector<Document> documents;
    for (const std::string& text : chinese) documents.push_back({"zh " + text, *book::layout_preamble(layout) + lowered(text), std::nullopt, true});
    for (const std::string& text : english) documents.push_back({"en " + text, *book::layout_preamble(layout) + lowered(text), std::nullopt, true});
    const json result = compile_all(documents);
    ASSERT_TRUE(result["failed"].empty()) << result["failed"].dump(2);
    for (const Document& d : documents) {
      const bool zh = d.name.starts_with("zh");
      std::size_t marks = 0;
      // In English text, the marks are in the font of the words beside them.
      std::string latin_font;
      for (const json& run : result["runs"][d.name]) {
        if (run["text"].get<std::string>().find("said") != std::string::npos) latin_font = run["font"].get<std::string>();
      }
      for (const json& run : result["runs"][d.name]) {
        const std::string text = run["text"].get<std::string>();
        const std::string font = run["font"].get<std::string>();
        // What tells the rule a mark's neighbour is not on the page.
        EXPECT_EQ(text.find("\uFEFF"), std::string::npos) << layout << ": " << d.name;
        for (std::size_t at = 0; at < text.size();) {
          if (!is_mark(tessomar_common::utf8::next(text, at))) continue;
          ++marks;
          const bool chinese_font = font.find("CJK") != std::string::npos || font.find("WenKai") != std::string::npos;
          if (zh) {
            EXPECT_TRUE(chinese_font) << layout << ": " << d.name << ": " << text << " in " << font;
          } else {
            EXPECT_EQ(font, latin_font) << layout << ": " << d.name << ": " << text;
          }
        }
      }
      EXPECT_GT(marks, 0u) << layout << ": " << d.name << result["runs"][d.name].dump();
    }
  }
}

// Chinese in a formula is set in the layout's Chinese face, emphasised Chinese in the Kai face (or,
// where the body is in it already, the same face with dots), emphasised Latin in the italic.
TEST(TypstCompile, ChineseInFormulasAndEmphasisIsSetInTheLayoutsChineseFaces) {
  for (std::string_view layout : book::kLayouts) {
    const std::string preamble = *book::layout_preamble(layout);
    const json result = compile_all({{"formula", preamble + lowered("$x \\text{\u4e3a\u6781\u5927\u503c}$"), std::nullopt, true},
                                     {"emphasis", preamble + lowered("*\u8239\u592b\u8001\u5468* and *Latin*"), std::nullopt, true}},
                                    json::object(), true);
    ASSERT_TRUE(result["failed"].empty()) << result["failed"].dump(2);
    auto font_of = [&](const std::string& name, std::string_view text) {
      for (const json& run : result["runs"][name]) {
        if (run["text"].get<std::string>().find(text) != std::string::npos) return run["font"].get<std::string>();
      }
      return std::string("(not found)");
    };
    const bool kai_body = layout == "manuscript";
    EXPECT_NE(font_of("formula", "\u4e3a\u6781\u5927\u503c").find(kai_body ? "WenKai" : "NotoSerifCJKsc"), std::string::npos)
        << layout << result["runs"].dump();
    EXPECT_NE(font_of("emphasis", "\u8239\u592b\u8001\u5468").find("WenKai"), std::string::npos) << layout << result["runs"].dump();
    // Copied from the page, emphasised text is the author's, whatever marks it.
    EXPECT_NE(result["texts"]["emphasis"].get<std::string>().find("\u8239\u592b\u8001\u5468 and Latin\n"), std::string::npos)
        << layout << result["texts"].dump();
    const std::string latin = font_of("emphasis", "Latin");
    EXPECT_NE(latin.find("Libertinus"), std::string::npos) << layout << result["runs"].dump();
    EXPECT_NE(latin, font_of("emphasis", "and")) << layout << ": the italic is a face of its own";
  }
}

// What \overset, \stackrel and \underset stand over or under a base, and the arcs over one, is
// drawn above (or below) it on the page, centred over it, not beside it as an exponent: over
// letters, groups, relations and operators alike.
TEST(TypstCompile, AccentsStandOverTheirBase) {
  struct Case {
    const char* tex;
    const char* accent;  // as a reader copies it
    const char* base;
    bool above = true;
  };
  const Case cases[] = {
      {"\\overset{\\frown}{AB}", "\u2322", "\U0001D434\U0001D435"},
      {"\\overset{a}{A}", "\U0001D44E", "\U0001D434"},
      {"\\overset{\\circ}{A}", "\u2218", "\U0001D434"},
      {"\\overset{*}{A}", "\u2217", "\U0001D434"},
      {"\\overset{\\rightharpoonup}{a}", "\u21C0", "\U0001D44E"},
      {"\\overset{\\longrightarrow}{AB}", "\u27F6", "\U0001D434\U0001D435"},
      {"\\overset{(1)}{(x+y)}", "1", "\U0001D465"},
      {"\\stackrel{\\text{def}}{=}", "def", "="},
      {"\\overset{!}{=}", "!", "="},
      {"\\underset{k}{x}", "\U0001D458", "\U0001D465", false},
      {"\\underset{n \\to \\infty}{\\lim}", "\U0001D45B", "lim", false},
      {"\\overarc{AB}", "\u23DC", "\U0001D434\U0001D435"},
      {"\\wideparen{AB}", "\u23DC", "\U0001D434\U0001D435"},
  };
  std::vector<Document> documents;
  for (const Case& c : cases) documents.push_back({c.tex, "#set text(size: 24pt)\n" + lowered("$" + std::string(c.tex) + "$"), std::nullopt, true});
  const json result = compile_all(documents);
  ASSERT_TRUE(result["failed"].empty()) << result["failed"].dump(2);
  for (const Case& c : cases) {
    const json& runs = result["runs"][c.tex];
    auto find = [&](std::string_view text) -> const json* {
      for (const json& run : runs) {
        if (run["text"].get<std::string>().find(text) != std::string::npos) return &run;
      }
      return nullptr;
    };
    const json* accent = find(c.accent);
    const json* base = find(c.base);
    ASSERT_TRUE(accent && base && accent != base) << c.tex << ": " << runs.dump();
    auto middle_y = [](const json& r) { return r["top"].get<double>() + r["height"].get<double>() / 2; };
    const double centre_x = (*accent)["left"].get<double>() + (*accent)["width"].get<double>() / 2;
    const double left = (*base)["left"].get<double>();
    EXPECT_EQ(middle_y(*accent) < middle_y(*base), c.above) << c.tex << ": " << runs.dump();
    EXPECT_TRUE(centre_x > left && centre_x < left + (*base)["width"].get<double>()) << c.tex << ": " << runs.dump();
  }
}

TEST(TypstCompile, TheAuthorsCharactersPrintAsTyped) {
  struct Case {
    const char* tex;
    const char* prints;  // math italic letters written as ASCII
  };
  const Case cases[] = {
      {"x<-1", "x<\u22121"},
      {"-2<-x<3", "\u22122<\u2212x<3"},
      {"0!=1", "0!=1"},
      {"n!=n\\cdot(n-1)!", "n!=n\u00b7(n\u22121)!"},
      {"|x||y|", "|x||y|"},
      {"[|x|]", "[|x|]"},
      {"a...b", "a...b"},
      {"a:=b", "a:=b"},
      {"x->y", "x\u2212>y"},
      {"a<=b \\quad a>=b \\quad a=>b", "a<=ba>=ba=>b"},
      {"a<<b>>c", "a<<b>>c"},
      {"x|->y", "x|\u2212>y"},
      {"x=:y", "x=:y"},
      {"sin x + pi r^2", "sinx+pir2"},
      {"f(x) in A", "f(x)inA"},
      // The conversion's own symbols still print as LaTeX sets them.
      {"a \\ne b \\le c \\to d \\Leftarrow e \\implies f \\models g", "a\u2260b\u2264c\u2192d\u21d0e\u27f9f\u22a8g"},
      {"\\begin{Vmatrix}a&b\\\\c&d\\end{Vmatrix}", "ab\u2016cd\u2016"},
  };
  std::vector<Document> documents;
  for (const Case& c : cases) {
    auto typst = math::latex_to_typst_math(c.tex);
    ASSERT_TRUE(typst) << c.tex << ": " << typst.error().message();
    documents.push_back({c.tex, "$" + *typst + "$"});
  }
  const json result = compile_all(documents, json::object(), true);
  EXPECT_TRUE(result["failed"].empty()) << result["failed"].dump(2);
  for (const Case& c : cases) {
    const json& text = result["texts"][c.tex];
    ASSERT_TRUE(text.is_string()) << c.tex;
    EXPECT_EQ(copied_text(text.get<std::string>()), c.prints) << c.tex;
  }
}

// Every command and environment of KaTeX's public list of supported functions (its own examples,
// one command a case where a row of the list holds bare symbols), lowered and compiled: each is
// typeset showing the characters LaTeX gives it, or refused and so shown as a told placeholder;
// none prints other characters than it should.
TEST(TypstCompile, EveryCommandOfAPublicListIsTypesetRightOrTold) {
  struct Case {
    const char* tex;
    const char* shows;
  };
  const Case cases[] = {
#include "export/tests/public_math_list.inc"
  };
  std::vector<Document> documents;
  std::size_t told = 0;
  for (const Case& c : cases) {
    auto typst = math::latex_to_typst_math(c.tex);
    if (!typst) {
      ++told;
      continue;
    }
    documents.push_back({c.tex, "$" + *typst + "$", std::string(c.shows)});
  }
  const json result = compile_all(documents);
  EXPECT_TRUE(result["failed"].empty()) << result["failed"].dump(2);
  std::size_t right = 0;
  for (const Document& d : documents) {
    const json& shown = result["shown"][d.name];
    if (shown.is_boolean() && shown.get<bool>()) ++right;
    else if (shown.is_boolean()) ADD_FAILURE() << d.name << " shows " << result["texts"][d.name] << ", not " << *d.shows << "\n" << d.typst;
  }
  std::cout << "[ list     ] " << std::size(cases) << " cases: " << right << " right, " << told << " told placeholders, "
            << documents.size() - right << " changed\n";
}

// Random sequences of every command of the symbol table, some commands with arguments, and
// letters, written with only the spaces TeX needs and with a space between every two: the Typst
// holds each command's symbol once, in order, apart from the letters, and compiles.
TEST(TypstCompile, RandomCommandSequencesKeepEverySymbolApart) {
  struct Unit {
    std::string tex;
    std::string typst;
    bool ends_in_word;  // a command word, which a letter after it would lengthen
  };
  std::vector<Unit> commands;
  for (const math::SymbolEntry& e : math::command_table()) {
    // Double bars pair up into norms; each alone is covered by the table above.
    if (e.command == "\\Vert" || e.command == "\\lVert" || e.command == "\\rVert") continue;
    // As the conversion writes the entry in the end: its shorthand characters kept apart.
    commands.push_back({e.command, math::shorthands_apart(e.typst), true});
  }
  const Unit with_arguments[] = {
      {"\\mathbb{R}", "bb(R)", false},       {"\\mathbf{w}", "upright(bold(w))", false},
      {"\\frac{1}{n}", "frac(1, n)", false}, {"\\sqrt{y}", "sqrt(y)", false},
      {"\\hat{x}", "hat(x)", false},         {"\\text{ab}", "\"ab\"", false},
      {"\\operatorname{sn}", "op(\"sn\")", false}, {"\\not\\in", "in.not", true},
      {"\\xrightarrow{f}", "stretch(arrow.r)^(f)", false}, {"\\mathsf{A}", "upright(sans(A))", false},
      {"\\tfrac12", "inline(frac(1, 2))", false},    {"\\overbrace{b}^{t}", "overbrace(b, t)", false},
  };
  // Letters that are no Typst word in any order, so each stays a letter of its own; among them
  // those that once merged with a symbol (s and in, z and eta, x and in).
  const std::string_view letters = "hmstxyzAMS";
  for (const std::string& word : math::known_words()) {
    ASSERT_NE(word.find_first_not_of(letters), std::string::npos) << word;
  }
  std::mt19937 random(20261224);
  std::vector<Document> documents;
  for (int round = 0; round < 2; ++round) {
    std::shuffle(commands.begin(), commands.end(), random);
    std::size_t next = 0;
    while (next < commands.size()) {
      std::vector<Unit> sequence;
      const std::size_t length = std::uniform_int_distribution<std::size_t>(2, 7)(random);
      while (sequence.size() < length && next < commands.size()) {
        const unsigned pick = std::uniform_int_distribution<unsigned>(0, 9)(random);
        if (pick < 4) {
          const char letter = letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
          sequence.push_back({std::string(1, letter), std::string(1, letter), false});
        } else if (pick == 4) {
          std::uniform_int_distribution<std::size_t> any(0, std::size(with_arguments) - 1);
          sequence.push_back(with_arguments[any(random)]);
        } else {
          sequence.push_back(commands[next++]);
        }
      }
      std::string tight, spaced;
      std::vector<std::string> want;
      for (std::size_t i = 0; i < sequence.size(); ++i) {
        const Unit& u = sequence[i];
        if (i > 0 && sequence[i - 1].ends_in_word && u.tex.front() != '\\') tight += ' ';
        tight += u.tex;
        spaced += (i > 0 ? " " : "") + u.tex;
        for (std::string& t : typst_tokens(u.typst)) want.push_back(std::move(t));
      }
      for (const std::string& tex : {tight, spaced}) {
        auto typst = math::latex_to_typst_math(tex);
        ASSERT_TRUE(typst) << tex << ": " << typst.error().message();
        EXPECT_EQ(joined(typst_tokens(*typst)), joined(want)) << tex << "\n" << *typst;
        EXPECT_EQ(typst->find(kPrivateMarks), std::string::npos) << tex;
        LoweringLedger ledger;
        documents.push_back({tex, lower_body_into("$" + tex + "$", ledger)});
        EXPECT_TRUE(ledger.unrendered_formulas.empty()) << tex;
      }
    }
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
