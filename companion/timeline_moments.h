#pragma once
// Moments: commits on the store's reference (timeline_store.h), one after another, the newest at
// the reference. Each holds the whole tree of the project's items at that time. Its message is
// the note followed by one line naming its kind, so the list can tell the moments an author kept
// on purpose from the automatic ones.

#include "companion/git_api.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "companion/timeline_store.h"

namespace tessomar_standin::timeline {

enum class Kind {
  manual,     // kept by the author
  automatic,  // an automatic checkpoint of the application
  safety,     // the text kept before a restore
  migrated,   // an older snapshot folder taken into the timeline
};

struct Moment {
  std::string id;  // 40 hex digits
  std::string note;
  std::int64_t at = 0;  // seconds since the epoch
  Kind kind = Kind::manual;
};

// The newest moment, none before the first.
Result<std::optional<git_oid>> newest(const Store& store);

// The message stored for a moment.
std::string message_of(std::string_view note, Kind kind);
// A moment as listed from its commit.
Moment moment_of(const git_commit* commit);

// Writes the commit of a moment of `tree` after `parent` with the stored `message`, at `at`
// seconds since the epoch; the reference does not move.
Result<git_oid> write_commit(const Store& store, const git_oid& tree, const std::optional<git_oid>& parent,
                             const std::string& message, std::int64_t at);

// Records a moment of `tree` after `parent` (the newest moment as read before, none for the
// first), now, and moves the reference to it. Refuses when the reference no longer points at
// `parent`.
Result<git_oid> record(const Store& store, const git_oid& tree, const std::optional<git_oid>& parent,
                       std::string_view note, Kind kind);

// Moves the reference from `from` (none: it must not exist yet) to `to`.
tessomar_common::Status move_ref(const Store& store, const std::optional<git_oid>& from, const git_oid& to);

struct Page {
  std::vector<Moment> items;
  bool truncated = false;  // more moments exist than were listed
};

// Up to `limit` moments, newest first. With `path`, only the moments in which the item at that
// path differs from the moment before (or first appears).
Result<Page> list(const Store& store, const std::optional<std::string>& path, std::size_t limit);

// The content of the item `path` in `moment`; none when `moment` is not a moment of this timeline
// or holds no such item.
Result<std::optional<std::string>> item_at(const Store& store, const git_oid& moment, const std::string& path);

}  // namespace tessomar_standin::timeline
