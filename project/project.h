#pragma once
// The in-memory handle on one project folder: what `.tessomar/project.yaml` and
// `.tessomar/tree.yaml` hold, the last walk of the folder, the last reconciliation of that walk
// with the stored tree, and caches of card and folder bodies.
//
// A handle is writable, read-only (set by the opener), or unusable (tree.yaml existed but could not
// be read at open; always read-only too, for the handle's life). Only a writable handle writes
// tree.yaml, and only under `.tessomar/tree.lock` while the file on disk still has the fingerprint
// the handle last read or wrote; otherwise the write is refused (report mode) or skipped (quiet
// mode) and the handle keeps working in memory. Read-only and unusable handles still reload and
// install in memory; structure-only operations refuse on them (`guard_structure_write`).
//
// Every tree operation ends in one of two ways: a structure-only change edits the record, calls
// `persist_tree` and then `rebuild`; a change of files on disk calls `reload_local` with the
// touched paths (conflicts with tree.yaml come back as report-mode errors).
//
// A handle is used by one thread at a time. Its caches are filled by const listing calls, so even
// const use must not be shared between threads. Only `scan_fs` (project/snapshot.h) runs elsewhere,
// without a handle.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/fs.h"
#include "common/result.h"
#include "common/shared_text.h"
#include "project/body_write.h"
#include "project/card_trash.h"
#include "project/cards.h"
#include "project/combine.h"
#include "project/leaf_record.h"
#include "project/reconcile.h"
#include "project/records.h"
#include "project/split_text.h"
#include "project/walk.h"

namespace tessomar_project {

namespace fs = std::filesystem;
using tessomar_common::Result;
using tessomar_common::Status;

// A folder's `_.md` as a background scan found it.
struct FolderBody {
  enum class Kind { text, none, unreadable };
  Kind kind = Kind::none;
  std::string text;  // for Kind::text
  bool operator==(const FolderBody&) const = default;
};
// Folder relative path -> its body state.
using FolderBodies = std::unordered_map<std::string, FolderBody>;

// Progress of a reload: called once with an empty `rel` and `done` 0 when the walk is known, then
// once per card file after its record is settled.
using Progress = std::function<void(std::string_view rel, std::size_t done, std::size_t total)>;

struct FsSnapshot;
// Recorded path -> (bytes, mtime) of a card record (project/snapshot.h).
using KnownLeaves = std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

// How long an install waits for the tree lock, and how long an explicit persist waits.
inline constexpr std::chrono::milliseconds kInstallLockWait{300};
inline constexpr std::chrono::seconds kPersistLockWait{5};

// `<root>/.tessomar/tree.yaml`.
fs::path tree_yaml(const fs::path& root);
// Whether `<root>/.tessomar/project.yaml` exists (any kind of entry, a dangling link included).
bool still_a_project(const fs::path& root);
// The tree lock of the project, waiting up to `limit`; a wait that runs out is an error of kind
// would_block, any other failure the system's error.
Result<tessomar_common::LockHandle> lock_tree_within(const fs::path& root, std::chrono::nanoseconds limit);

// The fingerprint of `<root>/.tessomar/tree.yaml` as it is on disk now; none when it does not exist.
Result<std::optional<std::string>> tree_yaml_at(const fs::path& root);
// Writes `t` to tree.yaml as the install of a reconciliation in report mode does: under the tree
// lock, only while the file still has the fingerprint `expected`. Returns the fingerprint of the
// bytes written. Any thread.
Result<std::string> write_tree_on_install(const fs::path& root, const TreeFile& t,
                                          const std::optional<std::string>& expected);
// `nodes` with the entries at or under each of `paths` replaced by what is on disk there now
// (`targets` are their absolute paths); with `unnamed` and `linked`, what was left out there is
// brought up to date the same way.
std::vector<walk::FsNode> rescanned(std::vector<walk::FsNode> nodes, const fs::path& root,
                                    const std::vector<std::string>& paths, const std::vector<fs::path>& targets,
                                    walk::Unnamed* unnamed = nullptr, walk::Linked* linked = nullptr);

// `root` with the "/"-separated pieces of `rel` appended. Fails when a piece is empty, ".", "..",
// holds a NUL byte, or when `rel` is absolute: such a path would leave the project.
Result<fs::path> abs(const fs::path& root, std::string_view rel);

namespace tree {
// A node's display title: the recorded title, else the last piece of `rel`, without its card
// extension for a card file.
std::string display_title(const NodeMeta* meta, std::string_view rel, bool is_dir);
}  // namespace tree

struct WritePhase;

class Project {
 public:
  // Opens the folder (kept exactly as given). Fails when project.yaml is missing or unreadable; a
  // tree.yaml that cannot be read gives an unusable, read-only handle with its reason.
  static Result<Project> open_impl(fs::path root, bool read_only);
  static Result<Project> open_impl_with(fs::path root, bool read_only, const Progress& progress);

