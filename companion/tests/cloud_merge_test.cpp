// How a book here and its copy in the cloud come together, file by file, against the state both
// last shared: one table of the cases a card can be in.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "companion/cloud_merge.h"

namespace {

using tessomar_standin::cloud::FileEntry;
using tessomar_standin::cloud::Manifest;
using tessomar_standin::cloud::MergePlan;
using tessomar_standin::cloud::plan_merge;
using Names = std::vector<std::string>;

// "path=blob" entries for files, "path/" for folders.
Manifest manifest(const Names& entries) {
  // Builds one side's state from the short table form: "a.md=1" gives a file with path "a.md" and
  // blob "1". The middle field is 1 for every file, so cases differ only by path and blob.
  Manifest m;
  for (const std::string& p : entries) {
    // Folders are sorted out first, so they need no "="; "old/deep/" is stored as "old/deep". An
    // entry must not be empty, as back() has no character to give then.
    if (p.back() == '/') {
      m.dirs.push_back(p.substr(0, p.size() - 1));
      continue;
    }
    // The first "=" splits the entry, so a path cannot contain one. Without any, npos + 1 wraps to
    // 0 and the whole entry becomes both path and blob.
    const auto eq = p.find('=');
    m.files.push_back(FileEntry{p.substr(0, eq), 1, p.substr(eq + 1)});
  }
  return m;
}

// The way back from manifest(), so that a plan's files compare directly with the table's strings.
// Order is kept and therefore checked too.
Names paths(const std::vector<FileEntry>& files) {
  Names out;
  for (const FileEntry& f : files) out.push_back(f.path + "=" + f.blob);
  return out;
}

// Rows fill these fields by position, and most share one type: swapping two fields here still
// compiles but changes what every row means.
struct Case {
  const char* what;
  // A known but empty base must be written Names{}; a bare {} would make the optional empty, which
  // means not known.
  std::optional<Names> base;  // none: not known
  Names local, remote;
  // Files in take and beside carry blobs, the rest are bare paths. Folder order counts: "new" is
  // made before "new/inner", while "old/deep" is dropped before "old".
  Names take, remove, beside, make_dirs, drop_dirs;
  // True where this side departed from the base and the cloud did not do the same, even if the
  // cloud's text wins: a card removed here and changed there is taken back, yet the flag is true.
  bool local_changes;
};

TEST(CloudMerge, EachSideKeepsItsChangesAndACardChangedOnBothKeepsBoth) {
  // A rename shows only as an equal blob under another path. With x.md=1 in the base, p.md=1 here
  // and q.md=1 in the cloud, q.md is taken and p.md removed. Rows without a base expect no
  // removals, since a missing card cannot be told from one newly added.
  const Case cases[] = {
      {"nothing changed", Names{"a.md=1"}, {"a.md=1"}, {"a.md=1"}, {}, {}, {}, {}, {}, false},
      {"changed in the cloud only", Names{"a.md=1"}, {"a.md=1"}, {"a.md=2"}, {"a.md=2"}, {}, {}, {}, {}, false},
      {"changed here only", Names{"a.md=1"}, {"a.md=2"}, {"a.md=1"}, {}, {}, {}, {}, {}, true},
      {"the same change on both", Names{"a.md=1"}, {"a.md=2"}, {"a.md=2"}, {}, {}, {}, {}, {}, false},
      {"changed on both", Names{"a.md=1"}, {"a.md=2"}, {"a.md=3"}, {}, {}, {"a.md=3"}, {}, {}, true},
      {"different cards on each side", Names{"x.md=1", "y.md=1", "z.md=1"}, {"x.md=2", "y.md=2", "z.md=1"},
       {"x.md=3", "y.md=1", "z.md=3"}, {"z.md=3"}, {}, {"x.md=3"}, {}, {}, true},
      {"new in the cloud", Names{}, {}, {"n.md=1"}, {"n.md=1"}, {}, {}, {}, {}, false},
      {"new here", Names{}, {"n.md=1"}, {}, {}, {}, {}, {}, {}, true},
      {"added on both with other texts", Names{}, {"n.md=1"}, {"n.md=2"}, {}, {}, {"n.md=2"}, {}, {}, true},
      {"removed in the cloud, unchanged here", Names{"a.md=1"}, {"a.md=1"}, {}, {}, {"a.md"}, {}, {}, {}, false},
      {"removed here, unchanged in the cloud", Names{"a.md=1"}, {}, {"a.md=1"}, {}, {}, {}, {}, {}, true},
      {"removed in the cloud, changed here", Names{"a.md=1"}, {"a.md=2"}, {}, {}, {}, {}, {}, {}, true},
      {"removed here, changed in the cloud", Names{"a.md=1"}, {}, {"a.md=2"}, {"a.md=2"}, {}, {}, {}, {}, true},
      {"the tree record changed on both keeps this computer's",
       Names{".tessomar/tree.yaml=1"}, {".tessomar/tree.yaml=2"}, {".tessomar/tree.yaml=3"}, {}, {}, {}, {}, {}, true},
      {"an attachment changed on both keeps both", Names{"图/a.png=1"}, {"图/a.png=2"}, {"图/a.png=3"}, {}, {},
       {"图/a.png=3"}, {}, {}, true},
      {"no base: what differs keeps both, what one side has stays", std::nullopt, {"a.md=1", "b.md=1"},
       {"a.md=2", "c.md=1"}, {"c.md=1"}, {}, {"a.md=2"}, {}, {}, true},
      {"no base: the same on both", std::nullopt, {"a.md=1"}, {"a.md=1"}, {}, {}, {}, {}, {}, false},
      {"folders made and removed in the cloud", Names{"old/", "old/deep/", "kept/"}, {"old/", "old/deep/", "kept/"},
       {"kept/", "new/", "new/inner/"}, {}, {}, {}, {"new", "new/inner"}, {"old/deep", "old"}, false},
      {"a folder removed here stays removed", Names{"gone/"}, {}, {"gone/"}, {}, {}, {}, {}, {}, true},
      {"renamed to two names: the cloud's name stands", Names{"x.md=1"}, {"p.md=1"}, {"q.md=1"}, {"q.md=1"}, {"p.md"}, {},
       {}, {}, true},
      {"renamed here, moved into a folder in the cloud", Names{"x.md=1", "新章/"}, {"p.md=1", "新章/"},
       {"新章/x.md=1", "新章/"}, {"新章/x.md=1"}, {"p.md"}, {}, {}, {}, true},
      {"renamed here, renamed in the cloud and kept twice there", Names{"x.md=1"}, {"p.md=1"}, {"x.md=2", "q.md=1"},
       {"q.md=1", "x.md=2"}, {"p.md"}, {}, {}, {}, true},
      {"two cards alike, one renamed on each side: both stay", Names{"x.md=1", "y.md=1"}, {"p.md=1", "y.md=1"},
       {"x.md=1", "q.md=1"}, {"q.md=1"}, {"y.md"}, {}, {}, {}, true},
      {"no base: folders of both sides stay", std::nullopt, {"mine/"}, {"theirs/"}, {}, {}, {}, {"theirs"}, {}, true},
  };
  for (const Case& c : cases) {
    // Kept in a named variable because plan_merge gets a pointer to it; a null pointer stands for
    // a base not known.
    const std::optional<Manifest> base = c.base ? std::optional(manifest(*c.base)) : std::nullopt;
    const MergePlan plan = plan_merge(base ? &*base : nullptr, manifest(c.local), manifest(c.remote));
    // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which one
    // failed.
    EXPECT_EQ(paths(plan.take), c.take) << c.what;
    EXPECT_EQ(plan.remove, c.remove) << c.what;
    EXPECT_EQ(paths(plan.beside), c.beside) << c.what;
    EXPECT_EQ(plan.make_dirs, c.make_dirs) << c.what;
    EXPECT_EQ(plan.drop_dirs, c.drop_dirs) << c.what;
    EXPECT_EQ(plan.local_changes, c.local_changes) << c.what;
  }
}

}  // namespace

