#pragma once
// Reading and writing the two metadata records as YAML. The companion program reads and writes
// the same files, so the text written here is exactly what it expects: keys in the records' order,
// absent optional values left out, maps in byte order of their keys, and every string quoted when it
// would otherwise read back as something else. Reading skips keys a record does not know, fails on
// a known key given twice and on a missing required one (record faults naming the field, as every
// fault of the reading is). All functions are free of shared state and may run on any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "project/records.h"

namespace tessomar_project::format {

namespace fs = std::filesystem;

// The YAML text of a record, built whole in memory.
std::string yaml_text(const TreeFile& tree);
// The same text handed to `take` in order, a block of some tens of kilobytes at a time (one list
// of a folder's children may be longer), for a writer that never holds a large record's text
// whole: the blocks are made beside their taking through a few reused strings. `take` runs on any of the
// threads, one call at a time; its first failure stops the text and is returned.
tessomar_common::Status yaml_stream(const TreeFile& tree,
                                    const std::function<tessomar_common::Status(std::string_view)>& take);
std::string yaml_text(const ProjectFile& project);

// Parses YAML text as a record; the error is the reader's own message.
tessomar_common::Result<TreeFile> parse_tree_yaml(std::string_view text);
tessomar_common::Result<ProjectFile> parse_project_yaml(std::string_view text);

// Where a project keeps its two records, below its folder.
inline constexpr std::string_view kTreeRecord = ".tessomar/tree.yaml";
inline constexpr std::string_view kProjectRecord = ".tessomar/project.yaml";

// Replaces the file `rel` below the folder `root` (".tessomar/tree.yaml" of a project) with the
// record's text, written as tessomar_common::Folder writes (missing folders are created, none
// reached through a link). Takes no lock: writers of tree.yaml hold the tree lock themselves.
tessomar_common::Status write_yaml(const fs::path& root, std::string_view rel, const TreeFile& tree);
tessomar_common::Status write_yaml(const fs::path& root, std::string_view rel, const ProjectFile& project);
// write_yaml of a tree record that answers the fingerprint of the bytes written (lowercase hex
// SHA-256): once the replace has happened the file holds them. The text is written as it is made.
tessomar_common::Result<std::string> write_yaml_fingerprinted(const fs::path& root, std::string_view rel,
                                                              const TreeFile& tree);

// Reads project.yaml; a missing file is an error too.
tessomar_common::Result<ProjectFile> read_yaml_strict(const fs::path& path);

// Reads tree.yaml: none when nothing is at the path, else the record with the exact text parsed
// (for fingerprinting). A cloud placeholder is never opened.
tessomar_common::Result<std::optional<std::pair<TreeFile, std::string>>> read_yaml_present_with_raw(
    const fs::path& path);

// The same with the text's fingerprint (fingerprint_text) in place of the text, which is let go of
// while it is read: the open of a large project never holds the whole text and the whole record.
tessomar_common::Result<std::optional<std::pair<TreeFile, std::string>>> read_yaml_present_fingerprinted(
    const fs::path& path);

}  // namespace tessomar_project::format
