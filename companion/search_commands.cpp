#include "companion/search_commands.h"

#include <charconv>
#include <iostream>
#include <limits>

#include "common/fill.h"
#include "common/fs.h"
#include "common/id_frame.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "common/wire_words.h"
#include "companion/lexical_index.h"
#include "companion/semantic_index.h"
#include "project/yaml.h"
#include "workspace/corpus_hit.h"
#include "workspace/store.h"

namespace tessomar_standin {

using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_project::model::Hit;
using tessomar_workspace::corpus::CorpusHit;
namespace fs = std::filesystem;
namespace utf8 = tessomar_common::utf8;
namespace wire = tessomar_common::wire;

namespace {

i18n::Phrase no_semantic_model() { return i18n::Phrase::of("said.no_semantic_model"); }

// Why the semantic part was not built: the companion's words, and the phrase the window words.
Json not_built(const i18n::Phrase& why) {
  Json out = {{"ok", false}, {"reason", why.text()}};
  if (!why.key.empty()) out["reason_text"] = phrase_json(why);
  return out;
}

struct SearchArgs {
  std::optional<std::string> scope;
  std::size_t limit = kDefaultLimit;
  std::string query;
  // The cards holding the query with their counts of places, all of them unless limited.
  bool cards = false;
  // The same cards as their ids only, framed (common/id_frame.h) in place of JSON records: the
  // window's ask, which needs no counts and reads the frame in a fraction of the records' time.
  bool ids = false;
  // With ids: the cards as tree.yaml records them, no card's file stated (lexical::Fresh).
  bool as_recorded = false;
};

// Reads `[--scope <id>] [--cards | --ids [--as-recorded]] [--limit N | --all] -- <query>` from
// words[first…]; a scope, cards and ids only `with_scope`.
std::optional<Failure> parse_search(const std::vector<std::string>& words, std::size_t first, bool with_scope,
                                    SearchArgs& out) {
  bool all = false, limited = false;
  for (std::size_t i = first; i < words.size();) {
    if (words[i] == "--") {
      if (i + 2 != words.size()) return usage("查询词应当是 -- 之后唯一的参数。");
      if (all && limited) return usage("--limit 和 --all 只能选一个。");
      if (out.as_recorded && !out.ids) return usage("--as-recorded 只能和 --ids 一起用。");
      out.query = words[i + 1];
      if (all || ((out.cards || out.ids) && !limited)) out.limit = std::numeric_limits<std::size_t>::max();
      return std::nullopt;
    }
    if (with_scope && (words[i] == "--cards" || words[i] == "--ids")) {
      (words[i] == "--ids" ? out.ids : out.cards) = true;
      if (out.ids && out.cards) return usage("--cards 和 --ids 只能选一个。");
      ++i;
      continue;
    }
    if (with_scope && words[i] == "--as-recorded") {
      out.as_recorded = true;
      ++i;
      continue;
    }
    if (words[i] == "--all") {
      all = true;
      ++i;
      continue;
    }
    if (with_scope) {
      OptionValue scope = take_value(words, i, "--scope");
      if (scope.failure) return scope.failure;
      if (scope.value) {
        out.scope = std::move(scope.value);
        continue;
      }
    }
    OptionValue limit = take_value(words, i, "--limit");
    if (limit.failure) return limit.failure;
    if (!limit.value) return usage("不认识的参数「" + words[i] + "」；查询词请放在 -- 之后。");
    const std::string& text = *limit.value;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out.limit);
    if (ec != std::errc() || end != text.data() + text.size() || out.limit == 0 || text.front() == '+')
      return usage("--limit 的取值应是正整数，而不是「" + text + "」。");
    limited = true;
  }
  return usage("缺少查询词：请把它写在 -- 之后。");
}

// Hit lists are written here rather than through nlohmann::json, whose serializer walks every
// byte through a UTF-8 state machine: for thousands of hits that cost more than the search. Every
// text is valid UTF-8 already: card texts are decoded, tree records are checked when read, and a
// project's folder name is made valid once (below). A list may be written in pieces on several
// threads and printed as one (print_hits).
class HitList {
 public:
  void begin() {
    out_ += ",{";
    first_field_ = true;
  }
  void end() {
    out_ += '}';
    ends_.push_back(out_.size());
  }
  void text(const char* key, std::string_view value) {
    name(key);
    quoted(value);
  }
  void number(const char* key, std::size_t value) {
    name(key);
    out_ += std::to_string(value);
  }
  void span(const char* key, const std::optional<std::pair<std::uint64_t, std::uint64_t>>& value) {
    name(key);
    if (!value) {
      out_ += "null";
      return;
    }
    out_ += '[';
    out_ += std::to_string(value->first);
    out_ += ',';
    out_ += std::to_string(value->second);
    out_ += ']';
  }
  void texts(const char* key, const std::vector<std::string>& values) {
    name(key);
    out_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out_ += ',';
      quoted(values[i]);
    }
    out_ += ']';
  }
  std::size_t hits() const { return ends_.size(); }
  // The first `n` hits, each led by a comma.
  std::string_view first(std::size_t n) const { return n == 0 ? std::string_view() : std::string_view(out_).substr(0, ends_[n - 1]); }

