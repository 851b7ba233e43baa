#include "companion/timeline_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "common/clock.h"
#include "common/folder.h"
#include "companion/timeline_refs.h"
#include "project/setup.h"

namespace tessomar_standin::timeline {

namespace {

using tessomar_common::Error;
using tessomar_common::shown_path;

constexpr const char* kOwnRef = "refs/heads/timeline";
constexpr const char* kOuterRefPrefix = "refs/tessomar/timeline/";

enum class Entry { missing, folder, link, other };

Entry entry_at(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return Entry::missing;
  if (S_ISLNK(st.st_mode)) return Entry::link;
  return S_ISDIR(st.st_mode) ? Entry::folder : Entry::other;
}

fs::path own_dir(const fs::path& root) { return root / ".tessomar" / "history"; }
// Outside the repository folder, so switching on can hold it before the repository exists.
constexpr const char* kOwnLock = ".tessomar/timeline.lock";

// The project's id as the last piece of a reference name: only letters, digits and "-".
Result<std::string> ref_safe_id(const fs::path& root) {
  auto meta = tessomar_project::read_meta(root);
  if (!meta) return std::move(meta).error().wrap("读不了项目信息");
  const std::string& id = meta->id;
  bool safe = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
  if (!safe) return Error::msg("项目信息里的 id 不能用来命名历史：" + id);
  return id;
}

// The path by which libgit2 reaches the held folder `fd`: the kernel resolves it through the
// descriptor, not by the folder's name.
fs::path through(int fd) { return fs::path("/proc/self/fd") / std::to_string(fd); }

// What holds the history back at the project's `book`: which of `.tessomar` and its `history` is a
// link or no folder, looked at without following either; a system error where neither is.
Refusal refusal_of(const tessomar_common::Folder& book, Error error) {
  for (const char* rel : {".tessomar", ".tessomar/history"}) {
    struct stat st{};
    if (::fstatat(book.fd(), rel, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) return Refusal{rel, Refusal::Why::link, std::move(error)};
    if (!S_ISDIR(st.st_mode)) return Refusal{rel, Refusal::Why::not_folder, std::move(error)};
  }
  return Refusal{".tessomar/history", Refusal::Why::system, std::move(error)};
}

// The held history folder of the project, none when there is none yet, or why it was not opened:
// opened from the root without following a link at `.tessomar` or `history`.
struct Held {
  std::optional<tessomar_common::Folder> history;
  std::optional<Refusal> refused;
};

Held hold_own(const fs::path& root) {
  auto book = tessomar_common::Folder::open(root);
  if (!book) return {std::nullopt, Refusal{"", Refusal::Why::system, std::move(book).error()}};
  auto history = book->open_below(".tessomar/history");
  if (history) return {std::move(*history), std::nullopt};
  const int why = history.error().errnum();
  if (why == ENOENT) return {};
  const fs::path dir = own_dir(root);
  if (why == ELOOP) return {std::nullopt, refusal_of(*book, Error::msg(shown_path(dir) + " 是符号链接，不跟随"))};
  if (why == ENOTDIR) return {std::nullopt, refusal_of(*book, Error::msg(shown_path(dir) + " 不是文件夹"))};
  return {std::nullopt, Refusal{".tessomar/history", Refusal::Why::system, std::move(history).error().wrap("打不开 " + shown_path(dir))}};
}

// The project's own history as it was found: none yet, open, or damaged. A damaged one is one whose
// own files say it is no history (HEAD not a reference, a config libgit2 cannot read, no object
// folder, a reference that is not one or names a moment the objects lack): nothing that would
// pass, so it can be set aside. A link where a folder belongs (a swap, perhaps passing) or an error
// of the system is a refusal, never damage.
struct Own {
  std::optional<Store> store;
  std::optional<std::string> damaged;
  std::optional<Refusal> refused;
};

Own refused_by(Error error) { return Own{std::nullopt, std::nullopt, Refusal{".tessomar/history", Refusal::Why::system, std::move(error)}}; }

// The project's own history, opened through its held folder: libgit2's object store at the held
// object folder, the references of timeline_refs.h.
Own open_own(const fs::path& root) {
  Held held = hold_own(root);
  if (held.refused) return Own{std::nullopt, std::nullopt, std::move(held.refused)};
  if (!held.history) return Own{};
  tessomar_common::Folder& history = *held.history;
  struct stat st{};
  // A history made before it was kept private is made so now.
  if (::fstat(history.fd(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) (void)::fchmod(history.fd(), 0700);
  // A switch-on writes HEAD last: a folder without it is one that did not finish, not a history.
  // A history that cannot be read (a damaged one) must not pass for none.
  if (!history.has("HEAD")) return Own{};
  const auto damaged = [](std::string why) { return Own{std::nullopt, std::move(why), std::nullopt}; };
  // A link among the history's own entries may be a swap that is passing, never damage: nothing of
  // a history is set aside for it.
  const auto linked = [&history](const char* name) {
    struct stat entry{};
    return ::fstatat(history.fd(), name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
  };
  const auto refused_link = [](const char* name) {
    const std::string rel = std::string(".tessomar/history/") + name;
    return Own{std::nullopt, std::nullopt, Refusal{rel, Refusal::Why::link, Error::msg(rel + " 是符号链接，不跟随")}};
  };
  if (linked("HEAD")) return refused_link("HEAD");
  auto head = history.read("HEAD", tessomar_common::FileBound{4096, "历史的 HEAD"});
  if (!head && head.error().kind() != tessomar_common::ErrorKind::not_regular && head.error().errnum() != EISDIR)
    return refused_by(std::move(head).error().wrap("读不了历史的 HEAD"));
  if (!head) return damaged(head.error().to_string());
  if (!head->starts_with("ref: ")) return damaged("HEAD 不是引用");
  if (linked("config")) return refused_link("config");
  git_config* config = nullptr;
  if (git_config_open_ondisk(&config, (through(history.fd()) / "config").c_str()) != 0) {
    const git_error* e = git_error_last();
    return damaged(std::string("读不了它的 config") + (e && e->message ? std::string("：") + e->message : ""));
  }
  git_config_free(config);
  auto objects = history.open_below("objects");
  if (!objects && linked("objects")) return refused_link("objects");
  if (!objects && (objects.error().errnum() == ENOENT || objects.error().errnum() == ENOTDIR))
    return damaged("没有对象文件夹");
  if (!objects) return refused_by(std::move(objects).error().wrap("打不开历史的对象文件夹"));

  Store store;
  store.objects = through(objects->fd());
  git_repository* raw = nullptr;
  if (git_repository_new(&raw) != 0) return refused_by(git::fail("打不开历史"));
  store.repo = git::Repository(raw);
  git_odb* odb = nullptr;
  if (git_odb_new(&odb) != 0) return refused_by(git::fail("打不开历史的对象库"));
  git::Odb own_odb(odb);
  git_odb_backend* loose = nullptr;
  git_odb_backend* packs = nullptr;
  if (git_odb_backend_loose(&loose, store.objects.c_str(), -1, 0, 0, 0) != 0 || git_odb_add_backend(odb, loose, 1) != 0)
    return refused_by(git::fail("打不开历史的对象库"));
  if (git_odb_backend_pack(&packs, store.objects.c_str()) != 0 || git_odb_add_backend(odb, packs, 2) != 0)
    return refused_by(git::fail("打不开历史的对象库"));
  git_repository_set_odb(store.repo.get(), odb);
  auto refs_folder = history.open_below("");
  if (!refs_folder) return refused_by(std::move(refs_folder).error().wrap("打不开历史"));
  auto backend = held_refdb(std::move(*refs_folder));
  if (!backend) return refused_by(std::move(backend).error());
  git_refdb* refdb = nullptr;
  if (git_refdb_new(&refdb, store.repo.get()) != 0) {
    (*backend)->free(*backend);
    return refused_by(git::fail("打不开历史的引用库"));
  }
  if (git_refdb_set_backend(refdb, *backend) != 0) {
    (*backend)->free(*backend);
    git_refdb_free(refdb);
    return refused_by(git::fail("打不开历史的引用库"));
  }
  git_repository_set_refdb(store.repo.get(), refdb);
  git_refdb_free(refdb);
  // The newest moment and its tree must be there: a history whose reference names an object it
  // lacks fails every listing and every save from then on.
  git_oid tip;
  const int named = git_reference_name_to_id(&tip, store.repo.get(), kOwnRef);
  if (named != 0 && named != GIT_ENOTFOUND) {
    const git_error* e = git_error_last();
    if (e && e->message && std::string_view(e->message) == kDamagedRef) return damaged("时间轴的引用坏了");
    return refused_by(git::fail("读不了历史的引用"));
  }
  if (named == 0) {
    git_commit* commit = nullptr;
    const int found = git_commit_lookup(&commit, store.repo.get(), &tip);
    if (found == GIT_ENOTFOUND) return damaged("最新的时刻 " + git::hex(tip) + " 不在对象库里");
    if (found != 0) return refused_by(git::fail("读不了最新的时刻"));
    git::Commit newest(commit);
    git_tree* tree = nullptr;
    const int read = git_commit_tree(&tree, commit);
    if (read == GIT_ENOTFOUND) return damaged("最新的时刻的内容不在对象库里");
    if (read != 0) return refused_by(git::fail("读不了最新的时刻的内容"));
    git::Tree(tree).reset();
  }
  store.ref = kOwnRef;
  store.cache = through(history.fd()) / "timeline-index";
  store.lock_base = root;
  store.lock_rel = kOwnLock;
  store.own = true;
  store.held_objects = std::move(*objects).take_fd();
  store.held = std::move(history).take_fd();
  return Own{std::move(store), std::nullopt, std::nullopt};
}

// Fills the held `.tessomar` with a new, empty own history, as git makes a bare repository, HEAD
// last; its caller holds the switch-on lock. The folder is private before anything is written into
// it.
tessomar_common::Status make_own(const fs::path& root) {
  const fs::path dir = own_dir(root);
  auto meta = tessomar_common::Folder::open(root);
  if (meta) meta = meta->open_below(".tessomar");
  if (meta) meta = meta->make_below("history", 0700);
  if (!meta) return std::move(meta).error().wrap("建不了历史仓库：" + shown_path(dir));
  const tessomar_common::Folder& history = *meta;
  for (const char* folder : {"objects/pack", "objects/info", "refs/heads", "refs/tags"}) {
    if (auto made = history.make_below(folder, 0700); !made) return std::move(made).error().wrap("建不了历史仓库");
  }
  if (!history.has("config")) {
    const std::string config = "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = true\n";
    if (auto wrote = history.write("config", config); !wrote) return std::move(wrote).error().wrap("建不了历史仓库");
  }
  if (!history.has("HEAD")) {
    if (auto wrote = history.write("HEAD", std::string("ref: ") + kOwnRef + "\n"); !wrote)
      return std::move(wrote).error().wrap("建不了历史仓库");
  }
  return {};
}

// A damaged own history is moved aside within `.tessomar` (as `history-damaged-<time>`, nothing in
// it deleted) and a new one started, so that the author's saves go on; the answer names where the
// old one went, once, for the author to be told. Under the switch-on lock, and only when the
// history is still damaged then: of two commands that found it so, the second finds the new one.
Result<Found> renew_own(const fs::path& root) {
  const auto refused = [](Refusal r, std::optional<SetAside> aside = std::nullopt) {
    return Found{Standing::refused, std::nullopt, std::move(aside), std::move(r)};
  };
  auto held = tessomar_common::lock_below(root, kOwnLock, kLockWait);
  if (!held) return refused(Refusal{".tessomar/history", Refusal::Why::system, std::move(held).error().wrap("另一个操作正在打开历史")});
  Own own = open_own(root);
  if (own.refused) return refused(std::move(*own.refused));
  if (own.store) return Found{Standing::on, std::move(own.store), std::nullopt, std::nullopt};
  if (!own.damaged) return Found{};
  auto meta = tessomar_common::Folder::open(root);
  if (meta) meta = meta->open_below(".tessomar");
  if (!meta) return std::move(meta).error().wrap("这本书的历史打不开（" + *own.damaged + "），也没能移开");
  // Two set-asides within one second get names of their own; nothing is ever moved over.
  const std::string stamp = tessomar_common::local_stamp();
  std::string aside;
  tessomar_common::Status moved = Error::sys(EEXIST);
  for (int n = 1; n <= 100 && !moved && moved.error().errnum() == EEXIST; ++n) {
    aside = "history-damaged-" + stamp + (n == 1 ? std::string() : "-" + std::to_string(n));
    moved = meta->move("history", *meta, aside);
  }
  if (!moved) return std::move(moved).error().wrap("这本书的历史打不开（" + *own.damaged + "），也没能移开");
  SetAside told{".tessomar/" + aside, *own.damaged};
  if (auto made = make_own(root); !made) return std::move(made).error();
  Own fresh = open_own(root);
  if (fresh.refused) return refused(std::move(*fresh.refused), std::move(told));
  if (!fresh.store) return Error::msg("新的历史也打不开：" + fresh.damaged.value_or("没有 HEAD"));
  return Found{Standing::on, std::move(fresh.store), std::move(told), std::nullopt};
}

// Whether `inner` is `outer` or lies below it, compared piece by piece.
bool within(fs::path outer, const fs::path& inner) {
  outer = outer.lexically_normal();
  if (outer.filename().empty()) outer = outer.parent_path();
  fs::path in = inner.lexically_normal();
  return std::mismatch(outer.begin(), outer.end(), in.begin(), in.end()).first == outer.end();
}

// The repository whose work tree holds the project folder, when there is one.
Result<std::optional<git::Repository>> open_outer(const fs::path& root) {
  git_repository* raw = nullptr;
  int rc = git_repository_open_ext(&raw, root.c_str(), 0, nullptr);
  if (rc == GIT_ENOTFOUND) return std::optional<git::Repository>();
  if (rc != 0) return git::fail("打不开项目所在的版本仓库");
  git::Repository repo(raw);
  const char* workdir = git_repository_workdir(repo.get());
  if (git_repository_is_bare(repo.get()) || workdir == nullptr) return std::optional<git::Repository>();
  if (!within(tessomar_common::canon_path(workdir), tessomar_common::canon_path(root))) {
    return std::optional<git::Repository>();
  }
  return std::optional<git::Repository>(std::move(repo));
}

fs::path outer_dir(git_repository* repo, const std::string& id) {
  return fs::path(git_repository_commondir(repo)) / "tessomar" / id;
}

Store outer_store(git::Repository repo, const std::string& id) {
  fs::path dir = outer_dir(repo.get(), id);
  const fs::path common_dir = git_repository_commondir(repo.get());
  Store store;
  store.repo = std::move(repo);
  store.ref = kOuterRefPrefix + id;
  store.cache = dir / "index";
  store.lock_base = common_dir;
  store.lock_rel = "tessomar/" + id + "/lock";
  store.objects = common_dir / "objects";
  return store;
}

tessomar_common::Status check_project(const fs::path& root) {
  if (entry_at(root) != Entry::folder) return Error::msg(shown_path(root) + " 不是文件夹（符号链接不跟随）");
  if (entry_at(root / ".tessomar") != Entry::folder || !tessomar_project::setup::is_project_dir(root)) {
    return Error::msg(shown_path(root) + " 不是砚舟项目（缺 .tessomar/project.yaml）");
  }
  return {};
}

}  // namespace

Result<Found> find(const fs::path& root) {
  // `.tessomar` swapped for a link reads as no project below; it is the history's way, refused.
  if (entry_at(root) == Entry::folder && entry_at(root / ".tessomar") == Entry::link) {
    return Found{Standing::refused, std::nullopt, std::nullopt,
                 Refusal{".tessomar", Refusal::Why::link, Error::msg(shown_path(root / ".tessomar") + " 是符号链接，不跟随")}};
  }
  if (auto ok = check_project(root); !ok) return std::move(ok).error();
  Own own = open_own(root);
  if (own.refused) return Found{Standing::refused, std::nullopt, std::nullopt, std::move(own.refused)};
  if (own.store) return Found{Standing::on, std::move(own.store), std::nullopt, std::nullopt};
  if (own.damaged) return renew_own(root);
  auto outer = open_outer(root);
  if (!outer) return std::move(outer).error();
  if (!*outer) return Found{};
  auto id = ref_safe_id(root);
  if (!id) return std::move(id).error();
  if (!tessomar_common::exists_nofollow(outer_dir((*outer)->get(), *id) / "consent")) {
    return Found{Standing::needs_consent, std::nullopt, std::nullopt, std::nullopt};
  }
  return Found{Standing::on, outer_store(std::move(**outer), *id), std::nullopt, std::nullopt};
}

Result<Found> enable(const fs::path& root, bool accept_outer) {
  auto found = find(root);
  if (!found || found->standing == Standing::on || found->standing == Standing::refused) return found;
  if (found->standing == Standing::needs_consent) {
    if (!accept_outer) return found;
    auto outer = open_outer(root);
    auto id = ref_safe_id(root);
    if (!outer || !*outer || !id) return Error::msg("项目所在的版本仓库变了，请再试一次");
    fs::path consent = outer_dir((*outer)->get(), *id) / "consent";
    if (auto written = tessomar_common::atomic_write_durable(consent, root.string() + "\n"); !written) {
      return std::move(written).error().wrap("记不下同意：" + shown_path(consent));
    }
    return find(root);
  }
  // Two switch-ons at once would both try to create the repository.
  auto held = tessomar_common::lock_below(root, kOwnLock, kLockWait);
  if (!held) return std::move(held).error().wrap("另一个操作正在打开历史");
  if (auto made = make_own(root); !made) return std::move(made).error();
  return find(root);
}

namespace {

// Whether `name` is a lock or temporary that a write of libgit2's leaves only when it is killed
// before its rename: `<file>.lock` beside a reference or record, `tmp_object_git2_*` and
// `tmp_pack_*` among the objects.
bool left_by_killed_write(std::string_view name) {
  return (name.size() > 5 && name.ends_with(".lock")) || name.starts_with("tmp_object_git2_") ||
         name.starts_with("tmp_pack_");
}

// Removes what killed writes left in `dir` and the folders below it, each opened from the one
// above without following a link.
void sweep_folder(const tessomar_common::Folder& dir, int depth) {
  auto names = dir.names();
  if (!names || depth > 16) return;
  for (const std::string& name : *names) {
    if (auto inner = dir.open_below(name)) {
      sweep_folder(*inner, depth + 1);
      continue;
    }
    struct stat st{};
    if (left_by_killed_write(name) && ::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      (void)dir.remove(name);
  }
}

}  // namespace

Result<tessomar_common::LockHandle> lock(const Store& store) {
  auto held = tessomar_common::lock_below(store.lock_base, store.lock_rel, kLockWait);
  // Every change of the own history holds this lock: what a lock or temporary of a write stands
  // there now, its writer was killed, and a stale reference lock would refuse every later save.
  if (held && store.own) {
    auto book = tessomar_common::Folder::open(store.lock_base);
    if (auto dir = book ? book->open_below(".tessomar/history") : tessomar_common::Result<tessomar_common::Folder>(book.error()))
      sweep_folder(*dir, 0);
  }
  return held;
}

}  // namespace tessomar_standin::timeline
