#pragma once
// The stand-in's search commands, over the lexical index of each project (lexical_index.h):
//   --json --project <root> find [--scope <folder id>] [--cards | --ids [--as-recorded]] [--limit N | --all] -- <query>
//   --json corpus find [--limit N | --all] -- <query>        every project of the library
//   --json --project <root> index --status                  {"词法": n, "语义": 0, …}
//   --json --project <root> index [--ai]                    brings the index up to date
//   --json index [--ai] --all                               every project of the library
// The query always comes last, after "--", so no query can be read as a flag. Without --limit or
// --all a search answers at most kDefaultLimit hits. With --cards it answers every card holding the
// query (or the first N), each once with its count of places, as JSON records; with --ids the same
// cards as their ids alone, in the binary frame of common/id_frame.h (with or without --json);
// --as-recorded answers them as tree.yaml records them, without stating each card's file
// (lexical::Fresh::recorded).
// With --ai, indexing also brings each project's semantic index up to date (semantic_index.h) when
// the local engine is set up and the embedding model is ready: the answer's "ai" is {"ok": true, …},
// or {"ok": false, "reason"} saying why not (the lexical indexes are brought up to date either way,
// and `done` counts them). A status check counts nothing missing in the semantic part.

#include <string>
#include <vector>

#include "common/result.h"
#include "companion/cli.h"

namespace tessomar_standin {

inline constexpr std::size_t kDefaultLimit = 50;

struct LibraryProject {
  std::string root;
  std::string title;
  std::string id;
};

// The registered projects of the active profile that are still projects, in registry order.
tessomar_common::Result<std::vector<LibraryProject>> library_projects();

int find_command(const Call& call);
int corpus_find_command(const Call& call);
int index_command(const Call& call);

}  // namespace tessomar_standin
