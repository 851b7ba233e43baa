#pragma once
// The failures several project operations share: one sentence each, for the author to read, and
// the kind that callers and tests check.

#include <utility>

#include "common/error.h"

namespace tessomar_project::errors {

using tessomar_common::Error;
using tessomar_common::ErrorKind;

inline constexpr const char* kNoNode = "节点不存在";
inline constexpr const char* kNoOrder = "父节点无顺序";
inline constexpr const char* kNotInOrder = "节点不在顺序中";
inline constexpr const char* kAnchorMissing = "锚点节点不存在";
// On top of an error whose file change reached the disk although the record could not follow.
inline constexpr const char* kLandedOnDisk = "文件已经移动到新位置，只是后续步骤没做完";

// An id the tree does not resolve.
inline Error no_node() { return Error::msg(kNoNode, ErrorKind::not_found); }
// A folder whose child order the record does not hold, or that does not list the node.
inline Error no_order() { return Error::msg(kNoOrder, ErrorKind::not_found); }
inline Error not_in_order() { return Error::msg(kNotInOrder, ErrorKind::not_found); }
inline Error anchor_missing() { return Error::msg(kAnchorMissing, ErrorKind::not_found); }

// A file operation's error once its change has reached the disk: the caller reloads the project
// and shows the text. An error without the mark from a file operation means nothing changed.
inline Error landed(Error e) { return std::move(e).mark_landed(kLandedOnDisk); }

}  // namespace tessomar_project::errors
