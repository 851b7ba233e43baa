// The metadata files on disk: project.yaml read strictly, tree.yaml read with its exact text, and
// both written whole through an atomic replace.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <future>

#include "common/card_text.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/mapped_file.h"
#include "common/record_fault.h"
#include "common/utf8.h"
#include "project/yaml.h"
#include "project/yaml_fast.h"

namespace tessomar_project::format {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::read_text;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

Error write_failed(Error cause, const fs::path& path) { return std::move(cause).wrap(fill("原子写失败: {}", path)); }

}  // namespace

Result<std::string> write_yaml_fingerprinted(const fs::path& root, std::string_view rel, const TreeFile& tree) {
  const fs::path path = root / rel;
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root);
  Result<tessomar_common::AtomicWriter> file =
      top ? top->begin_write(rel) : Result<tessomar_common::AtomicWriter>(std::move(top).error());
  if (!file) return write_failed(std::move(file).error(), path);
  // Each block is hashed and written while it is still in the cache.
  tessomar_common::Sha256 hash;
  Status written = yaml_stream(tree, [&](std::string_view block) {
    hash.add(block);
    return file->append(block);
  });
  if (written) written = file->commit();
  if (!written) return write_failed(std::move(written).error(), path);
  return hash.hex();
}

Status write_yaml(const fs::path& root, std::string_view rel, const TreeFile& tree) {
  Result<std::string> written = write_yaml_fingerprinted(root, rel, tree);
  if (!written) return std::move(written).error();
  return {};
}

Status write_yaml(const fs::path& root, std::string_view rel, const ProjectFile& project) {
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root);
  Status st = top ? top->write(rel, yaml_text(project), false) : Status(std::move(top).error());
  if (!st) return write_failed(std::move(st).error(), root / rel);
  return {};
}

Result<ProjectFile> read_yaml_strict(const fs::path& path) {
  Result<std::string> text = read_text(path, tessomar_common::file_bound::kRecord);
  if (!text) return std::move(text).error().wrap(fill("读失败: {}", path));
  Result<ProjectFile> record = parse_project_yaml(*text);
  if (!record) return std::move(record).error().wrap(fill("解析 yaml 失败: {}", path));
  return record;
}

namespace {

// The text of tree.yaml: none when nothing is at the path. A cloud placeholder is never opened.
Result<std::optional<std::string>> read_tree_text(const fs::path& path) {
  if (tessomar_common::is_cloud_placeholder(path)) return Error::msg("文件还在云端没有下载下来（占位文件）", tessomar_common::ErrorKind::placeholder);
  Result<std::string> text = tessomar_common::read_bounded(path, tessomar_common::file_bound::kTree);
  if (!text) {
    if (text.error().errnum() == ENOENT) return std::optional<std::string>();
    return Error::msg(fill("读失败：{}", text.error().to_string()), text.error().kind());
  }
  if (text->empty()) return Error::msg("文件存在但是空的（上次写盘可能没写完）");
  // What this program writes has no line near the bound; one line of many megabytes would cost
  // its size many times over in the readers' copies of it.
  if (!tessomar_common::card_text::lines_fit(*text))
    return Error::msg("结构文件 tree.yaml 里有一行长过 1 MB，不是砚舟会写出的结构，没有读它", tessomar_common::ErrorKind::too_large);
  return std::optional(std::move(text).value());
}

// The record of a text the fast reader did not take.
Result<TreeFile> parse_general(std::string_view text) {
  if (!tessomar_common::utf8::is_valid(text))
    return tessomar_common::not_utf8_error().wrap("读失败");
  Result<TreeFile> tree = parse_tree_yaml_general(text);
  if (!tree) return std::move(tree).error().wrap("解析失败");
  return tree;
}

}  // namespace

