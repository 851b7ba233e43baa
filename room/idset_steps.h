#pragma once
// The steps of an identity-set build, separate from the build's order so each stays small. Paths
// in messages are shown as they are.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace tessomar_room::idset::steps {

namespace fs = std::filesystem;
using tessomar_common::Result;
using tessomar_common::Status;

// The four parts, always in this order.
inline constexpr std::array<const char*, 4> kParts = {"identity/x25519", "keys/ed25519", "rooms",
                                                      "identity/used"};

using Digest = std::array<std::uint8_t, 32>;
using Fingerprint = std::array<Digest, kParts.size()>;

struct Listing {
  std::vector<std::string> files;     // regular files, byte order
  std::vector<std::string> vanished;  // gone while we looked, byte order
};

// The plain files of a flat folder; anything else in it is an error.
Result<Listing> list_regular_files(const fs::path& folder);
// The same, but entries that vanished make the listing unusable.
Result<std::vector<std::string>> read_dir_strict(const fs::path& folder);
// One digest per part of the tree at `base`.
Result<Fingerprint> fingerprint_parts(const fs::path& base);
// Whether any old-layout part exists in the data root.
Result<bool> any_old_material(const fs::path& root);
// Copies the parts from the data root into the set; per part, whether something vanished.
Result<std::array<bool, kParts.size()>> copy_parts(const fs::path& root, const fs::path& set);
// Flushes every copied file, then the part folders deepest first, then the set folder.
Status fsync_set(const fs::path& set);
// Flushes a folder's entries; file systems that cannot do it are let pass.
Status fsync_dir(const fs::path& folder);
// 32 lowercase hex digits from the system's random source.
Result<std::string> new_set_id();

}  // namespace tessomar_room::idset::steps
