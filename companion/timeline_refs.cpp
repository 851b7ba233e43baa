/*
 * Gives libgit2 a reference store that works through one held folder instead of paths.
 * `held_refdb` builds the backend and fills its table of callbacks; libgit2 then calls these with
 * a pointer from which `folder_of` gets back to the folder. Lookups, existence tests and the
 * checks before a write or removal all go through `read_ref`, which prefers a reference's own file
 * to its line in `packed-refs`. Callbacks answer with libgit2's codes and set its error text for
 * most failures, as exact codes such as not found steer the caller.
 */
#include "companion/timeline_refs.h"

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "companion/git_api.h"

namespace tessomar_standin::timeline {

namespace {

using tessomar_common::Folder;

// A reference file holds one line: an object id or "ref: " and a name.
constexpr tessomar_common::FileBound kRefBound{4096, "历史的引用"};
constexpr tessomar_common::FileBound kPackedBound{16u << 20, "历史的引用表"};

// Filled in one of two ways: `id` for a direct reference, or `target` with `id` empty for a
// symbolic one. Code below tells them apart by `id` alone.
struct Stored {
  std::optional<git_oid> id;
  std::string target;  // of a symbolic reference
};

// libgit2 sees only `parent`; the folder behind it lives exactly as long as the backend.
struct HeldRefs {
  git_refdb_backend parent;  // first, so libgit2's pointer is this one's
  Folder history;
};

// Valid only for a backend made by `held_refdb`: the cast relies on `parent` lying at the very
// start of `HeldRefs`.
Folder& folder_of(git_refdb_backend* backend) { return reinterpret_cast<HeldRefs*>(backend)->history; }

// A name libgit2 hands over, checked before it names a file: "HEAD" or "refs/..." without empty,
// "." or ".." pieces (Folder refuses those too).
bool usable_name(const char* name) {
  // A null name becomes empty and is refused. The prefix test also keeps out other files of the
  // same folder, such as `config` or `packed-refs`.
  const std::string_view n = name ? name : "";
  return n == "HEAD" || n.starts_with("refs/");
}

std::optional<Stored> parse_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  // After trimming, the text must be "ref: " with a name, or exactly 40 hex digits. An empty or
  // cut-off file is neither and gives none, which `read_ref` reports as damage.
  Stored s;
  if (text.starts_with("ref: ")) {
    s.target = std::string(text.substr(5));
    return s.target.empty() ? std::nullopt : std::optional(s);
  }
  git_oid id;
  if (text.size() != GIT_OID_HEXSZ || git_oid_fromstr(&id, std::string(text).c_str()) != 0) return std::nullopt;
  s.id = id;
  return s;
}

// The id `name` has in `packed-refs`, when that file lists it.
std::optional<git_oid> packed(const Folder& history, std::string_view name) {
  auto text = history.read("packed-refs", kPackedBound);
  if (!text) return std::nullopt;
  std::size_t at = 0;
  while (at < text->size()) {
    // A last line without a newline ends at the end of the text; `at` then passes the size and the
    // loop stops.
    const std::size_t end = std::min(text->find('\n', at), text->size());
    const std::string_view line = std::string_view(*text).substr(at, end - at);
    at = end + 1;
    // A line is 40 digits, a space and the name, so the name starts at offset 41. A peeled line,
    // "^" and 40 digits, is 41 long and fails the length test.
    if (line.size() > GIT_OID_HEXSZ + 1 && line[GIT_OID_HEXSZ] == ' ' && line.substr(GIT_OID_HEXSZ + 1) == name) {
      git_oid id;
      if (git_oid_fromstr(&id, std::string(line.substr(0, GIT_OID_HEXSZ)).c_str()) == 0) return id;
    }
  }
  return std::nullopt;
}

// The reference `name` as stored: ENOENT-like none when there is none, -1 for one that cannot be read.
int read_ref(const Folder& history, const char* name, std::optional<Stored>& out) {
  out.reset();
  std::string file;
  // `holding` gives the folder the file lies in and leaves the file's own name in `file`. A
  // failure there is handled below just like a failed read.
  auto dir = history.holding(name, false, file);
  auto text = dir ? dir->read(file, kRefBound) : tessomar_common::Result<std::string>(dir.error());
  if (text) {
    out = parse_line(*text);
    // A damaged file is an error and does not fall back to `packed-refs`, where an older id might
    // be listed.
    if (!out) {
      git_error_set_str(GIT_ERROR_REFERENCE, kDamagedRef);
      return -1;
    }
    return 0;
  }
  // ENOTDIR means that a piece of the name is itself a file, as when `refs/a` exists and
  // `refs/a/b` is asked for. The reference has no file of its own then, but may still be packed.
  if (text.error().errnum() != ENOENT && text.error().errnum() != ENOTDIR) {
    git_error_set_str(GIT_ERROR_REFERENCE, text.error().to_string().c_str());
    return -1;
  }
  if (auto id = packed(history, name)) out = Stored{*id, {}};
  // Success with `out` empty means that there is no such reference; each caller turns that into
  // its own answer.
  return 0;
}

int refs_lookup(git_reference** out, git_refdb_backend* backend, const char* name) {
  // A name outside the accepted forms is simply not found, so a caller trying several spellings
  // can go on to the next.
  if (!usable_name(name)) return GIT_ENOTFOUND;
  std::optional<Stored> s;
  if (int rc = read_ref(folder_of(backend), name, s); rc != 0) return rc;
  if (!s) {
    git_error_set_str(GIT_ERROR_REFERENCE, "reference not found");
    return GIT_ENOTFOUND;
  }
  *out = s->id ? git_reference__alloc(name, &*s->id, nullptr) : git_reference__alloc_symbolic(name, s->target.c_str());
  return *out ? 0 : -1;
}

int refs_exists(int* exists, git_refdb_backend* backend, const char* name) {
  std::optional<Stored> s;
  if (!usable_name(name)) {
    *exists = 0;
    // Absence is a successful answer here, unlike in `refs_lookup`; a negative return is kept for
    // a reference that cannot be read.
    return 0;
  }
  if (int rc = read_ref(folder_of(backend), name, s); rc != 0) return rc;
  *exists = s ? 1 : 0;
  return 0;
}

// The loose reference names below `rel` of `dir`.
void list_loose(const Folder& dir, const std::string& rel, std::vector<std::string>& out, int depth) {
  auto names = dir.names();
  // The depth limit bounds the recursion, which holds a folder open at each level.
  if (!names || depth > 32) return;
  for (const std::string& n : *names) {
    // Git keeps `name.lock` beside a reference while changing it, and no reference name may end
    // that way.
    if (n.ends_with(".lock")) continue;
    const std::string full = rel + "/" + n;
    // Opening doubles as the test for a folder: whatever does not open as one is listed as a
    // reference, and reading it is left to the lookup.
    if (auto inner = dir.open_below(n)) {
      list_loose(*inner, full, out, depth + 1);
    } else {
      out.push_back(full);
    }
  }
}

// The names are fixed when the iterator is made; values are read one at a time as it advances.
struct Iterator {
  git_reference_iterator parent;  // first, as above
  git_refdb_backend* backend;
  std::vector<std::string> names;
  std::size_t next = 0;
};

int iter_next_name(const char** name, git_reference_iterator* it) {
  auto* self = reinterpret_cast<Iterator*>(it);
  // The pointer handed out belongs to `names`, which does not change after creation, so it stays
  // good until the iterator is freed.
  if (self->next >= self->names.size()) return GIT_ITEROVER;
  *name = self->names[self->next++].c_str();
  return 0;
}

int iter_next(git_reference** ref, git_reference_iterator* it) {
  auto* self = reinterpret_cast<Iterator*>(it);
  for (;;) {
    const char* name = nullptr;
    if (int rc = iter_next_name(&name, it); rc != 0) return rc;
    const int rc = refs_lookup(ref, self->backend, name);
    // A reference removed since the names were listed is skipped. Other errors end the walk, as
    // does GIT_ITEROVER from the call above.
    if (rc != GIT_ENOTFOUND) return rc;
  }
}

void iter_free(git_reference_iterator* it) { delete reinterpret_cast<Iterator*>(it); }

int refs_iterator(git_reference_iterator** out, git_refdb_backend* backend, const char* glob) {
  // Owned by the caller once handed out, and released through `iter_free`.
  auto* it = new Iterator{};
  it->parent.next = iter_next;
  it->parent.next_name = iter_next_name;
  it->parent.free = iter_free;
  it->backend = backend;
  std::vector<std::string> all;
  if (auto refs = folder_of(backend).open_below("refs")) list_loose(*refs, "refs", all, 0);
  if (auto text = folder_of(backend).read("packed-refs", kPackedBound)) {
    std::size_t at = 0;
    while (at < text->size()) {
      const std::size_t end = std::min(text->find('\n', at), text->size());
      const std::string_view line = std::string_view(*text).substr(at, end - at);
      at = end + 1;
      if (line.size() > GIT_OID_HEXSZ + 1 && line[GIT_OID_HEXSZ] == ' ') all.emplace_back(line.substr(GIT_OID_HEXSZ + 1));
    }
  }
  // A reference may have both a file and a packed line. Sorting brings the two equal names
  // together so that `unique` drops one; the lookup later decides which value counts.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  for (auto& n : all)
    if (!glob || ::fnmatch(glob, n.c_str(), 0) == 0) it->names.push_back(std::move(n));
  *out = &it->parent;
  return 0;
}

// Whether what is stored now is what the caller expects to replace.
int check_old(git_refdb_backend* backend, const char* name, int force, const git_oid* old, const char* old_target) {
  std::optional<Stored> now;
  if (int rc = read_ref(folder_of(backend), name, now); rc != 0) return rc;
  // A plain create, with neither force nor an expected old value, must find nothing there.
  if (now && !force && !old && !old_target) {
    git_error_set_str(GIT_ERROR_REFERENCE, "the reference exists already");
    return GIT_EEXISTS;
  }
  // An expected id is checked even under force, and a missing or symbolic reference does not match
  // it.
  if (old && (!now || !now->id || !git_oid_equal(&*now->id, old))) {
    git_error_set_str(GIT_ERROR_REFERENCE, "the reference has moved meanwhile");
    return GIT_EMODIFIED;
  }
  // The same for a symbolic reference: one that now holds an id directly has changed, whatever its
  // target was.
  if (old_target && (!now || now->id || now->target != old_target)) {
    git_error_set_str(GIT_ERROR_REFERENCE, "the reference has moved meanwhile");
    return GIT_EMODIFIED;
  }
  return 0;
}

// The signature and the log message go unused, since they would only feed a reflog. Nothing is
// written until `check_old` has agreed.
int refs_write(git_refdb_backend* backend, const git_reference* ref, int force, const git_signature*, const char*,
               const git_oid* old, const char* old_target) {
  const char* name = git_reference_name(ref);
  if (!usable_name(name)) {
    git_error_set_str(GIT_ERROR_REFERENCE, "a reference name the history does not keep");
    return -1;
  }
  if (int rc = check_old(backend, name, force, old, old_target); rc != 0) return rc;
  std::string line;
  if (git_reference_type(ref) == GIT_REFERENCE_SYMBOLIC) {
    line = std::string("ref: ") + git_reference_symbolic_target(ref) + "\n";
  } else {
    // 40 digits and the closing zero.
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, git_reference_target(ref));
    line = std::string(hex) + "\n";
  }
  // Made in the held folder: the references' folders are made there too, never through a link.
  if (auto written = folder_of(backend).write(name, line); !written) {
    git_error_set_str(GIT_ERROR_REFERENCE, written.error().to_string().c_str());
    return -1;
  }
  return 0;
}