 private:
  void name(const char* key) {
    if (!first_field_) out_ += ',';
    first_field_ = false;
    quoted(key);
    out_ += ':';
  }
  // `value` must be valid UTF-8.
  void quoted(std::string_view value) { tessomar_common::strict_json::append_quoted(out_, value); }
  std::string out_;
  std::vector<std::size_t> ends_;  // where each hit ends in out_
  bool first_field_ = true;
};

// Prints the first `limit` hits of `pieces`, in their order, as one JSON array.
void print_hits(const std::vector<HitList>& pieces, std::size_t limit) {
  bool first = true;
  std::cout << '[';
  for (const HitList& piece : pieces) {
    std::string_view hits = piece.first(std::min(limit, piece.hits()));
    limit -= std::min(limit, piece.hits());
    if (hits.empty()) continue;
    if (first) hits.remove_prefix(1);
    first = false;
    std::cout.write(hits.data(), static_cast<std::streamsize>(hits.size()));
  }
  std::cout << "]\n" << std::flush;
}

// The hits of one card, written straight from the index: building a Hit for each place first would
// copy the card's strings once per place.
void add_found(HitList& list, const lexical::Found& f, const std::vector<std::string>& ancestors) {
  for (const lexical::Match& m : f.matches) {
    list.begin();
    list.text("card_id", f.card_id);
    list.text("title", f.title);
    list.text("snippet", m.snippet);
    list.span("match_span", std::pair<std::uint64_t, std::uint64_t>{m.snippet_start, m.snippet_end});
    list.span("body_span", std::pair<std::uint64_t, std::uint64_t>{m.start, m.end});
    list.texts("ancestors", ancestors);
    list.end();
  }
}

void add_corpus_hit(HitList& list, const CorpusHit& h) {
  list.begin();
  list.text("project", h.project);
  list.text("project_path", h.project_path);
  list.text("card_id", h.card_id);
  list.text("title", h.title);
  list.text("snippet", h.snippet);
  list.span("match_span", h.match_span);
  list.texts("ancestors", h.ancestors);
  list.span("body_span", h.body_span);
  list.end();
}

std::optional<Failure> need_project(const Call& call, const char* command) {
  if (call.project) return std::nullopt;
  return usage(fill("{} 需要 --project <项目文件夹>。", command));
}

}  // namespace

Result<std::vector<LibraryProject>> library_projects() {
  Result<tessomar_workspace::Store> store = tessomar_workspace::open_active_at(tessomar_common::root());
  if (!store) return std::move(store).error();
  std::vector<LibraryProject> out;
  for (std::string& root : store->projects()) {
    auto meta = tessomar_project::format::read_yaml_strict(fs::path(root) / ".tessomar" / "project.yaml");
    if (meta) out.push_back(LibraryProject{std::move(root), meta->title, meta->id});
  }
  return out;
}

int find_command(const Call& call) {
  SearchArgs args;
  if (auto failure = need_project(call, "find")) return fail(*failure);
  if (auto failure = parse_search(call.words, 1, true, args)) return fail(*failure);
  Result<lexical::Index> index = lexical::Index::open_current(*call.project);
  if (!index) return fail(Failure{"find.index_unavailable", index.error().to_string()});
  if (args.ids) {
    // The ids view the open index, which outlives the frame.
    std::vector<std::vector<std::string_view>> by_run(index->runs());
    const auto take = [&](std::size_t run, lexical::Found& f) { by_run[run].push_back(f.card_id); };
    const lexical::Fresh fresh = args.as_recorded ? lexical::Fresh::recorded : lexical::Fresh::stated;
    tessomar_common::Status searched = index->search(args.query, args.scope, args.limit, lexical::Want::counts, take, fresh);
    if (!searched) return fail(Failure{"find.failed", searched.error().to_string()});
    std::vector<std::string_view> ids;
    for (const std::vector<std::string_view>& run : by_run) {
      ids.insert(ids.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(std::min(run.size(), args.limit - ids.size())));
    }
    const std::string frame = tessomar_common::id_frame(ids);
    std::cout.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    std::cout.flush();
    return 0;
  }
  if (!call.json) {
    Result<std::vector<Hit>> hits = index->find(args.query, args.scope, args.limit);
    if (!hits) return fail(Failure{"find.failed", hits.error().to_string()});
    for (const Hit& h : *hits) std::cout << h.title << '\t' << h.snippet << '\n';
    return 0;
  }
  // Each run of cards is written on the thread that searched it.
  std::vector<HitList> pieces(index->runs());
  std::vector<lexical::FolderTitles> folders(pieces.size());
  const lexical::Want want = args.cards ? lexical::Want::counts : lexical::Want::places;
  tessomar_common::Status searched = index->search(args.query, args.scope, args.limit, want, [&](std::size_t run, lexical::Found& f) {
    if (want == lexical::Want::places) {
      add_found(pieces[run], f, folders[run].of(f.ancestors));
      return;
    }
    pieces[run].begin();
    pieces[run].text("card_id", f.card_id);
    pieces[run].number("count", f.places);
    pieces[run].end();
  });
  if (!searched) return fail(Failure{"find.failed", searched.error().to_string()});
  print_hits(pieces, args.limit);
  return 0;
}

