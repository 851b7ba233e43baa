#pragma once
// The reader of the cloud catalog the companion prints. The application trusts a catalog only after
// `read_catalog` has checked all of it; any fault makes the whole answer one failure.

#include <optional>
#include <string>
#include <string_view>

#include "common/strict_json.h"
#include "desktop/library/catalog.h"

namespace tessomar_desktop::cloud {

// The catalog in `json` (one JSON value), checked whole: shape and types (a repeated member, a
// fraction or a negative number fails), version 1, a non-blank account equal byte for byte to
// `expected_account` when one is given, "ready" or an empty "missing", unique non-blank lineages
// and no folder claimed by two books. Nothing when any of it fails; values are never rewritten.
std::optional<library::Catalog> read_catalog(std::string_view json, const std::optional<std::string>& expected_account);
std::optional<library::Catalog> read_catalog(const tessomar_common::strict_json::Value& value,
                                             const std::optional<std::string>& expected_account);

}  // namespace tessomar_desktop::cloud