// A card moved on one side (renamed, or into another folder) and changed on the other where it
// was: both texts stay, and the pair is named so that it is told; a move with no change against it,
// or a change with no move, names none.
TEST(CloudMerge, AMoveAgainstAChangeNamesThePair) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* what;
    Names base, local, remote;
    // Each pair is the old path, then the new one. The first list is for moves made in the cloud
    // against a change here, the second for the reverse: x.md=2 here and p.md=1 in the cloud, from
    // x.md=1, gives x.md, p.md in moved_there.
    Pairs moved_there, moved_here;
  } cases[] = {
      {"renamed in the cloud, changed here", {"x.md=1"}, {"x.md=2"}, {"p.md=1"}, {{"x.md", "p.md"}}, {}},
      {"moved into a folder in the cloud, changed here", {"x.md=1"}, {"x.md=2"}, {"新章/x.md=1", "新章/"},
       {{"x.md", "新章/x.md"}}, {}},
      {"renamed here, changed in the cloud", {"x.md=1"}, {"p.md=1"}, {"x.md=2"}, {}, {{"x.md", "p.md"}}},
      {"renamed in the cloud only", {"x.md=1"}, {"x.md=1"}, {"p.md=1"}, {}, {}},
      {"renamed on both alike", {"x.md=1"}, {"p.md=1"}, {"p.md=1"}, {}, {}},
      {"renamed to two names: one move, no pair", {"x.md=1"}, {"p.md=1"}, {"q.md=1"}, {}, {}},
      {"renamed here, while the cloud renamed it and kept a change at the old place", {"x.md=1"}, {"p.md=1"},
       {"x.md=2", "q.md=1"}, {}, {}},
      {"changed here, removed in the cloud", {"x.md=1"}, {"x.md=2"}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const Manifest base = manifest(c.base);
    const MergePlan plan = plan_merge(&base, manifest(c.local), manifest(c.remote));
    // Both lists are checked in every row, so a pair reported for the wrong side fails as well as
    // a missing one.
    EXPECT_EQ(plan.moved_there, c.moved_there) << c.what;
    EXPECT_EQ(plan.moved_here, c.moved_here) << c.what;
  }
}
