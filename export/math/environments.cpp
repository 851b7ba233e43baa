// Matrices, arrays, cases and aligned rows in formulas.

#include "export/math/environments.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/utf8.h"
#include "export/math/marks.h"

namespace exporter::math {

namespace {

using tessomar_common::Error;
using tessomar_common::utf8::trim;

// Environments inside environments, at most; a deeper one refuses the formula.
constexpr int kMaxEnvironmentNesting = 8;

// The pieces of `text` between the separators that are not escaped ("\&" is an ampersand).
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  std::size_t at = 0;
  while ((at = text.find(separator, at)) != std::string_view::npos) {
    if (escaped(text, at)) {
      ++at;
      continue;
    }
    pieces.push_back(text.substr(from, at - from));
    at += separator.size();
    from = at;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

// A row-spacing argument ("[2pt]") that opens a row after "\\", which spaces the rows in LaTeX.
std::string_view without_spacing(std::string_view row) {
  const std::string_view trimmed = tessomar_common::utf8::trim_start(row);
  if (!trimmed.starts_with('[')) return row;
  const std::size_t close = trimmed.find(']');
  return close == std::string_view::npos ? row : trimmed.substr(close + 1);
}

// The non-blank rows of an environment body, trimmed, without "\hline" rules. Where `rules` is
// given it gets the place of each rule: the number of rows above it.
std::vector<std::string> rows_of(std::string_view body, std::vector<std::size_t>* rules = nullptr) {
  std::vector<std::string> rows;
  bool first = true;
  for (std::string_view line : split(body, "\\\\")) {
    if (!first) line = without_spacing(line);
    first = false;
    std::string row;
    const std::vector<std::string_view> parts = split(line, "\\hline");
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0 && rules) rules->push_back(rows.size() + (trim(row).empty() ? 0 : 1));
      row += parts[i];
    }
    const std::string_view trimmed = trim(row);
    if (!trimmed.empty()) rows.emplace_back(trimmed);
  }
  return rows;
}

std::vector<std::string_view> cells_of(std::string_view row) {
  std::vector<std::string_view> cells;
  for (std::string_view cell : split(row, "&")) cells.push_back(trim(cell));
  return cells;
}

std::string_view delim_argument(MatrixDelim delim) {
  switch (delim) {
    case MatrixDelim::none: return "delim: #none";
    case MatrixDelim::paren: return "delim: \"(\"";
    case MatrixDelim::bracket: return "delim: \"[\"";
    case MatrixDelim::bar: return "delim: \"|\"";
    // Typst takes one character: the double bar is its own.
    case MatrixDelim::double_bar: return "delim: \"\u2016\"";
    case MatrixDelim::brace: return "delim: \"{\"";
  }
  return "delim: #none";
}

// The Typst matrix call for rows of cells, with further arguments (", augment: …") after its delimiter.
std::string render_matrix_rows(const std::vector<std::string>& rows, MatrixDelim delim, std::string_view options) {
  std::string out = "mat(" + std::string(delim_argument(delim)) + std::string(options);
  if (rows.empty()) return out + ")";
  out += ", ";
  bool first_row = true;
  for (const std::string& row : rows) {
    if (!first_row) out += "; ";
    first_row = false;
    bool first_cell = true;
    for (std::string_view cell : cells_of(row)) {
      if (!first_cell) out += ", ";
      first_cell = false;
      out += as_argument(cell);
    }
  }
  return out + ")";
}

// A matrix call whose rows are one cell each.
std::string rows_as_matrix(const std::vector<std::string>& rows) {
  std::string out = "mat(delim: #none";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out += i == 0 ? ", " : "; ";
    out += as_argument(rows[i]);
  }
  return out + ")";
}

// LaTeX's cases set both columns flush left with a quad between them; Typst's alignment points
// alternate right and left, so each column opens with one.
std::string render_cases(std::string_view body, bool reverse) {
  std::string out = reverse ? "cases(reverse: #true" : "cases(";
  bool first = !reverse;
  for (const std::string& row : rows_of(body)) {
    out += first ? "" : ", ";
    first = false;
    std::string joined;
    const std::vector<std::string_view> cells = cells_of(row);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      joined += i == 0 ? "& " : " && quad ";
      joined += cells[i];
    }
    out += as_argument(joined);
  }
  return out + ")";
}