  // Writes the metadata scaffold of a new project into `folder` without replacing anything there.
  static Status write_scaffold(const fs::path& folder, std::string_view title);
  // write_scaffold, then open_impl writable.
  static Result<Project> create(const fs::path& folder, std::string_view title);
  // Opens `<parent>/<title>.tessomar` or `<parent>/<title>.tsm`, whichever holds a project first;
  // else creates the latter. The flag is true when the project was created now.
  static Result<std::pair<Project, bool>> open_or_create_demo(const fs::path& parent, std::string_view title);

  // -- Taking in a view of the disk --------------------------------------------------------------
  // Walks the whole folder and takes the walk in, reading card files as needed.
  Status reload_with(const Progress& progress);
  // Reconciles the walk `nodes` with the record (using `scans` before reading, and reading only
  // when `reading_allowed`) and installs the result quietly, with what the walk left out for its
  // name and the links to folders it left out. On error nothing has changed but those lists.
  Status reload_from(std::vector<walk::FsNode> nodes, walk::Unnamed unnamed, tree::LeafScans scans,
                     FolderBodies folder_bodies, bool reading_allowed, const Progress& progress,
                     walk::Linked linked = {});
  // Rescans only the given relative paths (and what lies under them), then installs in report
  // mode. A path that would leave the project fails the call before anything changes. Card files
  // that `scans` describes (by relative path) are taken from there instead of being read again.
  Status reload_local(const std::vector<std::string>& paths, const tree::LeafScans& scans = {});
  // Reconciles the walk already held with the (edited) record and installs it quietly.
  Status rebuild();
  // reload_local({rel}) for a card file written on another thread, the reconciliation and the
  // write of tree.yaml done there as well (project/leaf_record.h): the copies the other thread
  // needs, to run (or skip) there once the card is written. None when the handle may not write
  // tree.yaml or the path would leave the project: finish with reload_local then.
  std::shared_ptr<LeafRecord> start_leaf_record(const std::string& rel);
  // Takes in a record started here: installs it when nothing changed the record since it was
  // started, else rescans the card file here (the outcome of reload_local). Waits for the other
  // thread when it has not finished. Nothing happens for a skipped record.
  Status finish_leaf_record(const std::shared_ptr<LeafRecord>& record);

  // -- Writing the record ------------------------------------------------------------------------
  // Writes `tree()` to tree.yaml; does nothing on a read-only or unusable handle.
  Status persist_tree();
  // Writes `t` to tree.yaml under the tree lock, only while the file still has this handle's
  // fingerprint. A write that landed is never reported as failed.
  Status write_tree_yaml(const TreeFile& t);
  // The fingerprint of tree.yaml as it is on disk now; none when it does not exist.
  Result<std::optional<std::string>> tree_yaml_now() const;
  // The refusal of structure-only operations on an unusable or read-only handle.
  Status guard_structure_write() const;

