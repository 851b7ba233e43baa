#include "companion/sync_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/fd.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/ident.h"
#include "companion/auth_commands.h"
#include "companion/cloud_book.h"
#include "companion/cloud_merge.h"
#include "companion/cloud_store.h"
#include "project/body.h"
#include "project/names.h"
#include "project/setup.h"
#include "workspace/corpus.h"
#include "workspace/library.h"
#include "workspace/location.h"
#include "workspace/store.h"

namespace tessomar_standin {

using Json = nlohmann::ordered_json;
namespace common = tessomar_common;
namespace fs = std::filesystem;
using namespace cloud;

namespace {

constexpr const char* kStagingPrefix = ".tessomar-pull-";

Failure not_enabled() { return Failure{"sync.not_enabled", "这台电脑上没有开云备份（或已停用）。"}; }
Failure identity_missing() {
  return Failure{"sync.catalog_identity_missing", "这个账号在云上有备份，但这台电脑上还没有它的备份身份：先取回备份。"};
}
Failure stale() { return Failure{"sync.intent_stale", "云上的目录刚被另一台设备改过，这一趟没有动它。"}; }
Failure no_login() { return Failure{"sync.no_login", "还没登录：先登录账号，再用云备份。"}; }
Failure busy_here() {
  return Failure{"sync.busy_here", "这台电脑上已经有一趟备份或取回在跑，等它跑完再试。"};
}

// What needs the account refuses while it is signed out here.
std::optional<Failure> need_login() {
  if (!account_signed_in()) return no_login();
  return std::nullopt;
}

// One push, pull or enrolment at a time on this computer: they all change what this root keeps of
// the cloud, and a push or pull may merge into the books.
std::optional<Failure> lock_here(std::optional<common::LockHandle>& out) {
  if (auto made = common::make_private_dirs(common::root() / "backup"); !made) return io_failure("建备份文件夹", made.error());
  auto held = common::lock_exclusive(common::root() / "backup" / "here.lock", std::chrono::nanoseconds(0));
  if (!held) {
    if (held.error().kind() == common::ErrorKind::would_block) return busy_here();
    return io_failure("锁住这台电脑的备份", held.error());
  }
  out.emplace(std::move(*held));
  return std::nullopt;
}

// What killed writers left half-made: this root's records, the account's records and the blobs.
// A temporary file is removed only once the process that wrote it is gone.
void sweep_leftovers() {
  for (const char* name : {"state.json", "identity.json", "trust.json"})
    common::remove_orphaned_temps(common::root() / "backup" / name);
  for (const char* name : {"catalog.json", "identity.json"}) common::remove_orphaned_temps(account_dir() / name);
  std::error_code ec;
  std::set<std::string> seen_targets;
  for (const auto& entry : fs::directory_iterator(account_dir() / "seen", ec)) {
    const std::string name = entry.path().filename().string();
    // "<device>.json.<pid>.<n>.tmp"
    if (const auto at = name.find(".json."); at != std::string::npos && name.ends_with(".tmp"))
      seen_targets.insert(name.substr(0, at + 5));
  }
  for (const auto& target : seen_targets) common::remove_orphaned_temps(account_dir() / "seen" / target);
  for (const auto& folder : fs::directory_iterator(account_dir() / "blobs", ec)) {
    if (folder.is_symlink(ec) || !folder.is_directory(ec)) continue;
    std::set<std::string> targets;
    for (const auto& entry : fs::directory_iterator(folder.path(), ec)) {
      const std::string name = entry.path().filename().string();
      // "<blob>.<pid>.<n>.tmp": the blob's name is 64 characters.
      if (name.size() > 64 && name.ends_with(".tmp")) targets.insert(name.substr(0, 64));
    }
    for (const auto& target : targets) common::remove_orphaned_temps(folder.path() / target);
  }
}

// The name of the file that holds the cloud's version beside a card changed on both sides, in the
// language the author reads the window in.
std::string beside_title(std::string_view title) {
  if (tessomar_workspace::pref_get("lang") == "en") return std::string(title) + " (from another computer)";
  return std::string(title) + "（另一台电脑上的版本）";
}

struct LocalBook {
  std::string path;
  std::string title;
  std::optional<std::string> project_id;  // none when its project.yaml cannot be read
};

LocalBook local_book(const fs::path& folder, std::string title) {
  LocalBook b{folder.string(), std::move(title), std::nullopt};
  if (auto meta = tessomar_project::read_meta(folder); meta && !meta->id.empty()) {
    b.project_id = meta->id;
    if (b.title.empty()) b.title = meta->title;
  }
  return b;
}

std::vector<LocalBook> library_books() {
  std::vector<LocalBook> out;
  for (const auto& p : tessomar_workspace::projects_list_at(common::root()))
    if (!p.unreadable) out.push_back(local_book(p.root, p.title));
  return out;
}

std::vector<const LocalBook*> copies_of(const std::vector<LocalBook>& books, const std::string& project_id) {
  std::vector<const LocalBook*> out;
  for (const auto& b : books)
    if (b.project_id == project_id) out.push_back(&b);
  return out;
}

// Whether a live collaboration session holds the book's collaboration lock.
bool session_active(const fs::path& book) {
  auto folder = common::Folder::open(book);
  if (folder) folder = folder->open_below(".tessomar/crdt");
  return folder && folder->held_elsewhere("lock");
}

Failure session_failure(const std::string& path) {
  return Failure{"sync.session_active", "「" + path + "」正在实时协作，先断开连线。"};
}

// This data root's identity and state.
struct Here {
  std::optional<Identity> id;
  LocalState state;
};

std::optional<Failure> load_here(Here& here) {
  if (auto f = load_identity(here.id)) return f;
  return load_state(here.state);
}

// How a read of the catalog weighs it against what this root has seen: refused when older or gone
// its own way, and remembered when newer (only by calls that hold this root's lock, so two calls
// never write the record at once); or taken as it is, for the author's own re-push.
enum class Seen { remember, check, take };

// The catalog this root can open: a key in the cloud that is not this root's own is refused, never
// taken up; a damaged key file does not stop the backup (the status tells it, and the next backup
// given the passphrase wraps the key again).
std::optional<Failure> open_catalog(const Identity& id, Catalog& out, Seen seen = Seen::remember) {
  std::optional<Escrow> escrow;
  if (auto f = load_escrow(escrow)) {
    if (f->code != "sync.key_damaged") return f;
    escrow.reset();
  }
  if (escrow && escrow->key_id != id.key_id) return key_changed();
  // What the other computers saw is read first: each writes its record only after the catalog it
  // names, so a catalog read after it is never older than it unless one was put back.
  const std::vector<SeenElsewhere> elsewhere = seen == Seen::take ? std::vector<SeenElsewhere>{} : load_seen(id);
  std::optional<Catalog> read;
  if (auto f = read_catalog(id, read)) return f;
  if (!read) return Failure{"sync.needs_rebuild", "云上找不到这台电脑记得的那份备份，需要重新备份一次。"};
  Trust trust = load_trust();
  if (seen != Seen::take) {
    if (auto f = check_catalog(trust, *read)) return f;
    if (auto f = check_seen(elsewhere, *read)) return f;
  }
  if (seen == Seen::remember) {
    const Trust before = trust;
    note_catalog(trust, *read);
    if (trust.key_id != id.key_id) trust = Trust{trust.generation, trust.head, id.key_id, false};
    if (escrow && escrow->wrapped) trust.key_wrapped = true;
    if (trust != before) {
      if (auto f = save_trust(trust)) return f;
      if (trust.generation != before.generation || trust.head != before.head) (void)note_seen(id, *read);
    }
  }
  out = std::move(*read);
  return std::nullopt;
}

// Whether the cloud keeps this root's key wrapped by a passphrase.
bool wraps(const std::optional<Escrow>& escrow, const Identity& id) {
  return escrow && escrow->wrapped && escrow->key_id == id.key_id;
}
// And with the check value that tells damage from a wrong passphrase: a key file from before it is
// not yet protected as it should be, and the passphrase given at the next push completes it.
bool protects(const std::optional<Escrow>& escrow, const Identity& id) { return wraps(escrow, id) && escrow->checked; }

// Wraps this root's key with the passphrase on standard input, in place of a plain key the cloud
// folder still holds from before passphrases (or of none). A passphrase that opens the wrapped key
// leaves it as it is (given its check value when it lacks one). Any other passphrase is a new one
// the author sets: this root holds the key, so it wraps it anew, and from then on only the new
// passphrase opens it on a computer new to the account (`changed` says so, for the answer to tell).
// A damaged key file is wrapped anew when the catalog says the key is this root's.
std::optional<Failure> protect_key(const Identity& id, const std::optional<std::string>& input, bool& changed) {
  changed = false;
  std::optional<common::LockHandle> lock;
  if (auto f = lock_account(lock)) return f;
  std::optional<Escrow> escrow;
  if (auto f = load_escrow(escrow)) {
    const auto label = catalog_label();
    if (f->code != "sync.key_damaged" || !label || label->key_id != id.key_id) return f;
  }
  if (escrow && escrow->key_id != id.key_id) return key_changed();
  common::SecretText passphrase;
  const bool wrapped = wraps(escrow, id);
  if (wrapped) {
    if (auto f = take_passphrase(input, passphrase)) return f;
    const bool opens = open_escrow(*escrow, std::string_view(passphrase.data(), passphrase.size())).has_value();
    common::wipe_text(passphrase);
    if (opens) return escrow->checked ? std::nullopt : restore_escrow(*escrow);
  }
  if (auto f = take_new_passphrase(input, passphrase)) return f;
  auto saved = save_escrow(id, std::string_view(passphrase.data(), passphrase.size()));
  common::wipe_text(passphrase);
  changed = wrapped && !saved;
  return saved;
}

// Backing up must be on and running here.
std::optional<Failure> need_running(const Here& here) {
  if (!here.id || !here.state.syncing) return not_enabled();
  return std::nullopt;
}

// A book's new state, built from `head_before` in `room`, to be committed.
struct Pending {
  std::string lineage;
  std::string room;
  std::optional<std::string> head_before;
  std::string head;
  std::string title;
  std::vector<std::string> paths;
  // The files of the book as uploaded: the cards kept twice whose two files are not both among
  // them leave the catalog.
  std::set<std::string> files;
};

// --- cards kept twice -----------------------------------------------------------------------------

// The book's cards kept twice as its next commit carries them: the catalog's and those this root's
// merges made (one made here for the same two files takes the catalog's place), each only while
// both its card and its file beside are among `files`.
std::vector<KeptBoth> carried_kept(const std::vector<KeptBoth>& catalog, const std::vector<KeptBoth>& made,
                                   const std::set<std::string>& files) {
  const auto same_files = [](const KeptBoth& a, const KeptBoth& b) { return a.card == b.card && a.beside == b.beside; };
  const auto stays = [&](const KeptBoth& k) { return files.contains(k.card) && files.contains(k.beside); };
  std::vector<KeptBoth> out;
  for (const KeptBoth& k : catalog) {
    const bool renewed = std::any_of(made.begin(), made.end(), [&](const KeptBoth& m) { return same_files(m, k); });
    if (!renewed && stays(k)) out.push_back(k);
  }
  for (const KeptBoth& k : made)
    if (stays(k)) out.push_back(k);
  return out;
}

// Takes in what a merge of the book `lineage` kept twice: the cards it kept (the cloud's text
// beside), and `mine`, those another computer had kept with this computer's text beside them.
void note_merge(LocalState& state, const std::string& lineage, const Landing& landing,
                const std::vector<std::pair<std::string, std::string>>& mine, const MergePlan* plan = nullptr) {
  KeptHere& k = state.kept[lineage];
  // A card moved on one side and changed on the other is kept twice too; when the move was this
  // computer's, the file at the new place holds its own text.
  if (plan) {
    for (const auto* moves : {&plan->moved_there, &plan->moved_here})
      for (const auto& files : *moves) {
        const bool known = std::any_of(k.made.begin(), k.made.end(),
                                       [&](const KeptBoth& m) { return m.card == files.first && m.beside == files.second; });
        if (!known) k.made.push_back(KeptBoth{common::uuid_v4(), files.first, files.second});
        if (moves == &plan->moved_here) k.mine.insert(files);
      }
  }
  for (const auto& kept : landing.beside) {
    const bool known = std::any_of(k.made.begin(), k.made.end(),
                                   [&](const KeptBoth& m) { return m.card == kept.first && m.beside == kept.second; });
    if (!known) k.made.push_back(KeptBoth{common::uuid_v4(), kept.first, kept.second});
  }
  // A file beside that a merge here kept holds the text this computer had taken in from the cloud,
  // not its own: a later merge that finds the same text there does not make it this computer's.
  for (const auto& files : mine) {
    const bool own_merge = k.told.contains(files) || std::any_of(k.made.begin(), k.made.end(), [&](const KeptBoth& m) {
                             return m.card == files.first && m.beside == files.second;
                           });
    if (!own_merge) k.mine.insert(files);
  }
}

// One card kept twice as an answer tells it. Its file beside holds the other computer's text (a
// merge here kept both), this computer's own (another computer's merge did), or a text of neither
// side this computer knows (two other computers changed the card).
struct KeptTold {
  enum class Whose { theirs, mine, elsewhere };
  std::string card;
  std::string beside;
  Whose whose;
};

// What an answer told of one book, noted as told here (note_told) once the answer is out: the
// (card, file beside) of each card kept twice it told.
struct Told {
  std::string lineage;
  std::vector<std::pair<std::string, std::string>> files;
};

// The cards of the book `r` kept twice that the author has not been told of here, each once
// whatever merges kept its file beside: those this root's merges made, and, once a copy here holds
// the cloud's head, those the catalog lists (whichever computer kept them) and those a merge here
// found holding this computer's text. `told` gets them.
std::optional<Manifest> manifest_at(const Key& key, const std::string& head);

// Remembers that this computer uploaded `head` of the book `lineage` (before it is committed: a
// push killed after its commit still knows its own text).
void note_sent(LocalState& state, const std::string& lineage, const std::string& head) {
  std::vector<std::string>& heads = state.sent[lineage];
  if (std::find(heads.begin(), heads.end(), head) != heads.end()) return;
  heads.push_back(head);
  if (heads.size() > kSentHeads) heads.erase(heads.begin());
}

// Whether the cloud's head of the book is one this computer uploaded itself (a push whose commit
// went through and was stopped before it recorded so): nothing in it is another computer's, so
// there is nothing to merge and no text to keep twice.
bool sent_by_here(const LocalState& state, const BookRecord& r) {
  const auto heads = state.sent.find(r.lineage);
  return r.head && heads != state.sent.end() &&
         std::find(heads->second.begin(), heads->second.end(), *r.head) != heads->second.end();
}

// Whether the file beside the card that another computer's merge kept (as the catalog lists it at
// the book's head) holds a text this computer uploaded: then it is this computer's own, whatever
// this computer's merges found.
bool sent_here(const LocalState& state, const BookRecord& r, const Key& key, const KeptBoth& e) {
  const auto heads = state.sent.find(r.lineage);
  if (heads == state.sent.end() || !r.head) return false;
  const std::optional<Manifest> now = manifest_at(key, *r.head);
  if (!now) return false;
  const auto beside = std::find_if(now->files.begin(), now->files.end(), [&](const FileEntry& f) { return f.path == e.beside; });
  if (beside == now->files.end()) return false;
  const std::optional<std::string> text = get_blob(key, beside->blob);
  if (!text) return false;
  for (const std::string& head : heads->second) {
    const std::optional<Manifest> then = manifest_at(key, head);
    if (!then) continue;
    for (const FileEntry& f : then->files) {
      if (f.path != e.card) continue;
      if (f.blob == beside->blob) return true;
      // A file beside written as a card holds the text in the card's own written form.
      const std::optional<std::string> card = get_blob(key, f.blob);
      if (card && tessomar_project::format::canonical(*card) == *text) return true;
    }
  }
  return false;
}

std::vector<KeptTold> untold_kept(const LocalState& state, const BookRecord& r, const Key& key, std::vector<Told>& told) {
  const KeptHere none;
  const auto found = state.kept.find(r.lineage);
  const KeptHere& k = found == state.kept.end() ? none : found->second;
  using Files = std::pair<std::string, std::string>;
  std::vector<KeptTold> out;
  Told now{r.lineage, {}};
  const auto tell = [&](const Files& files, KeptTold::Whose whose) {
    if (k.told.contains(files) || std::find(now.files.begin(), now.files.end(), files) != now.files.end()) return;
    now.files.push_back(files);
    out.push_back({files.first, files.second, whose});
  };
  // A merge here kept the cloud's text beside this computer's: that is what its file beside holds
  // (unless this computer's own move put its text there).
  for (const KeptBoth& m : k.made)
    tell({m.card, m.beside}, k.mine.contains({m.card, m.beside}) ? KeptTold::Whose::mine : KeptTold::Whose::theirs);
  const bool in_step = r.head && std::any_of(state.bases.begin(), state.bases.end(), [&](const auto& base) {
                         return base.second.lineage == r.lineage && base.second.head == *r.head;
                       });
  if (in_step) {
    for (const KeptBoth& e : r.kept_both) {
      const Files files{e.card, e.beside};
      tell(files, k.mine.contains(files) || sent_here(state, r, key, e) ? KeptTold::Whose::mine : KeptTold::Whose::elsewhere);
    }
    // Kept by a computer that did not list it in the catalog (a companion from before the list).
    for (const Files& files : k.mine) tell(files, KeptTold::Whose::mine);
  }
  if (!now.files.empty()) told.push_back(std::move(now));
  return out;
}

// `base` with the card kept twice told in it.
Json kept_item(Json base, const KeptTold& k) {
  base["card"] = k.card;
  base["beside"] = k.beside;
  if (k.whose == KeptTold::Whose::mine) base["mine_beside"] = true;
  if (k.whose == KeptTold::Whose::elsewhere) base["kept_elsewhere"] = true;
  return base;
}

void note_told(LocalState& state, const std::vector<Told>& told) {
  for (const Told& t : told) {
    KeptHere& k = state.kept[t.lineage];
    for (const auto& files : t.files) {
      k.told.insert(files);
      k.mine.erase(files);
    }
  }
}

// Forgets what needs no telling any more: books the catalog no longer holds, and told entries that
// neither the catalog nor this root's merges hold.
void prune_kept(LocalState& state, const Catalog& catalog) {
  for (auto it = state.kept.begin(); it != state.kept.end();) {
    const auto book = std::find_if(catalog.books.begin(), catalog.books.end(),
                                   [&](const BookRecord& b) { return b.lineage == it->first; });
    if (book == catalog.books.end()) {
      it = state.kept.erase(it);
      continue;
    }
    std::set<std::pair<std::string, std::string>> held = it->second.mine;
    for (const KeptBoth& e : book->kept_both) held.emplace(e.card, e.beside);
    for (const KeptBoth& e : it->second.made) held.emplace(e.card, e.beside);
    std::erase_if(it->second.told, [&](const auto& files) { return !held.contains(files); });
    it = it->second.empty() ? state.kept.erase(it) : std::next(it);
  }
}

// Commits the heads under the writers' lock, only where each book is still as the change found it.
// With `keep_local` the catalog is taken as the cloud holds it, however old, and written above
// every generation this root has seen, its history started anew.
// What `keep_local` writes keeps every book: those another computer saw (restore_seen_books) and
// `added`, the books of this computer that no record holds any more.
std::optional<Failure> commit(const Identity& id, const std::vector<Pending>& pending, LocalState& state,
                              std::uint64_t& generation, bool keep_local = false,
                              const std::vector<BookRecord>& added = {}) {
  std::optional<common::LockHandle> lock;
  if (auto f = lock_account(lock)) return f;
  Catalog catalog;
  if (auto f = open_catalog(id, catalog, keep_local ? Seen::take : Seen::remember)) return f;
  if (keep_local) {
    const std::vector<SeenElsewhere> elsewhere = load_seen(id);
    (void)restore_seen_books(elsewhere, catalog);
    for (const BookRecord& r : added)
      if (!catalog.find(r.lineage) && !catalog.find_project(r.project_id)) catalog.books.push_back(r);
    catalog.generation = std::max({catalog.generation, load_trust().generation, highest_seen(elsewhere)});
    catalog.head.clear();
  }
  for (const auto& p : pending) {
    const BookRecord* b = catalog.find(p.lineage);
    if (!b) return stale();
    if (b->state != "on")
      return Failure{"sync.room_tombed", "「" + p.title + "」刚在另一台设备上被移出云备份，这一趟没接上。"};
    if (b->room != p.room)
      return Failure{"sync.room_mismatch", "「" + p.title + "」在云上记的位置已经换过，多半是另一台设备重新放上去了。"};
    if (b->head != p.head_before) return stale();
  }
  const std::uint64_t now = common::now_ms();
  bool changed = keep_local;
  for (const auto& p : pending) {
    BookRecord* b = catalog.find(p.lineage);
    if (b->head != p.head || b->title != p.title) {
      b->head = p.head;
      b->title = p.title;
      b->updated_at_ms = now;
      changed = true;
    }
    std::vector<KeptBoth> kept = carried_kept(b->kept_both, state.kept[p.lineage].made, p.files);
    if (kept != b->kept_both) {
      b->kept_both = std::move(kept);
      changed = true;
    }
  }
  if (changed)
    if (auto f = write_catalog(id, catalog)) return f;
  generation = catalog.generation;
  for (const auto& p : pending) {
    for (const auto& path : p.paths) state.bases[path] = LocalBase{p.lineage, p.head};
    // The catalog carries them now; those not told here yet stay, so that they are told as what
    // this computer's merge made even when the answer that tells them is cut off.
    KeptHere& k = state.kept[p.lineage];
    std::erase_if(k.made, [&](const KeptBoth& m) { return k.told.contains({m.card, m.beside}); });
  }
  return save_state(state);
}

// The manifest stored under `head`; none when it is missing or fails its check.
std::optional<Manifest> manifest_at(const Key& key, const std::string& head) {
  auto text = get_blob(key, head);
  return text ? Manifest::parse(*text) : std::nullopt;
}

// Uploads the book's files and manifest: `p` gets its head and its files.
// What the cloud holds at `p.head_before` is the base a removal is checked against: one seen only
// while a folder of the book was briefly no folder is never sent.
std::optional<Failure> upload(const fs::path& root, const Key& key, Pending& p, std::vector<std::string>* skipped) {
  Scanned scanned;
  const std::optional<Manifest> cloud = p.head_before ? manifest_at(key, *p.head_before) : std::nullopt;
  if (auto f = scan_book(root, key, scanned, [&](const std::string& blob, const std::string& bytes) {
        return put_blob(key, blob, bytes);
      }, cloud ? &*cloud : nullptr))
    return f;
  const std::string text = scanned.manifest.text();
  p.head = head_of(key, scanned.manifest);
  p.files.clear();
  for (const FileEntry& f : scanned.manifest.files) p.files.insert(f.path);
  if (skipped)
    for (auto& s : scanned.skipped) skipped->push_back(root.string() + "/" + s);
  return put_blob(key, p.head, text);
}


// Records what the merges of the copy at `book` that were stopped halfway (its mark names the heads
// they were landing) had already put beside cards, as merges here that kept both.
void note_left_beside(LocalState& state, const std::string& lineage, const fs::path& book, const Key& key,
                      const std::optional<Manifest>& was, const Manifest& local) {
  for (const std::string& landing_head : unfinished_heads(book)) {
    const std::optional<Manifest> landing_at = manifest_at(key, landing_head);
    if (!landing_at) continue;
    Landing left;
    left.beside = beside_left_by(plan_merge(was ? &*was : nullptr, local, *landing_at), local, key);
    if (!left.beside.empty()) note_merge(state, lineage, left, {});
  }
}

// Brings what the cloud holds of the book since each copy last met it into that copy, before the
// copy is pushed: a change of the cloud's comes in, a card changed on both sides keeps both. The
// copy's base then is the cloud's head, and `state` holds what the merge kept twice. An automatic
// push brings in only what keeps one text per card (sync.merge_waits otherwise, and nothing
// changes): keeping both is for the author to see.
// A cloud file that is damaged stops the book (sync.blob_missing), so nothing of it is pushed over.
// Each copy it has met is swept of what killed writes left in it (sweep_book).
std::optional<Failure> catch_up(LocalState& state, const BookRecord& r, const Key& key,
                                const std::vector<const LocalBook*>& copies, bool automatic) {
  if (!r.head) return std::nullopt;
  std::optional<Manifest> remote;
  for (const LocalBook* c : copies) {
    const auto base = state.bases.find(c->path);
    const bool known = base != state.bases.end() && base->second.lineage == r.lineage;
    if (!unfinished_update(c->path) && ((known && base->second.head == *r.head) || sent_by_here(state, r))) {
      state.bases[c->path] = LocalBase{r.lineage, *r.head};
      sweep_book(c->path);
      continue;
    }
    if (!remote) remote = manifest_at(key, *r.head);
    if (!remote) return Failure{"sync.blob_missing", "云上「" + r.title + "」的清单缺了或核验不过。"};
    std::optional<Manifest> was = known ? manifest_at(key, base->second.head) : std::nullopt;
    Scanned local;
    if (auto f = scan_book(c->path, key, local, {}, was ? &*was : nullptr)) return f;
    note_left_beside(state, r.lineage, c->path, key, was, local.manifest);
    const MergePlan plan = plan_merge(was ? &*was : nullptr, local.manifest, *remote);
    if (automatic && !plan.beside.empty())
      return Failure{"sync.merge_waits", "「" + r.title + "」有卡片在两台电脑上都改过，这次没自动备份：点「立即备份」把两边合起来。"};
    Landing landing;
    if (auto f = merge_into(c->path, plan, local.manifest, *r.head, key, beside_title, true, landing)) return f;
    note_merge(state, r.lineage, landing,
               was ? kept_beside_elsewhere(*was, local.manifest, *remote, key) : std::vector<std::pair<std::string, std::string>>{},
               &plan);
    state.bases[c->path] = LocalBase{r.lineage, *r.head};
    if (auto f = save_state(state)) return f;
    finish_update(c->path);
    sweep_book(c->path);
  }
  return std::nullopt;
}

// A new catalog entry for a book, backed up from now on under a key of its own.
BookRecord new_book_record(const Identity& id, const std::string& project_id, const std::string& title) {
  BookRecord fresh;
  fresh.lineage = common::uuid_v4();
  fresh.project_id = project_id;
  fresh.title = title;
  fresh.state = "on";
  fresh.room = common::uuid_v4();
  fresh.updated_at_ms = common::now_ms();
  fresh.sealed_key = seal_book_key(id, fresh.lineage, Key::random());
  return fresh;
}

// The copies of one book that differ cannot be backed up as one: which is the book?
std::optional<Failure> held_back(const std::vector<const LocalBook*>& copies, const Key& key) {
  if (copies.size() < 2) return std::nullopt;
  std::optional<std::string> first;
  for (const LocalBook* c : copies) {
    Scanned s;
    if (auto f = scan_book(c->path, key, s)) return f;
    const std::string head = head_of(key, s.manifest);
    if (first && *first != head)
      return Failure{"sync.hold_back", "「" + c->title + "」在这台电脑上有内容不同的几份，先没动它。"};
    first = head;
  }
  return std::nullopt;
}

struct Enrolled {
  std::string lineage;
  std::string room;
  bool created = false;
};

// Puts the book in the cloud (or back into it after a turn-off) and uploads it.
// A book already in the cloud first takes in what another computer put there: `conflicts` gets the
// cards kept twice the author has not been told of here, and `told` the same for note_told once
// they are printed.
std::optional<Failure> enrol(const Here& here_in, LocalState& state, const LocalBook& book,
                             const std::vector<LocalBook>& all, bool print_steps, Enrolled& out, Json& conflicts,
                             std::vector<Told>& told) {
  const Identity& id = *here_in.id;
  if (!book.project_id) return Failure{"sync.not_a_project", "「" + book.path + "」读不出项目记录，不能备份。"};
  std::vector<const LocalBook*> copies = copies_of(all, *book.project_id);
  if (copies.empty()) copies.push_back(&book);
  std::optional<std::string> head_before;
  {
    std::optional<common::LockHandle> lock;
    if (auto f = lock_account(lock)) return f;
    Catalog catalog;
    if (auto f = open_catalog(id, catalog)) return f;
    BookRecord* b = catalog.find_project(*book.project_id);
    bool write = false;
    if (!b) {
      BookRecord fresh = new_book_record(id, *book.project_id, book.title);
      catalog.books.push_back(std::move(fresh));
      b = &catalog.books.back();
      out.created = true;
      write = true;
    } else if (b->state == "off") {
      b->state = "on";
      b->room = common::uuid_v4();
      b->updated_at_ms = common::now_ms();
      out.created = true;
      write = true;
    }
    out.lineage = b->lineage;
    out.room = b->room;
    head_before = b->head;
    auto key = open_book_key(id, *b);
    if (!key) return Failure{"sync.key_missing", "「" + book.title + "」的钥匙用这台电脑的备份身份打不开。"};
    if (auto f = held_back(copies, *key)) return f;
    if (write)
      if (auto f = write_catalog(id, catalog)) return f;
  }
  if (print_steps) {
    print_json({{"step", "enabled"}, {"lineage", out.lineage}});
    hold_at("enabled");
    print_json({{"step", "room_ready"}, {"room", out.room}});
  }
  Catalog catalog;
  if (auto f = open_catalog(id, catalog)) return f;
  const BookRecord* b = catalog.find(out.lineage);
  if (!b) return stale();
  auto key = open_book_key(id, *b);
  if (!key) return Failure{"sync.key_missing", "「" + book.title + "」的钥匙用这台电脑的备份身份打不开。"};
  if (!out.created) {
    // Already in the cloud: what another computer put there since comes in first.
    head_before = b->head;
    const auto failure = catch_up(state, *b, *key, copies, false);
    for (const KeptTold& k : untold_kept(state, *b, *key, told))
      conflicts.push_back(kept_item({{"title", b->title}, {"path", book.path}}, k));
    if (failure) return failure;
  }
  Pending p{out.lineage, out.room, head_before, "", book.title, {}, {}};
  for (const LocalBook* c : copies) p.paths.push_back(c->path);
  if (auto f = upload(book.path, *key, p, nullptr)) return f;
  note_sent(state, p.lineage, p.head);
  if (auto f = save_state(state)) return f;
  if (print_steps) print_json({{"step", "posted"}, {"lineage", out.lineage}});
  hold_at("posted");
  std::uint64_t generation = 0;
  return commit(id, {p}, state, generation);
}

// Reads the words of a verb that takes only `switches`, then this data root's identity and state.
std::optional<Failure> begin(const Call& call, std::initializer_list<std::string_view> switches, Words& w, Here& here) {
  w = read_words(call.words, 2, switches, {});
  if (w.failure) return w.failure;
  if (!w.operands.empty()) return usage("sync " + call.words[1] + " 不带参数。");
  return load_here(here);
}

// Starts an empty backup of the account under `id`: the key wrapped by the author's passphrase
// first, so that from then on any computer of the account that is given the passphrase can fetch
// it, then the catalog, then this root.
std::optional<Failure> start_backup(const Identity& id, std::string_view passphrase, Here& here, std::uint64_t& generation) {
  if (auto f = save_escrow(id, passphrase)) return f;
  Catalog catalog;
  catalog.created_at_ms = common::now_ms();
  if (auto f = write_catalog(id, catalog)) return f;
  if (auto f = save_identity(id)) return f;
  here.state.syncing = true;
  here.state.bases.clear();
  generation = catalog.generation;
  return save_state(here.state);
}

// --- the commands -------------------------------------------------------------------------------

int sync_status(const Call& call) {
  Words w;
  Here here;
  if (auto f = begin(call, {"--with-syncing"}, w, here)) return fail(*f);
  const auto books = library_books();
  std::optional<Catalog> catalog;
  // A key file that cannot be read protects nothing: the status says so instead of failing.
  std::optional<Escrow> escrow;
  const std::optional<Failure> escrow_failure = load_escrow(escrow);
  if (escrow_failure) escrow.reset();
  if (here.id) {
    // Shown as the cloud holds it: a catalog older than one seen here is refused by the push and
    // the pull, which offer the re-push, and the status keeps the way to them open.
    Catalog c;
    if (auto f = open_catalog(*here.id, c, Seen::take)) return fail(*f);
    catalog = std::move(c);
  }
  Json rows = Json::array(), off = Json::array(), skipped = Json::array();
  for (const auto& b : books) {
    if (!b.project_id || unfinished_update(b.path)) {
      skipped.push_back({{"path", b.path}});
      continue;
    }
    const BookRecord* r = catalog ? catalog->find_project(*b.project_id) : nullptr;
    if (r) {
      rows.push_back({{"title", b.title}, {"path", b.path}, {"state", r->state}, {"collaborators", nullptr}});
    } else {
      off.push_back({{"title", b.title}, {"path", b.path}});
    }
  }
  print_json({{"enabled", here.id.has_value()},
              {"syncing", here.id.has_value() && here.state.syncing},
              {"generation", catalog ? catalog->generation : 0},
              {"device_name", device_name(here.state)},
              {"local_books", books.size()},
              {"books_off", std::move(off)},
              {"skipped", std::move(skipped)},
              {"asset_max_bytes", kAssetMaxBytes},
              {"asset_max_human", kAssetMaxHuman},
              {"quota_gb", kQuotaGb},
              {"key_protected", here.id ? Json(protects(escrow, *here.id)) : Json(nullptr)},
              // A damaged key file in the cloud: the next backup given the passphrase wraps it anew.
              {"key_damaged", escrow_failure && escrow_failure->code == "sync.key_damaged"},
              // The account has a backup this computer cannot open yet: the restore brings its key.
              {"restorable", !here.id && catalog_exists()},
              {"books", std::move(rows)}});
  return 0;
}

int sync_enable(const Call& call) {
  Words w;
  Here here;
  if (auto f = begin(call, {"--passphrase-stdin"}, w, here)) return fail(*f);
  if (auto f = need_login()) return fail(*f);
  if (here.id) {
    Catalog catalog;
    if (auto f = open_catalog(*here.id, catalog, Seen::check)) return fail(*f);
    bool changed = false;
    if (w.has("--passphrase-stdin"))
      if (auto f = protect_key(*here.id, call.input, changed)) return fail(*f);
    const bool resumed = !here.state.syncing;
    here.state.syncing = true;
    if (auto f = save_state(here.state)) return fail(*f);
    print_json({{"enabled", true}, {"syncing", true}, {"resumed", resumed}, {"passphrase_changed", changed}});
    return 0;
  }
  const auto already = [] {
    return Failure{"sync.already_enabled", "这个账号已经开过云备份了；这台电脑上要用「取回备份」。"};
  };
  std::optional<common::LockHandle> lock;
  if (auto f = lock_account(lock)) return fail(*f);
  std::optional<Escrow> escrow;
  if (auto f = load_escrow(escrow)) return fail(*f);
  if (escrow || catalog_exists()) return fail(already());
  common::SecretText passphrase;
  if (!w.has("--passphrase-stdin")) return fail(Failure{"sync.passphrase_needed", "开云备份要先设一个取回口令（--passphrase-stdin）。"});
  if (auto f = take_new_passphrase(call.input, passphrase)) return fail(*f);
  std::uint64_t generation = 0;
  const auto started = start_backup(new_identity(), std::string_view(passphrase.data(), passphrase.size()), here, generation);
  common::wipe_text(passphrase);
  if (started) return fail(*started);
  print_json({{"enabled", true}, {"syncing", true}, {"resumed", false}, {"passphrase_changed", false}});
  return 0;
}

int sync_disable(const Call& call) {
  Words w;
  Here here;
  if (auto f = begin(call, {}, w, here)) return fail(*f);
  if (!here.id) return fail(not_enabled());
  here.state.syncing = false;
  if (auto f = save_state(here.state)) return fail(*f);
  print_json({{"enabled", true}, {"syncing", false}});
  return 0;
}

int sync_on_all(Here& here) {
  if (auto f = need_running(here)) return fail(*f);
  std::optional<common::LockHandle> busy;
  if (auto f = lock_here(busy)) return fail(*f);
  {
    Catalog catalog;
    if (auto f = open_catalog(*here.id, catalog)) return fail(*f);
  }
  const auto books = library_books();
  std::uint64_t on = 0, already = 0, stopped = 0, failed = 0;
  std::set<std::string> done;
  for (const auto& b : books) {
    Json line{{"step", "book"}, {"path", b.path}, {"title", b.title}};
    if (b.project_id && done.contains(*b.project_id)) continue;
    Catalog catalog;
    const BookRecord* r = nullptr;
    if (b.project_id && !open_catalog(*here.id, catalog)) r = catalog.find_project(*b.project_id);
    if (r && r->state == "off") {
      ++stopped;
      line["result"] = "stopped";
      print_json(line);
      continue;
    }
    Enrolled e;
    Json conflicts = Json::array();
    std::vector<Told> told;
    if (auto f = enrol(here, here.state, b, books, false, e, conflicts, told)) {
      ++failed;
      line["result"] = "failed";
      line["error"] = {{"code", f->code}, {"message", f->message}};
    } else {
      (e.created ? on : already) += 1;
      line["result"] = e.created ? "on" : "already";
      line["lineage"] = e.lineage;
    }
    if (!conflicts.empty()) line["conflicts"] = std::move(conflicts);
    if (b.project_id) done.insert(*b.project_id);
    print_json(line);
    if (!told.empty()) {
      note_told(here.state, told);
      (void)save_state(here.state);
    }
  }
  print_json({{"step", "on_all_done"}, {"on", on}, {"already", already}, {"stopped", stopped}, {"failed", failed}});
  return 0;
}

int sync_on(const Call& call) {
  Words w = read_words(call.words, 2, {"--all"}, {});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty()) return fail(usage("sync on 不带别的参数：一本书用 --project <文件夹>，全部用 --all。"));
  Here here;
  if (auto f = load_here(here)) return fail(*f);
  if (auto f = need_login()) return fail(*f);
  if (w.has("--all")) {
    if (call.project) return fail(usage("sync on --all 不跟 --project 一起用。"));
    return sync_on_all(here);
  }
  if (!call.project) return fail(usage("sync on 要 --project <书稿文件夹>，或 --all。"));
  auto folder = operand_path(*call.project);
  if (!folder || !tessomar_project::setup::is_project_dir(*folder))
    return fail(Failure{"sync.not_a_project", "「" + *call.project + "」不是砚舟项目。"});
  if (auto f = need_running(here)) return fail(*f);
  const auto books = library_books();
  LocalBook book = local_book(*folder, "");
  for (const auto& b : books)
    if (common::same_components(b.path, *folder)) book.title = b.title;
  std::optional<common::LockHandle> busy;
  if (auto f = lock_here(busy)) return fail(*f);
  Enrolled e;
  Json conflicts = Json::array();
  std::vector<Told> told;
  // Told once they are printed; a failure after the merge still tells the cards it kept twice: they
  // are in the book now.
  const auto noted = [&](int code) {
    note_told(here.state, told);
    if (!told.empty()) (void)save_state(here.state);
    return code;
  };
  if (auto f = enrol(here, here.state, book, books, true, e, conflicts, told))
    return conflicts.empty() ? fail(*f) : noted(fail(*f, Json{{"conflicts", std::move(conflicts)}}));
  Json answer{{"on", true}, {"lineage", e.lineage}, {"room", e.room}};
  if (!conflicts.empty()) answer["conflicts"] = std::move(conflicts);
  print_json(answer);
  return noted(0);
}

int sync_off(const Call& call) {
  Words w = read_words(call.words, 2, {"--yes"}, {});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty() || !call.project) return fail(usage("sync off 要 --project <书稿文件夹> 和 --yes。"));
  if (!w.has("--yes")) return fail(usage("停止一本书的云备份要带 --yes 确认。"));
  auto folder = operand_path(*call.project);
  if (!folder || !tessomar_project::setup::is_project_dir(*folder))
    return fail(Failure{"sync.not_a_project", "「" + *call.project + "」不是砚舟项目。"});
  Here here;
  if (auto f = load_here(here)) return fail(*f);
  if (auto f = need_login()) return fail(*f);
  if (!here.id) return fail(not_enabled());
  if (session_active(*folder)) return fail(session_failure(folder->string()));
  const LocalBook book = local_book(*folder, "");
  if (!book.project_id) return fail(Failure{"sync.not_a_project", "「" + book.path + "」读不出项目记录。"});
  std::optional<common::LockHandle> lock;
  if (auto f = lock_account(lock)) return fail(*f);
  Catalog catalog;
  if (auto f = open_catalog(*here.id, catalog, Seen::check)) return fail(*f);
  BookRecord* b = catalog.find_project(*book.project_id);
  if (!b) return fail(Failure{"sync.not_in_cloud", "这本书没有备份在云上。"});
  if (b->state == "on") {
    if (!b->head) return fail(Failure{"sync.on_in_flight", "这本书有一趟没走完的上云。"});
    b->state = "off";
    b->tombs.push_back(b->room);
    b->updated_at_ms = common::now_ms();
    if (auto f = write_catalog(*here.id, catalog)) return fail(*f);
  }
  for (auto it = here.state.bases.begin(); it != here.state.bases.end();)
    it = it->second.lineage == b->lineage ? here.state.bases.erase(it) : std::next(it);
  if (auto f = save_state(here.state)) return fail(*f);
  print_json({{"off", true}, {"lineage", b->lineage}});
  return 0;
}

