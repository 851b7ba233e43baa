#include "companion/ask_commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "common/card_format.h"
#include "common/fill.h"
#include "common/shown_text.h"
#include "common/utf8.h"
#include "common/wire_words.h"
#include "companion/index_catalog.h"
#include "companion/lexical_index.h"
#include "companion/local_engine.h"
#include "companion/passage.h"
#include "companion/prompts.h"
#include "companion/semantic_index.h"
#include "companion/search_commands.h"
#include "project/hit.h"
#include "project/project.h"
#include "project/yaml.h"
#include "segment/segmenter.h"

namespace tessomar_standin {

using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_project::model::Hit;
namespace utf8 = tessomar_common::utf8;
namespace wire = tessomar_common::wire;
namespace fs = std::filesystem;

namespace {

// Places looked at per term and project: enough to rank the cards of a large book.
constexpr std::size_t kPlacesPerTerm = 400;
// Passages quoted when no engine writes the answer.
constexpr std::size_t kQuoted = 5;

// The passage numbers an answer cites as "[n]", each once, in the order they first appear; numbers
// outside 1..`count` name no passage and are left out.
std::vector<std::size_t> cited_numbers(std::string_view said, std::size_t count) {
  std::vector<std::size_t> out;
  for (std::size_t at = said.find('['); at != std::string_view::npos; at = said.find('[', at + 1)) {
    const std::size_t close = said.find(']', at);
    if (close == std::string_view::npos) break;
    std::size_t n = 0;
    const std::string_view digits = said.substr(at + 1, close - at - 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n == 0 || n > count) continue;
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  return out;
}

enum class Leg { exact, lexical, semantic };
const char* leg_word(Leg leg) { return leg == Leg::exact ? "exact" : leg == Leg::lexical ? "lexical" : "semantic"; }

struct Term {
  std::string text;
  Leg leg;
  // A longer term says more, and the exact leg counts double; a word every question about one's
  // own writing may hold (文字, 写过, "write") weighs nothing beyond being there.
  std::size_t weight;
  bool generic = false;
};

// Titles and phrases the author set off with quotation marks or title marks.
std::vector<std::string> quoted_spans(std::string_view q) {
  static const std::pair<std::string_view, std::string_view> kMarks[] = {
      {"《", "》"},
      {"「", "」"},
      {"『", "』"},
      {"“", "”"},
      {"\"", "\""},
  };
  std::vector<std::string> out;
  for (const auto& [open, close] : kMarks) {
    for (std::size_t at = q.find(open); at != std::string_view::npos; at = q.find(open, at)) {
      const std::size_t from = at + open.size();
      const std::size_t end = q.find(close, from);
      if (end == std::string_view::npos) break;
      std::string_view inner = utf8::trim(q.substr(from, end - from));
      if (!inner.empty()) out.emplace_back(inner);
      at = end + close.size();
    }
  }
  return out;
}

// Whether a word of the question carries its content: nouns, verbs, adjectives, idioms, set
// phrases, abbreviations and Latin words, and of these only nouns when a single character (写 or
// 说 alone would find every card). Pronouns, prepositions, particles and the like never do.
bool content_word(const tessomar_segment::TaggedWord& w) {
  const std::string_view tag = w.tag;
  if (tag.empty()) return false;
  const bool noun = tag[0] == 'n' || tag == "eng";
  const bool other = tag[0] == 'v' || tag[0] == 'a' || tag == "i" || tag == "l" || tag == "j";
  if (!noun && !other) return false;
  return noun || utf8::count_chars(w.text) > 1;
}

// Words that a question about one's own writing holds whatever it asks about: what was written,
// where, and the asking itself. The segmenter tags them nouns and verbs like any other; a card
// that holds them is no nearer the question. English words are compared in lower case.
bool generic_word(std::string_view word) {
  static const std::set<std::string, std::less<>> kGeneric = {
      // Chinese
      "文字", "文章", "段落", "段", "内容", "东西", "作品", "片段", "句子", "卡片", "卡", "稿子", "文本", "篇",
      "地方", "时候", "事情", "方面", "部分", "问题", "样子", "哪些", "哪里", "什么", "怎么", "怎样", "如何",
      "写", "写过", "写了", "写到", "写的", "提到", "提过", "说过", "讲过", "谈过", "谈到", "描写", "描述",
      "记录", "记得", "出现", "有关", "相关", "关于", "涉及", "找", "找找", "查", "查找", "列出", "告诉",
      "看看", "总结", "整理", "以前", "之前", "曾经",
      // English
      "a", "an", "the", "and", "or", "but", "of", "to", "in", "on", "at", "for", "with", "about", "from",
      "by", "as", "into", "over", "what", "which", "who", "whom", "whose", "when", "where", "why", "how",
      "do", "did", "does", "done", "i", "me", "my", "mine", "myself", "we", "our", "you", "your", "it",
      "its", "is", "are", "was", "were", "be", "been", "have", "has", "had", "this", "that", "these",
      "those", "there", "here", "any", "some", "all", "ever", "can", "could", "would", "should", "will",
      "not", "no", "write", "wrote", "written", "writing", "text", "texts", "passage", "passages",
      "paragraph", "paragraphs", "card", "cards", "piece", "pieces", "mention", "mentioned", "mentions",
      "find", "show", "tell", "list", "say", "said", "thing", "things", "anything", "something", "before"};
  return kGeneric.contains(utf8::to_lower(word));
}

std::vector<Term> terms_of(const std::string& q) {
  std::vector<Term> terms;
  std::set<std::string, std::less<>> seen;
  const auto add = [&](std::string text, Leg leg) {
    if (text.empty() || !seen.insert(utf8::to_lower(text)).second) return;
    const std::size_t chars = utf8::count_chars(text);
    const bool generic = leg == Leg::lexical && generic_word(text);
    terms.push_back(Term{std::move(text), leg, generic ? 0 : chars * (leg == Leg::exact ? 2 : 1), generic});
  };
  add(q, Leg::exact);
  for (std::string& span : quoted_spans(q)) add(std::move(span), Leg::exact);
  for (const auto& w : tessomar_segment::segmenter().tag(q)) {
    if (content_word(w)) add(std::string(w.text), Leg::lexical);
  }
  // Beside a word that says what the question is about, the generic ones would only bring in every
  // card that holds them.
  const bool about_something =
      std::any_of(terms.begin(), terms.end(), [](const Term& t) { return t.leg == Leg::lexical && !t.generic; });
  if (about_something) std::erase_if(terms, [](const Term& t) { return t.generic; });
  return terms;
}

// One card that holds part of the question.
struct Candidate {
  std::size_t project = 0;  // in the library's order
  std::size_t found = 0;    // order of discovery: projects in order, cards in tree order
  std::string card_id;
  std::size_t score = 0;
  Hit passage;  // title and folders, then the passage shown
  // The places of the terms it holds (in characters of its text), the heaviest term's first: the
  // passage is cut around the first of them that is text, not a heading.
  std::vector<std::pair<std::size_t, lexical::CharSpan>> places;
  std::vector<std::string> terms;  // the terms it holds, in the question's order
  std::map<Leg, std::size_t> ranks;
};

// Places kept per term and card for the passage to choose from.
constexpr std::size_t kPlacesPerCard = 10;

std::optional<std::size_t> read_limit(const std::string& text) {
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n == 0) return std::nullopt;
  return n;
}

Json span_json(const std::optional<std::pair<std::uint64_t, std::uint64_t>>& span) {
  return span ? Json::array({span->first, span->second}) : Json(nullptr);
}

// Weight of the semantic leg: a card as near as can be counts like a term of four characters.
constexpr double kSemanticWeight = 40.0;

// Cards one question may send to the embedding model to bring a project's semantic index up to
// date: a few requests, so the answer stays within the chat's wait; the rest follow with the next
// questions, or with the index upkeep.
constexpr std::size_t kEmbedPerAsk = 48;

// The cards near the question by the embedding model join the candidates (semantic_index.h); an
// engine that fails is said in `errors`, and the other legs stand. Each project's semantic index is
// brought up to date first, as far as this question's share of embedding allows.
void add_semantic_leg(const std::vector<LibraryProject>& projects, const std::string& question, std::size_t limit,
                      std::vector<Candidate>& cards, std::map<Leg, std::size_t>& leg_counts,
                      std::vector<i18n::Phrase>& errors) {
  // Without an engine and a ready model there is no semantic leg, as the settings page shows.
  std::variant<engine::Settings, i18n::Phrase> worded = semantic::ready_settings();
  engine::Settings* ready = std::get_if<engine::Settings>(&worded);
  if (ready == nullptr) return;
  std::size_t budget = kEmbedPerAsk;
  for (std::size_t p = 0; p < projects.size(); ++p) {
    if (!semantic::up_to_date(projects[p].root, *ready)) {
      Result<semantic::Built> built = semantic::build(projects[p].root, *ready, budget);
      if (!built) {
        // The engine that failed one project would fail the others the same way.
        errors.push_back(i18n::Phrase::of("said.search_failed", {i18n::Phrase::arg("e", built.error().to_string())}));
        return;
      }
      budget -= std::min(budget, built->embedded);
      if (built->waiting > 0) {
        errors.push_back(i18n::Phrase::of("said.search_partial", {i18n::Phrase::arg("title", projects[p].title),
                                                                   i18n::Phrase::arg("n", std::to_string(built->waiting))}));
      }
    }
    Result<std::vector<semantic::Near>> near = semantic::nearest(projects[p].root, *ready, question, limit);
    if (!near) {
      errors.push_back(i18n::Phrase::of("said.search_failed", {i18n::Phrase::arg("e", near.error().to_string())}));
      return;
    }
    std::optional<std::map<std::string, tessomar_project::model::Card, std::less<>>> listed;
    for (const semantic::Near& n : *near) {
      auto c = std::find_if(cards.begin(), cards.end(),
                            [&](const Candidate& x) { return x.project == p && x.card_id == n.card_id; });
      if (c == cards.end()) {
        if (!listed) {
          listed.emplace();
          auto project = tessomar_project::Project::open_impl(projects[p].root, true);
          if (project) {
            for (auto& card : project->list_cards()) listed->emplace(card.id, std::move(card));
          }
        }
        const auto card = listed->find(n.card_id);
        if (card == listed->end()) continue;  // gone since the index was built
        Candidate fresh;
        fresh.project = p;
        fresh.found = cards.size();
        fresh.card_id = n.card_id;
        fresh.passage.card_id = n.card_id;
        fresh.passage.title = card->second.title;
        // Kept when the lexical index cannot give the text for the passage.
        const std::string body = card->second.body.str();
        const auto format = tessomar_common::card_format(card->second.format);
        fresh.passage.snippet = lexical::passage_of(format ? tessomar_common::shown_text(body, *format) : body, {}).text;
        for (auto up = card->second.parent; up;) {
          const auto folder = listed->find(*up);
          if (folder == listed->end()) break;
          fresh.passage.ancestors.insert(fresh.passage.ancestors.begin(), folder->second.title);
          up = folder->second.parent;
        }
        cards.push_back(std::move(fresh));
        c = cards.end() - 1;
      }
      c->score += static_cast<std::size_t>(std::lround(n.similarity * kSemanticWeight));
      if (!c->ranks.contains(Leg::semantic)) c->ranks[Leg::semantic] = leg_counts[Leg::semantic]++;
    }
  }
}

// The title the window gives a card it saves a typesetting result as: the typeset card's title
// with one of these after it, in the language of the window then.
constexpr std::string_view kLayoutCopyMarks[] = {"（排版稿）", " (layout)"};

// The card a saved typesetting result was made from: a Typst card whose title is a layout copy's,
// beside (in the same folder as) a card of another format with the title it was made from.
std::optional<std::string> layout_source(const lexical::Catalog& catalog, const lexical::CatalogCard& card) {
  if (!card.rel.ends_with(".typ")) return std::nullopt;
  for (std::string_view mark : kLayoutCopyMarks) {
    if (!card.title.ends_with(mark) || card.title.size() == mark.size()) continue;
    const std::string_view base = std::string_view(card.title).substr(0, card.title.size() - mark.size());
    for (const lexical::CatalogCard& other : catalog.cards) {
      if (other.place == card.place && other.title == base && !other.rel.ends_with(".typ")) return other.id;
    }
  }
  return std::nullopt;
}

// A typesetting copy holds its source's words, so both are found; the source stands for both,
// ranked as the better of the two.
void fold_layout_copies(std::vector<Candidate>& cards, std::map<std::size_t, lexical::Catalog>& catalogs) {
  std::vector<bool> dropped(cards.size(), false);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const lexical::Catalog& catalog = catalogs[cards[i].project];
    const auto entry = std::find_if(catalog.cards.begin(), catalog.cards.end(),
                                    [&](const lexical::CatalogCard& c) { return c.id == cards[i].card_id; });
    if (entry == catalog.cards.end()) continue;
    const std::optional<std::string> source = layout_source(catalog, *entry);
    if (!source) continue;
    for (std::size_t j = 0; j < cards.size(); ++j) {
      if (j == i || dropped[j] || cards[j].project != cards[i].project || cards[j].card_id != *source) continue;
      cards[j].score = std::max(cards[j].score, cards[i].score);
      for (const auto& [leg, rank] : cards[i].ranks) {
        auto [it, fresh] = cards[j].ranks.try_emplace(leg, rank);
        if (!fresh) it->second = std::min(it->second, rank);
      }
      dropped[i] = true;
      break;
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) cards[kept] = std::move(cards[i]);
    ++kept;
  }
  cards.resize(kept);
}

}  // namespace