  // -- Listing and lookup (project/cards.cpp) ----------------------------------------------------
  // `skip` leaves every body empty and reads no file: a listing a window can show at once.
  enum class Bodies : std::uint8_t { read, skip };
  std::vector<model::Card> list_cards(Bodies bodies = Bodies::read) const;
  // The card texts read so far, keyed by node id with the sha256 they were read at. Another handle
  // of the same folder can adopt them: an entry is only used while its sha256 is the recorded one,
  // and an entry the adopting handle already holds is kept.
  // The texts are shared with the cards listed from them.
  using BodyCache = std::unordered_map<std::string, std::pair<Fingerprint, tessomar_common::SharedText>>;
  BodyCache take_body_cache();
  void adopt_body_cache(BodyCache cache);
  std::optional<model::Card> get_card(const std::string& id) const;
  // A card body through the body cache, keyed by the recorded sha256; never fails (empty text).
  tessomar_common::SharedText cached_body(const std::string& id, const fs::path& abs_path,
                                         const std::optional<Fingerprint>& sha256) const;
  // A folder's `_.md` text, from the folder-body cache or the disk; never fails (empty text).
  tessomar_common::SharedText folder_body(const tree::ResolvedNode& node) const;
  // The body on disk now, without any cache.
  Result<std::string> strict_body(const std::string& id) const;
  MetaStats meta_stats() const;
  // The card files `meta_stats` counts as uncounted (no count recorded), where each lies.
  std::vector<fs::path> uncounted_files() const;
  std::optional<fs::path> node_abs_path(const std::string& id) const;
  std::optional<std::string_view> node_rel_path(const std::string& id) const;
  // Rewrites recorded paths equal to `old_rel` or under it (in memory only; the caller persists).
  void repath(std::string_view old_rel, std::string_view new_rel);

  // -- Settings and work root (project/settings.cpp) ---------------------------------------------
  // `md`, `txt` or `typ`: the stored value when it is one of them, else `md`.
  std::string default_card_format() const;
  Status set_default_card_format(std::string_view format);
  Status set_author(const std::optional<std::string>& author);
  // Writes a new title to project.yaml, author and card format as they are, and takes it on.
  Status set_title(std::string_view title);
  Status set_work_root(const std::optional<std::string>& id);
  // The recorded work root while it names a resolved node.
  std::optional<std::string> work_root() const;

  // -- Combining and placing (project/combine.cpp) -----------------------------------------------
  // The cards `ids` (repeats dropped) in tree order, bodies read from disk. At least two distinct
  // cards, all card files of one folder; the first failure ends the gathering.
  Result<std::vector<split::CombineSource>> combine_sources(const std::vector<std::string>& ids) const;
  // The folder's own body first (when it is not blank), then its cards in tree order. Refuses an
  // empty folder and a folder holding folders.
  Result<std::vector<split::CombineSource>> folder_combine_sources(const std::string& folder_id) const;
  // Records on the combined card `id` the trash entries holding its sources and the fingerprint of
  // its body now. Best effort: nothing happens for no entries or an unknown card, and a record
  // that cannot be written is dropped again, leaving the combination without an undo.
  void record_combine_origin(const std::string& id, const std::vector<std::string>& entries);
  // Moves the node to `index` within its folder's order (to the end when `index` is past it) and
  // writes the tree, even when the place does not change. A structure-only operation.
  Status move_to_index(const std::string& id, std::size_t index);
  // Creates the combined card (caller's name, format and body) in the first ingredient's folder,
  // moves every source card to the trash, records the sources when all went, and puts the card at
  // the first source's former place; returns its id. When some sources could not be moved the
  // card stays, without an undo, and the error is marked landed.
  Result<std::string> write_combined(const std::vector<split::CombineSource>& ingredients, std::string_view name,
                               std::string_view format, std::string_view body);
  // The folder turned into one card named after it, in its place; the folder with everything in
  // it goes to the trash as one entry. A folder that cannot be moved leaves both, marked.
  Result<std::string> write_folder_combined(const std::string& folder_id, std::string_view format, std::string_view body);
  // Combined cards whose recorded sources are all still in the trash. Lists the trash only when
  // some card records sources.
  std::map<std::string, split::Undoable> restorable_combines() const;
  split::UndoCheck can_undo_combine(const std::string& id) const;
  // Brings the sources back from the trash in recorded order and returns their ids. The combined
  // card goes to the trash, or with `keep` stays under its name marked as changed after
  // combining. The record of the sources is dropped once restoring began, whatever the outcome.
  Result<std::vector<std::string>> undo_combine(const std::string& id, bool keep);

