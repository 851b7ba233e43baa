#pragma once
// A project's lexical search index, kept by the stand-in companion in `.tessomar/search/`: for every
// card (and every folder's own text, `_.md`, as the folder's) its place in the tree, title, the
// titles and ids of the folders above it, the key its text was read under, the text, the stamp of
// its file then, and a signature of the characters it holds (lexical_files.h has the layout). A
// query takes the cards whose signature admits it and confirms each in its text, so the hits are
// exactly the places a plain scan of the texts finds (index_match.h), in tree order. A query of one
// character that most cards hold (a comma, say) takes each card's count from the build's lists of
// characters instead, and reads only the texts it cuts places from.
//
// The index follows tree.yaml, which the application writes after it looked at the folder: a card
// changed or removed on disk since may still be in the index as it was. So before a card holding
// the query is answered, its file is stated: a card whose file is gone is left out, and one whose
// file changed is read and searched again as it is now (unless the caller asks for the cards as
// recorded, Fresh::recorded).
//
// A build from nothing reads the cards on every core, fills a fresh folder and swaps it in with one
// rename, so no reader sees half a build; every file carries the build's id, and a reader that
// opened across a swap notices and opens again. Writers (updates and builds) take the project's
// index lock in turn; readers take none, as nothing they have opened changes under them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "companion/index_catalog.h"
#include "companion/index_match.h"
#include "companion/lexical_files.h"
#include "project/hit.h"

namespace tessomar_standin::lexical {

// The index's folder, kIndexFolder in the project's folder kIndexBase: `<root>/.tessomar/search`.
inline constexpr const char* kIndexBase = ".tessomar";
inline constexpr const char* kIndexFolder = "search";
fs::path index_dir(const fs::path& root);

struct Refreshed {
  std::size_t cards = 0;    // cards indexed now
  std::size_t read = 0;     // card files read by this refresh
  std::size_t dropped = 0;  // entries of cards that are gone
  bool rebuilt = false;     // built from nothing
};

// The tree record, read when first asked for.
class CatalogJob {
 public:
  explicit CatalogJob(fs::path root) : root_(std::move(root)) {}
  // Reads the record once; the catalog stays owned by the job.
  tessomar_common::Result<const Catalog*> get();

 private:
  fs::path root_;
  std::optional<tessomar_common::Result<Catalog>> result_;
};

// A card holding a query, with its places there. The views point into the open index.
struct Found {
  std::string_view card_id;
  std::string_view title;
  std::string_view ancestors;  // the folder titles as a JSON array, shared by the cards of a folder
  std::vector<Match> matches;
  // How many places the card holds: as many as `matches`, or, for a search that wants no places,
  // all of them counted with none of `matches` made.
  std::size_t places = 0;
};

// What a search gives for each card holding the query: its places, or only how many there are.
enum class Want { places, counts };

// Whether a search states each card holding the query before it answers it (a file gone is left
// out, one changed is searched as it is now), or takes the cards as tree.yaml records them: for a
// caller that follows the folder itself, has every change it sees recorded in tree.yaml before it
// asks, and asks again after each. Stating costs a path lookup a card, most of a query every card
// holds.
enum class Fresh { stated, recorded };

// The folder titles of Found::ancestors, read once for each folder.
class FolderTitles {
 public:
  const std::vector<std::string>& of(std::string_view ancestors);

 private:
  std::unordered_map<const char*, std::vector<std::string>> read_;
};

class Index {
 public:
  // The index of the project at `root`, first brought up to date with tree.yaml: built from
  // nothing when it is missing, damaged, of another layout or far behind; otherwise only the cards
  // whose key changed are read again. Cards keyed by their file's size and time (a folder's own
  // text, a card recorded without a fingerprint) are looked at even when tree.yaml is unchanged. Errors: not a project, tree.yaml unreadable, the index
  // cannot be written.
  static tessomar_common::Result<Index> open_current(const fs::path& root, Refreshed* report = nullptr);

  // How many cards the index lacks or holds in an older state, plus the entries of cards that are
  // gone; all cards when there is no index. Reads only.
  static tessomar_common::Result<std::uint64_t> missing(const fs::path& root);

  // The places of `query` in tree order, at most `limit`; with `scope`, only in cards below that
  // folder (and in its own text), which must exist. An empty query finds nothing.
  tessomar_common::Result<std::vector<tessomar_project::model::Hit>> find(std::string_view query,
                                                                         const std::optional<std::string>& scope,
                                                                         std::size_t limit) const;
  // The search behind find(), on every core, for a caller that writes the places out itself. The
  // cards are cut into runs, numbered in tree order; `take(run, card)` is called on a worker thread
  // for each card of a run holding the query, in tree order within the run, with at most `limit`
  // places in each run, and never for two cards of one run at once. Only the first `limit` places
  // in tree order are the answer, which the caller cuts. With Want::counts a card's places are
  // only counted (Found::places), which costs no snippet (and, for a query of one character most
  // cards hold, no text), and `limit` is the number of cards.
  tessomar_common::Status search(std::string_view query, const std::optional<std::string>& scope,
                                 std::size_t limit, Want want,
                                 const std::function<void(std::size_t run, Found& card)>& take,
                                 Fresh fresh = Fresh::stated) const;
  // How many runs search() cuts the cards into.
  std::size_t runs() const;
  // The text of the card `card_id` as a search reads it: the index's copy, or the file read again
  // when it changed since; none when the index has no such card or its file is gone.
  std::optional<std::string> text_of(std::string_view card_id) const;

 private:
  Index(IndexFiles files, fs::path root) : files_(std::move(files)), root_(std::move(root)) {}
  std::string_view stamp() const { return files_.text(files_.header().stamp); }

  // Brings the index to `catalog` while holding the index lock; false (nothing changed) when so
  // much changed, or so much of data.bin is garbage, that building from nothing is quicker.
  // `dir` is the index's folder this index was read from and `base` the folder it is in, both
  // held open from the root: every file is read and written through them.
  tessomar_common::Result<bool> update(const tessomar_common::Folder& base, const tessomar_common::Folder& dir,
                                       const fs::path& root, CatalogJob& catalog, const std::string& stamp,
                                       Refreshed& report);
  // The update when tree.yaml differs from the index's copy only in the fingerprints `changes`:
  // only those cards, and the cards keyed by their stat, are looked at again, and the cards file
  // is written from the old one with their records changed. False when that cannot be done so.
  tessomar_common::Result<bool> rekey(const tessomar_common::Folder& base, const tessomar_common::Folder& dir,
                                      const fs::path& root, const std::vector<Rekeyed>& changes,
                                      const MappedFile& tree, const std::string& stamp, Refreshed& report);

  IndexFiles files_;
  fs::path root_;
};

// Builds the index of the catalog from nothing and swaps it in (lexical_build.cpp); the catalog is
// read on the way. The caller holds the index lock, so any folder another build left behind is
// one whose process died, and goes.
tessomar_common::Status build_index(const fs::path& root, CatalogJob& catalog, const std::string& stamp);

}  // namespace tessomar_standin::lexical
