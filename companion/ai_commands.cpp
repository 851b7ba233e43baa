#include "companion/ai_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <tuple>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "companion/local_engine.h"
#include "companion/prompts.h"
#include "companion/typeset.h"
#include "desktop/i18n/error_text.h"
#include "export/lower.h"
#include "insight/proofread.h"
#include "project/yaml.h"
#include "stats/stats.h"
#include "workspace/preferences_rule.h"
#include "workspace/store.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
namespace proofread = tessomar_insight::proofread;
namespace utf8 = tessomar_common::utf8;
using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::Result;

namespace {

// Passes the engine gets to give Typst that compiles.
constexpr std::uint32_t kTypesetPasses = 3;
// A sentence longer than this (characters that are not white space) is cut in two by offline
// polishing.
constexpr std::size_t kLongSentence = 60;


// A suggestion with what the polishing adds to a finding.
struct Suggestion {
  proofread::Finding finding;
  std::string exemplar;
  bool hard_cut = false;
};

// The reason of an engine's suggestion: its own words, in its one value "words".
constexpr std::string_view kEngineWords = "engine";

// A suggestion's reasons as one phrase for the window to word in the author's language: the
// checker's and the offline polishing's by their code (the table key "said.<code>" with the
// reason's values), an engine's in its own words; several reasons one after the other.
i18n::Phrase reasons_phrase(const std::vector<tessomar_insight::Reason>& reasons) {
  std::optional<i18n::Phrase> out;
  for (const tessomar_insight::Reason& r : reasons) {
    i18n::Phrase one;
    const std::string key = "said." + r.code;
    if (r.code == kEngineWords && r.args.size() == 1) {
      one = i18n::Phrase(r.args.front().second);
    } else if (i18n::known_key(key)) {
      one = i18n::Phrase::of(key);
      for (const auto& [name, value] : r.args) one.args.push_back(i18n::Phrase::arg(name, value));
    } else {
      one = i18n::Phrase(r.code);
    }
    out = out ? i18n::Phrase::of("said.reasons", {i18n::Phrase::arg("first", std::move(*out)), i18n::Phrase::arg("next", std::move(one))})
              : std::move(one);
  }
  return out.value_or(i18n::Phrase());
}

// Why a run was answered by the fixed rules: no engine is named in the settings, the engine named
// did not answer, or the run never asks one (a long card's analysis).
enum class Offline : std::uint8_t { no_engine, engine_down, by_rules };

// How a run was answered, for the record beside the result.
struct Served {
  std::string engine;  // "checker", "offline" or "local"
  std::optional<std::string> model;
  std::optional<std::uint64_t> tokens;
  Offline offline = Offline::no_engine;
  std::string address = {};  // of the engine that did not answer
};

// An answer of the fixed rules, given because of what the settings hold: no engine, or one that
// did not answer (a run only falls back when its engine cannot be reached).
Served offline_served(const std::optional<engine::Settings>& settings) {
  Served served{"offline", std::nullopt, std::nullopt};
  if (settings) {
    served.offline = Offline::engine_down;
    served.address = settings->address;
  }
  return served;
}

void add_served(Json& answer, const Served& served) {
  answer["engine"] = served.engine;
  if (served.engine == "offline") {
    switch (served.offline) {
      case Offline::no_engine:
        answer["offlineReason"] = "no_engine";
        answer["notice"] =
            "没有设置 AI 引擎（数据根目录里没有 engine.json），这是按固定规则给的离线结果，AI 没有读这份稿子。";
        break;
      case Offline::engine_down:
        answer["offlineReason"] = "engine_down";
        answer["notice"] = fill("engine.json 里设置的本机 AI 引擎（{}）没有应答，这是按固定规则给的离线结果，AI 没有读这份稿子。",
                                served.address);
        break;
      case Offline::by_rules:
        answer["offlineReason"] = "by_rules";
        answer["notice"] = "长卡的分析由本机固定规则逐段统计，没有请 AI 引擎读。";
        break;
    }
  }
  if (served.model) answer["service"] = "local:" + *served.model;
  if (served.tokens) answer["quota"] = {{"billedTokens", *served.tokens}};
}

// Adds up the tokens of several engine answers; unknown once one of them did not say.
void add_tokens(Served& served, const std::optional<std::uint64_t>& tokens, bool first) {
  if (first) {
    served.tokens = tokens;
  } else if (served.tokens && tokens) {
    *served.tokens += *tokens;
  } else {
    served.tokens.reset();
  }
}

// ---- The author's rules ----------------------------------------------------------------------

// The work id of the project the call names; none without --project.
Result<std::optional<std::string>> work_id(const Call& call) {
  if (!call.project) return std::optional<std::string>();
  auto meta = tessomar_project::format::read_yaml_strict(fs::path(*call.project) / ".tessomar" / "project.yaml");
  if (!meta) return meta.error();
  return std::optional<std::string>(meta->id);
}

Failure rules_unavailable(const tessomar_common::Error& e) {
  return phrased("ai.rules_unavailable", i18n::Phrase::of("said.rules_unreadable", {i18n::Phrase::arg("e", i18n::error_phrase(e))}));
}

// The rules of every rule set in effect for the work: unscoped sets and those of the work, not
// pending. A set that cannot be read stops the run: checking without the author's rules would
// propose what the author forbade.
std::variant<std::vector<proofread::AuthorRule>, Failure> author_rules(const std::optional<std::string>& work) {
  namespace rule = tessomar_workspace::preferences_rule;
  auto store = tessomar_workspace::open_active_at(tessomar_common::root());
  if (!store) return rules_unavailable(store.error());
  auto st = store->db().prepare(
      "SELECT slug, name, content FROM preference WHERE kind = 'rule' AND pending = '' "
      "AND (scope_work = '' OR scope_work = ?1) ORDER BY scope_work, slug");
  if (!st) return rules_unavailable(st.error());
  st->bind(1, work.value_or(""));
  std::vector<proofread::AuthorRule> rules;
  for (;;) {
    Result<bool> row = st->step();
    if (!row) return rules_unavailable(row.error());
    if (!*row) break;
    const std::string slug = st->column_text(0), name = st->column_text(1);
    const std::string shown = utf8::is_blank(name) ? slug : name;
    Result<rule::RuleSet> set = rule::parse_and_check(st->column_text(2));
    if (!set)
      return phrased("ai.rules_unreadable", i18n::Phrase::of("said.rule_set_unreadable", {i18n::Phrase::arg("name", shown),
                                                                                       i18n::Phrase::arg("e", i18n::Phrase::of("said.rule_set_malformed"))}));
    for (rule::RuleEntry& e : set->entries) {
      rules.push_back(proofread::AuthorRule{
          std::move(e.when), e.never_any ? std::nullopt : std::move(e.never),
          utf8::is_blank(e.why) ? shown : std::move(e.why)});
    }
  }
  return rules;
}

Json blocked_json(const std::vector<proofread::HeldBack>& held) {
  Json out = Json::array();
  for (const auto& h : held)
    out.push_back({{"original", h.original}, {"advice", h.advice}, {"rule", h.rule}, {"intent", h.protect ? "protect" : "never_pair"}});
  return out;
}

// The suggestions the rules let through, without overlaps, as the answer's data.
Json suggestions_json(std::string_view body, const std::string& prefix, std::vector<Suggestion> suggestions,
                      const std::vector<proofread::AuthorRule>& rules) {
  std::vector<proofread::Finding> findings;
  for (const Suggestion& s : suggestions) findings.push_back(s.finding);
  proofread::Checked checked = proofread::apply_rules(body, std::move(findings), rules);
  checked.findings = proofread::without_overlaps(std::move(checked.findings));
  // A long card holds tens of thousands of suggestions: look each finding's own up by its place and
  // advice instead of scanning them all per finding. The first of equal ones answers, as before.
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::string_view>, const Suggestion*> by_place;
  for (const Suggestion& s : suggestions) by_place.try_emplace({s.finding.start, s.finding.end, s.finding.advice}, &s);
  Json spans = Json::array();
  const std::u32string text = utf8::to_u32(body);
  for (const proofread::Finding& f : checked.findings) {
    const proofread::Around near = proofread::around(text, f.start, f.end);
    const auto found = by_place.find({f.start, f.end, f.advice});
    const Suggestion* own = found == by_place.end() ? nullptr : found->second;
    const i18n::Phrase why = reasons_phrase(f.why);
    Json span = {{"id", fill("{}-{}", prefix, spans.size() + 1)},
                 {"start", f.start},
                 {"end", f.end},
                 {"advice", f.advice},
                 {"why", why.text()},
                 {"exemplar", own == nullptr ? std::string() : own->exemplar},
                 {"hardCut", own != nullptr && own->hard_cut},
                 {"before", near.before},
                 {"after", near.after}};
    if (!why.key.empty()) span["whyText"] = phrase_json(why);
    spans.push_back(std::move(span));
  }
  return {{"spans", std::move(spans)}, {"blockedByRules", blocked_json(checked.held_back)}};
}

// ---- Offline polishing -----------------------------------------------------------------------

struct Filler {
  std::string_view word;
  std::string_view exemplar;
};
// Words that add nothing where they stand; removing them tightens the sentence.
constexpr std::array<Filler, 9> kFillers{{
    {"\u5176\u5b9e", "\u4ed6\u5176\u5b9e\u65e9\u5c31\u77e5\u9053\u4e86 \u2192 \u4ed6\u65e9\u5c31\u77e5\u9053\u4e86"},  // 其实：他其实早就知道了 → 他早就知道了
    {"\u57fa\u672c\u4e0a", "\u57fa\u672c\u4e0a\u90fd\u5230\u4e86 \u2192 \u90fd\u5230\u4e86"},  // 基本上：基本上都到了 → 都到了
    {"\u603b\u7684\u6765\u8bf4", "\u603b\u7684\u6765\u8bf4\uff0c\u8fd9\u672c\u4e66\u4e0d\u9519 \u2192 \u8fd9\u672c\u4e66\u4e0d\u9519"},  // 总的来说
    {"\u8bf4\u5b9e\u8bdd", "\u8bf4\u5b9e\u8bdd\uff0c\u6211\u6015\u4e86 \u2192 \u6211\u6015\u4e86"},  // 说实话
    {"\u4e0d\u5f97\u4e0d\u8bf4", "\u4e0d\u5f97\u4e0d\u8bf4\uff0c\u5979\u5f88\u52c7\u6562 \u2192 \u5979\u5f88\u52c7\u6562"},  // 不得不说
    {"very ", "very tired \u2192 exhausted"},
    {"really ", "really good \u2192 good"},
    {"actually ", "I actually went \u2192 I went"},
    {"basically ", "it basically works \u2192 it works"},
}};

std::vector<Suggestion> offline_coach(std::string_view body) {
  const std::u32string text = utf8::to_u32(body);
  std::vector<Suggestion> out;
  for (const Filler& f : kFillers) {
    const std::u32string word = utf8::to_u32(f.word);
    for (std::size_t at = text.find(word); at != std::u32string::npos; at = text.find(word, at + word.size())) {
      // An English filler only as a word of its own.
      if (word.front() < 0x80 && at > 0 && text[at - 1] < 0x80 && utf8::is_alphabetic(text[at - 1])) continue;
      out.push_back({{at, at + word.size(), std::string(f.word), "", {{"filler", {{"word", std::string(utf8::trim(f.word))}}}}},
                     std::string(f.exemplar), false});
    }
  }
  // Over-long sentences are cut at the first comma after their middle.
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = from;
    while (to < text.size() && text[to] != U'\u3002' && text[to] != U'\uff01' && text[to] != U'\uff1f' && text[to] != U'\n') ++to;
    std::size_t visible = 0;
    for (std::size_t i = from; i < to; ++i) visible += utf8::is_white_space(text[i]) ? 0 : 1;
    if (visible > kLongSentence) {
      for (std::size_t i = from + (to - from) / 2; i < to; ++i) {
        if (text[i] != U'\uff0c') continue;
        out.push_back({{i, i + 1, "\uff0c", "\u3002", {{"long_sentence", {{"n", std::to_string(visible)}}}}},
                       "\u2026\u2026\u8d70\u5230\u6865\u5934\uff0c\u53c8\u6298\u56de\u6765\u3002 \u2192 "
                       "\u2026\u2026\u8d70\u5230\u6865\u5934\u3002\u53c8\u6298\u56de\u6765\u3002",  // ……走到桥头，又折回来。
                       true});
        break;
      }
    }
    from = to + 1;
  }
  std::stable_sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) {
    return a.finding.start < b.finding.start;
  });
  return out;
}

