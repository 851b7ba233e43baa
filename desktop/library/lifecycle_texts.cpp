/*
 * Turns the counts, path and progress of a folder run into plain display values, with no state
 * kept between calls.
 */
#include "desktop/library/lifecycle_texts.h"

#include <algorithm>
#include <filesystem>

#include "common/utf8.h"

namespace tessomar_desktop::library {

std::string formats_text(const std::map<std::string, std::uint64_t>& formats) {
  std::string text;
  for (const auto& [format, count] : formats) {
    if (!text.empty()) text += " / ";
    text += format + " " + std::to_string(count);
  }
  return text;
}

std::string folder_name(const std::string& path) {
  // A trailing slash leaves the last component empty: "a/b/" steps up to "a/b" and gives "b".
  std::filesystem::path p(path);
  while (!p.empty() && !p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  const std::string name = p.filename().string();
  return tessomar_common::utf8::lossy(name.empty() ? path : name);
}

double progress_fraction(std::uint64_t done, std::uint64_t total) {
  // Returned before the division, since 0 / 0 is not a number.
  if (total == 0) return 1.0;
  return std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
}

}  // namespace tessomar_desktop::library