// Whether a merge moved the base of any book copy since `before`: it brought the cloud's changes in.
bool merged_since(const std::map<std::string, LocalBase>& before, const std::map<std::string, LocalBase>& after) {
  return std::any_of(after.begin(), after.end(), [&](const auto& entry) {
    const auto was = before.find(entry.first);
    return was == before.end() || was->second.lineage != entry.second.lineage || was->second.head != entry.second.head;
  });
}

// Whether a copy of the book `r` here was last in step with its backup: this computer backs it up.
bool backed_up_here(const LocalState& state, const std::vector<LocalBook>& books, const BookRecord& r) {
  for (const LocalBook* c : copies_of(books, r.project_id)) {
    const auto base = state.bases.find(c->path);
    if (base != state.bases.end() && base->second.lineage == r.lineage) return true;
  }
  return false;
}

// Backs up every enrolled book (or only the one with `only`), committing them all at once. What
// another computer pushed since this one last met a book comes in first (catch_up); `automatic`
// leaves a book whose merge would keep two texts of a card for the author's own push. `keep_local`
// is the author's answer to a catalog refused as older than one seen here: every book goes up as it
// stands on this computer, nothing of the refused catalog's copies taken in.
// The answer's `conflicts` are the cards kept twice the author has not been told of here; `told`
// gets them for note_told once the answer is out.
std::optional<Failure> push_books(Here& here, const std::optional<std::string>& only, bool automatic, Json& answer,
                                  std::vector<Told>& told, bool keep_local = false) {
  sweep_leftovers();
  const auto bases_before = here.state.bases;
  Catalog catalog;
  if (auto f = open_catalog(*here.id, catalog, keep_local ? Seen::take : Seen::remember)) return f;
  const auto books = library_books();
  // Taking up an older catalog again keeps every book: those another computer saw come back from
  // its record, and a book of this computer's that no record holds any more goes up anew.
  Json kept_books = Json::array();
  std::vector<BookRecord> added;
  if (keep_local) {
    for (const std::string& title : restore_seen_books(load_seen(*here.id), catalog)) kept_books.push_back(title);
    for (const auto& b : books) {
      if (!b.project_id || catalog.find_project(*b.project_id)) continue;
      const bool was_backed_up = std::any_of(here.state.bases.begin(), here.state.bases.end(), [&](const auto& base) {
        return common::same_components(base.first, b.path) && !catalog.find(base.second.lineage);
      });
      if (!was_backed_up) continue;
      BookRecord fresh = new_book_record(*here.id, *b.project_id, b.title);
      added.push_back(fresh);
      catalog.books.push_back(std::move(fresh));
      kept_books.push_back(b.title);
    }
  }
  prune_kept(here.state, catalog);
  std::vector<Pending> pending;
  Json held = Json::array(), failed = Json::array(), conflicts = Json::array(), off_elsewhere = Json::array();
  std::vector<std::string> skipped;
  std::set<std::string> done;
  for (const auto& b : books) {
    if (!b.project_id || done.contains(*b.project_id) || (only && *b.project_id != *only)) continue;
    done.insert(*b.project_id);
    const BookRecord* r = catalog.find_project(*b.project_id);
    if (!r) continue;
    if (r->state != "on") {
      // Turned off on another computer while this one still backs it up: what is changed here is
      // not backed up, and the author must hear it.
      if (backed_up_here(here.state, books, *r)) off_elsewhere.push_back({{"title", r->title}, {"path", b.path}});
      continue;
    }
    auto key = open_book_key(*here.id, *r);
    const auto copies = copies_of(books, *b.project_id);
    std::optional<Failure> f;
    Pending p{r->lineage, r->room, r->head, "", b.title, {}, {}};
    if (!key) f = Failure{"sync.key_missing", "「" + b.title + "」的钥匙用这台电脑的备份身份打不开。"};
    if (!f) f = held_back(copies, *key);
    if (!f && !keep_local) f = catch_up(here.state, *r, *key, copies, automatic);
    // Told before the commit, which moves what was made here into the catalog.
    for (const KeptTold& k : untold_kept(here.state, *r, *key, told))
      conflicts.push_back(kept_item({{"title", r->title}, {"path", b.path}}, k));
    if (!f) f = upload(b.path, *key, p, &skipped);
    if (f && f->code == "sync.hold_back") {
      held.push_back(b.path);
      continue;
    }
    if (f) {
      failed.push_back({{"path", b.path}, {"error", {{"code", f->code}, {"message", f->message}}}});
      continue;
    }
    for (const LocalBook* c : copies) p.paths.push_back(c->path);
    note_sent(here.state, p.lineage, p.head);
    pending.push_back(std::move(p));
  }
  if (!pending.empty())
    if (auto f = save_state(here.state)) return f;
  hold_at("commit");
  std::uint64_t generation = catalog.generation;
  bool committed = held.empty() && failed.empty();
  if (auto f = commit(*here.id, pending, here.state, generation, keep_local, added)) {
    // Another computer committed first (or held the cloud too long), after this push had already
    // brought the cloud's changes into the books: "nothing was touched" would hide what came in
    // and the cards kept twice. The answer tells them, as a pass that did not finish; the next
    // push sends this computer's side.
    const bool lost_race = f->code == "sync.intent_stale" || f->code == "sync.cas_busy";
    if (!lost_race || !merged_since(bases_before, here.state.bases)) return f;
    committed = false;
    pending.clear();
  }
  std::size_t pushed = 0;
  for (const auto& p : pending) pushed += p.head_before != p.head;
  std::optional<Escrow> escrow;
  (void)load_escrow(escrow);
  answer = {{"committed", committed},
            {"generation", generation},
            {"books", pending.size()},
            {"pushed", pushed},
            {"held_back", std::move(held)},
            {"failed", std::move(failed)},
            {"skipped_assets", skipped},
            {"conflicts", std::move(conflicts)},
            {"turned_off_elsewhere", std::move(off_elsewhere)},
            {"key_protected", protects(escrow, *here.id)}};
  if (keep_local) answer["kept_books"] = std::move(kept_books);
  return std::nullopt;
}