// ---- Analysis --------------------------------------------------------------------------------

struct Image {
  std::string_view word;
  std::string_view system;
  std::string_view category;
};
// Season words, emotions and survival motifs, the three systems of the imagery report.
constexpr std::array<Image, 28> kImages{{
    {"\u6625\u98ce", "kigo", "\u6625"}, {"\u6625\u96e8", "kigo", "\u6625"}, {"\u6843\u82b1", "kigo", "\u6625"},
    {"\u71d5\u5b50", "kigo", "\u6625"}, {"\u8749", "kigo", "\u590f"}, {"\u8377\u82b1", "kigo", "\u590f"},
    {"\u8424\u706b\u866b", "kigo", "\u590f"}, {"\u70c8\u65e5", "kigo", "\u590f"}, {"\u79cb\u98ce", "kigo", "\u79cb"},
    {"\u843d\u53f6", "kigo", "\u79cb"}, {"\u83ca\u82b1", "kigo", "\u79cb"}, {"\u6708\u5149", "kigo", "\u79cb"},
    {"\u96ea", "kigo", "\u51ac"}, {"\u5317\u98ce", "kigo", "\u51ac"}, {"\u7089\u706b", "kigo", "\u51ac"},
    {"\u5b64\u72ec", "emotion", "\u54c0"}, {"\u601d\u5ff5", "emotion", "\u54c0"}, {"\u773c\u6cea", "emotion", "\u54c0"},
    {"\u559c\u60a6", "emotion", "\u559c"}, {"\u7b11", "emotion", "\u559c"}, {"\u6124\u6012", "emotion", "\u6012"},
    {"\u6050\u60e7", "emotion", "\u60e7"}, {"\u5bb3\u6015", "emotion", "\u60e7"}, {"\u9965\u997f", "survival", "\u9965\u5bd2"},
    {"\u5bd2\u51b7", "survival", "\u9965\u5bd2"}, {"\u9003", "survival", "\u9003\u4ea1"}, {"\u75c5", "survival", "\u751f\u6b7b"},
    {"\u6b7b", "survival", "\u751f\u6b7b"},
}};
// 春风 春雨 桃花 燕子 蝉 荷花 萤火虫 烈日 秋风 落叶 菊花 月光 雪 北风 炉火 (季语: 春 夏 秋 冬);
// 孤独 思念 眼泪 喜悦 笑 愤怒 恐惧 害怕 (情绪: 哀 喜 怒 惧); 饥饿 寒冷 逃 病 死 (生存: 饥寒 逃亡 生死).

