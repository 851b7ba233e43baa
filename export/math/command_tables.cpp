// The fixed vocabulary of the LaTeX-to-Typst math conversion.

#include "export/math/command_tables.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace exporter::math {

namespace {

// One row of a fixed table: a LaTeX spelling and the Typst text that stands for it. Both members
// are views of string literals, so the arrays can be constexpr and a view taken from a row stays
// valid for the whole run. Point a row only at text that lives as long as the program.
struct Pair {
  // Holds the leading backslash except in kGreek, where build_command_table puts it on, and in the
  // three kNegated rows for the plain characters "=", "<" and ">".
  std::string_view command;
  // Not just a name: it may be a bare word ("sum"), a dotted name ("arrow.r"), a literal
  // character, a call such as op("ch"), or empty for a command that leaves no output. Some values
  // carry a space on each side, as " times " does. The padding is part of the entry in
  // command_table, and add_value strips it only for the vocabulary.
  std::string_view typst;
};

// Operators, functions, arrows and relations. Typst 0.14 names the identity relation "equiv".
constexpr Pair kGroupA[] = {
    {"\\infty", "infinity"}, {"\\partial", "diff"}, {"\\nabla", "nabla"}, {"\\iiint", "integral.triple"},
    {"\\iint", "integral.double"}, {"\\oint", "integral.cont"}, {"\\int", "integral"},
    {"\\bigcup", "union.big"}, {"\\bigcap", "sect.big"}, {"\\sum", "sum"}, {"\\prod", "product"},
    {"\\lim", "lim"}, {"\\sup", "sup"}, {"\\inf", "inf"}, {"\\max", "max"}, {"\\min", "min"}, {"\\det", "det"},
    {"\\dim", "dim"}, {"\\ker", "ker"}, {"\\gcd", "gcd"}, {"\\arcsin", "arcsin"}, {"\\arccos", "arccos"},
    {"\\arctan", "arctan"}, {"\\sinh", "sinh"}, {"\\cosh", "cosh"}, {"\\tanh", "tanh"}, {"\\log", "log"},
    {"\\ln", "ln"}, {"\\exp", "exp"}, {"\\sin", "sin"}, {"\\cos", "cos"}, {"\\tan", "tan"}, {"\\sec", "sec"},
    {"\\csc", "csc"}, {"\\cot", "cot"}, {"\\Leftrightarrow", "arrow.l.r.double"}, {"\\Rightarrow", "arrow.r.double"},
    {"\\Leftarrow", "arrow.l.double"}, {"\\leftrightarrow", "arrow.l.r"}, {"\\rightarrow", "arrow.r"}, {"\\leftarrow", "arrow.l"},
    {"\\implies", "arrow.r.double.long"}, {"\\iff", "arrow.l.r.double.long"}, {"\\to", "arrow.r"}, {"\\approx", "approx"}, {"\\equiv", "equiv"},
    {"\\notin", "in.not"}, {"\\neq", "eq.not"}, {"\\leq", "lt.eq"}, {"\\geq", "gt.eq"}, {"\\le", "lt.eq"}, {"\\ge", "gt.eq"},
    {"\\sim", "tilde"}, {"\\subseteq", "subset.eq"}, {"\\supseteq", "supset.eq"}, {"\\subset", "subset"},
    {"\\supset", "supset"}, {"\\forall", "forall"}, {"\\exists", "exists"}, {"\\wedge", " and "},
    {"\\vee", " or "}, {"\\neg", "not"}, {"\\cup", "union"}, {"\\cap", "sect"}, {"\\in", "in"},
    {"\\ni", "in.rev"}, {"\\cdot", " dot.c "}, {"\\times", " times "}, {"\\div", " div "},
    {"\\pm", " plus.minus "}, {"\\mp", " minus.plus "}, {"\\quad", " quad "}, {"\\qquad", " wide "},
};

// Greek letters are written by their own names; the variant forms are the letter's ".alt" symbol,
// which is what Typst 0.14 calls them. LaTeX's own epsilon and phi are the lunate ϵ and the
// straight ϕ, Typst's ".alt" forms; their "var" forms are Typst's plain ε and φ.
constexpr Pair kGreek[] = {
    {"varepsilon", "epsilon"}, {"varphi", "phi"}, {"varpi", "pi.alt"}, {"varrho", "rho.alt"},
    {"varsigma", "sigma.alt"}, {"vartheta", "theta.alt"}, {"epsilon", "epsilon.alt"}, {"upsilon", "upsilon"},
    {"lambda", "lambda"}, {"omega", "omega"}, {"alpha", "alpha"}, {"beta", "beta"}, {"gamma", "gamma"},
    {"delta", "delta"}, {"zeta", "zeta"}, {"eta", "eta"}, {"theta", "theta"}, {"iota", "iota"},
    {"kappa", "kappa"}, {"mu", "mu"}, {"nu", "nu"}, {"xi", "xi"}, {"pi", "pi"}, {"rho", "rho"},
    {"sigma", "sigma"}, {"tau", "tau"}, {"phi", "phi.alt"}, {"chi", "chi"}, {"psi", "psi"}, {"Alpha", "Alpha"},
    {"Beta", "Beta"}, {"Gamma", "Gamma"}, {"Delta", "Delta"}, {"Epsilon", "Epsilon"}, {"Zeta", "Zeta"},
    {"Eta", "Eta"}, {"Theta", "Theta"}, {"Iota", "Iota"}, {"Kappa", "Kappa"}, {"Lambda", "Lambda"},
    {"Mu", "Mu"}, {"Nu", "Nu"}, {"Xi", "Xi"}, {"Pi", "Pi"}, {"Rho", "Rho"}, {"Sigma", "Sigma"}, {"Tau", "Tau"},
    {"Upsilon", "Upsilon"}, {"Phi", "Phi"}, {"Chi", "Chi"}, {"Psi", "Psi"}, {"Omega", "Omega"},
};

// Several spellings may share one value: \alef, \alefsym and \aleph all give "aleph". Padding is
// decided row by row, so \land gives "and" here while \wedge in kGroupA gives " and ". A row does
// two jobs: it adds a command to command_table and, through add_value, it teaches the vocabulary
// its value. Adding a row with a new bare word therefore also makes is_known_word accept that
// word.
constexpr Pair kGroupC[] = {
    {"\\alef", "aleph"}, {"\\alefsym", "aleph"}, {"\\aleph", "aleph"}, {"\\amalg", "\u2a3f"},
    {"\\And", "amp"}, {"\\angle", "angle"}, {"\\approxeq", "approx.eq"}, {"\\ast", "ast"},
    {"\\backepsilon", "\u03f6"}, {"\\backprime", "prime.rev"}, {"\\backsim", "tilde.rev"},
    {"\\backsimeq", "tilde.eq.rev"}, {"\\backslash", "backslash"}, {"\\because", "because"}, {"\\beth", "beth"},
    {"\\bigcirc", "circle.stroked.big"}, {"\\bigdot", "dot.o.big"}, {"\\bigodot", "dot.o.big"},
    {"\\bigoplus", "plus.o.big"}, {"\\bigotimes", "times.o.big"}, {"\\bigplus", "plus.o.big"},
    {"\\bigsqcup", "union.sq.big"}, {"\\bigstar", "star.filled"}, {"\\bigtimes", "times.o.big"},
    {"\\bigtriangledown", "triangle.stroked.b"}, {"\\bigtriangleup", "triangle.stroked.t"},
    {"\\biguplus", "union.plus.big"}, {"\\bigvee", "or.big"}, {"\\bigwedge", "and.big"},
    {"\\blacklozenge", "lozenge.filled"}, {"\\blacksquare", "square.filled"}, {"\\blacktriangle", "triangle.filled.small.t"},
    {"\\blacktriangledown", "triangle.filled.small.b"}, {"\\blacktriangleleft", "triangle.filled.small.l"},
    {"\\blacktriangleright", "triangle.filled.small.r"}, {"\\bmod", "mod"}, {"\\bot", "bot"}, {"\\Box", "square.stroked"},
    {"\\boxdot", "dot.square"}, {"\\boxminus", "minus.square"}, {"\\boxplus", "plus.square"},
    {"\\boxtimes", "times.square"}, {"\\bull", "\u2219"}, {"\\bullet", "\u2219"}, {"\\Cap", "inter.double"},
    {"\\cdotp", "dot.c"}, {"\\cdots", "dots.h.c"}, {"\\centerdot", "dot.op"}, {"\\checkmark", "checkmark"},
    {"\\circ", "compose"}, {"\\circlearrowleft", "arrow.ccw"}, {"\\circlearrowright", "arrow.cw"},
    {"\\circledast", "convolve.o"}, {"\\circledcirc", "compose.o"}, {"\\circleddash", "dash.o"},
    {"\\clubs", "suit.club"}, {"\\clubsuit", "suit.club"}, {"\\cnums", "CC"}, {"\\colon", "colon"},
    {"\\complement", "complement"}, {"\\Complex", "CC"}, {"\\cong", "tilde.equiv"}, {"\\coprod", "product.co"},
    {"\\copyright", "copyright"}, {"\\ctg", "ctg"}, {"\\Cup", "union.double"}, {"\\curlyeqprec", "eq.prec"},
    {"\\curlyeqsucc", "eq.succ"}, {"\\curlyvee", "or.curly"}, {"\\curlywedge", "and.curly"},
    {"\\curvearrowleft", "arrow.ccw.half"}, {"\\curvearrowright", "arrow.cw.half"}, {"\\dag", "dagger"},
    {"\\Dagger", "dagger.double"}, {"\\dagger", "dagger"}, {"\\Darr", "arrow.b.double"},
    {"\\dArr", "arrow.b.double"}, {"\\darr", "arrow.b"}, {"\\dashleftarrow", "arrow.l.dashed"},
    {"\\dashrightarrow", "arrow.r.dashed"}, {"\\dashv", "tack.l"}, {"\\ddag", "dagger.double"},
    {"\\ddagger", "dagger.double"}, {"\\ddots", "dots.down"}, {"\\degree", "degree"},
    {"\\Diamond", "diamond.stroked"}, {"\\diamond", "diamond.stroked.small"}, {"\\diamonds", "suit.diamond.stroked"},
    {"\\diamondsuit", "suit.diamond.stroked"}, {"\\divideontimes", "times.div"}, {"\\dotplus", "plus.dot"},
    {"\\dots", "dots.h"}, {"\\dotsb", "dots.h.c"}, {"\\dotsc", "dots.h"}, {"\\dotsi", "dots.h.c"},
    {"\\dotsm", "dots.h.c"}, {"\\dotso", "dots.h"}, {"\\doublecap", "inter.double"},
    {"\\doublecup", "union.double"}, {"\\Downarrow", "arrow.b.double"}, {"\\downarrow", "arrow.b"},
    {"\\downdownarrows", "arrows.bb"}, {"\\downharpoonleft", "harpoon.bl"},
    {"\\downharpoonright", "harpoon.br"}, {"\\empty", "nothing"}, {"\\emptyset", "nothing"},
    {"\\eqcolon", "dash.colon"}, {"\\eqsim", "minus.tilde"}, {"\\exist", "exists"}, {"\\geqq", "gt.equiv"},
    {"\\geqslant", "gt.eq.slant"}, {"\\gg", "gt.double"}, {"\\ggg", "gt.triple"}, {"\\gimel", "gimel"},
    {"\\gneqq", "gt.nequiv"}, {"\\gnsim", "gt.ntilde"}, {"\\gtrapprox", "gt.approx"}, {"\\gtrdot", "gt.dot"},
    {"\\gtreqless", "gt.eq.lt"}, {"\\gtrless", "gt.lt"}, {"\\gtrsim", "gt.tilde"}, {"\\hbar", "planck"},
    {"\\hookleftarrow", "arrow.l.hook"}, {"\\hookrightarrow", "arrow.r.hook"}, {"\\hslash", "planck"},
    {"\\i", "dotless.i"}, {"\\Im", "Im"}, {"\\image", "Im"}, {"\\imath", "dotless.i"}, {"\\infin", "infinity"},
    {"\\intop", "integral"}, {"\\isin", "in"}, {"\\j", "dotless.j"}, {"\\jmath", "dotless.j"},
    {"\\Join", "\u22c8"}, {"\\land", "and"}, {"\\lang", "chevron.l"}, {"\\langle", "chevron.l"},
    {"\\Larr", "arrow.l.double"}, {"\\lArr", "arrow.l.double"}, {"\\lbrack", "bracket.l"},
    {"\\ldots", "dots.h"}, {"\\leadsto", "arrow.r.squiggly"}, {"\\leftarrowtail", "arrow.l.tail"},
    {"\\leftharpoondown", "harpoon.lb"}, {"\\leftharpoonup", "harpoon.lt"}, {"\\leftleftarrows", "arrows.ll"},
    {"\\leftrightarrows", "arrows.lr"}, {"\\leftrightharpoons", "harpoons.ltrb"},
    {"\\leftrightsquigarrow", "arrow.l.r.wave"}, {"\\leftthreetimes", "times.three.l"}, {"\\leqq", "lt.equiv"},
    {"\\leqslant", "lt.eq.slant"}, {"\\lessdot", "lt.dot"}, {"\\lesseqgtr", "lt.eq.gt"}, {"\\lessgtr", "lt.gt"},
    {"\\lesssim", "lt.tilde"}, {"\\lhd", "lt.tri"}, {"\\ll", "lt.double"},
    {"\\llbracket", "bracket.stroked.l"}, {"\\Lleftarrow", "arrow.l.triple"}, {"\\lll", "lt.triple"},
    {"\\lneqq", "lt.nequiv"}, {"\\lnot", "not"}, {"\\lnsim", "lt.ntilde"}, {"\\longmapsto", "arrow.r.long.bar"},
    {"\\looparrowleft", "arrow.l.loop"}, {"\\looparrowright", "arrow.r.loop"}, {"\\lor", "or"},
    {"\\lozenge", "lozenge.stroked"}, {"\\lparen", "paren.l"}, {"\\lq", "quote.l.single"},
    {"\\ltimes", "times.l"}, {"\\maltese", "maltese"}, {"\\mathsterling", "pound"},
    {"\\measuredangle", "angle.arc"}, {"\\medspace", "med"}, {"\\mho", "Omega.inv"}, {"\\mid", "divides"},
    {"\\minuscolon", "dash.colon"}, {"\\mod", "mod"}, {"\\models", "tack.r.double"}, {"\\multimap", "multimap"},
    {"\\N", "NN"}, {"\\natnums", "NN"}, {"\\ncong", "tilde.equiv.not"}, {"\\nearrow", "arrow.tr"},
    {"\\nexists", "exists.not"}, {"\\ngeq", "gt.eq.not"}, {"\\ngeqslant", "gt.eq.not"}, {"\\ngtr", "gt.not"},
    {"\\nLeftarrow", "arrow.l.double.not"}, {"\\nleftarrow", "arrow.l.not"},
    {"\\nLeftrightarrow", "arrow.l.r.double.not"}, {"\\nleftrightarrow", "arrow.l.r.not"},
    {"\\nleq", "lt.eq.not"}, {"\\nless", "lt.not"}, {"\\nmid", "divides.not"},
    {"\\nobreakspace", "space.nobreak"}, {"\\notni", "in.rev.not"}, {"\\nparallel", "parallel.not"},
    {"\\nprec", "prec.not"}, {"\\npreceq", "prec.eq.not"}, {"\\nRightarrow", "arrow.r.double.not"},
    {"\\nrightarrow", "arrow.r.not"}, {"\\nsim", "tilde.not"}, {"\\nsubseteq", "subset.eq.not"},
    {"\\nsucc", "succ.not"}, {"\\nsucceq", "succ.eq.not"}, {"\\nsupseteq", "supset.eq.not"},
    {"\\ntriangleleft", "lt.tri.not"}, {"\\ntrianglelefteq", "lt.tri.eq.not"},
    {"\\ntriangleright", "gt.tri.not"}, {"\\ntrianglerighteq", "gt.tri.eq.not"},
    {"\\nvDash", "tack.r.double.not"}, {"\\nvdash", "tack.r.not"}, {"\\nwarrow", "arrow.tl"},
    {"\\O", "nothing"}, {"\\o", "nothing"}, {"\\odot", "dot.o"}, {"\\oiiint", "integral.vol"},
    {"\\oiint", "integral.surf"}, {"\\ominus", "minus.o"}, {"\\oplus", "plus.o"}, {"\\otimes", "times.o"},
    {"\\owns", "in.rev"}, {"\\P", "pilcrow"}, {"\\parallel", "parallel"}, {"\\perp", "perp"},
    {"\\plusmn", "plus.minus"}, {"\\pounds", "pound"}, {"\\prec", "prec"}, {"\\precapprox", "prec.approx"},
    {"\\preccurlyeq", "\u227c"}, {"\\preceq", "prec.eq"}, {"\\precnapprox", "prec.napprox"},
    {"\\precneqq", "prec.nequiv"}, {"\\precnsim", "prec.ntilde"}, {"\\precsim", "prec.tilde"},
    {"\\prime", "prime"}, {"\\propto", "prop"}, {"\\Q", "QQ"}, {"\\R", "RR"}, {"\\rang", "chevron.r"},
    {"\\rangle", "chevron.r"}, {"\\rbrack", "bracket.r"}, {"\\Re", "Re"}, {"\\real", "Re"}, {"\\Reals", "RR"},
    {"\\reals", "RR"}, {"\\restriction", "harpoon.tr"}, {"\\rhd", "gt.tri"},
    {"\\rightarrowtail", "arrow.r.tail"}, {"\\rightharpoondown", "harpoon.rb"},
    {"\\rightharpoonup", "harpoon.rt"}, {"\\rightleftarrows", "arrows.rl"},
    {"\\rightleftharpoons", "harpoons.rtlb"}, {"\\rightrightarrows", "arrows.rr"},
    {"\\rightsquigarrow", "arrow.r.squiggly"}, {"\\rightthreetimes", "times.three.r"}, {"\\rparen", "paren.r"},
    {"\\rrbracket", "bracket.stroked.r"}, {"\\Rrightarrow", "arrow.r.triple"}, {"\\rtimes", "times.r"},
    {"\\S", "section"}, {"\\sdot", "dot.c"}, {"\\searrow", "arrow.br"}, {"\\sect", "section"},
    {"\\setminus", "without"}, {"\\shortparallel", "parallel"}, {"\\simeq", "tilde.eq"},
    {"\\smallsetminus", "without"}, {"\\spades", "suit.spade"}, {"\\spadesuit", "suit.spade"},
    {"\\sphericalangle", "angle.spheric"}, {"\\sqcap", "inter.sq"}, {"\\sqcup", "union.sq"},
    {"\\sqsubset", "subset.sq"}, {"\\sqsubseteq", "subset.eq.sq"}, {"\\sqsupset", "supset.sq"},
    {"\\sqsupseteq", "supset.eq.sq"}, {"\\square", "square.stroked"}, {"\\star", "star"}, {"\\sub", "subset"},
    {"\\sube", "subset.eq"}, {"\\Subset", "subset.double"}, {"\\subsetneq", "subset.neq"}, {"\\succ", "succ"},
    {"\\succapprox", "succ.approx"}, {"\\succcurlyeq", "\u227d"}, {"\\succeq", "succ.eq"},
    {"\\succnapprox", "succ.napprox"}, {"\\succneqq", "succ.nequiv"}, {"\\succnsim", "succ.ntilde"},
    {"\\succsim", "succ.tilde"}, {"\\supe", "supset.eq"}, {"\\Supset", "supset.double"},
    {"\\supsetneq", "supset.neq"}, {"\\swarrow", "arrow.bl"}, {"\\textdagger", "dagger"},
    {"\\textdaggerdbl", "dagger.double"}, {"\\textdegree", "degree"}, {"\\textgreater", "gt"},
    {"\\textless", "lt"}, {"\\textperthousand", "permille"}, {"\\textquotedblleft", "quote.l.double"},
    {"\\textquotedblright", "quote.r.double"}, {"\\textquoteleft", "quote.l.single"},
    {"\\textquoteright", "quote.r.single"}, {"\\textsterling", "pound"}, {"\\tg", "tg"},
    {"\\therefore", "therefore"}, {"\\thetasym", "theta.alt"}, {"\\thickspace", "thick"},
    {"\\thinspace", "thin"}, {"\\top", "top"}, {"\\triangle", "triangle.stroked.t"},
    {"\\triangledown", "triangle.stroked.small.b"}, {"\\triangleleft", "triangle.stroked.small.l"},
    {"\\trianglelefteq", "lt.tri.eq"}, {"\\triangleq", "eq.delta"},
    {"\\triangleright", "triangle.stroked.small.r"}, {"\\trianglerighteq", "gt.tri.eq"},
    {"\\twoheadleftarrow", "arrow.l.twohead"}, {"\\twoheadrightarrow", "arrow.r.twohead"},
    {"\\Uarr", "arrow.t.double"}, {"\\uArr", "arrow.t.double"}, {"\\uarr", "arrow.t"}, {"\\unlhd", "lt.tri.eq"},
    {"\\unrhd", "gt.tri.eq"}, {"\\Uparrow", "arrow.t.double"}, {"\\uparrow", "arrow.t"},
    {"\\Updownarrow", "arrow.t.b.double"}, {"\\updownarrow", "arrow.t.b"}, {"\\upharpoonleft", "harpoon.tl"},
    {"\\upharpoonright", "harpoon.tr"}, {"\\uplus", "union.plus"}, {"\\upuparrows", "arrows.tt"},
    {"\\varbeta", "beta.alt"}, {"\\varkappa", "kappa.alt"}, {"\\varnothing", "diameter"},
    {"\\varpropto", "prop"}, {"\\varsubsetneq", "subset.neq"}, {"\\varsupsetneq", "supset.neq"},
    {"\\vartriangle", "triangle.stroked.small.t"}, {"\\vartriangleleft", "lt.tri"},
    {"\\vartriangleright", "gt.tri"}, {"\\vDash", "tack.r.double"}, {"\\vdash", "tack.r"},
    {"\\vdots", "dots.v"}, {"\\wr", "wreath"}, {"\\yen", "yen"}, {"\\Z", "ZZ"},
};

// Commands are matched as whole words, so a longer command no longer reaches a shorter entry
// (\limits once gave "lim" and "its", \ell "<=" and "l"): these are the ones authors write most
// that no entry above names.
constexpr Pair kGroupD[] = {
    {"\\liminf", "liminf"}, {"\\limsup", "limsup"}, {"\\Pr", "Pr"}, {"\\deg", "deg"}, {"\\arg", "arg"},
    {"\\hom", "hom"}, {"\\lg", "lg"}, {"\\coth", "coth"}, {"\\ell", "ell"}, {"\\lfloor", "floor.l"},
    {"\\rfloor", "floor.r"}, {"\\lceil", "ceil.l"}, {"\\rceil", "ceil.r"}, {"\\vert", "bar.v"},
    {"\\lvert", "bar.v"}, {"\\rvert", "bar.v"}, {"\\Vert", "bar.v.double"}, {"\\lVert", "bar.v.double"},
    {"\\rVert", "bar.v.double"}, {"\\lbrace", "brace.l"}, {"\\rbrace", "brace.r"}, {"\\ne", "eq.not"},
    {"\\mapsto", "arrow.r.bar"}, {"\\gets", "arrow.l"},
    // The long arrows, and relations Typst has no name for, as their characters.
    {"\\longrightarrow", "arrow.r.long"}, {"\\longleftarrow", "arrow.l.long"},
    {"\\longleftrightarrow", "arrow.l.r.long"}, {"\\Longrightarrow", "arrow.r.double.long"},
    {"\\Longleftarrow", "arrow.l.double.long"}, {"\\Longleftrightarrow", "arrow.l.r.double.long"},
    {"\\impliedby", "arrow.l.double.long"}, {"\\subsetneqq", "\u2acb"}, {"\\supsetneqq", "\u2acc"},
    {"\\varsubsetneqq", "\u2acb"}, {"\\varsupsetneqq", "\u2acc"}, {"\\asymp", "\u224d"}, {"\\doteq", "\u2250"},
    {"\\doteqdot", "\u2251"}, {"\\Doteq", "\u2251"}, {"\\coloneqq", "\u2254"}, {"\\eqqcolon", "\u2255"},
    {"\\Coloneqq", "\u2a74"}, {"\\wp", "\u2118"}, {"\\iddots", "\u22f0"},
    // More of the symbols and operator names authors write, as their characters and names, and
    // the commands that only guide TeX's line breaking or set an invisible strut.
    {"\\nobreak", ""}, {"\\allowbreak", ""}, {"\\mathstrut", ""}, {"\\relax", ""}, {"\\space", " space "},
    {"\\ulcorner", "\u250c"}, {"\\urcorner", "\u2510"}, {"\\TeX", "\"TeX\""}, {"\\LaTeX", "\"LaTeX\""},
    {"\\KaTeX", "\"KaTeX\""},
    {"\\Bbbk", "\U0001d55c"}, {"\\Bumpeq", "\u224e"}, {"\\bumpeq", "\u224f"}, {"\\Finv", "\u2132"},
    {"\\Game", "\u2141"}, {"\\Harr", "\u21d4"}, {"\\hArr", "\u21d4"}, {"\\harr", "\u2194"}, {"\\Lrarr", "\u21d4"},
    {"\\lrArr", "\u21d4"}, {"\\lrarr", "\u2194"}, {"\\Rarr", "\u21d2"}, {"\\rArr", "\u21d2"},
    {"\\rarr", "\u2192"}, {"\\larr", "\u2190"}, {"\\Lsh", "\u21b0"}, {"\\Rsh", "\u21b1"}, {"\\Omicron", "\u039f"},
    {"\\omicron", "\u03bf"}, {"\\Vdash", "\u22a9"}, {"\\Vvdash", "\u22aa"}, {"\\approxcolon", "\u2248:"},
    {"\\approxcoloncolon", "\u2248::"}, {"\\barwedge", "\u22bc"}, {"\\between", "\u226c"}, {"\\bowtie", "\u22c8"},
    {"\\circeq", "\u2257"}, {"\\colonapprox", ":\u2248"}, {"\\Colonapprox", "::\u2248"},
    {"\\coloncolonapprox", "::\u2248"}, {"\\coloneq", ":\u2212"}, {"\\colonminus", ":\u2212"},
    {"\\Coloneq", "::\u2212"}, {"\\coloncolonminus", "::\u2212"}, {"\\colonequals", "\u2254"},
    {"\\coloncolonequals", "\u2a74"}, {"\\colonsim", ":\u223c"}, {"\\Colonsim", "::\u223c"},
    {"\\coloncolonsim", "::\u223c"}, {"\\coloncolon", "\u2237"}, {"\\dblcolon", "\u2237"}, {"\\daleth", "\u2138"},
    {"\\digamma", "\u03dd"}, {"\\doublebarwedge", "\u2a5e"}, {"\\eqcirc", "\u2256"}, {"\\Eqcolon", "\u2212::"},
    {"\\minuscoloncolon", "\u2212::"}, {"\\Eqqcolon", "=::"}, {"\\equalscoloncolon", "=::"},
    {"\\equalscolon", "\u2255"}, {"\\eth", "\u00f0"}, {"\\frown", "\u2322"}, {"\\gggtr", "\u22d9"},
    {"\\gnapprox", "\u2a8a"}, {"\\gneq", "\u2a88"}, {"\\gt", ">"}, {"\\lt", "<"}, {"\\gtreqqless", "\u2a8c"},
    {"\\gvertneqq", "\u2269"}, {"\\lvertneqq", "\u2268"}, {"\\heartsuit", "\u2661"}, {"\\hearts", "\u2661"},
    {"\\imageof", "\u22b7"}, {"\\origof", "\u22b6"}, {"\\intercal", "\u22ba"}, {"\\lBrace", "\u2983"},
    {"\\rBrace", "\u2984"}, {"\\ldotp", "."}, {"\\lessapprox", "\u2a85"}, {"\\lesseqqgtr", "\u2a8b"},
    {"\\lgroup", "\u27ee"}, {"\\rgroup", "\u27ef"}, {"\\llcorner", "\u2514"}, {"\\lrcorner", "\u2518"},
    {"\\llless", "\u22d8"}, {"\\lmoustache", "\u23b0"}, {"\\rmoustache", "\u23b1"}, {"\\lnapprox", "\u2a89"},
    {"\\lneq", "\u2a87"}, {"\\mathellipsis", "\u2026"}, {"\\minuso", "\u29b5"}, {"\\nVDash", "\u22af"},
    {"\\nVdash", "\u22ae"}, {"\\ngeqq", "\u2271"}, {"\\nleqq", "\u2270"}, {"\\nleqslant", "\u2270"},
    {"\\nshortmid", "\u2224"}, {"\\nshortparallel", "\u2226"}, {"\\nsubseteqq", "\u2288"},
    {"\\nsupseteqq", "\u2289"}, {"\\oslash", "\u2298"}, {"\\pitchfork", "\u22d4"}, {"\\ratio", "\u2236"},
    {"\\vcentcolon", "\u2236"}, {"\\risingdotseq", "\u2253"}, {"\\fallingdotseq", "\u2252"}, {"\\rq", "\u2019"},
    {"\\shortmid", "\u2223"}, {"\\simcolon", "\u223c:"}, {"\\simcoloncolon", "\u223c::"},
    {"\\smallint", "\u222b"}, {"\\subseteqq", "\u2ac5"}, {"\\supseteqq", "\u2ac6"}, {"\\surd", "\\\u221a"},
    {"\\thickapprox", "\u2248"}, {"\\thicksim", "\u223c"}, {"\\veebar", "\u22bb"}, {"\\weierp", "\u2118"},
    {"\\diagdown", "\u2572"}, {"\\diagup", "\u2571"}, {"\\flat", "\u266d"}, {"\\natural", "\u266e"},
    {"\\sharp", "\u266f"}, {"\\smile", "\u2323"}, {"\\smallfrown", "\u2322"}, {"\\smallsmile", "\u2323"},
    {"\\circledR", "\u00ae"}, {"\\circledS", "\u24c8"}, {"\\eqslantgtr", "\u2a96"}, {"\\eqslantless", "\u2a95"},
    {"\\arctg", "op(\"arctg\")"}, {"\\arcctg", "op(\"arcctg\")"}, {"\\ch", "op(\"ch\")"},
    {"\\cosec", "op(\"cosec\")"}, {"\\cotg", "op(\"cotg\")"}, {"\\cth", "op(\"cth\")"}, {"\\sh", "op(\"sh\")"},
    {"\\th", "op(\"th\")"}, {"\\argmax", "op(\"arg max\", limits: #true)"},
    {"\\argmin", "op(\"arg min\", limits: #true)"}, {"\\plim", "op(\"plim\", limits: #true)"},
    {"\\projlim", "op(\"proj lim\", limits: #true)"}, {"\\injlim", "op(\"inj lim\", limits: #true)"},
    // The slanted capitals: LaTeX's upright Greek capitals set in italic.
    {"\\varGamma", "italic(Gamma)"}, {"\\varDelta", "italic(Delta)"}, {"\\varTheta", "italic(Theta)"},
    {"\\varLambda", "italic(Lambda)"}, {"\\varXi", "italic(Xi)"}, {"\\varPi", "italic(Pi)"},
    {"\\varSigma", "italic(Sigma)"}, {"\\varUpsilon", "italic(Upsilon)"}, {"\\varPhi", "italic(Phi)"},
    {"\\varPsi", "italic(Psi)"}, {"\\varOmega", "italic(Omega)"},
};

// What \not before a relation gives: the relation's negated form.
constexpr Pair kNegated[] = {
    {"=", "eq.not"}, {"<", "lt.not"}, {">", "gt.not"}, {"\\in", "in.not"}, {"\\ni", "in.rev.not"},
    {"\\equiv", "equiv.not"}, {"\\sim", "tilde.not"}, {"\\simeq", "tilde.eq.not"}, {"\\cong", "tilde.equiv.not"},
    {"\\approx", "approx.not"}, {"\\subset", "subset.not"}, {"\\supset", "supset.not"},
    {"\\subseteq", "subset.eq.not"}, {"\\supseteq", "supset.eq.not"}, {"\\le", "lt.eq.not"},
    {"\\leq", "lt.eq.not"}, {"\\ge", "gt.eq.not"}, {"\\geq", "gt.eq.not"}, {"\\mid", "divides.not"},
    {"\\parallel", "parallel.not"}, {"\\exists", "exists.not"}, {"\\prec", "prec.not"}, {"\\succ", "succ.not"},
    {"\\preceq", "prec.eq.not"}, {"\\succeq", "succ.eq.not"}, {"\\vdash", "tack.r.not"},
    {"\\to", "arrow.r.not"}, {"\\rightarrow", "arrow.r.not"}, {"\\leftarrow", "arrow.l.not"},
    {"\\leftrightarrow", "arrow.l.r.not"}, {"\\Rightarrow", "arrow.r.double.not"},
    {"\\Leftarrow", "arrow.l.double.not"}, {"\\Leftrightarrow", "arrow.l.r.double.not"},
};

// Commands kept apart from command_table and handed out by one_arg_commands in the order written.
// That order is not longest first (\overleftharpoon comes after \overarc, and \mathbf is last),
// and nothing here sorts it, so a caller must not rely on it. Only \mathsf, \bold and \mathbf set
// the third value; the other rows take its default, even \boldsymbol, \pmb and \bm, which share
// the target "bold". Keep that difference when adding a synonym.
constexpr OneArgCommand kOneArg[] = {
    {"\\overleftrightarrow", "arrow.l.r"}, {"\\overrightarrow", "arrow"}, {"\\overleftarrow", "arrow.l"},
    {"\\underparen", "underparen"}, {"\\boldsymbol", "bold"}, {"\\overparen", "overparen"},
    {"\\wideparen", "overparen"}, {"\\mathring", "circle"}, {"\\overarc", "overparen"}, {"\\mathscr", "scr"},
    {"\\overleftharpoon", "harpoon.lt"}, {"\\overrightharpoon", "harpoon.rt"}, {"\\overgroup", "overshell"},
    {"\\undergroup", "undershell"}, {"\\underbar", "underline"}, {"\\frak", "frak"},
    {"\\mathnormal", "italic"}, {"\\underline", "underline"}, {"\\widecheck", "caron"},
    {"\\widetilde", "tilde"}, {"\\mathfrak", "frak"}, {"\\overline", "overline"}, {"\\mathcal", "cal"},
    {"\\widehat", "hat"}, {"\\cancel", "cancel"}, {"\\ddddot", "dot.quad"}, {"\\mathbb", "bb"},
    {"\\mathit", "italic"}, {"\\mathrm", "upright"}, {"\\mathsf", "sans", true}, {"\\mathtt", "mono"},
    {"\\acute", "acute"}, {"\\breve", "breve"}, {"\\check", "caron"}, {"\\dddot", "dot.triple"},
    {"\\grave", "grave"}, {"\\tilde", "tilde"}, {"\\bold", "bold", true}, {"\\ddot", "dot.double"},
    {"\\Bbb", "bb"},
    {"\\bar", "macron"}, {"\\dot", "dot"}, {"\\hat", "hat"}, {"\\pmb", "bold"}, {"\\vec", "arrow"},
    {"\\bm", "bold"}, {"\\H", "acute.double"}, {"\\r", "circle"}, {"\\u", "breve"}, {"\\v", "caron"},
    {"\\mathbf", "bold", true},
};

// This list is read in two ways. fixed_words returns it entire, while build_vocabulary takes from
// it only the words that kNotWhole does not name. A new word that makes sense only after a dot, as
// "rev" does in "in.rev", must be added to kNotWhole too, or is_known_word will accept it standing
// alone.
constexpr std::string_view kFixedWords[] = {
    "integral", "sum", "product", "lim", "max", "min", "sup", "inf", "det", "dim", "ker", "gcd", "argmin",
    "argmax", "log", "ln", "exp", "sin", "cos", "tan", "sec", "csc", "cot", "arcsin", "arccos", "arctan",
    "sinh", "cosh", "tanh", "diff", "infinity", "nabla", "approx", "ident", "tilde", "forall", "exists",
    "subset", "supset", "union", "sect", "times", "div", "alpha", "beta", "gamma", "delta", "epsilon",
    "varepsilon", "zeta", "eta", "theta", "vartheta", "iota", "kappa", "lambda", "mu", "nu", "xi", "pi",
    "varpi", "rho", "varrho", "sigma", "varsigma", "tau", "upsilon", "phi", "varphi", "chi", "psi", "omega",
    "Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota", "Kappa", "Lambda", "Mu", "Nu",
    "Xi", "Pi", "Rho", "Sigma", "Tau", "Upsilon", "Phi", "Chi", "Psi", "Omega", "dot", "plus", "minus", "rev",
    "eq", "big", "double", "triple", "cont", "thin", "med", "thick", "quad", "wide", "and", "or", "not", "in",
    "frac", "sqrt", "root", "mat", "cases", "delim", "none",
};

}  // namespace