enum class Layout : std::uint8_t {
  align,      // pairs of columns, right then left, a gap between pairs
  alignat,    // pairs of columns without gaps
  eqnarray,   // right, centre, left: one alignment point
  gather,     // centred rows, no alignment
};

std::string aligned_row(std::string_view row, Layout layout) {
  const std::vector<std::string_view> cells = cells_of(row);
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) {
      if (layout == Layout::gather) out += " ";
      else if (layout == Layout::eqnarray) out += i == 1 ? " &" : " ";
      else out += layout == Layout::align && i % 2 == 0 ? " & quad " : " &";
    }
    out += cells[i];
  }
  return std::string(trim(out));
}

// Where the command word `word` stands in `row`, not lengthened by a further letter; npos if nowhere.
std::size_t find_word(std::string_view row, std::string_view word) {
  for (std::size_t at = row.find(word); at != std::string_view::npos; at = row.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if (end >= row.size() || !std::isalpha(static_cast<unsigned char>(row[end]))) return at;
  }
  return std::string_view::npos;
}

// A row's number as LaTeX gives it, taken out of the row: none after \nonumber or \notag, the
// author's after \tag{x} ("(x)", or "x" for \tag*), else the next number of the document's.
std::string row_number(std::string& row) {
  for (std::string_view word : {std::string_view("\\nonumber"), std::string_view("\\notag")}) {
    if (const std::size_t at = find_word(row, word); at != std::string::npos) {
      row.erase(at, word.size());
      return {};
    }
  }
  for (std::string_view word : {std::string_view("\\tag*{"), std::string_view("\\tag{")}) {
    const std::size_t at = row.find(word);
    if (at == std::string::npos) continue;
    int depth = 1;
    std::size_t close = at + word.size();
    for (; close < row.size() && depth > 0; ++close) depth += row[close] == '{' ? 1 : row[close] == '}' ? -1 : 0;
    if (depth != 0) break;
    std::string tag = row.substr(at + word.size(), close - 1 - at - word.size());
    row.erase(at, close - at);
    if (word == "\\tag{") tag = "(" + tag + ")";
    std::string literal = "\"";
    for (char c : tag) {
      if (c == '\\' || c == '"') literal.push_back('\\');
      literal.push_back(c);
    }
    return literal + "\"";
  }
  return std::string(kEquationNumber);
}

std::size_t alignment_points(std::string_view row) {
  std::size_t n = 0;
  for (std::size_t at = row.find('&'); at != std::string_view::npos; at = row.find('&', at + 1)) n += !escaped(row, at);
  return n;
}

// Rows of an equation: the whole formula's own rows when the environment is all the formula
// holds, else a matrix of aligned rows, which stands anywhere a term does. Numbered rows carry
// their number in a column of its own after the widest row.
std::string render_rows(std::string_view body, Layout layout, bool whole, bool numbered) {
  std::vector<std::string> rows;
  std::vector<std::string> numbers;
  for (std::string row : rows_of(body)) {
    numbers.push_back(numbered && whole ? row_number(row) : std::string());
    rows.push_back(aligned_row(row, layout));
  }
  if (!whole) return rows_as_matrix(rows);
  std::size_t columns = 0;
  for (const std::string& row : rows) columns = std::max(columns, alignment_points(row));
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += "\\\\";
    out += rows[i];
    if (numbers[i].empty()) continue;
    for (std::size_t c = alignment_points(rows[i]); c < columns; ++c) out += " &";
    out += " & quad " + numbers[i];
  }
  return out;
}

// The body after the braced argument that opens it (an array's column layout, the number of an
// alignat's columns), when it opens with one.
std::string_view after_argument(std::string_view body) {
  const std::string_view trimmed = tessomar_common::utf8::trim_start(body);
  if (trimmed.empty() || trimmed.front() != '{') return body;
  int depth = 0;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] == '{') ++depth;
    if (trimmed[i] == '}' && --depth == 0) return trimmed.substr(i + 1);
  }
  return body;
}

