#include "companion/timeline_save.h"

#include <system_error>

#include "common/fs.h"
#include "companion/timeline_pack.h"

namespace tessomar_standin::timeline {

namespace {

Result<git::Index> open_cache(const Store& store) {
  git_index* raw = nullptr;
  if (git_index_open(&raw, store.cache.c_str()) == 0) return git::Index(raw);
  // The cache can always be rebuilt from the newest moment; a damaged one is started afresh.
  std::error_code ec;
  fs::remove(store.cache, ec);
  if (git_index_open(&raw, store.cache.c_str()) != 0) return git::fail("打不开时间轴的缓存");
  return git::Index(raw);
}

Result<std::optional<git_oid>> tree_of(const Store& store, const std::optional<git_oid>& moment) {
  if (!moment) return std::optional<git_oid>();
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, store.repo.get(), &*moment) != 0) return git::fail("读不出最新的时刻");
  git::Commit commit(raw);
  return std::optional<git_oid>(*git_commit_tree_id(commit.get()));
}

// Makes the cache hold the tree of the newest moment: after a change by another program, or a
// damaged cache, it is read from the moment again (and every file is read once more).
tessomar_common::Status align(const Store& store, git_index* index, const std::optional<git_oid>& tip_tree) {
  git_oid cached;
  if (tip_tree && git_index_write_tree_to(&cached, index, store.repo.get()) == 0 && git_oid_equal(&cached, &*tip_tree)) {
    return {};
  }
  if (!tip_tree) {
    if (git_index_clear(index) != 0) return git::fail("清不空时间轴的缓存");
    return {};
  }
  git_tree* raw = nullptr;
  if (git_tree_lookup(&raw, store.repo.get(), &*tip_tree) != 0) return git::fail("读不出最新的时刻");
  git::Tree tree(raw);
  if (git_index_read_tree(index, tree.get()) != 0) return git::fail("时间轴的缓存读不进最新的时刻");
  return {};
}

// What the repository of the author's holding the moments ignores, as git would for the project's
// paths; nothing for the project's own history.
Excluded excluded_by(const Store& store, const fs::path& root) {
  if (store.own) return nullptr;
  const char* workdir = git_repository_workdir(store.repo.get());
  if (!workdir) return nullptr;
  fs::path inside = tessomar_common::canon_path(root).lexically_relative(tessomar_common::canon_path(workdir));
  std::string prefix = inside.empty() || inside == "." ? std::string() : inside.string() + "/";
  git_repository* repo = store.repo.get();
  return [repo, prefix = std::move(prefix)](const std::string& rel, bool is_dir) {
    int ignored = 0;
    // A folder is asked with its trailing "/", as "name/" patterns match only folders. When the
    // rules cannot be read the path is not kept: keeping it could store what the author excluded.
    const std::string path = prefix + rel + (is_dir ? "/" : "");
    return git_ignore_path_is_ignored(&ignored, repo, path.c_str()) != 0 || ignored == 1;
  };
}

}  // namespace

Result<Saved> save(const Store& store, const fs::path& root, std::string_view note, Kind kind,
                   const std::optional<EditorText>& editor) {
  auto tip = newest(store);
  if (!tip) return std::move(tip).error();
  auto tip_tree = tree_of(store, *tip);
  if (!tip_tree) return std::move(tip_tree).error();
  auto index = open_cache(store);
  if (!index) return std::move(index).error();
  git_index* cache = index->get();
  if (auto aligned = align(store, cache, *tip_tree); !aligned) return std::move(aligned).error();

  Saved saved;
  saved.newest = *tip;
  const Excluded excluded = excluded_by(store, root);
  if (!editor || !*tip) {
    auto skips = scan_folder(cache, store.repo.get(), root, excluded);
    if (!skips) return std::move(skips).error();
    saved.skips = std::move(*skips);
  }
  if (editor) {
    auto skip = put_text(cache, store.repo.get(), root, editor->rel, editor->text, excluded);
    if (!skip) return std::move(skip).error();
    if (*skip) saved.skips.push_back(std::move(**skip));
  }
  git_oid tree;
  if (git_index_write_tree_to(&tree, cache, store.repo.get()) != 0) return git::fail("记不下这一刻的内容");
  if (!*tip_tree || !git_oid_equal(&tree, &**tip_tree)) {
    auto made = record(store, tree, *tip, note, kind);
    if (!made) return std::move(made).error();
    saved.made = *made;
    saved.newest = *made;
  }
  // The moment stands either way; a cache that was not written is rebuilt by the next save, and a
  // pack that was not made is tried again by it.
  (void)git_index_write(cache);
  (void)pack_when_loose(store);
  return saved;
}

}  // namespace tessomar_standin::timeline