// Joins the four groups into one list and orders it by falling command length. A scan from the
// front thus meets a longer command before one that is its prefix: \subseteq (9 characters) comes
// before \subset (7), and \infty before \in. Must not call is_known_word or anything else that
// needs the vocabulary, since the vocabulary is itself built from this table.
std::vector<SymbolEntry> build_command_table() {
  std::vector<SymbolEntry> table;
  // Each row of the four arrays becomes exactly one entry, so this sum is the final size and the
  // vector does not grow while it is filled. A fifth group would need its size here and a loop of
  // its own below.
  table.reserve(std::size(kGroupA) + std::size(kGreek) + std::size(kGroupC) + std::size(kGroupD));
  for (const Pair& p : kGroupA) table.push_back({std::string(p.command), p.typst});
  // The Greek rows name letters without the backslash, so "alpha" has to become "\alpha" before it
  // can stand beside the other commands. The joined text exists in no literal, so the entry must
  // own it as a string; a view of the local would dangle after this turn of the loop.
  for (const Pair& p : kGreek) {
    std::string command(1, '\\');
    command += p.command;
    table.push_back({std::move(command), p.typst});
  }
  for (const Pair& p : kGroupC) table.push_back({std::string(p.command), p.typst});
  for (const Pair& p : kGroupD) table.push_back({std::string(p.command), p.typst});
  // The sort is stable so that commands of equal length keep the order in which the groups were
  // appended: kGroupA, kGreek, kGroupC, kGroupD. If a command were listed in two groups, both
  // entries would have the same length and the one from the earlier group would stay in front. The
  // comparison must remain a strict ">", because with ">=" two equal lengths would each sort
  // before the other, which the algorithm does not allow.
  std::stable_sort(table.begin(), table.end(),
                   [](const SymbolEntry& a, const SymbolEntry& b) { return a.command.size() > b.command.size(); });
  return table;
}