// An array: its column layout ("{cc|c}", "{r|l}") gives the rules between columns and the
// alignment of the cells when all columns share one; "\hline" gives the rules between rows.
std::string render_array(std::string_view body) {
  const std::string_view trimmed = tessomar_common::utf8::trim_start(body);
  const std::string_view rest = after_argument(body);
  std::string_view layout;
  if (rest.size() != body.size()) layout = trimmed.substr(1, trimmed.size() - rest.size() - 2);
  std::vector<std::size_t> columns_rules;
  std::string aligns;
  std::size_t columns = 0;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const char c = layout[i];
    if (c == 'l' || c == 'c' || c == 'r') {
      aligns.push_back(c);
      ++columns;
    } else if (c == '|' || c == ':') {
      columns_rules.push_back(columns);
    } else if (c == 'p' || c == 'm' || c == 'b' || c == '@' || c == '!' || c == '>' || c == '<') {
      if (c == 'p' || c == 'm' || c == 'b') {
        aligns.push_back('l');
        ++columns;
      }
      if (i + 1 < layout.size() && layout[i + 1] == '{') {
        int depth = 0;
        for (++i; i < layout.size(); ++i) {
          if (layout[i] == '{') ++depth;
          if (layout[i] == '}' && --depth == 0) break;
        }
      }
    }
  }
  std::vector<std::size_t> row_rules;
  const std::vector<std::string> rows = rows_of(rest, &row_rules);
  // Typst draws a rule only at an edge or between the cells the rows hold.
  std::size_t cells = 0;
  for (const std::string& row : rows) cells = std::max(cells, cells_of(row).size());
  std::erase_if(columns_rules, [cells](std::size_t at) { return cells == 0 || at > cells; });
  std::erase_if(row_rules, [&rows](std::size_t at) { return rows.empty() || at > rows.size(); });
  std::string options;
  if (!aligns.empty() && aligns.find_first_not_of(aligns.front()) == std::string::npos && aligns.front() != 'c')
    options += aligns.front() == 'l' ? ", align: #left" : ", align: #right";
  auto list = [](const std::vector<std::size_t>& at) {
    std::string out = "(";
    for (std::size_t n : at) out += std::to_string(n) + ",";
    return out + ")";
  };
  if (!columns_rules.empty() || !row_rules.empty()) {
    options += ", augment: #(";
    if (!row_rules.empty()) options += "hline: " + list(row_rules) + ", ";
    if (!columns_rules.empty()) options += "vline: " + list(columns_rules) + ", ";
    options += ")";
  }
  return render_matrix_rows(rows, MatrixDelim::none, options);
}

tessomar_common::Result<std::string> render_environment(std::string_view name, std::string_view body, bool whole) {
  struct Matrix {
    std::string_view name;
    MatrixDelim delim;
  };
  static constexpr Matrix kMatrices[] = {{"matrix", MatrixDelim::none},       {"pmatrix", MatrixDelim::paren},
                                         {"bmatrix", MatrixDelim::bracket},   {"vmatrix", MatrixDelim::bar},
                                         {"Vmatrix", MatrixDelim::double_bar}, {"Bmatrix", MatrixDelim::brace},
                                         {"smallmatrix", MatrixDelim::none}};
  for (const Matrix& m : kMatrices) {
    if (name == m.name) return render_matrix(body, m.delim);
    // The starred forms open with the columns' alignment: "[r]", "[l]" or "[c]".
    if (name.size() == m.name.size() + 1 && name.starts_with(m.name) && name.back() == '*') {
      const std::string_view trimmed = tessomar_common::utf8::trim_start(body);
      std::string_view align;
      std::string_view rows = body;
      if (trimmed.size() >= 3 && trimmed[0] == '[' && trimmed[2] == ']') {
        align = trimmed[1] == 'r' ? ", align: #right" : trimmed[1] == 'l' ? ", align: #left" : "";
        rows = trimmed.substr(3);
      }
      return render_matrix_rows(rows_of(rows), m.delim, align);
    }
  }
  if (name == "array" || name == "darray" || name == "subarray") return render_array(body);
  if (name == "cases" || name == "dcases") return render_cases(body, false);
  if (name == "rcases" || name == "drcases") return render_cases(body, true);
  struct Rows {
    std::string_view name;
    Layout layout;
    bool argument;  // opens with the number of its columns
    bool numbered = false;  // each row has its number, as LaTeX numbers the unstarred alignments
  };
  static constexpr Rows kRows[] = {
      {"align", Layout::align, false, true},      {"align*", Layout::align, false},    {"aligned", Layout::align, false},
      {"flalign", Layout::align, false, true},    {"flalign*", Layout::align, false},  {"split", Layout::align, false},
      {"alignat", Layout::alignat, true, true},   {"alignat*", Layout::alignat, true}, {"alignedat", Layout::alignat, true},
      {"eqnarray", Layout::eqnarray, false, true}, {"eqnarray*", Layout::eqnarray, false},
      {"gather", Layout::gather, false, true},    {"gather*", Layout::gather, false},  {"gathered", Layout::gather, false},
      {"multline", Layout::gather, false},  {"multline*", Layout::gather, false},
      {"equation", Layout::gather, false, true},  {"equation*", Layout::gather, false},
      {"subequations", Layout::gather, false},
  };
  for (const Rows& r : kRows) {
    if (name == r.name) return render_rows(r.argument ? after_argument(body) : body, r.layout, whole, r.numbered);
  }
  return Error::msg("不支持的 LaTeX 环境: " + std::string(name));
}