int sync_push(const Call& call) {
  Words w;
  Here here;
  if (auto f = begin(call, {"--passphrase-stdin", "--keep-local"}, w, here)) return fail(*f);
  if (auto f = need_login()) return fail(*f);
  if (auto f = need_running(here)) return fail(*f);
  std::optional<common::LockHandle> busy;
  if (auto f = lock_here(busy)) return fail(*f);
  // A backup from before passphrases gets its key wrapped now; a new passphrase takes the old one's
  // place.
  bool changed = false;
  if (w.has("--passphrase-stdin"))
    if (auto f = protect_key(*here.id, call.input, changed)) return fail(*f);
  Json answer;
  std::vector<Told> told;
  if (auto f = push_books(here, std::nullopt, false, answer, told, w.has("--keep-local"))) {
    // The passphrase was changed before the books failed to go up: the author must still hear it.
    if (changed) return fail(*f, Json{{"passphrase_changed", true}});
    return fail(*f);
  }
  answer["passphrase_changed"] = changed;
  print_json(answer);
  note_told(here.state, told);
  if (!told.empty()) (void)save_state(here.state);
  return 0;
}

int sync_rebuild(const Call& call) {
  Words w;
  Here here;
  if (auto f = begin(call, {"--yes", "--passphrase-stdin"}, w, here)) return fail(*f);
  if (!w.has("--yes")) return fail(usage("重新备份会把云上那份挪开、从头备份：要带 --yes 确认。"));
  if (auto f = need_login()) return fail(*f);
  for (const auto& b : library_books())
    if (session_active(b.path)) return fail(session_failure(b.path));
  std::optional<common::LockHandle> busy;
  if (auto f = lock_here(busy)) return fail(*f);
  std::optional<common::LockHandle> lock;
  if (auto f = lock_account(lock)) return fail(*f);
  std::optional<Escrow> escrow;
  const std::optional<Failure> escrow_failure = load_escrow(escrow);
  // A computer that holds no key of the account cannot tell what the backup holds: setting it
  // aside would leave the books only the cloud has where nothing reads them. The passphrase brings
  // the key (restore), and with it the books.
  if (!here.id && (catalog_exists() || escrow || escrow_failure))
    return fail(Failure{"sync.catalog_identity_missing",
                        "这个账号在云上已经有备份，这台电脑上还没有它的钥匙：先用取回口令「取回备份」，不要重新备份（那样云上只有那边才有的书就找不回来了）。"});
  Identity id = here.id ? std::move(*here.id) : new_identity();
  // The key stays, and so does the passphrase that wraps it: the author keeps the one they know.
  std::optional<Escrow> kept = escrow;
  if (escrow_failure || !wraps(kept, id)) kept.reset();
  // A catalog still arriving is waited for; one this computer's key opens keeps every book it
  // lists in the rebuilt one, so nothing in the cloud goes out of reach.
  std::optional<Catalog> old;
  if (auto f = read_catalog(id, old); f && f->code != "sync.needs_rebuild") return fail(*f);
  // Sealed with another key: when it is one this computer held before, its books come over under
  // the key held now; a key this computer never held may open books nobody here has.
  const auto label = catalog_label();
  if (!old && label && label->key_id != id.key_id) {
    std::optional<Identity> earlier;
    if (auto f = load_earlier_identity(label->key_id, earlier)) return fail(*f);
    if (!earlier || read_catalog(*earlier, old) || !old)
      return fail(Failure{"sync.rebuild_refused",
                          "云上的目录是用另一把钥匙封的，这台电脑从没有过那把钥匙：重新备份会让只在云上的书再也找不回来，砚舟没有动它。在开这份备份的那台电脑上备份一次，或用它的取回口令「取回备份」。"});
    for (BookRecord& b : old->books) {
      const std::optional<Key> key = open_book_key(*earlier, b);
      if (!key)
        return fail(Failure{"sync.rebuild_refused", "云上「" + b.title + "」的钥匙打不开，重新备份会让它找不回来，砚舟没有动它。"});
      b.sealed_key = seal_book_key(id, b.lineage, *key);
    }
  }
  // A passphrase given that does not open the key kept is a new one the author sets, as push and
  // enable take it.
  common::SecretText passphrase;
  bool changed = false;
  if (w.has("--passphrase-stdin")) {
    if (auto f = take_passphrase(call.input, passphrase)) return fail(*f);
    const bool opens = kept && open_escrow(*kept, std::string_view(passphrase.data(), passphrase.size())).has_value();
    common::wipe_text(passphrase);
    if (!opens) {
      if (auto f = take_new_passphrase(call.input, passphrase)) return fail(*f);
      changed = kept.has_value();
      kept.reset();
    }
  }
  // A catalog older than one a computer saw, or none that opens, loses no book those computers saw.
  const std::vector<SeenElsewhere> elsewhere = load_seen(id);
  Catalog catalog;
  if (old) {
    catalog.generation = old->generation;
    catalog.books = std::move(old->books);
  }
  const std::vector<std::string> put_back = restore_seen_books(elsewhere, catalog);
  // The new catalog goes on above every generation seen, so no computer takes it for an old one.
  std::string aside;
  if (auto f = move_aside(aside)) return fail(*f);
  catalog.created_at_ms = common::now_ms();
  catalog.generation = std::max({label ? label->generation : 0, load_trust().generation, highest_seen(elsewhere)});
  const bool protected_key = kept || !passphrase.empty();
  std::optional<Failure> failure;
  if (kept) {
    failure = restore_escrow(*kept);
  } else if (!passphrase.empty()) {
    failure = save_escrow(id, std::string_view(passphrase.data(), passphrase.size()));
  }
  common::wipe_text(passphrase);
  if (!failure) failure = write_catalog(id, catalog);
  if (!failure) failure = save_identity(id);
  if (failure) return fail(*failure);
  here.state.syncing = true;
  std::erase_if(here.state.bases, [&](const auto& base) { return !catalog.find(base.second.lineage); });
  if (auto f = save_state(here.state)) return fail(*f);
  print_json({{"rebuilt", true},
              {"aside", aside},
              {"generation", catalog.generation},
              {"books_kept", catalog.books.size()},
              {"put_back", put_back},
              {"key_protected", protected_key},
              {"passphrase_changed", changed}});
  return 0;
}

