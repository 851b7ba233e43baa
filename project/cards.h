#pragma once
// The records a listing of an open project hands out. They are snapshots: they do not follow later
// changes of the project. A card's text is shared with the project's body cache and every other
// copy of the card, not copied for each.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/shared_text.h"
#include "project/records.h"

namespace tessomar_project {

namespace model {

// One card file or folder as the application shows it.
struct Card {
  std::string id;
  std::optional<std::string> parent;  // the containing folder's id; absent directly under the root
  NodeKind kind = NodeKind::file;
  std::string title;
  tessomar_common::SharedText body;  // a card's decoded text or a folder's `_.md`; empty when there is none
  std::optional<std::string> status;
  std::string format;  // the extension as node_format gives it; empty for a folder
  std::optional<std::uint64_t> newest_mtime;  // newest recorded mtime in the node's subtree (ns)
  unsigned depth = 0;                         // 0 directly under the root; always 0 from get_card
  bool operator==(const Card&) const = default;
};

}  // namespace model

// A project's size figures; lost nodes are not counted.
struct MetaStats {
  std::uint64_t chars = 0;       // sum of the recorded character counts
  std::uint64_t cards = 0;       // card files
  std::uint64_t folders = 0;
  std::uint64_t uncounted = 0;   // card files without a recorded count
  std::uint64_t unreadable = 0;  // card files recorded as unreadable
  bool operator==(const MetaStats&) const = default;
};

// `stats` with each of the `uncounted` card files (below `root`) that cannot be read as a text now
// counted as unreadable instead: the record holds no count for a file the reader refused. A cloud
// placeholder is not read and stays uncounted.
MetaStats with_unreadable(MetaStats stats, const std::vector<std::filesystem::path>& uncounted,
                          const std::filesystem::path& root);

// Node id -> newest recorded mtime in its subtree (the node and everything its `order` lists reach).
using NewestTimes = std::unordered_map<std::string, std::optional<std::uint64_t>>;
// The same keyed by views of the ids a record holds.
using NewestTimeViews = std::unordered_map<std::string_view, std::optional<std::uint64_t>>;

}  // namespace tessomar_project
