// Arguments of Typst calls made from LaTeX groups.

#include "export/math/marks.h"

#include <vector>

namespace exporter::math {

bool escaped(std::string_view text, std::size_t at) {
  std::size_t run = 0;
  while (run < at && text[at - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

namespace {

bool opens(char c) { return c == '(' || c == '[' || c == '{'; }
bool closes(char c) { return c == ')' || c == ']' || c == '}'; }

}  // namespace

std::string as_argument(std::string_view text) {
  std::vector<std::size_t> open;
  std::vector<bool> unpaired(text.size(), false);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!(opens(c) || closes(c)) || escaped(text, i)) continue;
    if (opens(c)) {
      open.push_back(i);
    } else if (!open.empty()) {
      open.pop_back();
    } else {
      unpaired[i] = true;
    }
  }
  for (std::size_t i : open) unpaired[i] = true;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (unpaired[i]) {
      out.push_back('\\');
    } else if ((opens(c) || closes(c)) && !escaped(text, i)) {
      depth += opens(c) ? 1 : -1;
    } else if (depth == 0 && (c == ',' || c == ';') && !escaped(text, i)) {
      out += c == ',' ? kComma : kSemicolon;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::string with_separators_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, kComma.size(), kComma) == 0) {
      out += "\\,";
      at += kComma.size();
    } else if (text.compare(at, kSemicolon.size(), kSemicolon) == 0) {
      out += "\\;";
      at += kSemicolon.size();
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

}  // namespace exporter::math