// The table is built on the first call and shared from then on. Initialisation of a local static
// runs once even when several threads arrive together, and afterwards the table is only read. The
// reference stays valid until static objects are destroyed at exit.
const std::vector<SymbolEntry>& command_table() {
  static const std::vector<SymbolEntry> table = build_command_table();
  return table;
}

// A view of the constant array itself, with no copy and no sorting, so it may be kept for as long
// as the program runs.
std::span<const OneArgCommand> one_arg_commands() { return kOneArg; }

// Returns the unfiltered list, which is not the same set as known_words. "plus" is in here, yet
// is_known_word("plus") is false because kNotWhole holds it back; in the other direction,
// "chevron.l" and "aleph" come from the tables and are not in here.
std::span<const std::string_view> fixed_words() { return kFixedWords; }

// Compares the whole of `relation` with each row in turn, so the caller passes the command with
// its backslash and nothing around it: "\in" gives "in.not", while "in" or "\in " gives no value.
// The result is a view of a literal and outlives the argument.
std::optional<std::string_view> negated(std::string_view relation) {
  for (const Pair& p : kNegated) {
    if (p.command == relation) return p.typst;
  }
  // No row means there is no ready negated name, and the caller has to handle that case itself.
  // \ne, for example, is a command in kGroupD but has no row in kNegated.
  return std::nullopt;
}

