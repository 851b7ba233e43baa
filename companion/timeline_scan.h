#pragma once
// What a moment holds, read from the project folder into the cache index (timeline_store.h).
//
// A moment holds every card file and folder body (`_.md`) that the project's own walk lists: the
// project's ignore files are honoured, hidden names and `.tessomar` stay out; in a repository of
// the author's, what that repository ignores stays out too. A file is read again
// only when its size or modification time differ from the cache; one changed within the last
// second is read again next time too, since a later change in the same second would not show.
// Items that cannot be kept are reported, never fatal: an item that the newest moment held keeps
// its version from there (`kept_previous`), so an unreadable file does not look deleted.

#include "companion/git_api.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tessomar_standin::timeline {

namespace fs = std::filesystem;
using tessomar_common::Result;

// The largest file a moment keeps.
inline constexpr std::uint64_t kLargestItem = 10 * 1024 * 1024;

// An item left out of a moment. `reason` is one of "ignored" (with `by`), "too_large" (with
// `bytes`), "hard_link", "unreadable" (with `detail`), "nested_repo", "cloud_placeholder",
// "unrepresentable_name" and "changed_while_reading".
struct Skip {
  std::string path{};
  std::string reason{};
  std::optional<std::string> by{};
  std::optional<std::uint64_t> bytes{};
  std::optional<std::string> detail{};
  bool kept_previous = false;
};

// What the repository holding the moments leaves out beyond the project's own rules: asked of a
// path relative to the project root, and whether it names a folder. None for the project's own
// history.
using Excluded = std::function<bool(const std::string& rel, bool is_dir)>;

// Brings `index` in line with the project folder at `root`, writing new file contents into
// `repo`. Items no longer in the folder, or that `excluded` leaves out, leave the index.
Result<std::vector<Skip>> scan_folder(git_index* index, git_repository* repo, const fs::path& root,
                                      const Excluded& excluded);

// Sets the item `rel` of `index` to `text` (the editor's text, not the file), unless the project
// or `excluded` leaves that path out: then nothing changes and the skip says why.
Result<std::optional<Skip>> put_text(git_index* index, git_repository* repo, const fs::path& root,
                                     const std::string& rel, std::string_view text, const Excluded& excluded);

}  // namespace tessomar_standin::timeline