std::size_t count_of(std::string_view body, std::string_view word) {
  if (word.empty()) return 0;
  std::size_t n = 0;
  for (std::size_t at = body.find(word); at != std::string_view::npos; at = body.find(word, at + word.size())) ++n;
  return n;
}

Json rhythm_json(const tessomar_stats::Stats& stats) {
  const auto& e = stats.entirety;
  if (e.sentences == 0) return nullptr;
  const double n = static_cast<double>(e.sentences);
  return {{"sentences", e.sentences},
          {"avgLen", e.mean_sentence_length},
          {"longRatio", static_cast<double>(stats.syntax.long_sentences) / n},
          {"shortRatio", static_cast<double>(stats.syntax.short_sentences) / n}};
}

i18n::Phrase offline_portrait(const tessomar_stats::Stats& stats) {
  const auto& e = stats.entirety;
  if (e.sentences == 0) return i18n::Phrase::of("said.portrait_empty");
  const double long_ratio = static_cast<double>(stats.syntax.long_sentences) / static_cast<double>(e.sentences);
  const double short_ratio = static_cast<double>(stats.syntax.short_sentences) / static_cast<double>(e.sentences);
  const std::string_view pace = long_ratio > 0.3    ? "said.pace_long"
                                : short_ratio > 0.3 ? "said.pace_short"
                                                    : "said.pace_even";
  const long tenths = std::lround(e.mean_sentence_length * 10);
  return i18n::Phrase::of("said.portrait", {i18n::Phrase::arg("n", std::to_string(e.sentences)),
                                            i18n::Phrase::arg("avg", fill("{}.{}", tenths / 10, tenths % 10)),
                                            i18n::Phrase::arg("pace", i18n::Phrase::of(pace))});
}