// Rewrites the environments of `text` at nesting `depth`, each replaced by a mark into `done`,
// which holds what each became (with the marks of the ones inside it).
tessomar_common::Result<std::string> rewrite_at(std::string_view text, int depth, std::vector<std::string>& done) {
  static constexpr std::string_view kBegin = "\\begin{";
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t begin = text.find(kBegin, at);
    if (begin == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, begin - at));
    if (depth >= kMaxEnvironmentNesting) return Error::msg("公式嵌套太深");
    const std::size_t name_at = begin + kBegin.size();
    const std::size_t close = text.find('}', name_at);
    if (close == std::string_view::npos) return Error::msg("\\begin{ 缺少配对 `}`");
    const std::string name(text.substr(name_at, close - name_at));
    const std::string opening = "\\begin{" + name + "}";
    const std::string closing = "\\end{" + name + "}";
    // The matching end: markers of the same name nest; others are the body's to rewrite.
    std::size_t pos = close + 1;
    const std::size_t body_at = pos;
    int open = 1;
    std::size_t body_end = std::string_view::npos;
    while (text.size() - pos >= closing.size()) {
      if (text.compare(pos, closing.size(), closing) == 0) {
        if (--open == 0) {
          body_end = pos;
          break;
        }
        pos += closing.size();
      } else if (text.compare(pos, opening.size(), opening) == 0) {
        ++open;
        pos += opening.size();
      } else {
        ++pos;
      }
    }
    if (body_end == std::string_view::npos) return Error::msg("\\begin{" + name + "} 缺少配对 \\end");
    auto body = rewrite_at(text.substr(body_at, body_end - body_at), depth + 1, done);
    if (!body) return std::move(body).error();
    const bool whole = depth == 0 && trim(text.substr(0, begin)).empty() &&
                       trim(text.substr(body_end + closing.size())).empty();
    auto rendered = render_environment(name, *body, whole);
    if (!rendered) return std::move(rendered).error();
    out += kEnvironmentOpen;
    out += std::to_string(done.size());
    out += kEnvironmentClose;
    done.push_back(std::move(*rendered));
    at = body_end + closing.size();
  }
  return out;
}

// The marks of `text` replaced by what their environments became, those inside them too.
void restore(std::string_view text, const std::vector<std::string>& done, std::string& out) {
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find(kEnvironmentOpen, at);
    const std::size_t close = open == std::string_view::npos ? open : text.find(kEnvironmentClose, open);
    if (close == std::string_view::npos) {
      out.append(text.substr(at));
      return;
    }
    out.append(text.substr(at, open - at));
    const std::size_t n = std::stoul(std::string(text.substr(open + kEnvironmentOpen.size(), close - open - kEnvironmentOpen.size())));
    at = close + kEnvironmentClose.size();
    if (n < done.size()) {
      std::string piece;
      restore(done[n], done, piece);
      append_apart(out, piece, text.substr(at));
    }
  }
}

}  // namespace

std::string render_matrix(std::string_view body, MatrixDelim delim) { return render_matrix_rows(rows_of(body), delim, {}); }


tessomar_common::Result<std::string> rewrite_environments(std::string_view text) {
  std::vector<std::string> done;
  auto marked = rewrite_at(text, 0, done);
  if (!marked) return std::move(marked).error();
  std::string out;
  out.reserve(marked->size());
  restore(*marked, done, out);
  return out;
}

}  // namespace exporter::math
