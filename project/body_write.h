#pragma once
// The outcome of a checked body write (Project::set_body_checked, project/project.h). A write goes
// through only while the card file still holds the text the editor was loaded with; every other
// case is an outcome the caller resolves with the author, not an error.

#include <optional>
#include <string>
#include <variant>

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
  struct Unreadable {
    std::string reason;
    bool operator==(const Unreadable&) const = default;
  };
  std::variant<Written, ChangedOnDisk, DeletedOnDisk, Unreadable> v;
  bool operator==(const BodyWriteOutcome&) const = default;
};

}  // namespace tessomar_project::ops