// Exact, case-sensitive match against names that are kept out of the vocabulary.
// is_call_name("mid") is true while is_known_word("mid") is false, so code that wants to recognise
// both sorts of name has to ask both functions. The word must come without its opening
// parenthesis.
bool is_call_name(std::string_view word) {
  static constexpr std::string_view kCalls[] = {"stretch", "norm", "mid", "overbrace", "underbrace", "overbracket",
                                                "underbracket"};
  return std::find(std::begin(kCalls), std::end(kCalls), word) != std::end(kCalls);
}

namespace {

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Words of the fixed list that the tables use only as modifiers of a dotted name, or that Typst
// 0.14 does not define on their own.
constexpr std::string_view kNotWhole[] = {"plus",   "minus",  "rev",    "eq",         "big",
                                          "double", "triple", "cont",   "argmin",     "argmax",
                                          "ident",  "varepsilon", "vartheta", "varpi", "varrho",
                                          "varsigma", "varphi", "delim", "none"};

// The names that count as Typst names when read back, split by shape: bare words go in `whole`,
// dotted names in `paths`. A first word found in `paths` is not thereby a word of its own;
// "chevron" has dotted names but is absent from `whole`. Both containers use std::less<> so that a
// string_view can be looked up without building a string. Filled by build_vocabulary and not
// changed after that.
struct Vocabulary {
  // Holds letters only, since add_value refuses other bare values and the fixed words contain
  // nothing else. Being an ordered set, it absorbs repeats and gives known_words its sorted order.
  std::set<std::string, std::less<>> whole;
  // Derived from `whole` and not kept up to date by insertions, so it stays 0 until
  // build_vocabulary computes it at the end. With the present tables it is 10, from "complement".
  std::size_t longest = 0;  // letters of the longest whole word
  // Dotted names by their first word, longest first.
  std::map<std::string, std::vector<std::string>, std::less<>> paths;
};

// Files one table value under the right half of the vocabulary. " and " is trimmed and becomes the
// whole word "and"; " plus.minus " is trimmed and goes into the list for "plus"; op("ch") has no
// dot and is not all letters, so it is dropped. Without the trimming, the padded operators would
// fail the letter test or be filed under a first word that begins with a space.
void add_value(Vocabulary& v, std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  // Commands such as \nobreak and \relax have an empty value. std::all_of is true for an empty
  // range, so without this return the empty string would enter `whole` and is_known_word("") would
  // be true.
  if (value.empty()) return;
  // Only the first dot counts: "arrow.r.double.long" is filed under "arrow" with its full text,
  // which is the key symbol_path_length reads off the front of its input.
  const std::size_t dot = value.find('.');
  if (dot == std::string_view::npos) {
    // Leaves out values that are not names at all: literal characters, quoted text such as "TeX"
    // with its quotation marks, and calls such as italic(Gamma).
    if (std::all_of(value.begin(), value.end(), is_letter)) v.whole.emplace(value);
    return;
  }
  // Indexing creates the list the first time a base word is seen. A value that starts with its
  // dot, like the "." of \ldotp, lands under an empty key; symbol_path_length does not look there,
  // because it returns 0 when no letter comes before the dot.
  auto& list = v.paths[std::string(value.substr(0, dot))];
  // Many commands share a value, \to and \rightarrow both giving "arrow.r", so a repeat is skipped
  // to keep each list free of duplicates. The order here is still that of arrival; sorting waits
  // until all values are in.
  if (std::find(list.begin(), list.end(), value) == list.end()) list.emplace_back(value);
}

// Gathers names from the fixed words, the command table, the negated relations, the one-argument
// commands and a short list of extra words, and only then derives `longest` and sorts the dotted
// names. Both closing steps depend on the full contents, so a new source of names has to be added
// before them.
Vocabulary build_vocabulary() {
  Vocabulary v;
  for (std::string_view w : kFixedWords) {
    // The filter covers this list only. A table whose value was one of the held-back words,
    // standing bare, would still bring it in through add_value.
    if (std::find(std::begin(kNotWhole), std::end(kNotWhole), w) == std::end(kNotWhole)) v.whole.emplace(w);
  }
  // The first use may build the command table here, while the vocabulary's own static is still
  // being initialised. That works because the dependency runs one way; if building the table led
  // back to vocabulary(), the initialisation would re-enter itself, which is undefined.
  for (const SymbolEntry& e : command_table()) add_value(v, e.typst);
  for (const Pair& p : kNegated) add_value(v, p.typst);
  for (const OneArgCommand& c : kOneArg) add_value(v, c.name);
  // Words accepted without relying on a table row. An overlap does no harm, as `whole` is a set:
  // "space" has already come in from the value " space " of \space. These bypass add_value and its
  // checks, so they must be plain letters without dots or padding.
  for (std::string_view w : {"oo", "partial", "binom", "upright", "op", "lr", "limits", "scripts", "space", "display", "inline",
                             "script", "sscript", "attach", "class"})
    v.whole.emplace(w);
  // Has to follow the last insertion into `whole`; a longer word added after this line would
  // exceed the length that longest_known_word reports.
  for (const std::string& w : v.whole) v.longest = std::max(v.longest, w.size());
  for (auto& [base, list] : v.paths) {
    // symbol_path_length returns the first name that fits, so the longest must come first. For the
    // text "arrow.r.double.long", the entry "arrow.r" fits as well, since the character after it
    // is a dot and not a letter; tried first, it would give 7 instead of 19.
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  }
  return v;
}

// One vocabulary for the whole program, built when one of the query functions below first needs
// it. It is const from then on, so threads can look things up at the same time without a lock.
const Vocabulary& vocabulary() {
  static const Vocabulary v = build_vocabulary();
  return v;
}

}  // namespace

