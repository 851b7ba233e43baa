// Making a folder a project: the metadata scaffold (never replacing anything already there), the
// demo projects, and the refusal of folders that must not become one.

#include "project/setup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/fd.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "project/project.h"
#include "project/yaml.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;

namespace {

// Whether the folder can be listed and holds at least one entry (hidden ones included).
bool has_entries(const fs::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  // A folder that is missing or cannot be opened counts as empty, which lets check_meta_dir accept
  // a folder without `.tessomar`.
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Records in project.yaml that the `.ignore` is ours, the mark release looks for before removing
// it. Call it only after create_ignore_file has really made the file.
Status claim_ignore(const fs::path& folder) {
  Result<ProjectFile> file = format::read_yaml_strict(folder / format::kProjectRecord);
  if (!file) return std::move(file).error();
  if (file->ignore_owned == true) return {};
  file->ignore_owned = true;
  return format::write_yaml(folder, format::kProjectRecord, *file);
}

}  // namespace

namespace setup {

Result<bool> create_ignore_file(const fs::path& folder) {
  const fs::path path = folder / ".ignore";
  // O_EXCL makes the test for an existing file and the creation one step, so a file that appears
  // meanwhile is never opened or overwritten.
  tessomar_common::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    // A file already there is no failure: false tells the caller that it is not ours to claim.
    if (errno == EEXIST) return false;
    return Error::sys(errno);
  }
  if (Status written = tessomar_common::write_all(fd.get(), kIgnoreLine); !written) {
    fd.reset();
    ::unlink(path.c_str());  // a half-written file of ours would later pass for the author's
    return std::move(written).error();
  }
  return true;
}

bool remove_own_ignore(const fs::path& folder) {
  const fs::path path = folder / ".ignore";
  Result<std::string> text = tessomar_common::read_bounded(path, tessomar_common::file_bound::kRecord);
  // The whole text must equal our line, so a single rule added by the author keeps the file. False
  // covers a missing, unreadable or changed file as well as a failed unlink.
  return text && *text == kIgnoreLine && ::unlink(path.c_str()) == 0;
}

Status check_meta_dir(const fs::path& folder) {
  const fs::path meta_dir = folder / ".tessomar";
  struct stat st{};
  // lstat looks at the link itself. This comes before the project test, which a link to another
  // project's metadata could pass.
  if (::lstat(meta_dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return Error::msg(fill("「{}」里的 `.tessomar` 是符号链接——砚舟不会把元数据写到链接目标里。请先移走它。", folder));
  // An empty `.tessomar` may be used, and so may one with a project.yaml; only other contents are
  // refused.
  if (!is_project_dir(folder) && has_entries(meta_dir))
    return Error::msg(fill(
        "「{}」里已有一个非砚舟的 `.tessomar` 目录（里面有别的文件）——\n为避免与你的文件混在一起，砚舟不会占用它。"
        "请先把它改名或移走再试。",
        folder));
  return {};
}

bool is_project_dir(const fs::path& folder) {
  // Presence alone decides; the file is not parsed, so a project with a damaged project.yaml is
  // still one.
  return tessomar_common::exists_nofollow(folder / ".tessomar" / "project.yaml");
}

std::string refusal_text(const fs::path& folder, std::string_view reason) {
  return fill("拒绝把「{}」整个设为砚舟项目——{}。\n请选择/新建一个专门装这部作品的子文件夹再试。",
              tessomar_common::shown_path(folder), reason);
}

Status guard_sensitive_root(const fs::path& folder) {
  using tessomar_common::same_dir;
  const fs::path home = tessomar_common::home_dir();
  auto refuse = [&](std::string_view reason) { return Error::msg(refusal_text(folder, reason), ErrorKind::invalid); };
  // The home folder is tested first to give its own reason. Only the listed folders themselves are
  // refused, so a subfolder made for one work passes, as the refusal text advises.
  if (same_dir(folder, home)) return refuse("这是你的家目录，装着所有个人文件");
  static constexpr std::array kStandard{"Documents", "Desktop", "Downloads", "Library", "Movies",
                                        "Music",     "Pictures", "Public",   "Applications"};
  for (const char* sub : kStandard)
    if (same_dir(folder, home / sub)) return refuse("这是系统标准目录，不是一部作品");
  static constexpr std::array kSystem{
      "/",    "/Users", "/Volumes", "/System", "/Library", "/Applications", "/private", "/private/var",
      "/tmp", "/var",   "/etc",     "/usr",    "/opt",     "/bin",          "/sbin",    "/home",
      "/root", "/mnt",  "/media",   "/srv",    "C:\\",     "C:\\Users",     "C:\\Windows",
      "C:\\Program Files", "C:\\Program Files (x86)", "C:\\ProgramData"};
  for (const char* sys : kSystem)
    if (same_dir(folder, sys)) return refuse("这是系统目录");
  return {};
}

std::string dir_title(const fs::path& folder) {
  // "/books/novel/" loses its last slash and gives "novel". "/" keeps its only one, leaves nothing
  // after it and ends as the fallback title.
  std::string text = folder.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::size_t slash = text.rfind('/');
  std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  // These point to a place and name nothing, so they take the fallback title too.
  if (last == "." || last == "..") last.clear();
  std::string title = tessomar_common::strip_pkg_ext(tessomar_common::utf8::lossy(last));
  return title.empty() ? "未命名项目" : title;
}

}  // namespace setup

Status Project::write_scaffold(const fs::path& folder, std::string_view title) {
  // Comes before anything is created, so a refused folder gets no new files.
  if (Status usable = setup::check_meta_dir(folder); !usable) return usable;

  Result<tessomar_common::Folder> top = tessomar_common::Folder::make(folder);
  // A failure to open the folder itself is carried into `meta`, so the one check below covers both
  // steps.
  Result<tessomar_common::Folder> meta = top ? top->make_below(".tessomar") : std::move(top);
  if (!meta) return std::move(meta).error().wrap("建 .tessomar 失败");

  ProjectFile record;
  record.id = tessomar_common::uuid_v4();
  record.title = std::string(title);
  record.format = "tessomar/2";
  // When project.yaml exists already, the new id and title are dropped and the project keeps its
  // own; tree.yaml is tried only beside a newly made project.yaml.
  Status made = meta->create_new("project.yaml", format::yaml_text(record));
  if (made) {
    Status tree = meta->create_new("tree.yaml", format::yaml_text(TreeFile{}));
    if (!tree && tree.error().errnum() != EEXIST) return std::move(tree).error().wrap("建 tree.yaml 失败");
  } else if (made.error().errnum() != EEXIST) {
    return std::move(made).error().wrap("建 project.yaml 失败");
  }

  const fs::path ignore = folder / ".ignore";
  Result<bool> created = setup::create_ignore_file(folder);
  if (!created) return std::move(created).error().wrap("建 .ignore 失败");
  if (!*created) return {};
  Status claimed = claim_ignore(folder);
  // An unclaimed `.ignore` would pass for the author's: release would leave it, and the next
  // scaffold would find it existing and not claim it. So it is taken away again.
  if (!claimed) {
    ::unlink(ignore.c_str());
    return std::move(claimed).error().wrap("回填 .ignore 所有权标记失败");
  }
  return {};
}

Result<Project> Project::create(const fs::path& folder, std::string_view title) {
  Status st = write_scaffold(folder, title);
  if (!st) return std::move(st).error();
  return open_impl(folder, false);
}

Result<std::pair<Project, bool>> Project::open_or_create_demo(const fs::path& parent, std::string_view title) {
  // Looks under both folder names before making anything; the first that is a project wins.
  for (const fs::path& candidate : {parent / (std::string(title) + ".tessomar"),
                                    parent / tessomar_common::pkg_dir_name(title)}) {
    if (!setup::is_project_dir(candidate)) continue;
    Result<Project> opened = open_impl(candidate, false);
    // A demo that exists but does not open ends the call with its error, rather than a second one
    // being made.
    if (!opened) return std::move(opened).error();
    return std::pair(std::move(opened).value(), false);
  }
  Result<Project> made = create(parent / tessomar_common::pkg_dir_name(title), title);
  if (!made) return std::move(made).error();
  // The flag is true for a demo made just now, false for one found.
  return std::pair(std::move(made).value(), true);
}

}  // namespace tessomar_project