int sync_restore(const Call& call) {
  Words w;
  Here here;
  if (auto f = begin(call, {"--passphrase-stdin"}, w, here)) return fail(*f);
  if (auto f = need_login()) return fail(*f);
  std::optional<Escrow> escrow;
  if (auto f = load_escrow(escrow)) return fail(*f);
  if (!escrow) {
    // The catalog says the key was kept wrapped: its file is gone, not never made.
    if (const auto label = catalog_label(); label && label->key_wrapped)
      return fail(Failure{"sync.key_file_missing",
                          "云上的钥匙文件 " + common::shown_path(account_dir() / "identity.json") +
                              " 不见了（这份备份设过取回口令）。在一直备份的那台电脑上输入取回口令再备份一次，它会把钥匙重新放回去。"});
    if (catalog_exists())
      return fail(Failure{"sync.no_escrow",
                          "云上的备份还没有设取回口令，这台电脑拿不到它的钥匙：先在原来那台电脑上设好口令，再回来取。"});
    return fail(Failure{"sync.not_enabled", "这个账号在云上没有备份可以取回。"});
  }
  const bool same = here.id && here.id->key_id == escrow->key_id;
  if (!same) {
    std::optional<Identity> opened;
    if (escrow->wrapped) {
      common::SecretText passphrase;
      if (!w.has("--passphrase-stdin"))
        return fail(Failure{"sync.passphrase_needed", "取回备份要输入开云备份时设的取回口令（--passphrase-stdin）。"});
      if (auto f = take_passphrase(call.input, passphrase)) {
        // Too short, or not text: no passphrase this backup took, so the wrong one.
        if (f->code == "sync.passphrase_short" || f->code == "sync.passphrase_unusable")
          return fail(Failure{"sync.wrong_passphrase", "取回口令不对，钥匙没有打开。"});
        return fail(*f);
      }
      opened = open_escrow(*escrow, std::string_view(passphrase.data(), passphrase.size()));
      common::wipe_text(passphrase);
      // A key file from before the check value cannot tell damage from a wrong passphrase.
      if (!opened && !escrow->checked)
        return fail(Failure{"sync.key_unopened",
                            "取回口令不对，或者云上的钥匙文件 " + common::shown_path(account_dir() / "identity.json") +
                                " 坏了（这份钥匙文件是旧版建的，分不出是哪一种）。检查口令再输一次；要是确定口令没错，在一直备份的那台电脑上输入取回口令再备份一次，它会把钥匙重新包好。"});
      if (!opened) return fail(Failure{"sync.wrong_passphrase", "取回口令不对，钥匙没有打开。"});
    } else {
      // A plain key is taken only from a backup that never kept its key wrapped, by a computer that
      // holds no key of its own: anything else is a key someone put there.
      const auto label = catalog_label();
      if (here.id) return fail(key_changed());
      if (load_trust().key_wrapped || (label && label->key_wrapped)) return fail(key_unwrapped());
      if (label && label->key_id != escrow->key_id) return fail(key_changed());
      // The catalog must open with this very key and must not say, inside its seal, that the key
      // was kept wrapped: a plain key planted beside a wrapped backup (its label changed too) fails
      // one or the other.
      std::optional<Catalog> sealed;
      if (catalog_exists()) {
        if (auto f = read_catalog(*escrow->plain, sealed); f && f->code == "sync.catalog_syncing") return fail(*f);
        if (!sealed) return fail(key_changed());
        if (sealed->key_wrapped) return fail(key_unwrapped());
      }
      opened = escrow->plain;
    }
    // A key this root held before stays beside the new one: nothing sealed with it is lost.
    if (here.id) {
      const fs::path old = common::root() / "backup" / ("identity." + here.id->key_id + ".json");
      if (auto s = common::rename_no_clobber(common::root() / "backup" / "identity.json", old); !s && s.error().errnum() != EEXIST)
        return fail(io_failure("留下旧的备份身份", s.error()));
      here.state.bases.clear();
    }
    if (auto f = save_identity(*opened)) return fail(*f);
    // A key taken up anew starts what this root has seen of its backup afresh.
    if (auto f = save_trust(Trust{0, "", opened->key_id, escrow->wrapped})) return fail(*f);
  }
  here.state.syncing = true;
  if (auto f = save_state(here.state)) return fail(*f);
  print_json({{"restored", !same}, {"key_id", escrow->key_id}});
  return 0;
}

