/*
 * Gathers the loose object files of the project's own history into one pack and deletes them
 * afterwards. `loose_objects` takes one listing of the object folder, and that same list decides
 * whether to pack, what goes into the pack and which files are removed, so an object written
 * meanwhile is left alone. Deletion comes last, after the pack and its index are seen in place.
 */
#include "companion/timeline_pack.h"

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "companion/git_handle.h"

namespace tessomar_standin::timeline {

namespace {

namespace fs = std::filesystem;

// Lower case only, as git names its object files. Empty text passes too, so callers check the
// length as well.
bool is_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The loose objects of the object folder `objects`, by their ids, with their files.
std::vector<std::pair<git_oid, fs::path>> loose_objects(const fs::path& objects) {
  std::vector<std::pair<git_oid, fs::path>> out;
  DIR* top = ::opendir(objects.c_str());
  if (!top) return out;
  std::vector<std::string> fans;
  while (const dirent* e = ::readdir(top)) {
    const std::string_view name = e->d_name;
    // Loose objects lie under the first two digits of their id. The length test passes over `pack`
    // and `info`.
    if (name.size() == 2 && is_hex(name)) fans.emplace_back(name);
  }
  ::closedir(top);
  for (const std::string& fan : fans) {
    DIR* dir = ::opendir((objects / fan).c_str());
    if (!dir) continue;
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      // The file name holds the other 38 of the 40 digits; temporary files do not fit this shape.
      if (name.size() != GIT_OID_HEXSZ - 2 || !is_hex(name)) continue;
      git_oid id;
      if (git_oid_fromstr(&id, (fan + std::string(name)).c_str()) != 0) continue;
      out.emplace_back(id, objects / fan / std::string(name));
    }
    ::closedir(dir);
  }
  return out;
}

}  // namespace

Result<std::size_t> pack_when_loose(const Store& store, std::size_t threshold) {
  if (!store.own) return std::size_t{0};
  const fs::path& objects = store.objects;
  const std::vector<std::pair<git_oid, fs::path>> loose = loose_objects(objects);
  if (loose.size() < threshold) return std::size_t{0};

  git_packbuilder* raw = nullptr;
  if (git_packbuilder_new(&raw, store.repo.get()) != 0) return git::fail("整理不了历史");
  git::PackBuilder pack(raw);
  for (const auto& [id, file] : loose) {
    if (git_packbuilder_insert(pack.get(), &id, nullptr) != 0) return git::fail("整理不了历史");
  }
  // The pack must be on the disk before the loose copies of its objects go.
  git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 1);
  const int written = git_packbuilder_write(pack.get(), (objects / "pack").c_str(), 0, nullptr, nullptr);
  git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 0);
  if (written != 0) return git::fail("写不下历史的整理包");
  const std::string name = git_packbuilder_name(pack.get());
  // A pack is of no use without its index, so both must be there before anything is deleted.
  for (const char* ext : {".pack", ".idx"}) {
    if (::access((objects / "pack" / ("pack-" + name + ext)).c_str(), F_OK) != 0) {
      return tessomar_common::Error::msg("历史的整理包没有落在应在的地方：pack-" + name);
    }
  }
  std::set<fs::path> fans;
  // A file that cannot be unlinked is merely a second copy of a packed object, and is still
  // counted. Its folder then stays as well, since `rmdir` refuses one that is not empty.
  for (const auto& [id, file] : loose) {
    ::unlink(file.c_str());
    fans.insert(file.parent_path());
  }
  for (const fs::path& fan : fans) ::rmdir(fan.c_str());  // only an emptied one goes
  return loose.size();
}

}  // namespace tessomar_standin::timeline