int ask_command(const Call& call) {
  const auto started = std::chrono::steady_clock::now();
  Words w = read_words(call.words, 1, {"--all", "--ai"}, {"--limit"});
  if (w.failure) return fail(*w.failure);
  if (w.operands.size() != 1) return fail(usage("ask 要一个问题，写在 -- 之后。"));
  const std::string question(utf8::trim(w.operands[0]));
  if (question.empty()) return fail(usage("问题是空的。"));
  std::size_t limit = kAskDefaultLimit;
  if (auto v = w.value("--limit")) {
    auto n = read_limit(*v);
    if (!n) return fail(usage("--limit 的取值应是正整数，而不是「" + *v + "」。"));
    limit = *n;
  }
  std::vector<LibraryProject> projects;
  if (w.has("--all") || !call.project) {
    Result<std::vector<LibraryProject>> listed = library_projects();
    if (!listed) return fail(Failure{"ask.library_unavailable", listed.error().to_string()});
    projects = std::move(*listed);
  } else {
    auto meta = tessomar_project::format::read_yaml_strict(fs::path(*call.project) / ".tessomar" / "project.yaml");
    if (!meta) return fail(Failure{"ask.not_a_project", meta.error().to_string()});
    projects.push_back(LibraryProject{*call.project, meta->title, meta->id});
  }

  const std::vector<Term> terms = terms_of(question);
  std::vector<Candidate> cards;
  std::vector<i18n::Phrase> errors;
  std::map<Leg, std::size_t> leg_counts;
  std::size_t searched = 0;
  std::vector<std::optional<lexical::Index>> indexes(projects.size());
  for (std::size_t p = 0; p < projects.size(); ++p) {
    Result<lexical::Index> index = lexical::Index::open_current(projects[p].root);
    if (!index) {
      // One project that cannot be searched leaves the others searchable.
      errors.push_back(i18n::Phrase::of("said.search_skipped", {i18n::Phrase::arg("title", projects[p].title),
                                                                 i18n::Phrase::arg("e", index.error().to_string())}));
      continue;
    }
    ++searched;
    indexes[p].emplace(std::move(*index));
    std::map<std::string, std::size_t, std::less<>> here;  // card id → place in `cards`
    for (const Term& term : terms) {
      Result<std::vector<Hit>> found = indexes[p]->find(term.text, std::nullopt, kPlacesPerTerm);
      if (!found) {
        errors.push_back(i18n::Phrase::of("said.search_term_failed", {i18n::Phrase::arg("title", projects[p].title),
                                                                       i18n::Phrase::arg("term", term.text),
                                                                       i18n::Phrase::arg("e", found.error().to_string())}));
        continue;
      }
      std::map<std::string, std::size_t, std::less<>> seq_in_card;
      for (Hit& hit : *found) {
        const std::size_t seq = seq_in_card[hit.card_id]++;
        auto [it, fresh] = here.try_emplace(hit.card_id, cards.size());
        if (fresh) {
          Candidate c;
          c.project = p;
          c.found = cards.size();
          c.card_id = hit.card_id;
          c.passage.card_id = hit.card_id;
          c.passage.title = hit.title;
          c.passage.ancestors = hit.ancestors;
          c.passage.snippet = hit.snippet;
          c.passage.match_span = hit.match_span;
          cards.push_back(std::move(c));
        }
        Candidate& c = cards[it->second];
        if (seq < kPlacesPerCard && hit.body_span) c.places.emplace_back(term.weight, *hit.body_span);
        if (seq > 0) {
          if (seq < 10 && !term.generic) ++c.score;  // more places of one term weigh a little
          continue;
        }
        c.score += term.generic ? 1 : term.weight * 10;
        c.terms.push_back(term.text);
        if (!c.ranks.contains(term.leg)) c.ranks[term.leg] = leg_counts[term.leg]++;
      }
    }
  }
  if (w.has("--ai")) add_semantic_leg(projects, question, limit, cards, leg_counts, errors);

  // Card paths and typesetting copies come from each project's tree record, read once.
  std::map<std::size_t, lexical::Catalog> catalogs;
  for (const Candidate& c : cards) {
    if (catalogs.contains(c.project)) continue;
    Result<lexical::Catalog> catalog = lexical::read_catalog(projects[c.project].root);
    catalogs[c.project] = catalog ? std::move(*catalog) : lexical::Catalog{};
  }
  fold_layout_copies(cards, catalogs);
  std::stable_sort(cards.begin(), cards.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  const std::size_t total = cards.size();
  const std::size_t shown = std::min(limit, total);

  Json hits = Json::array();
  for (std::size_t i = 0; i < shown; ++i) {
    Candidate& c = cards[i];
    const LibraryProject& project = projects[c.project];
    std::string path;
    for (const auto& card : catalogs[c.project].cards) {
      if (card.id == c.card_id) path = card.rel;
    }
    // The passage: the card's words around its heaviest place, not the line the place is on.
    if (indexes[c.project]) {
      if (std::optional<std::string> text = indexes[c.project]->text_of(c.card_id)) {
        std::stable_sort(c.places.begin(), c.places.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<lexical::CharSpan> places;
        for (const auto& [weight, span] : c.places) places.push_back(span);
        lexical::Passage passage = lexical::passage_of(*text, places);
        if (!passage.text.empty()) {
          c.passage.snippet = std::move(passage.text);
          c.passage.match_span = passage.span;
        }
      }
    }
    Json matched_by = Json::array();
    for (const auto& [leg, rank] : c.ranks) matched_by.push_back({{"leg", leg_word(leg)}, {"rank", rank}});
    hits.push_back({{"project_id", project.id},
                    {"project_path", utf8::lossy(project.root)},
                    {"project_name", project.title},
                    {"card_id", c.card_id},
                    {"title", c.passage.title},
                    {"path", path},
                    {"chunk_seq", 0},
                    {"snippet", c.passage.snippet},
                    {"match_span", span_json(c.passage.match_span)},
                    {"dims", {{"folders", c.passage.ancestors}, {"terms", c.terms}}},
                    {"matched_by", std::move(matched_by)}});
  }

  i18n::Phrase said_text;
  if (projects.empty()) {
    said_text = i18n::Phrase::of("said.search_no_projects");
  } else if (total == 0) {
    said_text = i18n::Phrase::of("said.search_nothing",
                                 {i18n::Phrase::arg("n", std::to_string(searched)), i18n::Phrase::arg("q", question)});
  } else {
    said_text = i18n::Phrase::of("said.search_found", {i18n::Phrase::arg("n", std::to_string(searched)),
                                                       i18n::Phrase::arg("total", std::to_string(total)),
                                                       i18n::Phrase::arg("shown", std::to_string(shown))});
  }
  const std::string said = said_text.text();
  Json error_words = Json::array();
  Json error_texts = Json::array();
  for (const i18n::Phrase& e : errors) {
    error_words.push_back(e.text());
    error_texts.push_back(phrase_json(e));
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  Json result = {{"said", said},
                 {"said_text", phrase_json(said_text)},
                 {"index_state", searched == 0 ? "none" : (errors.empty() ? "ready" : "partial")},
                 {"degraded", !errors.empty()},
                 {"elapsed_ms", static_cast<std::uint64_t>(elapsed)},
                 {"total", total},
                 {"has_more", total > shown},
                 {"next_offset", total > shown ? Json(shown) : Json(nullptr)},
                 {"errors", std::move(error_words)},
                 {"error_texts", std::move(error_texts)},
                 {"hits", std::move(hits)}};
  if (call.json) {
    print_json(result);
  } else {
    std::cout << said << '\n';
    for (const Json& h : result["hits"]) {
      std::cout << h["project_name"].get<std::string>() << '\t' << h["title"].get<std::string>() << '\t'
                << h["snippet"].get<std::string>() << '\n';
    }
  }
  return 0;
}

int answer_command(const Call& call) {
  Words w = read_words(call.words, 1, {"--stream"}, {});
  if (w.failure) return fail(*w.failure);
  if (w.operands.size() != 1 || utf8::is_blank(w.operands[0])) return fail(usage("answer 要一个问题，写在 -- 之后。"));
  const std::string input = call.input.value_or("");
  const Json hits = Json::accept(input) ? Json::parse(input) : Json();
  if (!hits.is_array()) return fail(Failure{"invalid_request", "answer 的标准输入应是 ask 给的命中列表（JSON 数组）。"});
  if (hits.empty()) return fail(phrased("invalid_request", i18n::Phrase::of("said.answer_no_passages")));
  const auto text_of = [](const Json& hit, const char* key) {
    return hit.is_object() && hit.contains(key) && hit[key].is_string() ? hit[key].get<std::string>() : std::string();
  };
  const auto delta = [&](const std::string& s) {
    if (w.has("--stream")) print_json({{"event", "delta"}, {"s", s}});
  };
  // A piece of the window's own words: sent as a phrase too, so it is worded in the author's language.
  const auto said_delta = [&](const i18n::Phrase& s) {
    if (w.has("--stream")) print_json({{"event", "delta"}, {"s", s.text() + "\n"}, {"text", phrase_json(s)}});
  };
  const std::size_t quoted = std::min(kQuoted, hits.size());

  auto worded = engine::read_settings_worded();
  if (auto* why = std::get_if<i18n::Phrase>(&worded)) return fail(phrased("ai.engine_settings", std::move(*why)));
  const std::optional<engine::Settings>* settings = &std::get<0>(worded);
  if (*settings) {
    std::string passages;
    for (std::size_t i = 0; i < quoted; ++i) {
      passages += fill("[{}] 《{}》（{}）：{}\n", i + 1, text_of(hits[i], "title"), text_of(hits[i], "project_name"),
                       text_of(hits[i], "snippet"));
    }
    engine::Outcome got = engine::chat(
        **settings, {{"system", prompts::kAnswer}, {"user", fill(prompts::kAnswerRequest, w.operands[0], passages)}});
    if (auto* f = std::get_if<engine::Failed>(&got)) return fail(phrased(f->code, f->message, kExitFailed, f->detail));
    if (auto* a = std::get_if<engine::Answer>(&got)) {
      const std::string said = std::string(utf8::trim(a->content));
      if (said.empty()) return fail(phrased("ai.engine_bad_answer", i18n::Phrase::of("said.answer_empty_engine")));
      // The answer goes out a line at a time, then whole with the passages it cites.
      std::size_t from = 0;
      while (from < said.size()) {
        const std::size_t end = said.find('\n', from);
        const std::size_t to = end == std::string::npos ? said.size() : end + 1;
        delta(said.substr(from, to - from));
        from = to;
      }
      Json sources = Json::array();
      for (std::size_t n : cited_numbers(said, quoted)) {
        sources.push_back(Json::array({n, text_of(hits[n - 1], "project_path"), text_of(hits[n - 1], "card_id")}));
      }
      print_json({{"event", "done"}, {wire::kText, said}, {wire::kSources, std::move(sources)}});
      return 0;
    }
  }
  // Without an engine the passages are quoted as they are; the error line that follows keeps the
  // quotation from being stored as if it were an answer.
  said_delta(i18n::Phrase::of("said.answer_offline_lead"));
  for (std::size_t i = 0; i < quoted; ++i) {
    const Json& hit = hits[i];
    said_delta(i18n::Phrase::of("said.answer_offline_passage", {i18n::Phrase::arg("n", std::to_string(i + 1)),
                                                                i18n::Phrase::arg("title", text_of(hit, "title")),
                                                                i18n::Phrase::arg("project", text_of(hit, "project_name")),
                                                                i18n::Phrase::arg("snippet", text_of(hit, "snippet"))}));
  }
  // Only an engine that cannot be reached comes this far with settings: say which of the two it is.
  if (*settings)
    return fail(phrased("ai.no_engine",
                        i18n::Phrase::of("said.answer_engine_down", {i18n::Phrase::arg("address", (*settings)->address)})));
  return fail(phrased("ai.no_engine", i18n::Phrase::of("said.answer_no_engine")));
}

}  // namespace tessomar_standin
