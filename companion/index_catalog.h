#pragma once
// The cards a project's search index covers, as `.tessomar/tree.yaml` records them: every card file
// that is not marked lost and is reachable from the top of the tree, and every such folder's own
// text (`_.md`, under the folder's id and title, before what the folder holds), in tree order, with
// the titles and ids of the folders above it. Each card carries the recorded fingerprint of its bytes, so the
// index reads again only the cards whose fingerprint changed since it last read them.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"

namespace tessomar_standin::lexical {

namespace fs = std::filesystem;

// The folders above a card; every card of one folder shares its place. A folder's own text has a
// place of its own: the titles above the folder, and the ids with the folder's own last.
struct Place {
  std::vector<std::string> titles;  // outermost first
  std::vector<std::string> ids;
  std::string titles_json;  // the titles as a JSON array, as the index stores them
  // The ids between unit separators (U+001F), so that a scope test is one search for "\x1f<id>\x1f".
  std::string ids_text;
};

struct CatalogCard {
  std::string id;
  std::string rel;  // the recorded path; checked when the card is read
  std::string title;
  std::size_t place = 0;  // in Catalog::places
  // What changes when the card's bytes change: the recorded SHA-256 (hex), or for a card recorded
  // without one, "stat:" with its size and modification time on disk now.
  std::string key;
};

struct Catalog {
  std::vector<CatalogCard> cards;
  std::vector<Place> places;      // the top level first
  std::set<std::string> folders;  // ids of every folder reached
  std::string tree_text;          // the exact tree.yaml read
};

// The catalog of the project at `root`; empty when it has no tree.yaml yet. Errors: tree.yaml
// cannot be read or parsed.
tessomar_common::Result<Catalog> read_catalog(const fs::path& root);

// What a card recorded without a fingerprint is keyed by: its size and modification time now.
std::string stat_key(const fs::path& root, const std::string& rel);

// A card whose recorded fingerprint changed between two texts of tree.yaml.
struct Rekeyed {
  std::string id;
  std::string key;  // the new fingerprint (hex)
};
// The cards whose fingerprint changed from `before` to `after`, when nothing else that the catalog
// is made of changed: every line that differs must be one of a node's fingerprint fields (its
// SHA-256, byte count, modification time or character count). None when anything else changed,
// which only reading the whole record can tell apart; that is also the answer for texts not laid
// out as this program writes them.
std::optional<std::vector<Rekeyed>> fingerprint_changes(std::string_view before, std::string_view after);

// Identifies the current state of a file without reading it (size, times, inode); none when there
// is none.
std::optional<std::string> file_stamp(const fs::path& path);
// The same without the change time, which a new hard link to the file changes too: size, inode
// and modification time, what rewriting the file changes: of the file `name` of the open folder
// `dir`, itself when it is a link.
std::optional<std::string> content_stamp(int dir, const char* name);
// Identifies the current state of tree.yaml without reading it (size, time, inode); none when
// there is none. Equal stamps mean the catalog has not changed.
std::optional<std::string> tree_stamp(const fs::path& root);

}  // namespace tessomar_standin::lexical
