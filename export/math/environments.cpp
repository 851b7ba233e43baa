// Matrices, arrays and cases in formulas.

#include "export/math/environments.h"

#include <vector>

#include "common/utf8.h"

namespace exporter::math {

namespace {

using tessomar_common::Error;
using tessomar_common::utf8::trim;

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (true) {
    const std::size_t next = text.find(separator, at);
    if (next == std::string_view::npos) {
      pieces.push_back(text.substr(at));
      return pieces;
    }
    pieces.push_back(text.substr(at, next - at));
    at = next + separator.size();
  }
}

// The non-blank rows of an environment body, trimmed.
std::vector<std::string_view> rows_of(std::string_view body) {
  std::vector<std::string_view> rows;
  for (std::string_view row : split(body, "\\\\")) {
    row = trim(row);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

std::string joined_cells(std::string_view row, std::string_view glue) {
  std::string out;
  bool first = true;
  for (std::string_view cell : split(row, "&")) {
    if (!first) out += glue;
    first = false;
    out += trim(cell);
  }
  return out;
}

std::string_view delim_argument(MatrixDelim delim) {
  switch (delim) {
    case MatrixDelim::none: return "delim: #none";
    case MatrixDelim::paren: return "delim: \"(\"";
    case MatrixDelim::bracket: return "delim: \"[\"";
    case MatrixDelim::bar: return "delim: \"|\"";
    case MatrixDelim::double_bar: return "delim: \"||\"";
    case MatrixDelim::brace: return "delim: \"{\"";
  }
  return "delim: #none";
}

std::string render_cases(std::string_view body) {
  std::string out = "cases(";
  bool first = true;
  for (std::string_view row : rows_of(body)) {
    if (!first) out += ", ";
    first = false;
    out += joined_cells(row, " ");
  }
  return out + ")";
}

// The column layout of an array ("{cc|l}") is dropped when it opens the body as a closed
// brace group; otherwise the whole body is the matrix.
std::string render_array(std::string_view body) {
  const std::string_view trimmed = tessomar_common::utf8::trim_start(body);
  if (!trimmed.empty() && trimmed.front() == '{') {
    int depth = 0;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
      if (trimmed[i] == '{') ++depth;
      if (trimmed[i] == '}' && --depth == 0) return render_matrix(trimmed.substr(i + 1), MatrixDelim::none);
    }
  }
  return render_matrix(body, MatrixDelim::none);
}

tessomar_common::Result<std::string> render_environment(std::string_view name, std::string_view body) {
  struct Matrix {
    std::string_view name;
    MatrixDelim delim;
  };
  static constexpr Matrix kMatrices[] = {{"matrix", MatrixDelim::none},     {"pmatrix", MatrixDelim::paren},
                                         {"bmatrix", MatrixDelim::bracket}, {"vmatrix", MatrixDelim::bar},
                                         {"Vmatrix", MatrixDelim::double_bar}, {"Bmatrix", MatrixDelim::brace}};
  for (const Matrix& m : kMatrices) {
    if (name == m.name) return render_matrix(body, m.delim);
  }
  if (name == "array") return render_array(body);
  if (name == "cases") return render_cases(body);
  static constexpr std::string_view kAligned[] = {"align",    "align*",   "aligned",  "gather",
                                                  "gather*",  "equation", "equation*"};
  for (std::string_view a : kAligned) {
    if (name == a) return Error::msg("不支持的 LaTeX 环境: " + std::string(name) + "（typst 对齐语义不同）");
  }
  return Error::msg("不支持的 LaTeX 环境: " + std::string(name));
}

}  // namespace

std::string render_matrix(std::string_view body, MatrixDelim delim) {
  const std::vector<std::string_view> rows = rows_of(body);
  std::string out = "mat(" + std::string(delim_argument(delim));
  if (rows.empty()) return out + ")";
  out += ", ";
  bool first = true;
  for (std::string_view row : rows) {
    if (!first) out += "; ";
    first = false;
    out += joined_cells(row, ", ");
  }
  return out + ")";
}

tessomar_common::Result<std::string> rewrite_environments(std::string_view text) {
  static constexpr std::string_view kBegin = "\\begin{";
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, kBegin.size(), kBegin) != 0) {
      out.push_back(text[at++]);
      continue;
    }
    const std::size_t name_at = at + kBegin.size();
    const std::size_t close = text.find('}', name_at);
    if (close == std::string_view::npos) return Error::msg("\\begin{ 缺少配对 `}`");
    const std::string name(text.substr(name_at, close - name_at));
    const std::string opening = "\\begin{" + name + "}";
    const std::string closing = "\\end{" + name + "}";
    std::size_t pos = close + 1;
    const std::size_t body_at = pos;
    int depth = 1;
    std::size_t body_end = std::string_view::npos;
    while (text.size() - pos >= closing.size()) {
      if (text.compare(pos, closing.size(), closing) == 0) {
        if (--depth == 0) {
          body_end = pos;
          break;
        }
        pos += closing.size();
      } else if (text.compare(pos, opening.size(), opening) == 0) {
        ++depth;
        pos += opening.size();
      } else {
        ++pos;
      }
    }
    if (body_end == std::string_view::npos) return Error::msg("\\begin{" + name + "} 缺少配对 \\end");
    auto rendered = render_environment(name, text.substr(body_at, body_end - body_at));
    if (!rendered) return std::move(rendered).error();
    out += *rendered;
    at = body_end + closing.size();
  }
  return out;
}

}  // namespace exporter::math