int sync_catalog(const Call& call) {
  Words w;
  Here here;
  if (auto f = begin(call, {"--refresh"}, w, here)) return fail(*f);
  if (!here.id) {
    if (catalog_exists()) return fail(identity_missing());
    print_json({{"version", 1}, {"account", account_email()}, {"availability", "missing"}, {"books", Json::array()}});
    return 0;
  }
  Catalog catalog;
  if (auto f = open_catalog(*here.id, catalog, Seen::check)) return fail(*f);
  const auto local = library_books();
  Json books = Json::array();
  for (const auto& b : catalog.books) {
    Json paths = Json::array();
    for (const LocalBook* c : copies_of(local, b.project_id)) paths.push_back(c->path);
    books.push_back({{"lineage", b.lineage},
                     {"title", b.title},
                     {"state", b.state},
                     {"local_paths", std::move(paths)},
                     {"key_available", open_book_key(*here.id, b).has_value()},
                     {"updated_at_ms", b.updated_at_ms}});
  }
  print_json({{"version", 1},
              {"account", account_email()},
              {"availability", "ready"},
              {"updated_at_ms", common::now_ms()},
              {"enabled", here.state.syncing},
              {"books", std::move(books)}});
  return 0;
}

// --- pulling -------------------------------------------------------------------------------------