int refs_del(git_refdb_backend* backend, const char* name, const git_oid* old, const char* old_target) {
  if (!usable_name(name)) return GIT_ENOTFOUND;
  // Force is 1 because an existing reference is just what a removal expects; only a given old
  // value can stop it here.
  if (int rc = check_old(backend, name, 1, old, old_target); rc != 0) return rc;
  if (auto gone = folder_of(backend).remove(name); !gone && gone.error().errnum() != ENOENT) {
    git_error_set_str(GIT_ERROR_REFERENCE, gone.error().to_string().c_str());
    return -1;
  }
  return 0;
}

// What the history never does: renames, reflogs and transactions.
int refs_rename(git_reference**, git_refdb_backend*, const char*, const char*, int, const git_signature*, const char*) {
  git_error_set_str(GIT_ERROR_REFERENCE, "the history renames no reference");
  return -1;
}
// The log calls that follow answer 0, that is no log or nothing left to do, so libgit2 can carry
// on with the reference change itself.
int refs_has_log(git_refdb_backend*, const char*) { return 0; }
int refs_ensure_log(git_refdb_backend*, const char*) { return 0; }
int refs_reflog_read(git_reflog**, git_refdb_backend*, const char*) {
  git_error_set_str(GIT_ERROR_REFERENCE, "the history keeps no reflog");
  // Set apart from -1 so that a caller can tell a missing log from a failed read.
  return GIT_ENOTFOUND;
}
int refs_reflog_write(git_refdb_backend*, git_reflog*) { return 0; }
int refs_reflog_rename(git_refdb_backend*, const char*, const char*) { return 0; }
int refs_reflog_delete(git_refdb_backend*, const char*) { return 0; }
int refs_lock(void**, git_refdb_backend*, const char*) {
  git_error_set_str(GIT_ERROR_REFERENCE, "the history takes no reference transaction");
  return -1;
}
// `refs_lock` hands out no lock, so there is none to release.
int refs_unlock(git_refdb_backend*, void*, int, int, const git_reference*, const git_signature*, const char*) { return -1; }
// Deleted as the `HeldRefs` it was allocated as, which also ends the hold on the folder.
void refs_free(git_refdb_backend* backend) { delete reinterpret_cast<HeldRefs*>(backend); }

}  // namespace