Json offline_imagery(std::string_view body) {
  std::vector<std::pair<std::size_t, const Image*>> found;
  for (const Image& image : kImages) {
    if (std::size_t n = count_of(body, image.word)) found.emplace_back(n, &image);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  Json out = Json::array();
  for (const auto& [n, image] : found)
    out.push_back({{"word", image->word}, {"system", image->system}, {"category", image->category}, {"count", n}});
  return out;
}

// ---- Typesetting -----------------------------------------------------------------------------

// The request made fit for a Typst line comment: no line may end early.
std::string one_line(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = utf8::next(text, at);
    const bool breaks = utf8::is_control(c) || c == 0x2028 || c == 0x2029;
    utf8::append(out, breaks ? U' ' : c);
  }
  return out;
}

std::string offline_typst(std::string_view body, const std::optional<std::string>& hint) {
  exporter::LoweringLedger ledger;
  std::string out = "// 替身伴侣程序的离线排版：没有连上本机 AI 引擎，用的是固定的版式";
  out += hint ? "，没有照「" + one_line(*hint) + "」细调。\n" : "。\n";
  out +=
      "#set page(paper: \"a5\", margin: (x: 18mm, y: 20mm))\n"
      "#set par(justify: true, first-line-indent: 2em, leading: 0.9em)\n"
      "#set text(size: 11pt, lang: \"zh\")\n\n";
  return out + exporter::lower_body_into(body, ledger);
}

// ---- Asking the engine -----------------------------------------------------------------------

// The engine's answer, or why it could not be had: unreachable (answer offline) or a failure.
struct Asked {
  std::optional<engine::Answer> answer;
  std::optional<Failure> failure;
};

Asked ask(const std::optional<engine::Settings>& settings, const std::vector<engine::Message>& messages) {
  if (!settings) return {};
  engine::Outcome got = engine::chat(*settings, messages);
  if (auto* a = std::get_if<engine::Answer>(&got)) return {std::move(*a), std::nullopt};
  if (auto* f = std::get_if<engine::Failed>(&got)) return {std::nullopt, phrased(f->code, f->message, kExitFailed, f->detail)};
  return {};
}

// `what`: the table key of what is wrong with the answer.
Failure bad_answer(std::string_view what) {
  return phrased("ai.engine_bad_answer", i18n::Phrase::of("said.engine_bad_answer", {i18n::Phrase::arg("what", i18n::Phrase::of(what))}));
}

// Engine suggestions located in the body in order; those whose original cannot be found after the
// previous one are left out.
std::optional<std::vector<Suggestion>> engine_suggestions(std::string_view body, const std::string& content) {
  const std::optional<std::string> object = engine::json_object_in(content);
  if (!object) return std::nullopt;
  const Json v = Json::parse(*object);
  if (!v.contains("suggestions") || !v["suggestions"].is_array()) return std::nullopt;
  const std::u32string text = utf8::to_u32(body);
  const auto text_of = [](const Json& j, const char* key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
  };
  std::vector<Suggestion> out;
  std::size_t from = 0;
  for (const Json& s : v["suggestions"]) {
    if (!s.is_object()) continue;
    const std::u32string original = utf8::to_u32(text_of(s, "original"));
    if (original.empty()) continue;
    const std::size_t at = text.find(original, from);
    if (at == std::u32string::npos) continue;
    std::vector<tessomar_insight::Reason> why;
    if (std::string words = text_of(s, "why"); !words.empty()) why.push_back({std::string(kEngineWords), {{"words", std::move(words)}}});
    out.push_back({{at, at + original.size(), utf8::from_u32(original), text_of(s, "advice"), std::move(why)},
                   text_of(s, "exemplar"), false});
    from = at + original.size();
  }
  return out;
}

// ---- The runs --------------------------------------------------------------------------------