// Staging folders of pulls whose process is gone: what a killed pull was still writing.
void sweep_staging(const fs::path& projects_dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(projects_dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kStagingPrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + std::char_traits<char>::length(kStagingPrefix), nullptr, 10);
    if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    remove_tree(entry.path());
  }
}

// Books a killed pull had already put in place but not yet entered in the library.
void adopt_landed(const fs::path& projects_dir, const Catalog& catalog, std::vector<LocalBook>& books) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(projects_dir, ec)) {
    if (entry.is_symlink(ec) || !entry.is_directory(ec)) continue;
    if (!tessomar_project::setup::is_project_dir(entry.path())) continue;
    const bool listed = std::any_of(books.begin(), books.end(),
                                    [&](const LocalBook& b) { return common::same_components(b.path, entry.path()); });
    if (listed) continue;
    LocalBook b = local_book(entry.path(), "");
    if (!b.project_id) continue;
    const bool ours = std::any_of(catalog.books.begin(), catalog.books.end(),
                                  [&](const BookRecord& r) { return r.project_id == *b.project_id; });
    if (!ours) continue;
    (void)tessomar_workspace::register_meta_at(common::root(), entry.path(), *b.project_id, b.title);
    books.push_back(std::move(b));
  }
}

// A new book: written in full into a hidden folder, then given its name in one rename, and only
// then entered in the library. A pull killed on the way leaves no book that looks whole.
// A damaged file costs only itself: the rest of the book lands, and `landing` names it.
std::optional<Failure> land_new(const fs::path& projects_dir, const BookRecord& r, const Manifest& m, const Key& key,
                                std::string& landed_at, Landing& landing) {
  if (auto made = common::make_private_dirs(projects_dir); !made) return io_failure("建项目文件夹", made.error());
  const fs::path staging = projects_dir / (std::string(kStagingPrefix) + std::to_string(::getpid()) + "-" +
                                           common::uuid_v4().substr(0, 8));
  if (auto f = land_book(staging, m, key, landing)) {
    remove_tree(staging);
    return f;
  }
  const std::string stem = tessomar_project::safe_file_name(r.title);
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
    const fs::path target = projects_dir / common::pkg_dir_name(name);
    auto s = common::rename_no_clobber(staging, target);
    if (s) {
      landed_at = target.string();
      break;
    }
    if (s.error().errnum() != EEXIST && s.error().errnum() != ENOTEMPTY) {
      remove_tree(staging);
      return io_failure("放好「" + r.title + "」", s.error());
    }
  }
  if (auto s = tessomar_workspace::register_meta_at(common::root(), landed_at, r.project_id, r.title); !s)
    return io_failure("把「" + r.title + "」登记进书库", s.error());
  return std::nullopt;
}

