/*
 * Works out which registered projects can move to a new root, without copying or deleting anything
 * itself. migration_scope gives the folder that bounds the move, and gather takes it together with
 * the target to sort the projects into ready ones, conflicts and counts. The tests in gather run
 * in a fixed order, and the first that settles a project ends its turn.
 */
#include "workspace/migrate.h"

#include <limits>
#include <map>
#include <system_error>

#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "project/project.h"
#include "workspace/location.h"
#include "workspace/profile.h"
#include "workspace/store.h"

namespace tessomar_workspace::migrate {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;

namespace {

using tessomar_common::shown_path;

bool components_equal(const fs::path& a, const fs::path& b) {
  auto ai = a.begin(), bi = b.begin();
  for (; ai != a.end() && bi != b.end(); ++ai, ++bi) {
    if (*ai != *bi) return false;
  }
  return ai == a.end() && bi == b.end();
}

// Compares whole components, so /a/b is a prefix of /a/b/c but not of /a/bc. Equal paths pass too.
bool starts_with(const fs::path& path, const fs::path& prefix) {
  auto pi = path.begin();
  for (const fs::path& part : prefix) {
    if (pi == path.end() || *pi != part) return false;
    ++pi;
  }
  return true;
}

// Gives 0 when the files cannot be listed, so 0 does not prove an empty folder. The sum stops at
// the largest value rather than wrapping.
std::uint64_t total_bytes(const fs::path& root) {
  Result<migrate_fs::FileList> files = migrate_fs::rel_sizes(root);
  if (!files) return 0;
  std::uint64_t sum = 0;
  for (const auto& f : *files) {
    sum = f.second > std::numeric_limits<std::uint64_t>::max() - sum ? std::numeric_limits<std::uint64_t>::max()
                                                                       : sum + f.second;
  }
  return sum;
}

}  // namespace

Result<fs::path> migration_scope(const fs::path& data_root) {
  // The checked lookup makes a store failure end the call here, where the lenient one would answer
  // with a default folder.
  Result<fs::path> dir = location::projects_dir_checked_at(data_root);
  if (!dir) return std::move(dir).error();
  if (dir->is_relative()) {
    return Error::msg(fill(
        "项目库位置记的是相对路径（{}）——它会随工作目录漂移，而这一趟要按它决定搬哪些、删哪些。\n"
        "先把它改成绝对路径（填你的书现在实际所在的那个文件夹）：\n"
        "  `tessomar pref set projects_dir <绝对路径>`\n"
        "改完再换存储位置。",
        shown_path(*dir)));
  }
  return tessomar_common::canon_path(*dir);
}

Result<Gathered> gather(const fs::path& data_root, const fs::path& target, const fs::path& scope) {
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error();
  Gathered g;
  std::map<fs::path, std::string> claims;
  fs::path target_form = migrate_fs::canon_for_compare(target);
  for (const std::string& root_text : store->projects()) {
    fs::path r(root_text);
    if (!tessomar_common::exists_nofollow(r / ".tessomar" / "project.yaml")) continue;
    // The last component becomes the folder name under the target. Without one, dest would be the
    // target itself, and with ".." it would point outside it.
    if (!r.has_filename() || r.filename() == ".." || r.filename() == ".") continue;
    fs::path dest = target / r.filename();
    std::string dest_text = shown_path(dest);
    fs::path root_form = migrate_fs::canon_for_compare(r);
    // Comes before the prefix test, which equal paths would also pass, so that this case gets its
    // own message.
    if (components_equal(root_form, target_form)) {
      g.conflicts.push_back({root_text, dest_text, fill("项目目录与目标根是同一目录，拒绝迁移：{}", root_text)});
      continue;
    }
    if (starts_with(target_form, root_form)) {
      g.conflicts.push_back({root_text, dest_text,
                             fill("目标根在项目目录之内，拒绝迁移（会拷进自身）：{} ↔ {}", root_text, shown_path(target))});
      continue;
    }
    enum class Class { in_place, to_copy, copied, taken } cls;
    std::error_code ec;
    // Tested first because a project directly under the target has itself as dest and would
    // otherwise be compared with itself.
    if (migrate_fs::is_within(r, target)) {
      cls = Class::in_place;
    } else if (!fs::exists(dest, ec)) {
      cls = Class::to_copy;
    } else if (migrate_fs::verify_copy(r, dest)) {
      cls = Class::copied;
    } else {
      cls = Class::taken;
    }
    // Stands before the claim below, so a project left out of the move does not reserve a name.
    if (cls != Class::in_place && !migrate_fs::is_within(r, scope)) {
      ++g.outside_scope;
      continue;
    }
    // The first project to reach a destination keeps it. With target /new, /lib/a/novel claims
    // /new/novel, and /lib/b/novel then becomes a conflict naming the first. Projects in place or
    // facing a taken folder claim their name too.
    auto [claim, fresh] = claims.emplace(dest, root_text);
    if (!fresh) {
      g.conflicts.push_back(
          {root_text, dest_text, fill("与 {} 同名，会落到同一目标——请先改名或分批迁移", claim->second)});
      continue;
    }
    switch (cls) {
      case Class::in_place: ++g.already_in_target; break;
      case Class::taken:
        g.conflicts.push_back({root_text, dest_text, fill("目标已存在异内容同名目录：{}", dest_text)});
        break;
      case Class::to_copy:
      case Class::copied: {
        Ready ready;
        ready.root = root_text;
        ready.dest = dest;
        ready.folder_name = r.filename();
        // A project that does not open is still ready to move; only its title is left unset.
        if (auto p = tessomar_project::Project::open_impl(r, true)) ready.title = p->title();
        ready.bytes = total_bytes(r);
        // Tells a destination that already passed verify_copy from one still to be copied, as both
        // end up in the same list.
        ready.already_copied = cls == Class::copied;
        g.ready.push_back(std::move(ready));
        break;
      }
    }
  }
  return g;
}

}  // namespace tessomar_workspace::migrate