struct Run {
  const Call& call;
  std::string body;
  std::optional<std::string> hint;
};

int answer(const Call& call, Json result, const Served& served) {
  add_served(result, served);
  if (call.json) {
    print_json(result);
  } else {
    std::cout << result.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
  }
  return 0;
}

std::variant<std::vector<proofread::AuthorRule>, Failure> rules_for(const Call& call) {
  Result<std::optional<std::string>> work = work_id(call);
  if (!work) return phrased("ai.not_a_project", i18n::Phrase::of("said.not_a_project", {i18n::Phrase::arg("e", work.error().to_string())}));
  return author_rules(*work);
}

int run_check(const Run& run) {
  auto rules = rules_for(run.call);
  if (auto* f = std::get_if<Failure>(&rules)) return fail(*f);
  std::vector<Suggestion> suggestions;
  for (proofread::Finding& f : proofread::builtin_findings(run.body)) suggestions.push_back({std::move(f), "", false});
  return answer(run.call, {{"data", suggestions_json(run.body, "check", std::move(suggestions), std::get<0>(rules))}},
                Served{"checker", std::nullopt, std::nullopt});
}

int run_coach(const Run& run, const std::optional<engine::Settings>& settings) {
  auto rules = rules_for(run.call);
  if (auto* f = std::get_if<Failure>(&rules)) return fail(*f);
  Asked asked = ask(settings, {{"system", prompts::kCoach}, {"user", run.body}});
  if (asked.failure) return fail(*asked.failure);
  Served served = offline_served(settings);
  std::vector<Suggestion> suggestions;
  if (asked.answer) {
    std::optional<std::vector<Suggestion>> got = engine_suggestions(run.body, asked.answer->content);
    if (!got) return fail(bad_answer("said.answer_no_suggestions"));
    suggestions = std::move(*got);
    served = {"local", asked.answer->model, asked.answer->tokens};
  } else {
    suggestions = offline_coach(run.body);
  }
  return answer(run.call, {{"data", suggestions_json(run.body, "coach", std::move(suggestions), std::get<0>(rules))}},
                served);
}

int run_analyze(const Run& run, const std::optional<engine::Settings>& settings) {
  const tessomar_stats::Stats stats = tessomar_stats::compute(run.body);
  Json data = {{"rhythm", rhythm_json(stats)}};
  if (data["rhythm"].is_null()) data.erase("rhythm");
  Asked asked = ask(settings, {{"system", prompts::kAnalyze}, {"user", run.body}});
  if (asked.failure) return fail(*asked.failure);
  Served served = offline_served(settings);
  if (asked.answer) {
    const std::optional<std::string> object = engine::json_object_in(asked.answer->content);
    if (!object) return fail(bad_answer("said.answer_not_object"));
    const Json v = Json::parse(*object);
    if (!v.contains("styleSummary") || !v["styleSummary"].is_string()) return fail(bad_answer("said.answer_no_summary"));
    // The counts are the body's own: an image the text does not hold is left out.
    Json imagery = Json::array();
    if (v.contains("imagery") && v["imagery"].is_array()) {
      for (const Json& item : v["imagery"]) {
        if (!item.is_object() || !item.contains("word") || !item["word"].is_string()) continue;
        const std::string word = item["word"].get<std::string>();
        const std::size_t n = count_of(run.body, word);
        if (n == 0) continue;
        Json one = {{"word", word}};
        for (const char* key : {"system", "category"}) {
          if (item.contains(key) && item[key].is_string()) one[key] = item[key];
        }
        one["count"] = n;
        imagery.push_back(std::move(one));
      }
    }
    data["imagery"] = std::move(imagery);
    data["styleSummary"] = v["styleSummary"];
    served = {"local", asked.answer->model, asked.answer->tokens};
  } else {
    data["imagery"] = offline_imagery(run.body);
    const i18n::Phrase portrait = offline_portrait(stats);
    data["styleSummary"] = portrait.text();
    data["styleSummaryText"] = phrase_json(portrait);
  }
  return answer(run.call, {{"data", std::move(data)}}, served);
}

int run_typeset(const Run& run, const std::optional<engine::Settings>& settings) {
  std::string request = run.body;
  if (run.hint) request = fill("排版要求：{}\n\n正文：\n{}", *run.hint, run.body);
  std::vector<engine::Message> messages{{"system", prompts::kTypeset}, {"user", request}};
  Served served = offline_served(settings);
  std::string typst;
  std::optional<i18n::Phrase> error;
  std::uint32_t attempts = 0;
  for (; attempts < kTypesetPasses; ++attempts) {
    Asked asked = ask(settings, messages);
    if (asked.failure) return fail(*asked.failure);
    if (!asked.answer) {
      if (attempts > 0) return fail(phrased("ai.engine_failed", i18n::Phrase::of("said.typeset_vanished")));
      typst = offline_typst(run.body, run.hint);
      if (std::optional<std::string> e = typst_compile_error(typst)) error = i18n::Phrase(*e);
      attempts = 1;
      break;
    }
    served.engine = "local";
    served.model = asked.answer->model;
    add_tokens(served, asked.answer->tokens, attempts == 0);
    typst = engine::unfenced(asked.answer->content);
    error.reset();
    if (utf8::is_blank(typst)) {
      error = i18n::Phrase::of("said.answer_blank");
    } else if (std::optional<std::string> e = typst_compile_error(typst)) {
      error = i18n::Phrase(*e);
    }
    if (!error) {
      ++attempts;
      break;
    }
    messages.push_back({"assistant", asked.answer->content});
    messages.push_back({"user", fill("这份 Typst 编译不过：{}\n请改正，给出完整的 Typst 源码。", error->text())});
  }
  if (error) {
    // The record of what the passes cost stays with the failure.
    Json out = {{"compiled", false}, {"typst", typst}, {"attempts", attempts}};
    add_served(out, served);
    return fail(phrased("ai.typeset_failed",
                        served.engine == "local"
                            ? i18n::Phrase::of("said.typeset_failed_tries", {i18n::Phrase::arg("n", std::to_string(attempts)),
                                                                             i18n::Phrase::arg("e", *error)})
                            : i18n::Phrase::of("said.typeset_failed", {i18n::Phrase::arg("e", *error)})),
                out);
  }
  return answer(run.call, {{"compiled", true}, {"typst", typst}, {"attempts", attempts}}, served);
}

