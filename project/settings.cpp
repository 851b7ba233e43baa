// The project settings (title, author, default card format) and the work root. project.yaml is
// rewritten by read-modify-write without a lock; the handle's copy changes only after a write that
// succeeded.

#include "common/fill.h"
#include "common/utf8.h"
#include "project/names.h"
#include "project/project.h"
#include "project/setup.h"
#include "project/yaml.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;
namespace utf8 = tessomar_common::utf8;

namespace {

// Exact and lowercase only, so typed input has to pass through parse_card_format first.
bool is_card_format(std::string_view f) { return f == "md" || f == "txt" || f == "typ"; }

fs::path project_yaml(const fs::path& folder) { return folder / ".tessomar" / "project.yaml"; }

}  // namespace

Result<std::string> parse_card_format(std::string_view input) {
  // Works on a trimmed copy and lowers ASCII letters only, so " TYP " becomes "typ"; the error
  // below quotes this changed form.
  std::string f(utf8::trim(input));
  for (char& c : f)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!is_card_format(f)) return Error::msg(fill("未知卡片格式「{}」（可选 md/txt/typ）", f), ErrorKind::invalid);
  return f;
}

Result<ProjectFile> read_meta(const fs::path& folder) {
  Result<ProjectFile> file = format::read_yaml_strict(project_yaml(folder));
  if (!file) return file;
  // Only the returned record is mended; the file keeps its missing or unknown format until some
  // edit writes it.
  if (!file->default_card_format || !is_card_format(*file->default_card_format)) file->default_card_format = "md";
  return file;
}

// Title and format are checked before the file is read, and the write comes last, so any refusal
// leaves project.yaml as it was.
Status edit_meta(const fs::path& folder, std::string_view expected_id, std::string_view title,
                 const std::optional<std::string>& author, std::string_view card_format) {
  std::string_view trimmed = utf8::trim(title);
  if (trimmed.empty()) return Error::msg("项目名不能为空", ErrorKind::invalid);
  if (Status st = validate_project_title(trimmed); !st) return st;
  Result<std::string> fmt = parse_card_format(card_format);
  if (!fmt) return std::move(fmt).error();

  Result<ProjectFile> file = format::read_yaml_strict(project_yaml(folder));
  if (!file) return std::move(file).error();
  // The folder may hold a different project by now; the id shows it, and the new title is then not
  // written into that one.
  if (file->id != expected_id) return Error::msg("项目已变化（可能被移动或替换）——请重开设置后再改", ErrorKind::changed_elsewhere);
  file->title = std::string(trimmed);
  // A blank author clears the field. Trimming serves the test alone: other text is stored with its
  // outer spaces.
  if (author && !utf8::trim(*author).empty()) {
    file->author = *author;
  } else {
    file->author.reset();
  }
  file->default_card_format = std::move(fmt).value();
  // The whole record goes back, so fields not edited here, such as `ignore_owned`, survive as just
  // read.
  return format::write_yaml(folder, format::kProjectRecord, *file);
}

std::string Project::default_card_format() const {
  // The member may hold nothing or an unknown word, so the fallback to md is made at each call.
  if (default_card_format_ && is_card_format(*default_card_format_)) return *default_card_format_;
  return "md";
}

Status Project::set_default_card_format(std::string_view format) {
  Result<std::string> fmt = parse_card_format(format);
  if (!fmt) return std::move(fmt).error();
  Result<ProjectFile> file = format::read_yaml_strict(project_yaml(root_));
  if (!file) return std::move(file).error();
  // Copied here, not moved, because the handle still needs the value once the write has succeeded.
  file->default_card_format = *fmt;
  if (Status st = format::write_yaml(root_, format::kProjectRecord, *file); !st) return st;
  default_card_format_ = std::move(fmt).value();
  return {};
}

Status Project::set_title(std::string_view title) {
  // edit_meta sets title, author and format together, so the handle's own author and format are
  // passed along and end up in the file too.
  if (Status st = edit_meta(root_, id_, title, author_, default_card_format()); !st) return st;
  // Trimmed again because edit_meta does not hand back the form it wrote; the handle must match
  // the file.
  title_ = std::string(utf8::trim(title));
  return {};
}

Status Project::set_author(const std::optional<std::string>& author) {
  Result<ProjectFile> file = format::read_yaml_strict(project_yaml(root_));
  if (!file) return std::move(file).error();
  file->author = author;
  if (Status st = format::write_yaml(root_, format::kProjectRecord, *file); !st) return st;
  author_ = author;
  return {};
}

Status Project::set_work_root(const std::optional<std::string>& id) {
  if (Status st = guard_structure_write(); !st) return st;
  // No id means clearing the work root, which needs no node to check.
  if (id) {
    auto r = built_.resolved.find(*id);
    if (r == built_.resolved.end()) return Error::msg("节点不存在，没法设为作品", ErrorKind::not_found);
    if (!r->second.is_dir)
      return Error::msg("只有文件夹能设为作品——作品得是一棵子树，单张卡不行", ErrorKind::invalid);
  }
  return commit_tree_edit([&](TreeFile& t) { t.work_root = id; });
}

std::optional<std::string> Project::work_root() const {
  // An id whose node is not resolved reads as no work root, yet it stays in `tree_` and counts
  // again once the node is there.
  if (tree_.work_root && built_.resolved.contains(*tree_.work_root)) return tree_.work_root;
  return std::nullopt;
}

}  // namespace tessomar_project