tessomar_common::Result<git_refdb_backend*> held_refdb(Folder history) {
  auto* refs = new HeldRefs{git_refdb_backend{}, std::move(history)};
  // This fills the whole backend structure with defaults, so it has to come before the callbacks
  // are set; done later it would wipe them. `history` lies outside that structure and is
  // untouched.
  if (git_refdb_init_backend(&refs->parent, GIT_REFDB_BACKEND_VERSION) != 0) {
    delete refs;
    return tessomar_common::Error::msg("历史的引用库建不起来");
  }
  refs->parent.exists = refs_exists;
  refs->parent.lookup = refs_lookup;
  refs->parent.iterator = refs_iterator;
  refs->parent.write = refs_write;
  refs->parent.rename = refs_rename;
  refs->parent.del = refs_del;
  refs->parent.has_log = refs_has_log;
  refs->parent.ensure_log = refs_ensure_log;
  refs->parent.free = refs_free;
  refs->parent.reflog_read = refs_reflog_read;
  refs->parent.reflog_write = refs_reflog_write;
  refs->parent.reflog_rename = refs_reflog_rename;
  refs->parent.reflog_delete = refs_reflog_delete;
  refs->parent.lock = refs_lock;
  refs->parent.unlock = refs_unlock;
  // The pointer owns the `HeldRefs` around it, so it must be given up through its `free` callback
  // and not deleted as a bare backend.
  return &refs->parent;
}

}  // namespace tessomar_standin::timeline