// ---- Long cards --------------------------------------------------------------------------------

// The most characters of a card one call takes, per run kind; `typeset` also caps the request.
constexpr std::uint64_t kCheckMax = 5000;
constexpr std::uint64_t kOtherMax = 3000;
constexpr std::uint64_t kHintMax = 500;
// The most tokens one step may bill: twice its characters and a fixed share for the instructions.
constexpr std::uint64_t kStepOverhead = 200;

std::uint64_t input_max(std::string_view kind) { return kind == "check" ? kCheckMax : kOtherMax; }

// One step of a plan: a range of the card in code points, or the local rhythm count.
struct Step {
  std::string kind;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

struct Plan {
  std::vector<Step> steps;
  std::string fingerprint;
  std::uint64_t est_tokens = 0;
};

bool ends_sentence(char32_t c) {
  return c == U'\n' || c == U'\u3002' || c == U'\uff01' || c == U'\uff1f' || c == U'.' || c == U'!' || c == U'?';
}

// The card cut into parts of at most the kind's limit, each ending after a sentence where one ends
// in its second half; the analysis adds the local rhythm count. The fingerprint covers the kind,
// the parts and the text, so any change to one of them shows.
Plan make_plan(std::string_view kind, std::string_view body) {
  const std::u32string text = utf8::to_u32(body);
  const std::uint64_t most = input_max(kind);
  Plan plan;
  std::string shape(kind);
  for (std::uint64_t from = 0; from < text.size();) {
    std::uint64_t to = std::min<std::uint64_t>(text.size(), from + most);
    if (to < text.size()) {
      for (std::uint64_t i = to; i > from + most / 2; --i) {
        if (ends_sentence(text[i - 1])) {
          to = i;
          break;
        }
      }
    }
    plan.steps.push_back({std::string(kind), from, to});
    plan.est_tokens += (to - from) * 2 + kStepOverhead;
    shape += fill(" {}-{}", from, to);
    from = to;
  }
  if (kind == "analyze") plan.steps.push_back({"rhythm_local", 0, text.size()});
  plan.fingerprint = tessomar_common::fingerprint_text(shape + "\n" + tessomar_common::fingerprint_text(body));
  return plan;
}

Json steps_json(const Plan& plan) {
  Json out = Json::array();
  for (const Step& s : plan.steps) out.push_back({{"kind", s.kind}, {"start", s.start}, {"end", s.end}});
  return out;
}

// Whether the caller closed standard input: its request to stop after the step under way.
bool input_ended() {
  pollfd p{0, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char byte = 0;
  return ::read(0, &byte, 1) == 0;
}

// What a streamed run has made so far.
struct Progress {
  std::vector<Suggestion> suggestions;
  std::map<std::string, std::pair<const Image*, std::size_t>> images;
  Json covered = Json::array();
  std::size_t done = 0;
  Served served{"checker", std::nullopt, std::nullopt};
  std::optional<Json> rhythm;
  bool summarised = false;
};

// Suggestions on a part moved onto the whole card.
void shifted(std::vector<Suggestion> found, std::uint64_t by, std::vector<Suggestion>& into) {
  for (Suggestion& s : found) {
    s.finding.start += by;
    s.finding.end += by;
    into.push_back(std::move(s));
  }
}

struct Streamer {
  const Call& call;
  std::string kind;
  std::string body;
  Plan plan;
  std::vector<proofread::AuthorRule> rules;
  std::optional<engine::Settings> settings;
  Progress got;

  Json data() const {
    if (kind != "analyze") return suggestions_json(body, kind, got.suggestions, rules);
    std::vector<std::pair<std::size_t, const Image*>> found;
    for (const auto& [word, entry] : got.images) found.emplace_back(entry.second, entry.first);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Json imagery = Json::array();
    for (const auto& [n, image] : found)
      imagery.push_back({{"word", image->word}, {"system", image->system}, {"category", image->category}, {"count", n}});
    Json out = {{"imagery", std::move(imagery)}};
    if (got.rhythm && !got.rhythm->is_null()) out["rhythm"] = *got.rhythm;
    if (got.summarised) {
      const i18n::Phrase portrait = offline_portrait(tessomar_stats::compute(body));
      out["styleSummary"] = portrait.text();
      out["styleSummaryText"] = phrase_json(portrait);
    }
    return out;
  }

  Json envelope() const {
    Json steps = Json::array();
    Json missing = Json::array();
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
      const Step& s = plan.steps[i];
      steps.push_back({{"kind", s.kind}, {"status", i < got.done ? "completed" : "pending"}});
      if (i >= got.done && s.kind == "analyze") missing.push_back({s.start, s.end});
    }
    Json artifacts = Json::object();
    if (kind == "analyze") {
      artifacts["imagery"] = {{"missingRanges", std::move(missing)}};
      artifacts["summary"] = {{"status", got.summarised ? "done" : "missing"}};
    } else {
      artifacts["spans"] = {{"coveredRanges", got.covered}};
    }
    return {{"steps", std::move(steps)}, {"artifacts", std::move(artifacts)}};
  }

  Json event(std::string_view name) const {
    Json out = {{"event", name}, {"plan", plan.fingerprint}, {"data", data()}, {"envelope", envelope()}};
    add_served(out, got.served);
    return out;
  }

  // Runs one step; the tokens it billed (none when the engine did not say), or a failure.
  std::variant<std::optional<std::uint64_t>, Failure> run_step(const Step& step) {
    const std::string part = utf8::from_u32(utf8::to_u32(body).substr(step.start, step.end - step.start));
    if (step.kind == "rhythm_local") {
      got.rhythm = rhythm_json(tessomar_stats::compute(body));
      return std::optional<std::uint64_t>(0);
    }
    if (kind == "check") {
      std::vector<Suggestion> found;
      for (proofread::Finding& f : proofread::builtin_findings(part)) found.push_back({std::move(f), "", false});
      shifted(std::move(found), step.start, got.suggestions);
      return std::optional<std::uint64_t>(0);
    }
    if (kind == "coach") {
      Asked asked = ask(settings, {{"system", prompts::kCoach}, {"user", part}});
      if (asked.failure) return *asked.failure;
      if (!asked.answer) {
        const Served fallback = offline_served(settings);
        got.served.engine = fallback.engine;
        got.served.offline = fallback.offline;
        got.served.address = fallback.address;
        shifted(offline_coach(part), step.start, got.suggestions);
        return std::optional<std::uint64_t>(0);
      }
      std::optional<std::vector<Suggestion>> found = engine_suggestions(part, asked.answer->content);
      if (!found) return bad_answer("said.answer_no_suggestions");
      got.served.engine = "local";
      got.served.model = asked.answer->model;
      add_tokens(got.served, asked.answer->tokens, got.done == 0);
      shifted(std::move(*found), step.start, got.suggestions);
      return asked.answer->tokens;
    }
    // The analysis counts the images of each part offline; the style portrait comes with the last.
    got.served.engine = "offline";
    got.served.offline = Offline::by_rules;
    for (const Image& image : kImages) {
      if (const std::size_t n = count_of(part, image.word)) {
        auto& entry = got.images[std::string(image.word)];
        entry.first = &image;
        entry.second += n;
      }
    }
    std::size_t left = 0;
    for (std::size_t i = got.done + 1; i < plan.steps.size(); ++i) left += plan.steps[i].kind == "analyze" ? 1 : 0;
    if (left == 0) got.summarised = true;
    return std::optional<std::uint64_t>(0);
  }

  int run() {
    print_json({{"event", "plan"}, {"planFingerprint", plan.fingerprint}, {"steps", steps_json(plan)}});
    for (const Step& step : plan.steps) {
      auto ran = run_step(step);
      if (auto* f = std::get_if<Failure>(&ran)) {
        Json failed = event("failed");
        failed["error"] = {{"code", f->code}, {"message", f->message}};
        if (!f->detail.empty()) failed["error"]["detail"] = f->detail;
        if (f->text) failed["error"]["text"] = phrase_json(*f->text);
        print_json(failed);
        return kExitFailed;
      }
      ++got.done;
      if (step.kind != "rhythm_local") got.covered.push_back({step.start, step.end});
      Json completed = {{"event", "step_completed"}, {"plan", plan.fingerprint}};
      if (const auto& billed = std::get<0>(ran)) completed["billedTokens"] = *billed;
      completed["snapshot"] = event("snapshot");
      completed["snapshot"].erase("event");
      completed["envelope"] = envelope();
      completed["coveredRanges"] = got.covered;
      print_json(completed);
      if (got.done < plan.steps.size() && input_ended()) {
        print_json(event("cancelled"));
        return 0;
      }
    }
    print_json(event("completed"));
    return 0;
  }
};

int capabilities(const Call& call) {
  Json caps = Json::object();
  for (const char* kind : {"check", "coach", "analyze", "typeset"}) caps[kind] = {{"inputMax", input_max(kind)}};
  caps["typeset"]["hintMax"] = kHintMax;
  const Json out = {{"version", 1}, {"capabilities", std::move(caps)}};
  if (call.json) {
    print_json(out);
  } else {
    std::cout << out.dump() << '\n';
  }
  return 0;
}

Failure not_long(std::string_view kind) {
  return usage(fill("长卡只分段处理 check、coach 和 analyze，不处理「{}」。", kind));
}

int segment(const Call& call) {
  Words w = read_words(call.words, 2, {}, {"--for"});
  if (w.failure) return fail(*w.failure);
  const std::string kind = w.value("--for").value_or("");
  if (kind != "check" && kind != "coach" && kind != "analyze") return fail(not_long(kind));
  const std::string body = call.input.value_or("");
  if (!utf8::is_valid(body)) return fail(phrased("ai.bad_body", i18n::Phrase::of("said.bad_body")));
  if (utf8::is_blank(body)) return fail(phrased("ai.empty_body", i18n::Phrase::of("said.empty_body")));
  const Plan plan = make_plan(kind, body);
  print_json({{"planFingerprint", plan.fingerprint},
              {"steps", steps_json(plan)},
              {"estMaxBillableTokens", plan.est_tokens},
              {"chars", utf8::count_chars(body)}});
  return 0;
}

int streamed(const Call& call, const std::string& kind, const Words& w) {
  if (kind == "typeset") return fail(not_long(kind));
  const std::optional<std::string> file = w.value("--file");
  const std::optional<std::string> expected = w.value("--plan-fp");
  if (!file || !expected) return fail(usage("分段处理要 --file 和 --plan-fp。"));
  auto read = tessomar_common::read_bounded(*file, tessomar_common::file_bound::kCard);
  if (!read) return fail(phrased("ai.no_body", i18n::Phrase::of("said.no_body", {i18n::Phrase::arg("e", read.error().to_string())})));
  Streamer run{call, kind, std::move(*read), {}, {}, std::nullopt, {}};
  if (!utf8::is_valid(run.body)) return fail(phrased("ai.bad_body", i18n::Phrase::of("said.bad_body")));
  if (utf8::is_blank(run.body)) return fail(phrased("ai.empty_body", i18n::Phrase::of("said.empty_body")));
  run.plan = make_plan(kind, run.body);
  if (run.plan.fingerprint != *expected) {
    print_json({{"event", "plan"}, {"planFingerprint", run.plan.fingerprint}, {"steps", steps_json(run.plan)}});
    return fail(phrased("ai.plan_mismatch", i18n::Phrase::of("said.plan_mismatch")));
  }
  if (kind != "analyze") {
    auto rules = rules_for(call);
    if (auto* f = std::get_if<Failure>(&rules)) return fail(*f);
    run.rules = std::move(std::get<0>(rules));
  }
  if (kind == "coach") {
    auto settings = engine::read_settings_worded();
    if (auto* why = std::get_if<i18n::Phrase>(&settings)) return fail(phrased("ai.engine_settings", std::move(*why)));
    run.settings = std::get<0>(settings);
  }
  // Every event, a failure's included, names the engine the run is on from its first step: the
  // proofreading rules for the check, the engine named for polishing (or the rules standing in for
  // it), the fixed rules for the analysis.
  if (kind == "coach") {
    run.got.served = run.settings ? Served{"local", run.settings->model, std::nullopt} : offline_served(run.settings);
  } else if (kind == "analyze") {
    run.got.served = Served{"offline", std::nullopt, std::nullopt, Offline::by_rules};
  }
  return run.run();
}

}  // namespace

