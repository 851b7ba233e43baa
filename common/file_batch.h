#pragma once
// Many new files made durable together. Folder::create_new flushes every file on its own, one flush of
// the disk per file, which turns bringing in a few thousand short files from a fraction of a second
// into many seconds. A batch keeps its guarantees (a file never shows under its name before its
// data is on stable storage, and never replaces anything) at the cost of one flush per batch: each
// file is first written under a private name in a staging folder on the same volume as its target,
// the volume is flushed once, and only then does each file get its name.
//
// Every file is made and named through folders held open from the root folder the batch was given
// (common/folder.h), so a folder swapped for a link never carries one elsewhere.
// A batch is used by one thread. Files still staged when the batch goes are removed; a staging
// folder left behind by a process that was killed holds nothing but such private files, and its
// owner removes it on its next run.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/folder.h"
#include "common/result.h"

namespace tessomar_common {

namespace fs = std::filesystem;

class FileBatch {
 public:
  // The folder `staging` below `root` ("/"-separated) is created when the first file is staged.
  FileBatch(Folder root, std::string staging);
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;
  ~FileBatch();

  // Writes `bytes` to a new private file of the batch, not yet flushed; gives its number.
  Result<std::size_t> stage(std::string_view bytes);
  // Flushes every file staged so far to stable storage (one flush of the staging folder's volume).
  Status flush();
  // Gives the staged file `n`, which must have been flushed, the name `rel` below the root without
  // replacing anything there (EEXIST: the file stays staged and may be published under another
  // name). When the target lies on another volume the bytes are copied there through create_new.
  Status publish(std::size_t n, std::string_view rel);
  // Removes the files still staged and starts numbering afresh.
  void clear();

  // Files staged and not yet published, and their bytes.
  std::size_t staged() const { return staged_; }
  std::uint64_t staged_bytes() const { return staged_bytes_; }

 private:
  struct Entry {
    std::string name;  // in the staging folder
    std::uint64_t bytes = 0;
    bool flushed = false;
    bool published = false;
  };
  Folder root_;
  std::string staging_rel_;
  std::optional<Folder> staging_;
  std::vector<Entry> entries_;
  std::size_t staged_ = 0;
  std::uint64_t staged_bytes_ = 0;
};

}  // namespace tessomar_common