int corpus_find_command(const Call& call) {
  SearchArgs args;
  if (auto failure = parse_search(call.words, 2, false, args)) return fail(*failure);
  Result<std::vector<LibraryProject>> projects = library_projects();
  if (!projects) return fail(Failure{"corpus.library_unavailable", projects.error().to_string()});
  std::vector<CorpusHit> hits;
  for (const LibraryProject& p : *projects) {
    if (hits.size() >= args.limit) break;
    Result<lexical::Index> index = lexical::Index::open_current(p.root);
    Result<std::vector<Hit>> found =
        index ? index->find(args.query, std::nullopt, args.limit - hits.size()) : Result<std::vector<Hit>>(index.error());
    if (!found) {
      // One project that cannot be searched leaves the others searchable.
      std::cerr << fill("跳过「{}」：{}", p.title, found.error().to_string()) << '\n';
      continue;
    }
    const std::string root_text = utf8::lossy(p.root);
    for (Hit& h : *found) {
      hits.push_back(CorpusHit{p.title, root_text, std::move(h.card_id), std::move(h.title), std::move(h.snippet),
                               h.match_span, std::move(h.ancestors), h.body_span});
    }
  }
  if (!call.json) {
    for (const CorpusHit& h : hits) std::cout << h.project << '\t' << h.title << '\t' << h.snippet << '\n';
    return 0;
  }
  std::vector<HitList> list(1);
  for (const CorpusHit& h : hits) add_corpus_hit(list[0], h);
  print_hits(list, hits.size());
  return 0;
}

int index_command(const Call& call) {
  bool status = false, all = false, ai = false;
  for (std::size_t i = 1; i < call.words.size(); ++i) {
    const std::string& w = call.words[i];
    if (w == "--status") status = true;
    else if (w == "--all") all = true;
    else if (w == "--ai") ai = true;
    else return fail(usage("index 不认识的参数「" + w + "」。"));
  }
  if (status) {
    if (auto failure = need_project(call, "index --status")) return fail(*failure);
    Result<std::uint64_t> missing = lexical::Index::missing(*call.project);
    if (!missing) return fail(Failure{"index.status_failed", missing.error().to_string()});
    print_json({{wire::kLexical, *missing}, {wire::kSemantic, 0}, {"semantic_available", false}, {"message", no_semantic_model().text()}});
    return 0;
  }
  // With --ai the semantic index is built beside the lexical one, through the local engine.
  std::optional<engine::Settings> engine_settings;
  i18n::Phrase no_semantic = no_semantic_model();
  if (ai) {
    std::variant<engine::Settings, i18n::Phrase> ready = semantic::ready_settings();
    if (auto* settings = std::get_if<engine::Settings>(&ready)) engine_settings = std::move(*settings);
    else no_semantic = std::move(std::get<i18n::Phrase>(ready));
  }
  if (all) {
    Result<std::vector<LibraryProject>> projects = library_projects();
    if (!projects) return fail(Failure{"index.library_unavailable", projects.error().to_string()});
    std::uint64_t done = 0, failed = 0;
    for (const LibraryProject& p : *projects) {
      Result<lexical::Index> index = lexical::Index::open_current(p.root);
      if (!index) {
        ++failed;
        std::cerr << fill("「{}」的索引没建成：{}", p.title, index.error().to_string()) << '\n';
        continue;
      }
      if (engine_settings) {
        Result<semantic::Built> built = semantic::build(p.root, *engine_settings);
        if (!built) {
          ++failed;
          std::cerr << fill("「{}」的语义索引没建成：{}", p.title, built.error().to_string()) << '\n';
          continue;
        }
      }
      ++done;
    }
    const Json semantic = engine_settings ? Json{{"ok", true}} : not_built(no_semantic);
    print_json({{"all", true}, {"done", done}, {"failed", failed}, {"ai", semantic}});
    return 0;
  }
  if (auto failure = need_project(call, "index")) return fail(*failure);
  lexical::Refreshed report;
  Result<lexical::Index> index = lexical::Index::open_current(*call.project, &report);
  if (!index) return fail(Failure{"index.failed", index.error().to_string()});
  Json semantic = not_built(no_semantic);
  if (engine_settings) {
    Result<semantic::Built> built = semantic::build(*call.project, *engine_settings);
    semantic = built ? Json{{"ok", true}, {"cards", built->cards}, {"embedded", built->embedded}}
                     : Json{{"ok", false}, {"reason", built.error().to_string()}};
  }
  print_json({{"cards", report.cards},
              {"read", report.read},
              {"dropped", report.dropped},
              {"rebuilt", report.rebuilt},
              {"ai", semantic}});
  return 0;
}

}  // namespace tessomar_standin
