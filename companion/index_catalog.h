#pragma once
// The cards a project's search index covers, as `.tessomar/tree.yaml` records them: every card file
// that is not marked lost and is reachable from the top of the tree, in tree order, with the titles
// and ids of the folders above it. Each card carries the recorded fingerprint of its bytes, so the
// index reads again only the cards whose fingerprint changed since it last read them.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"

namespace tessomar_standin::lexical {

namespace fs = std::filesystem;

struct CatalogCard {
  std::string id;
  fs::path path;  // absolute, checked to stay inside the project
  std::string title;
  std::vector<std::string> ancestors;     // folder titles, outermost first
  std::vector<std::string> ancestor_ids;  // folder ids, outermost first
  // What changes when the card's bytes change: the recorded SHA-256, or for a card recorded
  // without one, its size and modification time on disk now.
  std::string key;
};

struct Catalog {
  std::vector<CatalogCard> cards;
  std::set<std::string> folders;  // ids of every folder reached
};

// The catalog of the project at `root`; empty when it has no tree.yaml yet. Errors: tree.yaml
// cannot be read or parsed.
tessomar_common::Result<Catalog> read_catalog(const fs::path& root);

// Identifies the current state of tree.yaml without reading it (size, time, inode); none when
// there is none. Equal stamps mean the catalog has not changed.
std::optional<std::string> tree_stamp(const fs::path& root);

}  // namespace tessomar_standin::lexical
