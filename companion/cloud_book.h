#pragma once
// What of a book travels to the backup, and how it comes back.
//
// Travels: every regular file of the book folder byte for byte (cards, attachments, `.ignore`),
// its empty folders, and of `.tessomar/` only the project records `project.yaml` and `tree.yaml`
// and the card trash (`trash/`, `trash-meta/`). Stays on this computer: the rest of `.tessomar/`
// (the version timeline `history/`, `snapshots/`, the search index, locks, room and collaboration
// files, this backup's own marks), symbolic links, names that are not UTF-8, files an atomic write
// left half-made (`<name>.<pid>.<n>.tmp`), and attachments over the per-file limit (cards and
// records always travel, whatever their size).
//
// A book's state in the cloud is its manifest: the sorted folders and files with their sizes and
// blob names, itself stored as a blob whose name is the book's head.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "companion/cli.h"
#include "companion/cloud_seal.h"

namespace tessomar_standin::cloud {

namespace fs = std::filesystem;

struct FileEntry {
  std::string path;  // "/"-separated, relative to the book folder
  std::uint64_t size = 0;
  std::string blob;
};

struct Manifest {
  std::vector<std::string> dirs;
  std::vector<FileEntry> files;

  std::string text() const;
  static std::optional<Manifest> parse(std::string_view text);
};

struct Scanned {
  Manifest manifest;
  std::vector<std::string> skipped;  // attachments over the limit, names that are not text, files no book holds
};

// Reads the book at `root` as the backup sees it. `each` gets every travelling file's blob name and
// bytes as they are read (to upload them); a failure it returns ends the scan with that failure.
using EachFile = std::function<std::optional<Failure>(const std::string& blob, const std::string& bytes)>;
std::optional<Failure> scan_book(const fs::path& root, const Key& book_key, Scanned& out, const EachFile& each = {});

// The head the manifest is stored under.
std::string head_of(const Key& book_key, const Manifest& manifest);

// Writes the files and folders of `manifest` into the new folder `dest`, each checked against its
// blob name; a missing or damaged blob fails the landing (the caller removes `dest`).
std::optional<Failure> land_book(const fs::path& dest, const Manifest& manifest, const Key& book_key);

// Brings the book at `root` to `manifest` in place: changed files are replaced whole, files the
// manifest no longer has are removed, and what stays on this computer is left alone. While it works
// the book carries the mark `.tessomar/cloud-pull.json`, naming the head being landed, so that a
// book left half updated is never taken for a whole one (the status lists it as not checkable and
// the next pull finishes it).
std::optional<Failure> update_book(const fs::path& root, const Manifest& manifest, const std::string& head,
                                   const Key& book_key);
// The head a half-finished update was landing, when the book carries the mark.
std::optional<std::string> unfinished_update(const fs::path& root);

// Removes the folder and everything in it, never following a link out of it.
void remove_tree(const fs::path& dir);

}  // namespace tessomar_standin::cloud
