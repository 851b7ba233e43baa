#pragma once
// File access shared by the room readers and the identity sets. Errors are system errors (with
// their numbers) for the callers to put their own sentence on.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "room/secret.h"

namespace tessomar_room::disk {

namespace fs = std::filesystem;
using tessomar_common::Result;
using tessomar_common::Status;

// The whole file into `out` (replaced), at most `cap` bytes of it: a longer file gives `cap + 1`
// bytes, so the caller sees it is too long without reading it all.
Status read_all(const fs::path& path, SecretBytes& out, std::size_t cap = SIZE_MAX - 1);
// Creates or replaces the file with `bytes`, mode 0600, without following a link at its name.
Status write_private(const fs::path& path, std::string_view bytes);
// Opens the file for reading and flushes it to stable storage.
Status sync_file(const fs::path& path);
// The metadata of the path itself (a link is not followed); nullopt with errno set on failure.
std::optional<struct stat> lstat_of(const fs::path& path);

}  // namespace tessomar_room::disk