  // -- Splitting (project/split.cpp) -------------------------------------------------------------
  // Turns the card into a folder named after it, in its place, holding one new card per piece of
  // its text cut by `mode`, in the card's own format; the card goes to the trash. Returns the new
  // cards' ids in piece order. Folders, Typst cards and texts without a break point are refused
  // before anything is written. When the card could not be moved to the trash after the folder was
  // made, the error is marked landed.
  Result<std::vector<std::string>> split(const std::string& id, split::SplitMode mode);

  // -- Background rescan (project/snapshot.cpp) --------------------------------------------------
  // Recorded path -> (bytes, mtime) of every complete, non-lost card record.
  KnownLeaves known_leaves() const;
  // Takes in a background scan unless it is of another folder or older than a local reload.
  Status reconcile_with(FsSnapshot snapshot);

  // -- Node edits (project/edit_nodes.cpp) -------------------------------------------------------
  // Two protocols end these edits. A structure-only edit (status, order) copies the record, edits
  // it, persists and rebuilds; a failed persist puts the copy back and returns its error, and an
  // unusable or read-only handle refuses it before anything changes. A file edit (create, rename,
  // move) changes the disk first with steps that never overwrite, then rescans the touched paths;
  // a taken name rescans that one path and tries a fresh name, up to ops::kCollisionLimit times.
  // When the disk changed but the record could not follow, the error is marked landed
  // (project/errors.h); an unmarked error means nothing changed on disk. File edits run on read-only handles too:
  // their record then changes in memory only.

  // A new card (format md, txt or typ, trimmed and case-folded) or folder under `parent` (none: the
  // top level), named after `title` and appended to its folder; returns the new id. A card gets
  // the canonical body; a folder gets `_.md` only for a non-empty body.
  Result<std::string> add_card_fmt(const std::optional<std::string>& parent, std::string_view title,
                                   std::string_view body, bool is_folder, std::string_view format);
  Result<std::string> add_card(const std::optional<std::string>& parent, std::string_view title,
                               std::string_view body, bool is_folder);
  // A new node in the anchor's folder, placed right after the anchor.
  Result<std::string> add_card_after(const std::string& anchor, std::string_view title, std::string_view body,
                                     bool is_folder, std::string_view format);
  // Renames the file or folder after `title`, keeping its extension as written and the ids of
  // everything below it. A title that yields the current name leaves the file as it is. The node
  // shows `title` itself: where the name on disk cannot hold it (a character other systems refuse
  // in a file name, a name taken, a length cut), the record keeps it as the node's title.
  Status rename(const std::string& id, std::string_view title);
  // For each (id, title): the node shows that title, kept in the record where its name on disk
  // does not give it, dropped from the record where it does. One write of the record.
  Status keep_titles(const std::vector<std::pair<std::string, std::string>>& titles);
  // Sets the node's status, or clears it with none.
  Status set_status(const std::string& id, const std::optional<std::string>& status);
  // Swaps the node with the sibling `step` places away; a place outside the folder changes nothing.
  Status swap_sibling(const std::string& id, int step);
  Status move_up(const std::string& id);
  Status move_down(const std::string& id);
  // Places the node right before (or after) `anchor`, a node of the same folder.
  Status move_relative(const std::string& id, const std::string& anchor, bool after);
  // Moves the node into the folder `parent` (none: the top level), at the end of its children.
  // A folder never moves into itself or below itself.
  Status reparent(const std::string& id, const std::optional<std::string>& parent);
  // Places the node next to `anchor`, moving it into the anchor's folder first when needed.
  Status move_to_anchor(const std::string& id, const std::string& anchor, bool after);
  // A name for a child of `parent_id` (or "_root") that no node of the tree under that parent has
  // (other than `exclude`), files and folders alike, compared without card extensions. A file's
  // name ends in "." and `ext` exactly as given.
  std::string child_name(const std::string& parent_id, std::string_view title, bool is_folder,
                         const std::optional<std::string>& exclude, std::string_view ext) const;