struct PullCounts {
  std::uint64_t landed = 0, updated = 0, failed = 0;
};

// A copy whose every file came whole takes the cloud's head as its base. One that lacks a damaged
// file keeps the base it had: its next push must not take the missing file for one removed here.
// The line tells the cards kept twice the author has not been told of here (`told` gets them).
void pull_one(const Identity& id, LocalState& state, const BookRecord& r, const std::vector<LocalBook>& books,
              const fs::path& projects_dir, std::uint64_t bytes, PullCounts& counts, std::vector<Told>& told) {
  Json line{{"step", "pull_book"}, {"lineage", r.lineage}, {"title", r.title}, {"bytes", bytes}};
  const std::optional<Key> key = open_book_key(id, r);
  const auto say = [&](const char* status) {
    line["status"] = status;
    print_json(line);
  };
  // Only once the key has opened.
  const auto tell = [&](const std::vector<std::string>& damaged) {
    Json kept = Json::array();
    for (const KeptTold& k : untold_kept(state, r, *key, told)) kept.push_back(kept_item(Json::object(), k));
    if (!kept.empty()) line["conflicts"] = std::move(kept);
    if (!damaged.empty()) line["damaged"] = damaged;
  };
  const auto failed = [&](const char* status, const Failure& f) {
    ++counts.failed;
    line["error"] = {{"code", f.code}, {"message", f.message}};
    say(status);
  };
  if (!r.head) return failed("incomplete", Failure{"sync.on_in_flight", "这本书的第一趟上云还没走完。"});
  if (!key) return say("room_key_missing");
  std::optional<Manifest> m = manifest_at(*key, *r.head);
  if (!m) return failed("failed", Failure{"sync.blob_missing", "云上这本书的清单缺了或核验不过。"});
  const auto copies = copies_of(books, r.project_id);
  if (copies.empty()) {
    std::string at;
    Landing landing;
    if (auto f = land_new(projects_dir, r, *m, *key, at, landing)) return failed("failed", *f);
    if (landing.damaged.empty()) state.bases[at] = LocalBase{r.lineage, *r.head};
    line["path"] = at;
    tell(landing.damaged);
    ++counts.landed;
    return say("landed");
  }
  const char* status = "current";
  std::vector<std::string> damaged;
  for (const LocalBook* c : copies) {
    line["path"] = c->path;
    Scanned local;
    if (auto f = scan_book(c->path, *key, local)) return failed("failed", *f);
    const std::string local_head = head_of(*key, local.manifest);
    const bool mark = unfinished_update(c->path).has_value();
    if (local_head == *r.head && !mark) {
      state.bases[c->path] = LocalBase{r.lineage, *r.head};
      continue;
    }
    const auto base = state.bases.find(c->path);
    const bool known = base != state.bases.end() && base->second.lineage == r.lineage;
    if (!mark && ((known && base->second.head == *r.head) || sent_by_here(state, r))) {
      // Nothing new in the cloud (or only what this computer sent): what is here waits for the
      // next push.
      state.bases[c->path] = LocalBase{r.lineage, *r.head};
      if (std::string_view(status) == "current") status = "kept_local";
      continue;
    }
    std::optional<Manifest> was = known ? manifest_at(*key, base->second.head) : std::nullopt;
    note_left_beside(state, r.lineage, c->path, *key, was, local.manifest);
    const MergePlan plan = plan_merge(was ? &*was : nullptr, local.manifest, *m);
    Landing landing;
    if (auto f = merge_into(c->path, plan, local.manifest, *r.head, *key, beside_title, false, landing)) return failed("failed", *f);
    if (landing.damaged.empty()) state.bases[c->path] = LocalBase{r.lineage, *r.head};
    note_merge(state, r.lineage, landing,
               was ? kept_beside_elsewhere(*was, local.manifest, *m, *key) : std::vector<std::pair<std::string, std::string>>{},
               &plan);
    // Kept before the mark goes: a pull stopped before its end must not leave a file beside a card
    // unrecorded (the mark makes the next pull or push meet it again).
    if (!save_state(state)) finish_update(c->path);
    damaged.insert(damaged.end(), landing.damaged.begin(), landing.damaged.end());
    status = plan.local_changes ? "merged" : "updated";
  }
  // What killed writes left in each copy, once the merge has put its files in place.
  for (const LocalBook* c : copies) sweep_book(c->path);
  const std::string_view said(status);
  if (said == "updated" || said == "merged") ++counts.updated;
  tell(damaged);
  say(status);
}

