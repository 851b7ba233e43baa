/*
 * Keeps one embedding vector per card in a project's vectors.json and ranks cards by how close
 * they are to a question. build lists the cards, reuses vectors whose model and text are
 * unchanged, sends the rest to the local engine in batches and rewrites the file when something
 * differs. nearest embeds the question with the same model and compares it with the stored vectors
 * only, without looking at the cards. ready_settings supplies the settings the others take. The
 * file is the only state they share, and vectors of another model read as none at all.
 */
#include "companion/semantic_index.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/card_format.h"
#include "common/ident.h"
#include "common/shown_text.h"
#include "common/utf8.h"
#include "companion/engine_commands.h"
#include "companion/index_catalog.h"
#include "companion/model_commands.h"
#include "project/project.h"

namespace tessomar_standin::semantic {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
namespace utf8 = tessomar_common::utf8;

namespace {

// How much of a card is embedded, and how many texts go in one request.
constexpr std::size_t kCharsPerCard = 2000;
// Forty cards to embed make three requests, of 16, 16 and 8 texts.
constexpr std::size_t kBatch = 16;

using Vector = std::vector<double>;

// The embedding model when one is set, otherwise the general one. This name goes into the request,
// the file and every signature, so changing it makes all stored vectors stale.
const std::string& model_of(const engine::Settings& s) { return s.embedding ? s.embedding->model : s.model; }

// The vectors of `texts`, in order.
Result<std::vector<Vector>> embed(const engine::Settings& s, const std::vector<std::string>& texts) {
  const Json request{{"model", model_of(s)}, {"input", texts}};
  engine::Exchange got = engine::post_json(s, "/v1/embeddings", request.dump(-1, ' ', false, Json::error_handler_t::replace),
                                           s.timeout);
  if (auto* u = std::get_if<engine::Unreachable>(&got)) return Error::msg(u->message.text());
  if (auto* f = std::get_if<engine::Failed>(&got)) return Error::msg(f->message.text());
  const engine::HttpReply& r = std::get<engine::HttpReply>(got);
  if (r.status != 200) return Error::msg(fill("本机 AI 引擎做不了向量（HTTP {}）。", r.status));
  // Parsing without exceptions: a malformed body gives a discarded value, which is no object and
  // is refused by the next check.
  const Json v = Json::parse(r.body, nullptr, false);
  if (!v.is_object() || !v.contains("data") || !v["data"].is_array() || v["data"].size() != texts.size())
    return Error::msg("本机 AI 引擎的向量答复看不懂。");
  std::vector<Vector> out(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Json& item = v["data"][i];
    // Items may come in any order, so "index" says which text a vector belongs to: for two texts,
    // a first item with index 1 fills out[1]. An item without a usable index is taken by its
    // position. The range is checked before anything is written to `out`.
    const std::size_t at = item.contains("index") && item["index"].is_number_unsigned() ? item["index"].get<std::size_t>() : i;
    if (at >= texts.size() || !item.contains("embedding") || !item["embedding"].is_array() || item["embedding"].empty())
      return Error::msg("本机 AI 引擎的向量答复看不懂。");
    for (const Json& x : item["embedding"]) {
      if (!x.is_number()) return Error::msg("本机 AI 引擎的向量答复看不懂。");
      out[at].push_back(x.get<double>());
    }
  }
  return out;
}

// The cosine of the angle between the vectors: (3,4) and (4,3) give 24 / sqrt(25 * 25) = 0.96.
// Vectors that are empty, all zero or of different lengths give 0, which nearest drops.
double cosine(const Vector& a, const Vector& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  return na > 0 && nb > 0 ? dot / std::sqrt(na * nb) : 0;
}

// A vector per card, a few kilobytes each.
constexpr tessomar_common::FileBound kVectorsBound{4 * tessomar_common::file_bound::kIndex.bytes, "语义索引"};

// `sig` hashes the model and the text that `v` was made from, which may be an older text than the
// card has now.
struct Stored {
  std::string sig;
  Vector v;
};

// What vectors.json holds, when its vectors were made by `model`: another model's vectors cannot be
// compared with this one's, and are not kept.
struct Kept {
  std::map<std::string, Stored> cards;
  std::string tree;         // the stamp of tree.yaml the cards were listed from
  std::size_t waiting = 0;  // cards that had no vector of their text then
};

// A file that is missing, too large, malformed or made by another model gives an empty result, not
// an error, so build simply embeds everything again. A single malformed card is skipped and the
// others are kept.
Kept read_vectors(const fs::path& root, const std::string& model) {
  Kept out;
  Result<std::string> text = tessomar_common::read_bounded(vectors_file(root), kVectorsBound);
  if (!text) return out;
  const Json v = tessomar_common::strict_json::parse_record<Json>(*text).value_or(Json());
  if (!v.is_object() || !v.contains("cards") || !v["cards"].is_array()) return out;
  if (!v.contains("model") || v["model"] != model) return out;
  if (v.contains("tree") && v["tree"].is_string()) out.tree = v["tree"].get<std::string>();
  out.waiting = v.contains("waiting") && v["waiting"].is_number_unsigned() ? v["waiting"].get<std::size_t>() : 0;
  for (const Json& c : v["cards"]) {
    if (!c.is_object() || !c.contains("id") || !c["id"].is_string() || !c.contains("sig") || !c["sig"].is_string() ||
        !c.contains("v") || !c["v"].is_array())
      continue;
    Stored s{c["sig"].get<std::string>(), {}};
    // An element that is no number becomes 0 instead of being dropped, so the vector keeps its
    // length and the later elements their places.
    for (const Json& x : c["v"]) s.v.push_back(x.is_number() ? x.get<double>() : 0.0);
    out.cards[c["id"].get<std::string>()] = std::move(s);
  }
  return out;
}

}  // namespace

// Checks in order of need: settings that cannot be read, then no engine set up, then an embedding
// model that cannot be used. The first obstacle is returned as the phrase to show.
std::variant<engine::Settings, i18n::Phrase> ready_settings() {
  auto worded = engine::read_settings_worded();
  if (auto* why = std::get_if<i18n::Phrase>(&worded)) return std::move(*why);
  std::optional<engine::Settings>& s = std::get<0>(worded);
  if (!s) return i18n::Phrase::of("said.search_needs_engine", {i18n::Phrase::arg("hint", engine_setup_hint())});
  if (std::optional<i18n::Phrase> why = embedding_model_unusable(*s)) return std::move(*why);
  return std::move(*s);
}

fs::path vectors_file(const fs::path& root) { return root / ".tessomar" / "semantic" / "vectors.json"; }

// Compares stamps without opening the project or asking the engine. An index without cards, with
// cards still waiting, or whose tree has no stamp now counts as out of date.
bool up_to_date(const fs::path& root, const engine::Settings& settings) {
  const Kept kept = read_vectors(root, model_of(settings));
  const std::optional<std::string> tree = lexical::tree_stamp(root);
  return !kept.cards.empty() && kept.waiting == 0 && tree && kept.tree == *tree;
}

// Sends at most `most` cards to the engine in one run and counts the rest as waiting. Any error
// returns before the file is written, so the previous vectors stay as they were.
Result<Built> build(const fs::path& root, const engine::Settings& settings, std::size_t most) {
  // The stamp before the cards are listed: a change meanwhile makes the next look list them again.
  const std::string tree = lexical::tree_stamp(root).value_or("");
  Result<tessomar_project::Project> project = tessomar_project::Project::open_impl(root, true);
  if (!project) return std::move(project).error();
  const Kept kept = read_vectors(root, model_of(settings));
  const std::map<std::string, Stored>& old = kept.cards;
  struct Entry {
    std::string id;
    std::string sig;
    std::string text;
    Vector v;
    bool current = false;  // `v` is of this text
  };
  std::vector<Entry> entries;
  for (const auto& card : project->list_cards()) {
    // A folder is found by its own text only; a card by its title too.
    if (card.kind == tessomar_project::NodeKind::folder && utf8::is_blank(card.body)) continue;
    // A card is read by what it shows, not by its code and marks.
    const auto format = tessomar_common::card_format(card.format);
    const std::string body = format ? tessomar_common::shown_text(card.body.str(), *format) : card.body.str();
    // The title comes on top of the character limit. An edit beyond the first 2000 characters of
    // the body changes neither this text nor its signature, so the card is not sent again.
    std::string text = card.title + "\n" + std::string(utf8::take_chars(body, kCharsPerCard));
    if (utf8::is_blank(text)) continue;
    // Made valid UTF-8 before hashing, so that the signature is of exactly the text that is sent.
    text = utf8::lossy(text);
    // Braces evaluate left to right, so the hash is taken before `text` is moved away. Keep `sig`
    // ahead of `text` in Entry.
    Entry e{card.id, tessomar_common::sha256_hex(model_of(settings) + '\n' + text), std::move(text), {}, false};
    if (auto it = old.find(card.id); it != old.end() && !it->second.v.empty()) {
      e.current = it->second.sig == e.sig;
      // An older vector stands in until its card is sent again, under the old signature.
      if (!e.current) e.sig = it->second.sig;
      e.v = it->second.v;
    }
    entries.push_back(std::move(e));
  }
  Built built;
  std::vector<std::size_t> pending;
  // Embeds the pending cards and empties the list; with nothing pending it does nothing. Entries
  // change only after the whole batch has succeeded.
  const auto flush = [&]() -> tessomar_common::Status {
    if (pending.empty()) return {};
    std::vector<std::string> texts;
    for (std::size_t i : pending) texts.push_back(entries[i].text);
    Result<std::vector<Vector>> vectors = embed(settings, texts);
    if (!vectors) return vectors.error();
    for (std::size_t k = 0; k < pending.size(); ++k) {
      Entry& e = entries[pending[k]];
      e.v = std::move((*vectors)[k]);
      // Computed again because the entry may still carry the signature of its older vector.
      e.sig = tessomar_common::sha256_hex(model_of(settings) + '\n' + e.text);
      e.current = true;
    }
    built.embedded += pending.size();
    pending.clear();
    return {};
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].current) continue;
    // `embedded` grows only on a flush, so the cards still pending must be added to it. With
    // `most` 20 and 50 stale cards, 16 are sent, 4 more become pending and the other 30 are
    // counted as waiting.
    if (built.embedded + pending.size() == most) {
      ++built.waiting;
      continue;
    }
    pending.push_back(i);
    if (pending.size() == kBatch) {
      if (auto st = flush(); !st) return st.error();
    }
  }
  // Sends the last batch, which may be smaller than kBatch.
  if (auto st = flush(); !st) return st.error();

  Json cards = Json::array();
  std::size_t still_there = 0;
  for (const Entry& e : entries) {
    // A waiting card without even an older vector is left out of the file; `waiting` still counts
    // it.
    if (e.v.empty()) continue;
    cards.push_back({{"id", e.id}, {"sig", e.sig}, {"v", e.v}});
    // Counts the old cards that are kept, to notice removals: if one of three is gone, 2 differs
    // from old.size() and the file is rewritten even though nothing was embedded.
    still_there += old.contains(e.id) ? 1 : 0;
  }
  built.cards = cards.size();
  // Nothing sent, no card gone and the same record of the tree: the file holds what it should.
  if (built.embedded == 0 && still_there == old.size() && kept.tree == tree && kept.waiting == built.waiting)
    return built;
  // Through the project's folders as they are opened from its root, none reached through a link.
  auto top = tessomar_common::Folder::open(root);
  // If the root did not open, its error moves into `folder`, so the one check below covers both
  // steps.
  auto folder = top ? top->make_below(".tessomar/semantic", 0700) : std::move(top);
  if (!folder) return folder.error();
  const Json record{{"model", model_of(settings)}, {"tree", tree}, {"waiting", built.waiting}, {"cards", cards}};
  if (auto wrote = folder->write(vectors_file(root).filename().string(), record.dump(), false); !wrote) return wrote.error();
  return built;
}

Result<std::vector<Near>> nearest(const fs::path& root, const engine::Settings& settings, std::string_view question,
                                  std::size_t limit) {
  const std::map<std::string, Stored> stored = read_vectors(root, model_of(settings)).cards;
  // Without stored vectors the engine is not asked at all.
  if (stored.empty()) return std::vector<Near>();
  Result<std::vector<Vector>> asked = embed(settings, {utf8::lossy(question)});
  if (!asked) return std::move(asked).error();
  std::vector<Near> out;
  for (const auto& [id, s] : stored) {
    const double similarity = cosine((*asked)[0], s.v);
    if (similarity > 0) out.push_back(Near{id, similarity});
  }
  // The map yields cards in id order and the sort is stable, so equal similarities stay in id
  // order and the cut at `limit` is repeatable.
  std::stable_sort(out.begin(), out.end(), [](const Near& a, const Near& b) { return a.similarity > b.similarity; });
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace tessomar_standin::semantic