  // -- Checked body writes (project/body_write.cpp) ----------------------------------------------
  // Writes the card's canonical text only while the file still holds the text whose fingerprint is
  // `baseline` (none: only while there is no file); every other state of the file is an outcome,
  // and the file is then left as it is. Errors: unknown id, a folder, a failed write.
  Result<ops::BodyWriteOutcome> set_body_checked(const std::string& id, std::string_view text,
                                                 const std::optional<std::string>& baseline);
  // Where the card's body file is, for ops::write_body_checked_at. Errors: unknown id, a folder.
  Result<ops::BodyTarget> body_target(const std::string& id) const;
  // The card's body as the file holds it now.
  Result<format::BodyRead> read_body_for_edit(const std::string& id) const;
  // The same, but none for an unknown id, a folder, or a cloud placeholder (never opened).
  std::optional<format::BodyRead> read_body_for_edit_if_local(const std::string& id) const;

  // -- Card trash (project/card_trash.cpp) -------------------------------------------------------
  // Moves the card or folder into the trash, notes its former place and drops the records of it
  // and everything below it; returns the entry name.
  Result<std::string> move_to_trash(const std::string& id);
  // 删进回收站 without the entry name (`delete` itself is a keyword).
  Status delete_node(const std::string& id);
  std::vector<restore::TrashItem> trash_list() const;
  // Moves the entry back to its former folder (in place: true), or to the top level when that
  // folder is gone (false), under a free name; returns the node's id.
  Result<std::pair<std::string, bool>> trash_restore(std::string_view entry);
  // Deletes one listed entry for good. Needs no open project.
  static Status trash_purge_one_at(const fs::path& root, std::string_view entry);
  // Deletes every entry it can and the meta files left without an entry; returns how many entries
  // went. Never fails. Needs no open project.
  static std::size_t trash_purge_all_at(const fs::path& root);

  // -- Sorting a folder (project/sort.cpp) -------------------------------------------------------
  // Sorts the children of `parent` (none: the top level) by name or by newest time, folders first;
  // returns the former order when it changed, none when it did not (nothing is then written).
  Result<std::optional<std::vector<std::string>>> sort_children(const std::optional<std::string>& parent,
                                                                bool by_time, bool descending);
  // Puts the children of `parent` in the order `wanted` (strangers and repeats dropped, children
  // it misses kept after it in their order); returns whether the order changed.
  Result<bool> set_order(const std::optional<std::string>& parent, const std::vector<std::string>& wanted);
  // Whether the node is a folder, by its resolved node, else its record.
  bool is_folder_node(const std::string& id) const;
  // (is folder, display title) of a node; (false, "") for an unknown id.
  std::pair<bool, std::string> name_key(const std::string& id) const;

  // -- State -------------------------------------------------------------------------------------
  const fs::path& root() const { return root_; }
  const std::string& id() const { return id_; }
  const std::string& title() const { return title_; }
  const std::optional<std::string>& author() const { return author_; }
  const std::optional<std::string>& stored_card_format() const { return default_card_format_; }
  const TreeFile& tree() const { return tree_; }
  const std::optional<std::string>& tree_fingerprint() const { return tree_fingerprint_; }
  const tree::Resolved& built() const { return built_; }
  // The latest walk: the installed one's, or a newer one whose install failed.
  const std::vector<walk::FsNode>& disk_nodes() const { return newer_walk_ ? *newer_walk_ : built_.nodes; }
  const std::optional<tessomar_common::Error>& tree_unusable() const { return tree_unusable_; }
  // The folders and card files the latest walk left out because their names are not UTF-8 text,
  // as shown to the author (walk::Unnamed).
  const walk::Unnamed& unnamed() const { return unnamed_; }
  // The links to folders the latest walk left out (walk::Linked).
  const walk::Linked& linked_folders() const { return linked_; }
  std::uint64_t local_changes() const { return local_changes_; }
  bool read_only() const { return read_only_; }

