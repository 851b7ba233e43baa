#pragma once
// What of a book travels to the backup, and how it comes back.
//
// Travels: every regular file of the book folder byte for byte (cards, attachments, `.ignore`),
// its empty folders, and of `.tessomar/` only the project records `project.yaml` and `tree.yaml`
// and the card trash (`trash/`, `trash-meta/`). Stays on this computer: the rest of `.tessomar/`
// (the version timeline `history/`, `snapshots/`, the search index, locks, room and collaboration
// files, this backup's own marks), symbolic links, names that are not UTF-8, files a safe write
// left half-made (`<name>.<pid>.<n>.tmp`, the one temporary form of common/fs.h), and attachments
// over the per-file limit (cards and records always travel, whatever their size).
//
// A book's state in the cloud is its manifest: the sorted folders and files with their sizes and
// blob names, itself stored as a blob whose name is the book's head.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "companion/cli.h"
#include "companion/cloud_seal.h"

namespace tessomar_standin::cloud {

namespace fs = std::filesystem;

struct MergePlan;

struct FileEntry {
  std::string path;  // "/"-separated, relative to the book folder
  std::uint64_t size = 0;
  std::string blob;
};

struct Manifest {
  std::vector<std::string> dirs;
  std::vector<FileEntry> files;

  std::string text() const;
  static std::optional<Manifest> parse(std::string_view text);
};

struct Scanned {
  Manifest manifest;
  std::vector<std::string> skipped;  // attachments over the limit, names that are not text, files no book holds, links
  // Paths whose content could not be known in this scan: a link, or a name that changed between
  // its listing and its opening (a folder swapped for a link a moment, a file removed meanwhile).
  std::vector<std::string> in_doubt;
};

// Reads the book at `root` as the backup sees it, through the folder held from `root`: every
// folder below is opened from the one above without following a link, so what is read is the
// book's own file or nothing. `each` gets every travelling file's blob name and bytes as they are
// read (to upload them); a failure it returns ends the scan with that failure.
// With `base` (the state the cloud holds), a removal from it seen only at a path in doubt is looked
// at again, up to three times in all; what is still in doubt then keeps the base's entries, so a
// folder that was briefly no folder never reads as emptied. A book that reads with no file of the
// author's where the base had some, while its structure file still names cards, is in doubt
// as a whole: sync.book_in_doubt, and nothing of it should be sent.
using EachFile = std::function<std::optional<Failure>(const std::string& blob, const std::string& bytes)>;
std::optional<Failure> scan_book(const fs::path& root, const Key& book_key, Scanned& out, const EachFile& each = {},
                                 const Manifest* base = nullptr);

// The head the manifest is stored under.
std::string head_of(const Key& book_key, const Manifest& manifest);

// What a landing or a merge did beyond the plain files: the cloud's version of a card changed on
// both sides, put beside this computer's (card path, path of the new file), and the files whose
// content in the cloud is missing or fails its check, which were left as they were here.
struct Landing {
  std::vector<std::pair<std::string, std::string>> beside;
  std::vector<std::string> damaged;
};

// Writes the files and folders of `manifest` into the new folder `dest`, each checked against its
// blob name. A missing or damaged blob costs only its file, which is listed in `out.damaged`; the
// landing fails on a write that fails, and when the project record itself is damaged (the caller
// removes `dest`). `dest` is the caller's own until it names it: once this returns, every file is
// on stable storage (one flush of the volume for the whole book).
std::optional<Failure> land_book(const fs::path& dest, const Manifest& manifest, const Key& book_key, Landing& out);

// Names the file that holds the cloud's version beside a card of the title given.
using BesideTitle = std::function<std::string(std::string_view title)>;

// Brings the cloud's side of `plan` (companion/cloud_merge.h) into the book at `root`. Every blob
// it needs is fetched and checked before the first file changes; those that fail are listed in
// `out.damaged` and their files left as they are here. With `damage_stops`, any such blob ends the
// merge before anything changed (sync.blob_missing). The cloud's version of a card changed on both
// sides becomes a new card right after it, named by `beside_title`. Folders are made and files
// written only below `root`, never through a link. While it works the book carries the mark
// `.tessomar/cloud-pull.json` naming `head` (and the heads of earlier merges that were stopped), so
// that a book left half merged is never taken for a whole one (the status lists it as not
// checkable, and the next pull or push merges it again, which finishes what was left).
// `local` is the scan of the book the plan was made from. The mark stays until the caller, having
// recorded what the merge kept twice, calls finish_update: a merge stopped before that is met again.
std::optional<Failure> merge_into(const fs::path& root, const MergePlan& plan, const Manifest& local, const std::string& head,
                                  const Key& book_key, const BesideTitle& beside_title, bool damage_stops, Landing& out);
// The files beside cards that a merge stopped halfway already wrote: (card, file beside it) for each
// card `plan` (made toward the head the stopped merge was landing) keeps twice whose cloud text a
// file of `local` in its folder already holds. Recorded before anything else meets the book, so a
// later merge toward a newer head, which puts a newer text beside the card, leaves neither file
// untold nor pushed as an ordinary card.
std::vector<std::pair<std::string, std::string>> beside_left_by(const MergePlan& plan, const Manifest& local,
                                                                const Key& book_key);
// The cards another computer kept beside its own when both changed them, as a merge from `base` (the
// state this computer last shared) to `remote` brings them in: (card, file beside it) for each file
// new in the cloud since `base` that holds this computer's text of a card next to it that the cloud
// changed. `local` is this computer's scan before that merge. Each is found once: after the merge
// the cloud's state is the base.
std::vector<std::pair<std::string, std::string>> kept_beside_elsewhere(const Manifest& base, const Manifest& local,
                                                                      const Manifest& remote, const Key& book_key);

// Takes the mark of a merge off the book once what it did is recorded.
void finish_update(const fs::path& root);
// The heads of every merge into the book that was stopped before it finished, in order.
std::vector<std::string> unfinished_heads(const fs::path& root);
// The head a half-finished update was landing, when the book carries the mark.
std::optional<std::string> unfinished_update(const fs::path& root);

// Removes the temporary files that safe writes killed before their rename left in the book: beside
// its cards and files and in the records of `.tessomar/` that travel, and the merge's mark. Only
// those whose writer no longer runs go (a save of the window's, or any other live writer, keeps
// its own), and a file of the author's that merely looks like one stays.
void sweep_book(const fs::path& root);

// Removes the folder and everything in it, never following a link out of it.
void remove_tree(const fs::path& dir);

}  // namespace tessomar_standin::cloud
