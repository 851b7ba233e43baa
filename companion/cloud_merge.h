#pragma once
// How a book on this computer and its copy in the cloud come together, file by file, against the
// state both last shared (the base: the cloud's head this computer last pulled or pushed).
//
// A file changed on one side only takes that side: the cloud's change comes in, this computer's
// stays for the next push. A file changed on both sides keeps both: this computer's text stays in
// place and the cloud's goes into a new file beside it. A file removed on one side and unchanged on
// the other is removed; removed on one side and changed on the other, the changed text stays. The
// project records under `.tessomar/` never get a second copy: changed on both sides, this
// computer's stays, and the project's own reconciliation takes in the cards the other side added.
// Without a base nothing counts as unchanged: files only one side has are kept, and files that
// differ keep both.
//
// A pure function: no I/O.

#include <string>
#include <vector>

#include "companion/cloud_book.h"

namespace tessomar_standin::cloud {

struct MergePlan {
  // The cloud's version is written in place: new there, or changed there only.
  std::vector<FileEntry> take;
  // Removed in the cloud and unchanged here; and this computer's copy of a card both sides moved
  // to places of their own (the cloud's move stands).
  std::vector<std::string> remove;
  // Changed on both sides: this computer's file stays, the cloud's version goes beside it.
  std::vector<FileEntry> beside;
  // Folders new in the cloud, parents first.
  std::vector<std::string> make_dirs;
  // Folders the cloud removed that this computer did not change, deepest first; each is removed
  // only when it is empty by then.
  std::vector<std::string> drop_dirs;
  // This computer holds something the cloud lacks (its own changes, kept for the next push).
  bool local_changes = false;
  // The structure file the book ends with does not list every card the merge leaves on disk.
  bool structure_short = false;
  // A card one side moved (renamed, or into another folder) while the other changed it where it
  // was: both stay, the changed text at the old place and the old text at the new one, a card kept
  // twice as (card at the old place, file at the new place). `moved_there`: the cloud moved it;
  // `moved_here`: this computer did, so the file at the new place holds this computer's text.
  std::vector<std::pair<std::string, std::string>> moved_there;
  std::vector<std::pair<std::string, std::string>> moved_here;

  // Nothing of the cloud's comes in.
  bool brings_nothing() const { return take.empty() && remove.empty() && beside.empty() && make_dirs.empty() && drop_dirs.empty(); }
};

// `base` is none when the state both last shared is not known.
MergePlan plan_merge(const Manifest* base, const Manifest& local, const Manifest& remote);

}  // namespace tessomar_standin::cloud
