/*
 * Creates folders with mode 0700 and narrows the mode of a file or folder, reading it back before
 * reporting success. harden_dir first builds the path from the outermost missing ancestor inward,
 * then hands the last folder to harden; ancestors that already existed keep their mode.
 */
#include "room/secret_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "common/fill.h"

namespace tessomar_room::secret_file {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Status;

namespace {

std::string octal(mode_t mode) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(mode));
  return buf;
}

// mkdir -p with mode 0700 for every folder it makes, so a new folder is never readable by others,
// not even for a moment.
int make_dirs(const fs::path& folder) {
  struct stat st{};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    int err = make_dirs(parent);
    if (err != 0) return err;
  }
  // EEXIST counts as success because another process may create the folder between the stat above
  // and this call.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace

Status harden(const fs::path& path, mode_t wanted, std::string_view kind) {
  if (::chmod(path.c_str(), wanted) != 0)
    return Error::sys(errno).wrap(
        fill("收紧{}权限失败：{}——这里存的是协同密钥，收不紧就不该往里写。", kind, path));
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Error::sys(errno).wrap(fill("查{}权限失败：{}", kind, path));
  mode_t current = st.st_mode & 0777;
  // Tests the group and other bits, not equality with `wanted`: 0600 & 077 is 0 and passes, while
  // a mount that still reports 0755 leaves 055 and is refused.
  if ((current & 077) != 0)
    return Error::msg(fill(
        "这个{}的权限收不紧（现在是 {}，需要 {}）：{}\n"
        "砚舟的协同密钥存在这里，同机其他用户读得到就等于钥匙公开了。\n"
        "多半是数据根落在了不支持 Unix 权限的文件系统上（FAT/exFAT、部分网络盘）——\n"
        "请把 `TESSOMAR_ROOT` 指到本地磁盘上的目录。",
        kind, octal(current), octal(wanted), path));
  return {};
}

Status harden_dir(const fs::path& folder) {
  int err = make_dirs(folder);
  if (err != 0) return Error::sys(err).wrap(fill("建目录失败：{}", folder));
  return harden(folder, 0700, "目录");
}

}  // namespace tessomar_room::secret_file
