#pragma once
// LaTeX environments in a formula (\begin{name} … \end{name}) rewritten into Typst matrix and
// cases calls; environments without a counterpart here refuse the whole formula.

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
// Every top-level environment of `text` rewritten; the error's message is the refusal.
tessomar_common::Result<std::string> rewrite_environments(std::string_view text);

}  // namespace exporter::math
