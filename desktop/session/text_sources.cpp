// Where the texts of a listed project's cards are read from, taken from the project beside its list.

#include <sys/stat.h>

#include "common/prefault.h"
#include "desktop/session/text_sources.h"
#include "project/walk.h"

namespace tessomar_desktop {

using tessomar_project::Project;

TextSources::TextSources(const Project& project) : root_(project.root()) {
  const auto& resolved = project.built().resolved;
  const std::string_view root = root_.native();
  // Room for an id and a path of typical length each, mapped at once rather than page by page.
  text_.reserve(resolved.size() * (root.size() + 96));
  tessomar_common::prefault(text_.data(), text_.capacity());
  starts_.reserve(resolved.size());
  recorded_.reserve(resolved.size());
  counted_.reserve(resolved.size());
  const auto& nodes = project.tree().nodes;
  for (const auto [id, node] : resolved) {
    const auto id_at = static_cast<std::uint32_t>(text_.size());
    text_ += id;
    text_ += '\0';
    const auto path_at = static_cast<std::uint32_t>(text_.size());
    if (!node.is_dir) {
      text_ += node.abs(root);
    } else if (node.body_file) {
      text_ += *node.body_file;
    }
    text_ += '\0';
    starts_.push_back({id_at, path_at, node.is_dir});
    const auto meta = node.is_dir ? nodes.end() : nodes.find(id);
    recorded_.push_back(meta == nodes.end() ? std::nullopt : meta->second.sha256);
    const bool counted = meta != nodes.end() && meta->second.chars && !meta->second.chars->is_unreadable() &&
                         meta->second.bytes && meta->second.mtime;
    counted_.push_back(counted ? Counted{meta->second.chars->count(), *meta->second.bytes, *meta->second.mtime}
                               : Counted{kNoCount, 0, 0});
  }
}

std::optional<std::uint64_t> TextSources::recorded_chars(std::size_t i) const {
  const Counted& c = counted_[i];
  if (c.chars == kNoCount) return std::nullopt;
  struct stat st {};
  if (::lstat(path(i), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != c.bytes) return std::nullopt;
  if (tessomar_project::walk::mtime_ns(st) != c.mtime) return std::nullopt;
  return c.chars;
}

}  // namespace tessomar_desktop
