#include "workspace/root_guard.h"

#include <string_view>

#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"

namespace tessomar_workspace {

using tessomar_common::Error;
using tessomar_common::fill;
namespace fs = std::filesystem;

namespace {

Error refusal(const fs::path& dir, std::string_view reason) {
  return Error::msg(fill("拒绝把「{}」整个设为砚舟项目——{}。\n请选择/新建一个专门装这部作品的子文件夹再试。",
                         tessomar_common::utf8::lossy(dir.string()), reason));
}

}  // namespace

tessomar_common::Status guard_init_root_with(const fs::path& path, const fs::path& projects_root) {
  using tessomar_common::same_dir;
  fs::path home = tessomar_common::home_dir();
  if (same_dir(path, home)) return refusal(path, "这是你的家目录，装着所有个人文件");
  for (const char* sub : {"Documents", "Desktop", "Downloads", "Library", "Movies", "Music", "Pictures", "Public",
                          "Applications"}) {
    if (same_dir(path, home / sub)) return refusal(path, "这是系统标准目录，不是一部作品");
  }
  for (const char* sys : {"/", "/Users", "/Volumes", "/System", "/Library", "/Applications", "/private",
                          "/private/var", "/tmp", "/var", "/etc", "/usr", "/opt", "/bin", "/sbin", "/home", "/root",
                          "/mnt", "/media", "/srv", "C:\\", "C:\\Users", "C:\\Windows", "C:\\Program Files",
                          "C:\\Program Files (x86)", "C:\\ProgramData"}) {
    if (same_dir(path, sys)) return refusal(path, "这是系统目录");
  }
  if (same_dir(path, projects_root)) return refusal(path, "这是砚舟的项目根（装所有项目的地方）");
  return {};
}

}  // namespace tessomar_workspace
