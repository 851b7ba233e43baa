#pragma once
// The outcome of a checked body write (Project::set_body_checked, project/project.h). A write goes
// through only while the card file still holds the text the editor was loaded with; every other
// case is an outcome the caller resolves with the author, not an error.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "project/body.h"

namespace tessomar_project::ops {

struct BodyWriteOutcome {
  struct Written {
    std::string fingerprint;             // of the canonical text now in the file: the next baseline
    std::optional<std::string> warning;  // the rescan after the write failed; the file is written
    bool operator==(const Written&) const = default;
  };
  struct ChangedOnDisk {
    std::string disk_text;  // the file's text now; empty for a cloud placeholder or unreadable text
    bool operator==(const ChangedOnDisk&) const = default;
  };
  struct DeletedOnDisk {
    bool operator==(const DeletedOnDisk&) const = default;
  };
  using Unreadable = format::BodyRead::Unreadable;
  std::variant<Written, ChangedOnDisk, DeletedOnDisk, Unreadable> v;
  bool operator==(const BodyWriteOutcome&) const = default;
};

// Where a card's body lives, resolved on the project's thread so the write itself can run on
// another one: the check and the write touch only the file, never the project's record.
struct BodyTarget {
  std::filesystem::path abs;
  std::filesystem::path root;
  std::string rel;
};

// The check and the write of a checked body write, without the rescan that follows it: the caller
// calls Project::reload_local({target.rel}) on the project's thread after a Written outcome and
// fills in its warning. Safe on any thread.
tessomar_common::Result<BodyWriteOutcome> write_body_checked_at(const BodyTarget& target, std::string_view text,
                                                                const std::optional<std::string>& baseline);

}  // namespace tessomar_project::ops
