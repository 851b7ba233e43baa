/*
 * Stores moments as commits on one reference and reads them back. Writing has two steps:
 * `write_commit` puts a commit into the object database, then `move_ref` points the reference at
 * it only if the reference still has the value read earlier, so a caller reads `newest`, builds on
 * it and hands the same id back. Reading starts at `newest` and follows first parents, or takes
 * the ids `trail` picks when one path is asked for. The kind travels inside the commit message,
 * put there by `message_of` and taken out by `moment_of`.
 */
#include "companion/timeline_moments.h"

#include <cerrno>
#include <ctime>

#include "companion/timeline_trail.h"
#include "platform/fs.h"

namespace tessomar_standin::timeline {

namespace {

using tessomar_common::Error;

// Both the writer and the reader of messages use this text. Moments already stored carry it, so
// with a changed marker they would list as automatic, with the old line left in their notes.
constexpr std::string_view kKindLine = "\n\nTessomar-Moment: ";

struct KindName {
  Kind kind;
  std::string_view name;
};
// These names are stored in commits and must stay as they are. A kind without a row here would be
// written with an empty name and read back as automatic.
constexpr KindName kKinds[] = {
    {Kind::manual, "manual"},
    {Kind::automatic, "automatic"},
    {Kind::safety, "safety"},
    {Kind::migrated, "migrated"},
};

// A missing commit is an error here, because the ids come from the reference, a parent or the
// trail. `item_at` does its own lookup, since the id it is given may name nothing.
Result<git::Commit> lookup_commit(const Store& store, const git_oid& id) {
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, store.repo.get(), &id) != 0) return git::fail("读不出时刻 " + git::hex(id));
  return git::Commit(raw);
}

// The id of the item at `path` in the commit's tree; none when there is no such file.
Result<std::optional<git_oid>> entry_id(const git_commit* commit, const std::string& path) {
  git_tree* raw_tree = nullptr;
  if (git_commit_tree(&raw_tree, commit) != 0) return git::fail("读不出时刻的内容");
  git::Tree tree(raw_tree);
  git_tree_entry* raw = nullptr;
  // The entry found by path belongs to the caller, unlike one borrowed from a tree, so it is
  // wrapped for release below.
  int rc = git_tree_entry_bypath(&raw, tree.get(), path.c_str());
  if (rc == GIT_ENOTFOUND) return std::optional<git_oid>();
  if (rc != 0) return git::fail("读不出时刻里的 " + path);
  git::TreeEntry entry(raw);
  // A path can also name a folder; that counts as no such file.
  if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB) return std::optional<git_oid>();
  return std::optional<git_oid>(*git_tree_entry_id(entry.get()));
}

