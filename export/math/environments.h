#pragma once
// LaTeX environments in a formula (\begin{name} … \end{name}) rewritten into Typst: matrices and
// arrays as matrix calls, cases as a cases call, the alignment and gathering environments as rows
// of the equation (or, inside something else, as a matrix of aligned rows). Environments nest;
// an environment without a counterpart here refuses the whole formula.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace exporter::math {

// The delimiter argument of a matrix call: matrix and array, pmatrix, bmatrix, vmatrix, Vmatrix,
// Bmatrix.
enum class MatrixDelim : std::uint8_t { none, paren, bracket, bar, double_bar, brace };

// The Typst matrix call for one environment body: rows at "\\", cells at "&".
std::string render_matrix(std::string_view body, MatrixDelim delim);
// Every environment of `text` rewritten; the error's message is the refusal.
tessomar_common::Result<std::string> rewrite_environments(std::string_view text);

}  // namespace exporter::math
