#pragma once
// The per-account vault: a profile other than "default" gets its own folder inside the default
// projects folder the first time its projects root is asked for, recorded once as its projects_dir.

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tessomar_workspace::vault {

namespace fs = std::filesystem;

// The profile's projects root: "default" gets `base` untouched; a recorded projects_dir is
// answered trimmed; a profile with registered projects settles on `base`; otherwise the first free
// vaultNNN (at least three digits) inside `base` is created exclusively and recorded. Names that
// another profile recorded, or that anything in `base` already uses, are never handed out.
tessomar_common::Result<fs::path> ensure_vault_at(const fs::path& data_root, std::string_view profile,
                                                  const fs::path& base);

}  // namespace tessomar_workspace::vault