// The local zone's offset from UTC at `at`, in minutes, as a commit records it.
int zone_minutes(std::int64_t at) {
  std::time_t t = static_cast<std::time_t>(at);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return 0;
  // `tm_gmtoff` is in seconds east of UTC: 28800 becomes 480, and -12600 becomes -210. It is taken
  // at `at`, not now, so summer time is the one in force then.
  return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace

Result<std::optional<git_oid>> newest(const Store& store) {
  git_oid id;
  int rc = git_reference_name_to_id(&id, store.repo.get(), store.ref.c_str());
  if (rc == GIT_ENOTFOUND) return std::optional<git_oid>();
  if (rc != 0) return git::fail("读不出最新的时刻");
  return std::optional<git_oid>(id);
}

// The note "draft" kept by hand becomes "draft", an empty line, then "Tessomar-Moment: manual" and
// a newline.
std::string message_of(std::string_view note, Kind kind) {
  std::string message(note);
  message += kKindLine;
  for (const KindName& k : kKinds)
    if (k.kind == kind) message += k.name;
  message += '\n';
  return message;
}

Moment moment_of(const git_commit* commit) {
  Moment m;
  m.id = git::hex(*git_commit_id(commit));
  m.at = git_commit_time(commit);
  std::string_view message = git_commit_message(commit) ? git_commit_message(commit) : "";
  m.note = std::string(message);
  // Stands unless a known kind is found below; the whole message is then the note.
  m.kind = Kind::automatic;
  // Searched from the end, so a note that itself contains the marker loses only the line added
  // last.
  if (std::size_t mark = message.rfind(kKindLine); mark != std::string_view::npos) {
    std::string_view name = message.substr(mark + kKindLine.size());
    if (!name.empty() && name.back() == '\n') name.remove_suffix(1);
    for (const KindName& k : kKinds) {
      // The note is cut only once the name is recognised, so a message ending in an unknown kind
      // is shown in full.
      if (k.name == name) {
        m.kind = k.kind;
        m.note = std::string(message.substr(0, mark));
      }
    }
  }
  return m;
}

tessomar_common::Status move_ref(const Store& store, const std::optional<git_oid>& from, const git_oid& to) {
  // The objects of a moment reach the disk before the reference names them, so a power failure
  // loses at most the newest moment, never the history. A first moment writes one object per
  // card: one flush of the volume costs far less than one per file.
  const char* folder = store.objects.c_str();
  if (platform::sync_volume(folder) != 0) return Error::sys(errno).wrap("时刻没能写进磁盘");
  git_reference* raw = nullptr;
  // With `from`, the reference is replaced only while it still holds that id. Without it, the 0
  // for force makes the call fail if the reference exists by now.
  int rc = from ? git_reference_create_matching(&raw, store.repo.get(), store.ref.c_str(), &to, 1, &*from, nullptr)
                : git_reference_create(&raw, store.repo.get(), store.ref.c_str(), &to, 0, nullptr);
  if (rc != 0) return git::fail("时间轴刚被别的操作改过，这次没有记下");
  git_reference_free(raw);
  // The first flush covered the objects; this one covers the reference that now names them.
  if (platform::sync_volume(folder) != 0) return Error::sys(errno).wrap("时刻没能写进磁盘");
  return {};
}

Result<git_oid> write_commit(const Store& store, const git_oid& tree_id, const std::optional<git_oid>& parent,
                             const std::string& message, std::int64_t at) {
  git_repository* repo = store.repo.get();
  git_tree* raw_tree = nullptr;
  if (git_tree_lookup(&raw_tree, repo, &tree_id) != 0) return git::fail("读不出要记下的内容");
  git::Tree tree(raw_tree);
  std::optional<git::Commit> before;
  if (parent) {
    auto c = lookup_commit(store, *parent);
    if (!c) return std::move(c).error();
    before = std::move(*c);
  }
  git_signature* raw_sig = nullptr;
  if (git_signature_new(&raw_sig, "tessomar", "tessomar@localhost", at, zone_minutes(at)) != 0) {
    return git::fail("写不出时刻的署名");
  }
  git::Signature sig(raw_sig);
  // A first moment passes a parent count of 0, and the null in this array is then not read.
  const git_commit* parents[1] = {before ? before->get() : nullptr};
  git_oid id;
  // The null reference name makes libgit2 write the commit object alone. That lets a caller write
  // a whole chain of commits and publish it with a single `move_ref`.
  if (git_commit_create(&id, repo, nullptr, sig.get(), sig.get(), nullptr, message.c_str(), tree.get(),
                        before ? 1 : 0, parents) != 0) {
    return git::fail("记不下这一刻");
  }
  return id;
}

Result<git_oid> record(const Store& store, const git_oid& tree, const std::optional<git_oid>& parent,
                       std::string_view note, Kind kind) {
  auto id = write_commit(store, tree, parent, message_of(note, kind), static_cast<std::int64_t>(std::time(nullptr)));
  if (!id) return id;
  // `parent` serves twice: as the commit's parent and as the value the reference must still have.
  // On refusal the new commit stays in the object database with no reference to it.
  if (auto moved = move_ref(store, parent, *id); !moved) return std::move(moved).error();
  return id;
}

Result<Page> list(const Store& store, const std::optional<std::string>& path, std::size_t limit) {
  Page page;
  auto tip = newest(store);
  if (!tip) return std::move(tip).error();
  if (!*tip) return page;
  if (path) {
    auto found = trail(store, **tip, *path, limit);
    if (!found) return std::move(found).error();
    for (const git_oid& id : found->moments) {
      auto commit = lookup_commit(store, id);
      if (!commit) return std::move(commit).error();
      page.items.push_back(moment_of(commit->get()));
    }
    page.truncated = found->truncated;
    return page;
  }
  auto current = lookup_commit(store, **tip);
  if (!current) return std::move(current).error();
  git::Commit commit = std::move(*current);
  for (;;) {
    // Tested before adding, once another moment is known to exist. With a limit of 2, a chain of
    // two ends at the parent count below and is not truncated; a chain of three comes back here
    // with the third in hand and is.
    if (page.items.size() == limit) {
      page.truncated = true;
      break;
    }
    page.items.push_back(moment_of(commit.get()));
    if (git_commit_parentcount(commit.get()) == 0) break;
    git_commit* raw = nullptr;
    if (git_commit_parent(&raw, commit.get(), 0) != 0) return git::fail("读不出更早的时刻");
    commit = git::Commit(raw);
  }
  return page;
}

Result<std::optional<std::string>> item_at(const Store& store, const git_oid& moment, const std::string& path) {
  git_repository* repo = store.repo.get();
  git_commit* raw = nullptr;
  int rc = git_commit_lookup(&raw, repo, &moment);
  if (rc == GIT_ENOTFOUND) return std::optional<std::string>();
  if (rc != 0) return git::fail("读不出时刻 " + git::hex(moment));
  git::Commit commit(raw);
  // libgit2 does not count a commit as its own descendant, so the newest moment is matched by id
  // before ancestry is asked. Any answer but 1 gives none.
  auto tip = newest(store);
  if (!tip) return std::move(tip).error();
  // The author's own repository holds commits that are not moments; those are never restored.
  if (!*tip || (!git_oid_equal(&**tip, &moment) && git_graph_descendant_of(repo, &**tip, &moment) != 1)) {
    return std::optional<std::string>();
  }
  auto id = entry_id(commit.get(), path);
  if (!id) return std::move(id).error();
  if (!*id) return std::optional<std::string>();
  git_blob* raw_blob = nullptr;
  if (git_blob_lookup(&raw_blob, repo, &**id) != 0) return git::fail("读不出那一刻的 " + path);
  git::Blob blob(raw_blob);
  const char* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
  // Copied by length, so zero bytes in the content survive, and the string outlives the blob.
  return std::optional<std::string>(std::string(data, static_cast<std::size_t>(git_blob_rawsize(blob.get()))));
}

}  // namespace tessomar_standin::timeline