bool holds_input_open(const std::vector<std::string>& args) {
  const auto ai = std::find(args.begin(), args.end(), "ai");
  return ai != args.end() && std::find(ai, args.end(), "--ndjson") != args.end();
}

int ai_command(const Call& call) {
  const std::string kind = call.words.at(1);
  if (kind == "capabilities") {
    Words w = read_words(call.words, 2, {}, {});
    if (w.failure) return fail(*w.failure);
    return capabilities(call);
  }
  if (kind == "segment") return segment(call);
  Words w = kind == "check"     ? read_words(call.words, 2, {"--ndjson"}, {"--card", "--file", "--plan-fp"})
            : kind == "typeset" ? read_words(call.words, 2, {}, {"--hint"})
                                : read_words(call.words, 2, {"--ndjson"}, {"--file", "--plan-fp"});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty()) return fail(usage(fill("ai {} 不带其他参数，正文从标准输入给。", kind)));
  if (w.has("--ndjson")) return streamed(call, kind, w);
  Run run{call, call.input.value_or(""), std::nullopt};
  if (auto hint = w.value("--hint"); hint && !utf8::is_blank(*hint)) run.hint = std::string(utf8::trim(*hint));
  if (!utf8::is_valid(run.body)) return fail(phrased("ai.bad_body", i18n::Phrase::of("said.bad_body")));
  if (utf8::is_blank(run.body)) return fail(phrased("ai.empty_body", i18n::Phrase::of("said.empty_body")));
  if (kind == "check") return run_check(run);

  auto settings = engine::read_settings_worded();
  if (auto* why = std::get_if<i18n::Phrase>(&settings)) return fail(phrased("ai.engine_settings", std::move(*why)));
  const std::optional<engine::Settings>& engine = std::get<0>(settings);
  if (kind == "coach") return run_coach(run, engine);
  if (kind == "analyze") return run_analyze(run, engine);
  return run_typeset(run, engine);
}

}  // namespace tessomar_standin
