#pragma once
// Keeping a moment: the cache index brought in line with the project folder, or with the
// editor's text of one card, and a new moment when the result differs from the newest one.

#include "companion/git_api.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "companion/timeline_moments.h"
#include "companion/timeline_scan.h"
#include "companion/timeline_store.h"

namespace tessomar_standin::timeline {

struct Saved {
  std::optional<git_oid> made;    // the new moment; none when nothing changed
  std::optional<git_oid> newest;  // the newest moment afterwards; none when there is none
  std::vector<Skip> skips;
};

// One card's text as the editor holds it.
struct EditorText {
  std::string rel;
  std::string text;
};

// Keeps a moment of the project folder at `root`; with `editor`, the newest moment with that one
// card's text replaced (the folder itself is read only for the first moment). Call it with the
// store's lock held.
Result<Saved> save(const Store& store, const fs::path& root, std::string_view note, Kind kind,
                   const std::optional<EditorText>& editor);

}  // namespace tessomar_standin::timeline