 private:
  Project() = default;
  // Reconciles `nodes` with the record in place, noting the changes in `rollback` when given.
  tree::Resolved reconcile(std::vector<walk::FsNode> nodes, const tree::LeafScans& scans, bool reading_allowed,
                           const Progress& progress, tree::Rollback* rollback);
  // Installs a reconciliation already made in the record, first writing the record to tree.yaml
  // when it changed and the handle may write. In report mode every reason the write did not
  // happen is an error; in quiet mode the reasons that leave the disk consistent (project gone,
  // lock taken, placeholder, changed elsewhere) install without writing. On error the record is
  // put back through `rollback` and nothing of the handle has changed. `resolved` is taken only
  // when it is installed.
  Status install(tree::Resolved& resolved, tree::Rollback& rollback, bool report);
  // Reconciles and installs, quietly or in report mode. With `keep_walk` a walk that could not be
  // installed stays the latest walk, which the next reconciliation starts from.
  Status reconcile_and_install(std::vector<walk::FsNode> nodes, const tree::LeafScans& scans,
                               bool reading_allowed, const Progress& progress, bool report, bool keep_walk = false);
  // Writes `t` to tree.yaml under the tree lock while the file still has this handle's fingerprint,
  // with the wait and the sentences of `phase` (project/persist.cpp); with `report` false the
  // reasons that leave the disk consistent skip the write without an error.
  Status write_phase(const TreeFile& t, const WritePhase& phase, bool report);
  // Waits for the record started on another thread and, when it wrote tree.yaml, takes the new
  // fingerprint (the record itself is then rescanned when it is finished).
  void settle_leaf_record();
  // The end of every structure-only edit: `edit` changes the record, which is then persisted, or
  // put back as it was when the write fails; then the view is rebuilt.
  Status commit_tree_edit(const std::function<void(TreeFile&)>& edit);
  // The end of a file edit whose disk change failed to be recorded: rescans `paths` once more
  // (outcome ignored) and returns `first` marked landed.
  tessomar_common::Error landed_but(tessomar_common::Error first, const std::vector<std::string>& paths);
  // Records a move already made on disk: repath, persist, rescan both paths; marked on failure.
  Status record_move(const std::string& old_rel, const std::string& new_rel);
  // A name collision on disk at `rel`: rescans that path; when the tree still lists nothing
  // there, adds `name` to `blocked` so that the next pick avoids it.
  Status collided(const std::string& rel, const std::string& name, bool is_folder, std::vector<std::string>& blocked);
  // The live record at `rel`, after a rescan.
  std::optional<std::string> live_id_at(std::string_view rel) const;
  // rename and reparent alike: moves the node to a free name under `parent_id`/`parent_rel`.
  Status move_node(const std::string& id, const std::string& parent_id, const std::string& parent_rel,
                   std::string_view title, const char* failure, const char* storm);

  fs::path root_;
  std::string id_;
  std::string title_;
  std::optional<std::string> author_;
  std::optional<std::string> default_card_format_;
  TreeFile tree_;
  std::optional<std::string> tree_fingerprint_;
  tree::Resolved built_;
  std::optional<std::vector<walk::FsNode>> newer_walk_;  // a walk whose install failed, see disk_nodes()
  // id -> (sha256 it was read under, decoded text)
  mutable BodyCache body_cache_;
  // folder rel -> body text, filled only from background scans
  std::unordered_map<std::string, tessomar_common::SharedText> folder_body_cache_;
  std::optional<tessomar_common::Error> tree_unusable_;
  walk::Unnamed unnamed_;
  walk::Linked linked_;
  std::uint64_t local_changes_ = 0;
  // Bumped by every install and every write of tree.yaml: a record started on another thread is
  // installed only while this has not moved.
  std::uint64_t revision_ = 0;
  // The last record started on another thread, until it is taken in or settled.
  std::shared_ptr<LeafRecord> leaf_record_;
  bool read_only_ = false;
};

}  // namespace tessomar_project
