#pragma once
// A file read through once, mapped instead of copied. Reading a large file into fresh memory
// costs a page fault per page of the copy, and a fresh page is dear on a virtual machine; a map
// of the file's cached pages costs one call. A mapped file that another program truncates would
// make every later read of the lost pages a crash, so the map is taken only under a read lease:
// a program opening the file to write or truncating it then waits until the lease is let go
// (the system's lease break time, 45 s by default), which the holder does as soon as it has read.
// Files written by atomic replace, as ours are, never wait: the lease stays on the old file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/fd.h"
#include "common/file_bounds.h"

namespace tessomar_common {

class MappedFile {
 public:
  // The regular file at `path` mapped whole under a read lease; none when it cannot be had that
  // way (missing, empty, a link, not a regular file, larger than `bound`, open somewhere for
  // writing, on a file system without leases, a file of another owner), and the caller reads it
  // the usual way, which tells why. Opened as read_bounded opens a file, so a pipe is not waited on.
  static std::optional<MappedFile> open(const std::filesystem::path& path, FileBound bound);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  // Unmaps the file and lets go of the lease.
  ~MappedFile();

  // The file's bytes as they were when it was mapped. Pages handed back (release_pages) are read
  // from the file again when touched.
  std::string_view bytes() const { return {data_, size_}; }

 private:
  MappedFile(Fd fd, const char* data, std::size_t size) : fd_(std::move(fd)), data_(data), size_(size) {}

  Fd fd_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tessomar_common
