#pragma once
// The cloud catalog: the companion's list of the books the signed-in account keeps in cloud
// backup, each with the folders on this machine that hold it. Cloud backup reads it and hands it to
// the library only after checking all of it (desktop/cloud/catalog_reader.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace tessomar_desktop::library
