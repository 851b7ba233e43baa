// LaTeX formulas turned into Typst math: the tables, each step's rules and the refusals.

#include <gtest/gtest.h>

#include <set>

#include "export/math/command_tables.h"
#include "export/math/environments.h"
#include "export/math/latex_to_typst.h"
#include "export/math/marks.h"

namespace exporter::math {
namespace {

std::string converted(std::string_view tex) {
  auto r = latex_to_typst_math(tex);
  return r ? *r : "refused: " + r.error().message();
}

TEST(MathTables, AreSortedLongestFirstWithDistinctCommands) {
  const std::vector<SymbolEntry>& table = command_table();
  ASSERT_EQ(table.size(), 676u);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_TRUE(seen.insert(table[i].command).second) << table[i].command;
    EXPECT_EQ(table[i].command.front(), '\\');
    // No command of LaTeX's is left in the Typst; a backslash only escapes a character ("\√").
    const std::size_t slash = table[i].typst.find('\\');
    EXPECT_TRUE(slash == std::string_view::npos || static_cast<unsigned char>(table[i].typst[slash + 1]) >= 0x80) << table[i].command;
    if (i > 0) {
      EXPECT_GE(table[i - 1].command.size(), table[i].command.size());
    }
  }
  EXPECT_EQ(one_arg_commands().size(), 51u);
  EXPECT_EQ(one_arg_commands().back().command, "\\mathbf");
  EXPECT_EQ(fixed_words().size(), 120u);
}

TEST(MathTables, KeepOnlyWholeTypstNames) {
  for (std::string_view w : {"alpha", "infinity", "frac", "sin", "dot", "arrow", "sum", "oo", "partial", "binom"})
    EXPECT_TRUE(is_known_word(w)) << w;
  // Modifiers of dotted names, and names Typst does not define on their own.
  for (std::string_view w : {"rev", "wave", "eq", "double", "cont", "big", "ident", "varphi", "argmax", "delim"})
    EXPECT_FALSE(is_known_word(w)) << w;
  EXPECT_EQ(symbol_path_length("arrow.l.r.wave)"), 14u);
  EXPECT_EQ(symbol_path_length("dot.c x"), 5u);
  EXPECT_EQ(symbol_path_length("x.y"), 0u);
  EXPECT_EQ(symbol_path_length("arrow.lx"), 0u);
}

TEST(MathConversion, Table) {
  struct Case {
    const char* tex;
    const char* want;
  };
  const Case cases[] = {
      {"x^2", "x^2"},
      {"x^{10}", "x^(10)"},
      {"x ^ {10}", "x^(10)"},
      {"\\frac{a}{b}", "frac(a, b)"},
      {"\\frac {a} {b}", "frac(a, b)"},
      {"\\sqrt{x}", "sqrt(x)"},
      {"\\sqrt[3]{x}", "root(3, x)"},
      {"\\sqrt2", "sqrt(2)"},
      {"\\sqrt 2", "sqrt(2)"},
      {"\\left( x \\right)", "lr(( x ))"},
      {"a \\leftarrow b \\rightarrow c", "a arrow.l b arrow.r c"},
      {"\\text{if }x", "\"if \"x"},
      {"\\text{say \"hi\"}", "\"say \\\"hi\\\"\""},
      {"\\text{a\\}", "\"a\\\\\""},
      {"\\operatorname{argmax} x", "op(\"argmax\") x"},
      {"\\mathbb{R}", "bb(R)"},
      {"\\hat x", "hat(x)"},
      {"\\boxed{x}", "#box(stroke: 0.5pt, inset: (x: 0.25em, y: 0.3em), $x$) "},
      {"x \\tag{1}", "x  & quad \"(1)\""},
      {"x \\tag*{A.1}", "x  & quad \"A.1\""},
      // Commands of geometry, layout and references beyond the public list's.
      {"\\overparen{AB} = \\wideparen{CD}", "overparen(A B) = overparen(C D)"},
      {"\\eqref{eq:1} \\fbox{a b}", "\"(eq:1)\" #box(stroke: 0.5pt, inset: (x: 0.25em, y: 0.3em), $\"a b\"$) "},
      {"\\sideset{_a^b}{_c^d}\\sum \\prescript{14}{6}{C} \\iddots", "attach(sum, tl: b, bl: a, tr: d, br: c) attach(C, tl: 14, bl: 6) \u22f0"},
      {"x\\hspace{1em}y\\kern-2mu z\\enspace w", "x#h(1em) y#h(-2em / 18)  z#h(0.5em)  w"},
      // A negative thin space pulls two integral signs together; glue's stretch and shrink go, and
      // a "plus" no length follows is the author's letters.
      {"\\int\\!\\!\\int f", "integral#h(-1em / 6) #h(-1em / 6) integral f"},
      {"a\\hskip 1em plus 1fil b \\mskip 3mu minus 1mu c \\hskip 2em plus d", "a#h(1em)  b #h(3em / 18)  c #h(2em)  p l u s d"},
      // In the author's text, spaces of a length are its spaces, not code.
      {"\\text{a\\hspace{1em}b\\quad c\\kern1em d\\!e}", "\"a b c de\""},
      {"\\colorbox{red}{a\\hspace{1em}b}", "#box(fill: rgb(\"#FF0000\"), inset: (x: 0.25em, y: 0.3em), $\"a b\"$) "},
      // A frame inside a frame.
      {"\\boxed{\\boxed{x}}",
       "#box(stroke: 0.5pt, inset: (x: 0.25em, y: 0.3em), $#box(stroke: 0.5pt, inset: (x: 0.25em, y: 0.3em), $x$) $) "},
      // The formula's number stands at the end of the row its \\tag was written on.
      {"\\begin{aligned} a&=b \\tag{1}\\\\ c&=d \\end{aligned}", "a &=b & quad \"(1)\"  \\ c &=d"},
      {"\\begin{aligned} a&=b \\\\ c&=d \\tag{4} \\end{aligned}", "a &=b \\ c &=d  & quad \"(4)\""},
      {"{n \\choose k} = {a \\over b}", "binom(n ,  k) = frac(a ,  b)"},
      {"\\begin{array}{c|c|c} a \\end{array}", "mat(delim: #none, augment: #(vline: (1,), ), a)"},
      // Colours and sizes as frames of their own; a colour no one knows is refused.
      {"a {\\Large b} \\color{red} c", "a #text(size: 1.44em, $ b$)  #text(fill: rgb(\"#FF0000\"), $ c$) "},
      {"\\textcolor{#228B22}{x} \\colorbox{aqua}{t}",
       "#text(fill: rgb(\"#228B22\"), $x$)  #box(fill: rgb(\"#00FFFF\"), inset: (x: 0.25em, y: 0.3em), $\"t\"$) "},
      {"1e5", "1 times 10^5"},
      {"2.5E-3", "2.5 times 10^(-3)"},
      {"6.02e+23", "6.02 times 10^23"},
      {"\\text{1e5}", "\"1e5\""},
      // A text argument taken as one token, before a number that is rewritten.
      {"\\hat \\text{}0e5", "hat(\"\")0 times 10^5"},
      {"\\vec\\text{ab}", "arrow(\"ab\")"},
      {"xy", "x y"},
      // The author's letters are letters, never a name of Typst's.
      {"sinx", "s i n x"},
      {"alpha + infinity", "a l p h a + i n f i n i t y"},
      {"2x", "2 x"},
      {"x2", "x 2"},
      {"dx", "d x"},
      {"pin", "p i n"},
      {"a \\\\ b", "a  \\  b"},
      {"a \\, b \\; c \\: d \\! e", "a  thin  b  thick  c  med  d #h(-1em / 6)  e"},
      {"\\{ x \\}", "\\{ x \\}"},
      {"\\infty \\partial \\equiv \\cap \\bigcap \\iff \\Leftarrow", "infinity diff equiv sect sect.big arrow.l.r.double.long arrow.l.double"},
      {"\\epsilon \\varepsilon \\phi \\varphi", "epsilon.alt epsilon phi.alt phi"},
      {"\\le \\leq \\to", "lt.eq lt.eq arrow.r"},
      {"\\liminf \\ell", "liminf ell"},
      {"\\underset{n \\to \\infty}{\\lim}", "limits(lim)_(n arrow.r infinity)"},
      {"\\overset{def}{=}", "limits(=)^(d e f)"},
      // Over a letter or a group the first argument stands above too, not as an exponent.
      {"\\overset{\\frown}{AB}", "limits(A B)^(\u2322)"},
      {"\\overset{\\rightharpoonup}{a} \\underset{k}{x}", "limits(a)^(harpoon.rt) limits(x)_(k)"},
      {"\\overarc{AB} \\wideparen{AB}", "overparen(A B) overparen(A B)"},
      {"e^{x^{2}}", "e^(x^(2))"},
      {"a_ {i j}", "a_(i j)"},
      {"\\binom{n}{k}", "binom(n, k)"},
      {"\\bigl( x \\bigr)", "lr(\\(, size: #1.3em) x lr(\\), size: #1.3em)"},
      // Unicode white space counts for the patterns: an ideographic space before ^ goes, and a
      // digit after a Chinese character is no word boundary.
      {"x\u3000^2", "x^2"},
      {"中1e5", "中1 e 5"},
      // Modifier words are the author's letters, not Typst names.
      {"v_{rev}", "v_(r e v)"},
      {"wave", "w a v e"},
      {"x_{eq}", "x_(e q)"},
      {"\\leftrightsquigarrow", "arrow.l.r.wave"},
      {"\\pm 1", " plus.minus  1"},
      {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "mat(delim: \"(\", a, b; c, d)"},
      {"\\begin{matrix}\\end{matrix}", "mat(delim: #none)"},
      {"\\begin{bmatrix} a & & b \\\\ \\end{bmatrix}", "mat(delim: \"[\", a, \"\", b)"},
      {"\\begin{cases} x & x > 0 \\\\ -x & x \\le 0 \\end{cases}", "cases(& x && quad x > 0, & -x && quad x lt.eq 0)"},
      {"\\begin{array}{cc} 1 & 2 \\end{array}", "mat(delim: #none, 1, 2)"},
      {"\\begin{matrix}a\\end{matrix}+\\begin{vmatrix}b\\end{vmatrix}", "mat(delim: #none, a)+mat(delim: \"|\", b)"},
      // An argument is a braced group or one token, as LaTeX reads it; commands nest.
      {"\\frac12 + \\frac a b + \\frac\\pi2 + \\tbinom12", "frac(1, 2) + frac(a, b) + frac(pi, 2) + inline(binom(1, 2))"},
      {"\\sqrt[3]x \\sqrt\\alpha \\sqrt{\\sqrt{x}}", "root(3, x) sqrt(alpha) sqrt(sqrt(x))"},
      {"\\overset a b \\stackrel{def}{=}", "limits(b)^(a) limits(=)^(d e f)"},
      // What would end a call's argument early, or never, is escaped.
      {"\\hat{a,b} \\frac{(a}{b}", "hat(a\\,b) frac(\\(a, b)"},
      // Styles, limits, delimiter pairs and the text of \text as LaTeX means them.
      {"\\displaystyle\\frac{a}{b}", "display(frac(a, b))"},
      {"\\sum\\limits\\nolimits_i \\operatorname*{arg\\,max}_x", "scripts(sum)_i op(\"arg max\", limits: #true)_x"},
      {"\\left\\langle x \\right\\rangle \\left. a, b \\right|", "lr(chevron.l x chevron.r) lr( a\\, b |)"},
      {"\\text{a\\,b\\%} a~b a\\ b \\{a\\}", "\"a b%\" a space b a space b \\{a\\}"},
      {"\\text{\\OE uvre \\textbf{x} \\'{e} -- \\textemdash}", "\"\u0152uvre x e\u0301 \u2013 \u2014\""},
      {"{a+b}^2 {}_{n}C", "a+b^2 \"\"_(n)C"},
      {"\\mathbf E \\bold{x} \\boldsymbol{x}", "upright(bold(E)) upright(bold(x)) bold(x)"},
      {"a \\label{x} \\nonumber", "a  "},
      // Environments: cases, rows of the equation, aligned rows inside a term, nesting.
      {"\\begin{rcases} a \\end{rcases}", "cases(reverse: #true, & a)"},
      {"\\begin{gather*} a \\\\ b \\end{gather*}", "a \\ b"},
      {"\\begin{align*} a &= b & c &= d \\end{align*}", "a &= b & quad c &= d"},
      {"\\begin{alignat*}{2} a &= b & c &= d \\end{alignat*}", "a &= b &c &= d"},
      {"\\begin{eqnarray*} a &=& b \\end{eqnarray*}", "a &= b"},
      // Numbered rows, as LaTeX numbers them, in a column after the widest row.
      {"\\begin{align} a &= b & c &= d \\\\ e &= f \\nonumber \\\\ g &= h \\tag{A} \\\\ x \\tag*{B.1} \\end{align}",
       "a &= b & quad c &= d & quad #counter(math.equation).step()#context counter(math.equation).display(\"(1)\")"
       " \\ e &= f \\ g &= h & & & quad \"(A)\" \\ x & & & & quad \"B.1\""},
      {"x = \\begin{aligned} a &= b \\\\ c &= d \\end{aligned}", "x = mat(delim: #none, a &= b; c &= d)"},
      {"x = \\begin{matrix}\\begin{pmatrix} a \\end{pmatrix} & b\\end{matrix}", "x = mat(delim: #none, mat(delim: \"(\", a), b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(converted(c.tex), c.want) << c.tex;
}

TEST(MathConversion, Refusals) {
  struct Case {
    const char* tex;
    const char* message;
  };
  const Case cases[] = {
      {" \t ", "空公式"},
      {"\\newcommand{\\x}{y} x", "不支持自定义命令（\\newcommand / \\def）"},
      {"\\def x", "不支持自定义命令（\\newcommand / \\def）"},
      {"\\renewcommand{\\x}{y}", "未覆盖的 LaTeX 命令: \\renewcommand"},
      {"\\begin{matrix", "\\begin{ 缺少配对 `}`"},
      {"\\begin{matrix} a", "\\begin{matrix} 缺少配对 \\end"},
      {"\\begin{multicols} a \\end{multicols}", "不支持的 LaTeX 环境: multicols"},
      // A command left behind an escaped brace is still refused rather than reaching Typst.
      {"\\{ \\foo", "未覆盖的 LaTeX 命令: \\foo"},
      // Text shows what text can: a command of math inside it is refused, not printed as written.
      {"\\text{\\alpha \\\\ x^{2}} y", "未覆盖的 LaTeX 命令: \\alpha"},
      {"\\text{\\frac12}", "未覆盖的 LaTeX 命令: \\frac"},
      {"\\operatorname{\\sqrt x}", "未覆盖的 LaTeX 命令: \\sqrt"},
      {"\\text{$x$}", "未覆盖的 LaTeX 命令: $"},
      {"\\color{notacolor} x", "未覆盖的 LaTeX 命令: \\color"},
      // "\over" divides the group it stands in; one that a \left and \right pair holds is not cut
      // apart by it.
      {"\\left( a \\over b \\right)", "未覆盖的 LaTeX 命令: \\over"},
      {"a\\timesb", "未覆盖的 LaTeX 命令: \\timesb"},
      // A command without its argument, a script with nothing to hold: errors in TeX, and what
      // they would give stops Typst's whole document.
      {"\\frac\\sqrt2 3", "未覆盖的 LaTeX 命令: \\sqrt"},
      {"\\frac{a}{\\hat}", "未覆盖的 LaTeX 命令: \\hat"},
      {"\\not x", "未覆盖的 LaTeX 命令: \\not"},
      {"x^", "上标或下标缺少内容"},
      {"\\overbrace{x}^", "上标或下标缺少内容"},
      {"\\frac{x^}{2}", "上标或下标缺少内容"},
      // Nesting deeper than the rewrites recurse.
      {"x^{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{1}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}", "公式嵌套太深"},
      {"\\begin{matrix}\\begin{matrix}\\begin{matrix}\\begin{matrix}\\begin{matrix}\\begin{matrix}\\begin{matrix}"
       "\\begin{matrix}\\begin{matrix}a\\end{matrix}\\end{matrix}\\end{matrix}\\end{matrix}\\end{matrix}\\end{matrix}"
       "\\end{matrix}\\end{matrix}\\end{matrix}",
       "公式嵌套太深"},
  };
  for (const Case& c : cases) EXPECT_EQ(converted(c.tex), std::string("refused: ") + c.message) << c.tex;
}

TEST(MathConversion, StepsOnTheirOwn) {
  EXPECT_EQ(convert_two_arg_cmd("\\frac{a}", "\\frac", "frac"), "\\frac{a}");
  EXPECT_EQ(convert_one_arg_cmd("\\hatx \\hat{y}", "\\hat", "hat"), "\\hatx " + std::string(kCall) + "hat(y)");
  EXPECT_EQ(convert_sub_sup_groups("x^{a_{b}} y_"), "x^(a_(b)) y_");
  EXPECT_EQ(convert_scientific_notation("1e5 \"2e3\" 3e1"), "1 times 10^5 \"2e3\" 3 times 10^1");
  EXPECT_EQ(normalize_subsup_spacing("x ^ 2 \" a _ b\" y_ 1"), "x^2 \" a _ b\" y_ 1");
  EXPECT_EQ(render_matrix(" \\\\ \\\\ ", MatrixDelim::brace), "mat(delim: \"{\")");
  EXPECT_EQ(render_matrix("a \\\\[2pt] b \\& c \\hline", MatrixDelim::none), "mat(delim: #none, a; b \\& c)");
}

}  // namespace
}  // namespace exporter::math
