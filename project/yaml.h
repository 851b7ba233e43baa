#pragma once
// Reading and writing the two metadata records as YAML. The companion program reads and writes
// the same files, so the text written here is exactly what it expects: keys in the records' order,
// absent optional values left out, maps in byte order of their keys, and every string quoted when it
// would otherwise read back as something else. Reading skips keys a record does not know, fails on
// a known key given twice ("duplicate field `k`") and on a missing required one
// ("missing field `k`"). All functions are free of shared state and may run on any thread.

#include <filesystem>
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
// The same text in pieces to be written one after another: a large record's text is built in
// parts on the pool and never joined.
std::vector<std::string> yaml_pieces(const TreeFile& tree);
std::string yaml_text(const ProjectFile& project);

// Parses YAML text as a record; the error is the reader's own message.
tessomar_common::Result<TreeFile> parse_tree_yaml(std::string_view text);
tessomar_common::Result<ProjectFile> parse_project_yaml(std::string_view text);

// Replaces the file with the record's text through atomic_write (missing folders are created).
// Takes no lock: writers of tree.yaml hold the tree lock themselves.
tessomar_common::Status write_yaml(const fs::path& path, const TreeFile& tree);
tessomar_common::Status write_yaml(const fs::path& path, const ProjectFile& project);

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