int sync_pull(const Call& call) {
  Words w = read_words(call.words, 2, {"--all"}, {"--lineage"});
  if (w.failure) return fail(*w.failure);
  const auto lineage = w.value("--lineage");
  if (!w.operands.empty() || w.has("--all") == lineage.has_value())
    return fail(usage("sync pull 要 --all，或 --lineage <云端编号>。"));
  Here here;
  if (auto f = load_here(here)) return fail(*f);
  if (auto f = need_login()) return fail(*f);
  if (!here.id) return fail(catalog_exists() ? identity_missing() : not_enabled());
  std::optional<common::LockHandle> busy;
  if (auto f = lock_here(busy)) return fail(*f);
  sweep_leftovers();
  Catalog catalog;
  if (auto f = open_catalog(*here.id, catalog)) return fail(*f);
  if (lineage) {
    const BookRecord* r = catalog.find(*lineage);
    if (!r) return fail(Failure{"sync.not_in_cloud", "云上没有这本书：" + *lineage});
    if (r->state != "on") return fail(Failure{"sync.book_disabled", "「" + r->title + "」的云备份被关掉过。"});
  }
  auto projects_dir = tessomar_workspace::location::projects_dir_checked_at(common::root());
  if (!projects_dir) return fail(io_failure("找项目文件夹", projects_dir.error()));
  sweep_staging(*projects_dir);
  auto books = library_books();
  adopt_landed(*projects_dir, catalog, books);
  prune_kept(here.state, catalog);
  PullCounts counts;
  std::vector<Told> told;
  // What this run covers, first, so that the window can show how far it has come: the books it
  // pulls and the bytes their files hold. Each book's line then names its own bytes.
  std::map<std::string, std::uint64_t> bytes_of;
  std::uint64_t books_to_pull = 0, bytes_to_pull = 0;
  for (const auto& r : catalog.books) {
    if (lineage ? r.lineage != *lineage : r.state != "on") continue;
    ++books_to_pull;
    const std::optional<Key> key = r.head ? open_book_key(*here.id, r) : std::nullopt;
    const std::optional<Manifest> m = key ? manifest_at(*key, *r.head) : std::nullopt;
    std::uint64_t& bytes = bytes_of[r.lineage];
    if (m)
      for (const FileEntry& f : m->files) bytes += f.size;
    bytes_to_pull += bytes;
  }
  print_json({{"step", "pull_begin"}, {"books", books_to_pull}, {"bytes", bytes_to_pull}});
  for (const auto& r : catalog.books) {
    if (!lineage && r.state != "on" && backed_up_here(here.state, books, r)) {
      // Turned off on another computer: this computer's copy is no longer backed up.
      for (const LocalBook* c : copies_of(books, r.project_id))
        print_json({{"step", "pull_book"}, {"lineage", r.lineage}, {"title", r.title}, {"path", c->path},
                    {"status", "turned_off_elsewhere"}});
      continue;
    }
    if (lineage ? r.lineage != *lineage : r.state != "on") continue;
    pull_one(*here.id, here.state, r, books, *projects_dir, bytes_of[r.lineage], counts, told);
  }
  if (auto f = save_state(here.state)) return fail(*f);
  print_json({{"step", "pull_done"}, {"landed", counts.landed}, {"updated", counts.updated}, {"failed", counts.failed}});
  // Told once the window can take the whole run in.
  note_told(here.state, told);
  if (!told.empty()) (void)save_state(here.state);
  return 0;
}

}  // namespace

void back_up_after_save(const fs::path& book) {
  Here here;
  if (load_here(here) || need_running(here) || !account_signed_in()) return;
  const LocalBook b = local_book(book, "");
  if (!b.project_id) return;
  // A backup or pull that runs on this computer now covers this save, or the next save will.
  std::optional<common::LockHandle> busy;
  if (lock_here(busy)) return;
  // Nobody reads what an automatic backup says: what it would tell waits for the author's next
  // push or pull.
  Json answer;
  std::vector<Told> untold;
  if (auto f = push_books(here, b.project_id, true, answer, untold)) {
    std::cerr << "存好了，但这一趟没备份上云：" << f->message << "\n";
    return;
  }
  for (const Json& failed : answer["failed"])
    std::cerr << "存好了，但这一趟没备份上云：" << failed["error"]["message"].get<std::string>() << "\n";
  for (const Json& off : answer["turned_off_elsewhere"])
    std::cerr << "存好了，但「" << off["title"].get<std::string>() << "」的云备份在另一台电脑上关掉了，这台电脑上的改动没有备份上云。\n";
  if (answer["failed"].empty() && answer["held_back"].empty() && answer["committed"] != true)
    std::cerr << "存好了，但这一趟没备份上云：另一台设备刚好也在备份，下次保存时接着传。\n";
}

int sync_command(const Call& call) {
  arm_kill();
  const auto& w = call.words;
  const std::string verb = w.size() >= 2 ? w[1] : "";
  if (verb == "status") return sync_status(call);
  if (verb == "enable") return sync_enable(call);
  if (verb == "disable") return sync_disable(call);
  if (verb == "on") return sync_on(call);
  if (verb == "off") return sync_off(call);
  if (verb == "push") return sync_push(call);
  if (verb == "rebuild") return sync_rebuild(call);
  if (verb == "pull") return sync_pull(call);
  if (verb == "catalog") return sync_catalog(call);
  if (verb == "restore") return sync_restore(call);
  return fail(usage("sync 只认 status、enable、disable、on、off、push、rebuild、pull、catalog、restore。"));
}

}  // namespace tessomar_standin