Result<std::optional<std::pair<TreeFile, std::string>>> read_yaml_present_with_raw(const fs::path& path) {
  Result<std::optional<std::string>> text = read_tree_text(path);
  if (!text) return std::move(text).error();
  if (!*text) return std::optional<std::pair<TreeFile, std::string>>();
  // The fast reader checks the UTF-8 of a text it takes as it reads it; only a text it hands on is
  // checked whole, so a large record is not scanned twice.
  if (std::optional<TreeFile> fast = parse_tree_yaml_canonical(**text))
    return std::optional(std::pair(std::move(*fast), std::move(**text)));
  Result<TreeFile> tree = parse_general(**text);
  if (!tree) return std::move(tree).error();
  return std::optional(std::pair(std::move(tree).value(), std::move(**text)));
}

namespace {

// The record and fingerprint of tree.yaml read through a map of the file, when it can be mapped
// and the fast reader takes it; none otherwise, and the file is read again the usual way.
std::optional<std::pair<TreeFile, std::string>> read_mapped_fingerprinted(const fs::path& path) {
  if (tessomar_common::is_cloud_placeholder(path)) return std::nullopt;
  std::optional<tessomar_common::MappedFile> mapped =
      tessomar_common::MappedFile::open(path, tessomar_common::file_bound::kTree);
  if (!mapped) return std::nullopt;
  std::string_view bytes = mapped->bytes();
  // Refused, with its reason, by the usual reading.
  if (!tessomar_common::card_text::lines_fit(bytes)) return std::nullopt;
  if (bytes.size() < kReleaseBytes) {
    auto fingerprint = std::async(std::launch::async | std::launch::deferred,
                                  [bytes] { return tessomar_common::sha256_hex(bytes); });
    std::optional<TreeFile> fast = parse_tree_yaml_canonical_mapped(bytes);
    std::string digest = fingerprint.get();
    if (!fast) return std::nullopt;
    return std::pair(std::move(*fast), std::move(digest));
  }
  std::string fingerprint = tessomar_common::sha256_hex(bytes);
  std::optional<TreeFile> fast = parse_tree_yaml_canonical_mapped(bytes);
  if (!fast) return std::nullopt;
  return std::pair(std::move(*fast), std::move(fingerprint));
}

}  // namespace

Result<std::optional<std::pair<TreeFile, std::string>>> read_yaml_present_fingerprinted(const fs::path& path) {
  if (std::optional<std::pair<TreeFile, std::string>> mapped = read_mapped_fingerprinted(path))
    return std::optional(std::move(*mapped));
  Result<std::optional<std::string>> text = read_tree_text(path);
  if (!text) return std::move(text).error();
  if (!*text) return std::optional<std::pair<TreeFile, std::string>>();
  std::string& bytes = **text;
  if (bytes.size() < kReleaseBytes) {
    // A text this small is kept whole while it is read, so it is fingerprinted beside the reading.
    auto fingerprint = std::async(std::launch::async | std::launch::deferred,
                                  [&bytes] { return tessomar_common::sha256_hex(bytes); });
    std::optional<TreeFile> fast = parse_tree_yaml_canonical(bytes);
    Result<TreeFile> tree = fast ? Result<TreeFile>(std::move(*fast)) : parse_general(bytes);
    if (!tree) return std::move(tree).error();
    return std::optional(std::pair(std::move(tree).value(), fingerprint.get()));
  }
  std::string fingerprint = tessomar_common::sha256_hex(bytes);
  if (std::optional<TreeFile> fast = parse_tree_yaml_canonical_releasing(bytes))
    return std::optional(std::pair(std::move(*fast), std::move(fingerprint)));
  // The fast reader has let go of the parts it read: the general reader takes the file as it is
  // read again, and the fingerprint is that text's, so record and fingerprint always match.
  Result<std::optional<std::pair<TreeFile, std::string>>> again = read_yaml_present_with_raw(path);
  if (again && *again) (*again)->second = tessomar_common::sha256_hex((*again)->second);
  return again;
}

}  // namespace tessomar_project::format
