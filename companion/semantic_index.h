#pragma once
// A project's semantic index: one vector per card (its title and the start of its text), made by
// the local engine's embeddings endpoint (`POST /v1/embeddings`) with the embedding model that
// engine.json names, kept in `.tessomar/semantic/vectors.json`:
//   {"model": <name>, "tree": <stamp of tree.yaml>, "waiting": <n>, "cards": [{"id", "sig", "v": [numbers…]}…]}
// `sig` is the SHA-256 of the model's name and the text embedded, so a rebuild sends only the cards
// whose text (or model) changed. A question is embedded the same way and the cards come by cosine
// similarity.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "companion/local_engine.h"

namespace tessomar_standin::semantic {

// The engine settings when semantic indexing and search can run: an engine is set up and the
// embedding model is downloaded and whole; otherwise why not, for the author.
std::variant<engine::Settings, i18n::Phrase> ready_settings();

// `<root>/.tessomar/semantic/vectors.json`.
std::filesystem::path vectors_file(const std::filesystem::path& root);

struct Built {
  std::size_t cards = 0;     // cards with a vector now
  std::size_t embedded = 0;  // of them, sent to the engine this time
  std::size_t waiting = 0;   // cards left without a vector, or with one of an older text, by `most`
};
// Brings the project's vectors up to date with its cards, sending at most `most` cards to the
// engine; a card left over keeps the vector of its older text, if it has one. The file is written
// only when something changed. Errors: not a project, the engine failed or answered badly, the
// file could not be written.
tessomar_common::Result<Built> build(const std::filesystem::path& root, const engine::Settings& settings,
                                     std::size_t most = SIZE_MAX);

// Whether the vectors were made by the settings' model from the cards as tree.yaml records them now,
// none left waiting. Reads only the vectors and the record's stamp, never the cards.
bool up_to_date(const std::filesystem::path& root, const engine::Settings& settings);

struct Near {
  std::string card_id;
  double similarity = 0;  // cosine, -1 to 1
};
// The cards nearest to `question`, most similar first, at most `limit`, only those above 0. A
// project without vectors has none. Errors: the engine failed, the file is unreadable.
tessomar_common::Result<std::vector<Near>> nearest(const std::filesystem::path& root, const engine::Settings& settings,
                                                   std::string_view question, std::size_t limit);

}  // namespace tessomar_standin::semantic