// True only for an exact bare word, with case taken into account: "alpha" and "Alpha" are separate
// entries. Dotted text such as "arrow.r" is not found here and belongs to symbol_path_length.
bool is_known_word(std::string_view word) { return vocabulary().whole.contains(word); }

// An upper bound for a scan that looks for known words in a run of letters: no longer piece can
// satisfy is_known_word, so there is no need to try one. Dotted names are not counted and may be
// longer.
std::size_t longest_known_word() { return vocabulary().longest; }

// Measures the dotted name at the very start of `text`, in bytes, and returns 0 when there is
// none. For "arrow.r.double x" the first word is "arrow", the entry "arrow.r.double.long" does not
// fit, "arrow.r.double" does, and the result is 14. The text may go on after the name, but the
// name must begin at its first byte.
std::size_t symbol_path_length(std::string_view text) {
  std::size_t base = 0;
  while (base < text.size() && is_letter(text[base])) ++base;
  // Three ways to have no dotted name: no letter at the front, nothing after the word, or
  // something other than a dot after it. The length test must come before text[base], which would
  // otherwise read past the end for a bare word like "sum".
  if (base == 0 || base >= text.size() || text[base] != '.') return 0;
  const Vocabulary& v = vocabulary();
  auto found = v.paths.find(text.substr(0, base));
  if (found == v.paths.end()) return 0;
  for (const std::string& path : found->second) {
    // A name must not stop in the middle of a word: in "arrow.rx" the entry "arrow.r" is followed
    // by a letter and is refused, giving 0. A refusal moves on to shorter names, so "lt.eq.nota"
    // fails for "lt.eq.not" but still gives 5 for "lt.eq", which is followed by a dot. The size
    // comparison guards the index when the name ends the text.
    if (text.starts_with(path) && (path.size() == text.size() || !is_letter(text[path.size()]))) return path.size();
  }
  return 0;
}

// Returns a copy that the caller owns, in the set's byte order, so capitalised words come before
// lower-case ones. Dotted names and the names of is_call_name are not included.
std::vector<std::string> known_words() {
  const Vocabulary& v = vocabulary();
  // The braces hold an iterator range, not two elements: a set iterator does not convert to
  // std::string, so the vector's range constructor is chosen and each word is copied.
  return {v.whole.begin(), v.whole.end()};
}

}  // namespace exporter::math
