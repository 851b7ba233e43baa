#pragma once
// The cloud catalog: the companion's list of the books the signed-in account keeps in cloud
// backup, each with the folders on this machine that hold it. The application trusts a catalog only
// after `read_catalog` has checked all of it; any fault makes the whole answer one failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/strict_json.h"

namespace tessomar_desktop::library {

// Whether a book is in cloud backup.
enum class Membership : std::uint8_t { on, off, unknown };

// Whether the account has a catalog ("ready") or none yet ("missing").
enum class Availability : std::uint8_t { ready, missing };

struct CloudBook {
  std::string lineage;
  std::optional<std::string> title;
  Membership state = Membership::unknown;
  std::vector<std::string> local_paths;
  bool key_available = false;
  std::optional<std::uint64_t> updated_at_ms;
  bool operator==(const CloudBook&) const = default;
};

struct Catalog {
  std::uint32_t version = 1;
  std::string account;
  Availability availability = Availability::missing;
  std::optional<std::uint64_t> updated_at_ms;
  std::optional<bool> enabled;
  std::vector<CloudBook> books;
  bool operator==(const Catalog&) const = default;
  // The account has a catalog.
  bool ready() const { return availability == Availability::ready; }
};

// The catalog in `json` (one JSON value), checked whole: shape and types (a repeated member, a
// fraction or a negative number fails), version 1, a non-blank account equal byte for byte to
// `expected_account` when one is given, "ready" or an empty "missing", unique non-blank lineages
// and no folder claimed by two books. Nothing when any of it fails; values are never rewritten.
std::optional<Catalog> read_catalog(std::string_view json, const std::optional<std::string>& expected_account);
std::optional<Catalog> read_catalog(const tessomar_common::strict_json::Value& value,
                                    const std::optional<std::string>& expected_account);

}  // namespace tessomar_desktop::library
