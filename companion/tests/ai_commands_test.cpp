// The stand-in's one-shot AI runs as whole processes, with the arguments and standard input the AI
// panel sends: the checker with the author's rule sets, the offline answers, and the local engine
// played by a scripted chat server on the loopback address.

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <set>

#include "common/tests/support.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "desktop/i18n/phrase.h"
#include "desktop/i18n/tests/lang.h"
#include "companion/local_engine.h"
#include "insight/proofread.h"
#include "companion/tests/chat_server.h"
#include "companion/tests/run_standin.h"
#include "project/project.h"
#include "project/yaml.h"
#include "workspace/preferences.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
namespace utf8 = tessomar_common::utf8;
using nlohmann::json;
using namespace nlohmann::literals;
using tsm_test::Ran;
using tsm_test::ChatServer;
using tsm_test::StoppedPort;
using tsm_test::Reply;
using tsm_test::chat_reply;

// ---- The fixture --------------------------------------------------------------------------------

// 我们的的朋友,来了！其实他说：“你好。
const std::string kBody =
    "\u6211\u4eec\u7684\u7684\u670b\u53cb,\u6765\u4e86\uff01\u5176\u5b9e\u4ed6\u8bf4\uff1a\u201c\u4f60\u597d\u3002\n";
const std::string kDoubled = "\u7684\u7684";  // 的的
const std::string kOne = "\u7684";            // 的

class AiCommands : public tsm_test::StandinDataTest {
 protected:
  void SetUp() override {
    auto p = tessomar_project::Project::create(root_, "\u4e66");
    ASSERT_TRUE(p);
    auto meta = tessomar_project::format::read_yaml_strict(root_ / ".tessomar" / "project.yaml");
    ASSERT_TRUE(meta);
    work_ = meta->id;
  }

  // Stores a rule asset; `scope` and `pending` as the preference table keeps them.
  void put_rule(const std::string& slug, const std::string& content, std::optional<std::string> scope = std::nullopt,
                std::optional<std::string> pending = std::nullopt) {
    auto store = tessomar_workspace::open_active_at(data_);
    ASSERT_TRUE(store) << store.error().to_string();
    tessomar_workspace::preferences::Preference p;
    p.kind = tessomar_workspace::preferences::Kind::rule;
    p.scope_work = std::move(scope);
    p.slug = slug;
    p.name = "\u89c4\u77e9 " + slug;  // 规矩 <slug>
    p.content = content;
    p.pending = std::move(pending);
    auto put = store->try_put(p, 1);
    ASSERT_TRUE(put) << put.error().to_string();
  }
  static std::string rule_set(const std::string& when, const std::optional<std::string>& never, const std::string& why) {
    json entry = {{"when", when}, {"why", why}};
    if (never) entry["never"] = *never;
    else entry["never_any"] = true;
    return json{{"format_version", 1}, {"entries", {entry}}}.dump();
  }

  void set_engine(const json& settings) { tsm_test::write_file(data_ / "engine.json", settings.dump()); }
  void use_server(const ChatServer& server, std::uint64_t timeout = 60) {
    set_engine({{"address", "http://127.0.0.1:" + std::to_string(server.port())}, {"model", "m0"}, {"timeout_seconds", timeout}});
  }

  Ran ai(const std::string& kind, const std::string& body, std::vector<std::string> extra = {}, bool project = true) {
    std::vector<std::string> args{"--json"};
    if (project) args.insert(args.end(), {"--project", root_.string()});
    args.insert(args.end(), {"ai", kind});
    args.insert(args.end(), extra.begin(), extra.end());
    return tsm_test::run_standin(args, body);
  }
  static json one(const Ran& r) {
    auto lines = tsm_test::json_lines(r.out);
    EXPECT_EQ(lines.size(), 1u) << r.out << r.err;
    return lines.empty() ? json() : json(lines.back());
  }
  json ok(const std::string& kind, const std::string& body, std::vector<std::string> extra = {}, bool project = true) {
    Ran r = ai(kind, body, std::move(extra), project);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return one(r);
  }
  // The error code of a run that must fail with `exit_code`.
  std::string failure(const Ran& r, int exit_code = 1) {
    EXPECT_EQ(r.exit_code, exit_code) << r.out << r.err;
    const json v = one(r);
    EXPECT_TRUE(v.contains("error")) << r.out;
    EXPECT_FALSE(v.value("/error/message"_json_pointer, std::string()).empty()) << r.out;
    return v.value("/error/code"_json_pointer, std::string());
  }

  fs::path root_ = dir_ / "book";
  std::string work_;
};

// The suggestions as the AI panel reads them: ordered, not overlapping, inside the body; answers
// the body with all of them applied.
std::string applied(const std::string& body, const json& answer) {
  const std::u32string text = utf8::to_u32(body);
  std::string out;
  std::uint64_t at = 0;
  for (const json& s : answer.at("/data/spans"_json_pointer)) {
    const std::uint64_t start = s.at("start"), end = s.at("end");
    EXPECT_TRUE(at <= start && start <= end && end <= text.size()) << answer;
    if (!(at <= start && start <= end && end <= text.size())) return "(unusable)";
    EXPECT_TRUE(s.at("advice").is_string() && s.at("why").is_string() && s.at("hardCut").is_boolean()) << s;
    // The text on either side of the range, as far as the line goes and at most a few characters.
    const std::size_t before_from = start - std::min<std::uint64_t>(start, tessomar_insight::proofread::kAroundChars);
    const std::u32string before = text.substr(before_from, start - before_from);
    const std::u32string after = text.substr(end, tessomar_insight::proofread::kAroundChars);
    EXPECT_EQ(s.at("before").get<std::string>(), utf8::from_u32(before.substr(before.rfind(U'\n') + 1))) << s;
    EXPECT_EQ(s.at("after").get<std::string>(), utf8::from_u32(after.substr(0, after.find(U'\n')))) << s;
    out += utf8::from_u32(text.substr(at, start - at)) + s.at("advice").get<std::string>();
    at = end;
  }
  return out + utf8::from_u32(text.substr(at));
}

// ---- The check ----------------------------------------------------------------------------------

TEST_F(AiCommands, CheckAnswersFromTheCheckerThroughTheAuthorsRules) {
  // 我们的朋友，来了！其实他说：“你好。”
  const std::string corrected =
      "\u6211\u4eec\u7684\u670b\u53cb\uff0c\u6765\u4e86\uff01\u5176\u5b9e\u4ed6\u8bf4\uff1a\u201c\u4f60\u597d\u3002\u201d\n";
  json v = ok("check", kBody, {"--card", "c1"});
  EXPECT_EQ(applied(kBody, v), corrected);
  EXPECT_EQ(v["data"]["blockedByRules"], json::array());
  EXPECT_EQ(v["engine"], "checker");
  EXPECT_FALSE(v.contains("service"));  // nothing left the machine
  EXPECT_EQ(v["data"]["spans"][0]["id"], "check-1");

  // Only the rule sets in effect for this work hold findings back: unscoped and this work's, not
  // pending ones or another work's.
  put_rule("keep", rule_set(kDoubled, std::nullopt, "\u53e0\u5b57\u662f\u6545\u610f\u7684"));  // 叠字是故意的
  put_rule("other", rule_set(",", "\uff0c", ""), "other-work");
  put_rule("later", rule_set(",", "\uff0c", ""), std::nullopt, "\u5148\u4e0d\u7528");  // 先不用
  put_rule("mine", rule_set(",", "\uff0c", ""), work_);
  v = ok("check", kBody);
  EXPECT_EQ(v["data"]["blockedByRules"],
            json::parse("[{\"original\":\"" + kDoubled + "\",\"advice\":\"" + kOne +
                        "\",\"rule\":\"\u53e0\u5b57\u662f\u6545\u610f\u7684\",\"intent\":\"protect\"},"
                        "{\"original\":\",\",\"advice\":\"\uff0c\",\"rule\":\"\u89c4\u77e9 mine\",\"intent\":\"never_pair\"}]"));
  ASSERT_EQ(v["data"]["spans"].size(), 1u);
  EXPECT_EQ(v["data"]["spans"][0]["advice"], "\u201d");
  // Without a project only the unscoped set applies.
  v = ok("check", kBody, {}, false);
  EXPECT_EQ(v["data"]["blockedByRules"].size(), 1u);
  EXPECT_EQ(v["data"]["spans"].size(), 2u);

  // A rule set that cannot be read stops the check rather than being taken for no rules.
  put_rule("broken", "{\"format_version\": 1, \"entries\": [{\"when\": 3}]}");
  EXPECT_EQ(failure(ai("check", kBody)), "ai.rules_unreadable");
}

// A phrase the window reads from the answer; none when the window could not word it.
std::optional<i18n::Phrase> phrase_in(const json& wire) {
  auto value = tessomar_common::strict_json::parse(wire.dump());
  if (!value) return std::nullopt;
  return i18n::read_phrase(*value);
}

// The text without what it quotes between “ and ”: the card's words and the marks it names.
std::string unquoted(std::string text) {
  for (std::size_t open; (open = text.find("\u201c")) != std::string::npos;) {
    const std::size_t close = text.find("\u201d", open);
    text.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
  }
  return text;
}

using tsm_i18n_test::has_cjk;

TEST_F(AiCommands, CheckReasonsAndSettingsFailuresAreWordedInEitherLanguage) {
  // One slip of each kind the checker tells apart, a paragraph each:
  const std::string body =
      "我们的的朋友来了。\n"          // a particle doubled
      "他说,你好\n"                    // a half-width comma in a Chinese sentence
      "散步,天气很好，是吧?好\n"      // marks of both widths in one sentence
      "I saw the the dog.\n"          // an English word doubled
      "他，，走了。\n"                  // a mark doubled
      "他说：“你好。\n"                // a quotation left open
      "你好」再见。\n"                  // a stray closing mark
      "她高兴的合不拢嘴。\n"            // 的 before a complement
      "他认真的看书。\n"                // 的 before a verb it modifies
      "美丽地花园很大。\n"              // 地 before a noun
      "我们我们走吧。\n"                // a word repeated
      "这件事情情很难。\n"              // a word's last character once more
      "他己经走了。\n"                  // a character confused with one like it
      "这次改革涉及到很多部门。\n"      // words that say a thing twice
      "用 Python 写，用 Go 写，用Rust写。\n";  // spacing against the card's majority
  const json v = ok("check", body);
  std::set<std::string> keys;
  for (const json& span : v["data"]["spans"]) {
    SCOPED_TRACE(span.dump());
    ASSERT_TRUE(span.contains("whyText"));
    const std::optional<i18n::Phrase> why = phrase_in(span["whyText"]);
    ASSERT_TRUE(why);
    keys.insert(why->key);
    {
      tsm_i18n_test::Lang zh(false);
      EXPECT_EQ(why->text(), span["why"].get<std::string>());
    }
    tsm_i18n_test::Lang en(true);
    EXPECT_FALSE(has_cjk(unquoted(why->text()))) << why->text();
    EXPECT_EQ(why->text().find('{'), std::string::npos) << why->text();
  }
  for (const char* key : {"said.char_doubled", "said.width_chinese", "said.width_mixed", "said.word_doubled",
                          "said.mark_doubled", "said.mark_unclosed", "said.mark_stray", "said.de_complement",
                          "said.de_adverbial", "said.de_attribute", "said.phrase_repeated", "said.char_extra",
                          "said.space_add", "said.char_confused", "said.word_redundant"}) {
    EXPECT_EQ(keys.count(key), 1u) << key;
  }

  // Settings that cannot be used and a rule set that cannot be read say why in either language.
  const auto failure_text = [&](const std::string& kind) {
    const json out = one(ai(kind, kBody));
    return phrase_in(out.value("/error/text"_json_pointer, json()));
  };
  const std::pair<std::string, std::string> settings[] = {
      {"{\"address\": \"http://192.168.1.2:8080\"}", "analyze"},
      {"{", "typeset"},
      {"{\"address\": \"http://127.0.0.1\", \"embedding\": {\"source\": \"ftp://x\"}}", "coach"},
  };
  for (const auto& [written, kind] : settings) {
    SCOPED_TRACE(written);
    tsm_test::write_file(data_ / "engine.json", written);
    const std::optional<i18n::Phrase> why = failure_text(kind);
    ASSERT_TRUE(why);
    tsm_i18n_test::Lang en(true);
    EXPECT_FALSE(has_cjk(why->text())) << why->text();
  }
  fs::remove(data_ / "engine.json");
  fs::create_directory(data_ / "engine.json");
  {
    const std::optional<i18n::Phrase> why = failure_text("coach");
    ASSERT_TRUE(why);
    tsm_i18n_test::Lang en(true);
    EXPECT_FALSE(has_cjk(why->text())) << why->text();
  }
  put_rule("broken", "{\"format_version\": 1, \"entries\": [{\"when\": 3}]}");
  const std::optional<i18n::Phrase> why = failure_text("check");
  ASSERT_TRUE(why);
  tsm_i18n_test::Lang en(true);
  EXPECT_FALSE(has_cjk(unquoted(why->text()))) << why->text();
}

// ---- Offline answers ----------------------------------------------------------------------------

TEST_F(AiCommands, OfflineAnswersExerciseEveryRecord) {
  // 其实这句话很长，…（a sentence over sixty characters）。春风里她笑了，孤独像雪。
  std::string long_sentence = "\u5176\u5b9e\u4ed6";
  for (int i = 0; i < 8; ++i) long_sentence += "\u8d70\u8fc7\u4e86\u957f\u957f\u7684\u6865\uff0c";  // 走过了长长的桥，
  const std::string body = long_sentence + "\u56de\u5bb6\u3002\u6625\u98ce\u91cc\u5979\u7b11\u4e86\uff0c\u5b64\u72ec\u50cf\u96ea\u3002\n";

  // No engine is named: the answer says so, never that an engine was asked.
  json coach = ok("coach", body);
  EXPECT_EQ(coach["engine"], "offline");
  EXPECT_EQ(coach["offlineReason"], "no_engine");
  EXPECT_NE(coach.value("notice", std::string()).find("\u6ca1\u6709\u8bbe\u7f6e"), std::string::npos) << coach;  // 没有设置
  const json& spans = coach["data"]["spans"];
  ASSERT_EQ(spans.size(), 2u) << coach;
  EXPECT_EQ(spans[0]["advice"], "");  // 其实 deleted
  EXPECT_FALSE(spans[0]["exemplar"].get<std::string>().empty());
  EXPECT_TRUE(spans[1]["hardCut"].get<bool>());
  EXPECT_EQ(spans[1]["advice"], "\u3002");
  applied(body, coach);

  json analysis = ok("analyze", body);
  const json& data = analysis["data"];
  EXPECT_EQ(data["rhythm"]["sentences"], 2);
  EXPECT_GT(data["rhythm"]["avgLen"].get<double>(), 0.0);
  EXPECT_TRUE(data["rhythm"]["longRatio"].is_number() && data["rhythm"]["shortRatio"].is_number());
  std::map<std::string, json> imagery;
  for (const json& item : data["imagery"]) imagery[item["word"]] = item;
  EXPECT_EQ(imagery.at("\u6625\u98ce")["system"], "kigo");  // 春风
  EXPECT_EQ(imagery.at("\u5b64\u72ec")["system"], "emotion");  // 孤独
  EXPECT_EQ(imagery.at("\u96ea")["count"], 1);                // 雪
  EXPECT_FALSE(data["styleSummary"].get<std::string>().empty());
  // A body without a sentence has no rhythm.
  EXPECT_FALSE(ok("analyze", "\u2026\u2026\n")["data"].contains("rhythm"));

  // The request lands in a comment line, even with a line break in it, and the source compiles.
  json typeset = ok("typeset", body, {"--hint=\u5c45\u4e2d\n#pagebreak()"});
  EXPECT_EQ(typeset["compiled"], true);
  EXPECT_EQ(typeset["attempts"], 1);
  const std::string typst = typeset["typst"];
  EXPECT_NE(typst.find("\u5b64\u72ec\u50cf\u96ea"), std::string::npos);
  EXPECT_EQ(typst.find("\n#pagebreak"), std::string::npos);
}

// ---- The local engine ---------------------------------------------------------------------------

TEST_F(AiCommands, EngineAnswersBecomeTheRecords) {
  {
    // A fenced answer; a suggestion quoting text the body does not hold is left out; the rules
    // still hold back what they forbid.
    put_rule("keep", rule_set(kDoubled, std::nullopt, "R"));
    ChatServer server({chat_reply("```json\n{\"suggestions\": ["
                                  "{\"original\": \"" + kDoubled + "\", \"advice\": \"" + kOne + "\", \"why\": \"w\"},"
                                  "{\"original\": \"\u4e0d\u5b58\u5728\", \"advice\": \"x\"},"
                                  "{\"original\": \"\u5176\u5b9e\", \"advice\": \"\", \"why\": \"w2\", \"exemplar\": \"e\"}]}\n```", 42)});
    use_server(server);
    json v = ok("coach", kBody);
    EXPECT_EQ(v["engine"], "local");
    EXPECT_EQ(v["service"], "local:m1");
    EXPECT_EQ(v["quota"]["billedTokens"], 42);
    ASSERT_EQ(v["data"]["spans"].size(), 1u) << v;
    EXPECT_EQ(v["data"]["spans"][0]["start"], 10);
    EXPECT_EQ(v["data"]["spans"][0]["exemplar"], "e");
    EXPECT_EQ(v["data"]["blockedByRules"].size(), 1u);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["_line"], "POST /v1/chat/completions HTTP/1.1");
    EXPECT_EQ(requests[0]["model"], "m0");
    EXPECT_EQ(requests[0]["messages"][1]["content"], kBody);
  }
  {
    // Counts are the body's own; an image the body does not hold is dropped; the rhythm is measured.
    ChatServer server({chat_reply("{\"imagery\": [{\"word\": \"\u4f60\u597d\", \"system\": \"emotion\", \"category\": \"c\", \"count\": 9},"
                                  "{\"word\": \"\u6708\u4eae\", \"system\": \"kigo\"}], \"styleSummary\": \"S\"}")});
    use_server(server);
    json v = ok("analyze", kBody);
    EXPECT_EQ(v["data"]["imagery"], json::parse("[{\"word\":\"\u4f60\u597d\",\"system\":\"emotion\",\"category\":\"c\",\"count\":1}]"));
    EXPECT_EQ(v["data"]["styleSummary"], "S");
    EXPECT_EQ(v["data"]["rhythm"]["sentences"], 2);
  }
  {
    // An answer sent in chunks reads the same.
    const std::string answer = chat_reply("{\"imagery\": [], \"styleSummary\": \"S\"}").body;
    const std::size_t half = answer.size() / 2;
    const auto chunk = [](const std::string& part) {
      char size[16];
      std::snprintf(size, sizeof size, "%zx", part.size());
      return std::string(size) + ";x=1\r\n" + part + "\r\n";
    };
    ChatServer server({Reply{Reply::Kind::raw, 0,
                             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(answer.substr(0, half)) +
                                 chunk(answer.substr(half)) + "0\r\n\r\n"}});
    use_server(server);
    EXPECT_EQ(ok("analyze", kBody)["data"]["styleSummary"], "S");
  }
  {
    // Typst that does not compile goes back with the compiler's words; the second pass compiles.
    ChatServer server({chat_reply("#let x = (", 5), chat_reply("```typst\n#set page(paper: \"a6\")\n= T\n\nbody\n```", 6)});
    use_server(server);
    json v = ok("typeset", kBody, {"--hint", "\u5c0f\u5f00\u672c"});
    EXPECT_EQ(v["compiled"], true);
    EXPECT_EQ(v["attempts"], 2);
    EXPECT_EQ(v["typst"], "#set page(paper: \"a6\")\n= T\n\nbody\n");
    EXPECT_EQ(v["quota"]["billedTokens"], 11);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0]["messages"][1]["content"].get<std::string>().find("\u5c0f\u5f00\u672c"), std::string::npos);
    EXPECT_EQ(requests[1]["messages"].size(), 4u);
    EXPECT_EQ(requests[1]["messages"][2]["content"], "#let x = (");
  }
  {
    // Three passes that never compile fail with what they cost.
    ChatServer server({chat_reply("#let x = (", 5)});
    use_server(server);
    Ran r = ai("typeset", kBody);
    EXPECT_EQ(failure(r), "ai.typeset_failed");
    const json v = one(r);
    EXPECT_EQ(v["attempts"], 3);
    EXPECT_EQ(v["compiled"], false);
    EXPECT_EQ(v["quota"]["billedTokens"], 15);
    EXPECT_EQ(server.requests().size(), 3u);
  }
}

TEST_F(AiCommands, BadOrSlowEngineAnswersFailClearly) {
  const std::string http_head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
  struct Case {
    const char* name;
    Reply reply;
    std::string kind;
    std::string code;
  };
  const Case cases[] = {
      {"server error", Reply{Reply::Kind::answer, 500, "{\"error\": \"model not loaded\"}"}, "coach", "ai.engine_failed"},
      {"not JSON", Reply{Reply::Kind::answer, 200, "<html>"}, "coach", "ai.engine_failed"},
      {"no choices", Reply{Reply::Kind::answer, 200, "{\"choices\": []}"}, "analyze", "ai.engine_failed"},
      {"not HTTP", Reply{Reply::Kind::raw, 0, "SSH-2.0-x\r\n\r\n"}, "typeset", "ai.engine_failed"},
      {"cut short", Reply{Reply::Kind::raw, 0, http_head + "{\"choi"}, "coach", "ai.engine_failed"},
      {"prose instead of suggestions", chat_reply("Here are my thoughts."), "coach", "ai.engine_bad_answer"},
      {"no portrait", chat_reply("{\"imagery\": []}"), "analyze", "ai.engine_bad_answer"},
      {"never answers", Reply{Reply::Kind::silent, 0, ""}, "analyze", "ai.engine_timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatServer server({c.reply});
    use_server(server, 1);
    EXPECT_EQ(failure(ai(c.kind, kBody)), c.code);
  }
  // The server's own words never stand in the message; they are the error's detail.
  ChatServer server({Reply{Reply::Kind::answer, 500, "{\"error\": \"model not loaded\"}"}});
  use_server(server, 1);
  const json answer = one(ai("coach", kBody));
  const std::string message = answer.value("/error/message"_json_pointer, std::string());
  EXPECT_NE(message.find("HTTP 500"), std::string::npos) << message;
  EXPECT_EQ(message.find("model not loaded"), std::string::npos) << message;
  EXPECT_EQ(answer.value("/error/detail"_json_pointer, std::string()), "{\"error\": \"model not loaded\"}");
}

TEST_F(AiCommands, EngineSetupDecidesBetweenEngineAndOffline) {
  // Nothing listening at the address: the engine is not running, so the answer is offline. The
  // port is bound without listening, so nothing else can take it meanwhile.
  std::optional<StoppedPort> bound(std::in_place);
  const std::string address = "http://localhost:" + std::to_string(bound->port);
  set_engine({{"address", address}});
  // Each kind that falls back says that the engine named did not answer, with its address.
  for (const char* kind : {"coach", "analyze", "typeset"}) {
    SCOPED_TRACE(kind);
    const json down = ok(kind, kBody);
    EXPECT_EQ(down["engine"], "offline");
    EXPECT_EQ(down["offlineReason"], "engine_down");
    const std::string notice = down.value("notice", std::string());
    EXPECT_NE(notice.find(address), std::string::npos) << notice;
    EXPECT_NE(notice.find("\u6ca1\u6709\u5e94\u7b54"), std::string::npos) << notice;  // 没有应答
  }
  bound.reset();
  // Settings that cannot be used are an error, never a silent offline answer or another address.
  set_engine({{"address", "http://192.168.1.2:8080"}});
  EXPECT_EQ(failure(ai("analyze", kBody)), "ai.engine_settings");
  tsm_test::write_file(data_ / "engine.json", "{");
  EXPECT_EQ(failure(ai("typeset", kBody)), "ai.engine_settings");
  // The check never asks the engine.
  EXPECT_EQ(ok("check", kBody)["engine"], "checker");
}

TEST(LocalEngine, SettingsAcceptOnlyLoopbackAddresses) {
  namespace engine = tessomar_standin::engine;
  struct Case {
    std::string json;
    bool ok;
    std::string ip;
    std::uint16_t port;
    std::string prefix;
  };
  const Case cases[] = {
      {R"({"address": "http://127.0.0.1:8080"})", true, "127.0.0.1", 8080, ""},
      {R"({"address": "http://localhost/llm/", "model": "q"})", true, "127.0.0.1", 80, "/llm"},
      {R"({"address": "http://[::1]:11434", "timeout_seconds": 30})", true, "::1", 11434, ""},
      {R"({"address": "https://127.0.0.1:8080"})", false, "", 0, ""},
      {R"({"address": "http://127.0.0.2:8080"})", false, "", 0, ""},
      {R"({"address": "http://localhost.example.com"})", false, "", 0, ""},
      {R"({"address": "http://127.0.0.1:0"})", false, "", 0, ""},
      {R"({"address": "http://127.0.0.1:99999"})", false, "", 0, ""},
      {R"({"address": "http://127.0.0.1/a b"})", false, "", 0, ""},
      {R"({"address": "http://127.0.0.1", "timeout_seconds": 0})", false, "", 0, ""},
      {R"({"address": "http://127.0.0.1", "model": " "})", false, "", 0, ""},
      {R"({"model": "q"})", false, "", 0, ""},
      {R"([1])", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto s = engine::parse_settings(c.json);
    ASSERT_EQ(static_cast<bool>(s), c.ok);
    if (!s) continue;
    EXPECT_EQ(s->ip, c.ip);
    EXPECT_EQ(s->port, c.port);
    EXPECT_EQ(s->prefix, c.prefix);
  }
}

TEST(LocalEngine, JsonIsFoundInsideWhatModelsWrap) {
  namespace engine = tessomar_standin::engine;
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"{\"a\": 1}", "{\"a\": 1}"},
      {"```json\n{\"a\": 1}\n```", "{\"a\": 1}"},
      {"Sure! {\"a\": {\"b\": 2}} Hope it helps.", "{\"a\": {\"b\": 2}}"},
      {"no object here", std::nullopt},
      {"{broken", std::nullopt},
  };
  for (const auto& [content, object] : cases) EXPECT_EQ(engine::json_object_in(content), object) << content;
}

// An answer is read whatever its framing (by length, in chunks, to the end of the connection), a
// body past the answer cap is refused whether its length is said or not, and a proxy the
// environment names is never used: the engine is on this machine.
TEST(LocalEngine, AnswersAreReadInEveryFramingUpToTheCap) {
  namespace engine = tessomar_standin::engine;
  const tsm_test::EnvScope proxies({{"http_proxy", "http://127.0.0.1:9"}, {"HTTP_PROXY", "http://127.0.0.1:9"},
                                    {"ALL_PROXY", "http://127.0.0.1:9"}, {"NO_PROXY", std::nullopt}});
  const std::size_t over = (std::size_t{16} << 20) + 1;
  struct Case {
    const char* name;
    std::string response;
    int status;  // 0: refused
    std::string body;
  };
  const Case cases[] = {
      {"by length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 200, "abc"},
      {"in chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=1\r\nde\r\n0\r\n\r\n", 200, "abcde"},
      {"to the end", "HTTP/1.0 404 Not Found\r\n\r\nnone", 404, "none"},
      {"too big, said", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(over) + "\r\n\r\n", 0, ""},
      {"too big, unsaid", "HTTP/1.0 200 OK\r\n\r\n" + std::string(over, 'x'), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatServer server({Reply{Reply::Kind::raw, 0, c.response}});
    auto at = engine::parse_endpoint("http://127.0.0.1:" + std::to_string(server.port()) + "/api");
    ASSERT_TRUE(at);
    const engine::Exchange got = engine::get(*at, "/v1/models", std::chrono::seconds(60));
    EXPECT_EQ(server.requests().at(0)["_line"], "GET /api/v1/models HTTP/1.1");
    if (c.status == 0) {
      const auto* failed = std::get_if<engine::Failed>(&got);
      ASSERT_NE(failed, nullptr);
      EXPECT_EQ(failed->code, "ai.engine_failed");
      EXPECT_NE(failed->message.text().find("大得不像话"), std::string::npos) << failed->message.text();
      continue;
    }
    const auto* reply = std::get_if<engine::HttpReply>(&got);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
  }
}

// ---- The command line ---------------------------------------------------------------------------

TEST_F(AiCommands, CommandLinesAndBodiesAreChecked) {
  struct Case {
    const char* name;
    std::string kind;
    std::vector<std::string> extra;
    std::string body;
    int exit_code;
    std::string code;
  };
  const Case cases[] = {
      {"card only on check", "coach", {"--card", "c1"}, kBody, 2, "usage.unknown_option"},
      {"request only on typeset", "check", {"--hint=x"}, kBody, 2, "usage.unknown_option"},
      {"a request that looks like an option", "typeset", {"--hint", "-x"}, kBody, 2, "usage.missing_value"},
      {"no operands", "analyze", {"more"}, kBody, 2, "usage.bad_arguments"},
      {"blank body", "check", {}, " \n", 1, "ai.empty_body"},
      {"body that is not UTF-8", "check", {}, "\xff\xfe\n", 1, "ai.bad_body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(ai(c.kind, c.body, c.extra), c.exit_code), c.code);
  }
  // A project that cannot be opened is said so, not checked without its rules.
  EXPECT_EQ(failure(tsm_test::run_standin({"--json", "--project", (dir_ / "none").string(), "ai", "check"}, kBody)),
            "ai.not_a_project");
}


// ---- Long cards ---------------------------------------------------------------------------------

// A check card of more than one part: the doubled word in every sentence.
std::string long_card() {
  std::string out;
  for (int i = 0; i < 700; ++i) out += "\u6211\u4eec\u7684\u7684\u670b\u53cb\u6765\u4e86\u3002";  // 我们的的朋友来了。
  return out;
}

TEST_F(AiCommands, CapabilitiesAndPlansOfLongCards) {
  const Ran caps = tsm_test::run_standin({"ai", "capabilities"});
  ASSERT_EQ(caps.exit_code, 0) << caps.err;
  const json c = one(caps);
  EXPECT_EQ(c.at("version"), 1);
  for (const char* kind : {"check", "coach", "analyze", "typeset"})
    EXPECT_TRUE(c.at("capabilities").at(kind).at("inputMax").is_number_unsigned()) << kind;
  EXPECT_GT(c.at("/capabilities/typeset/hintMax"_json_pointer).get<std::uint64_t>(), 0u);

  const std::string body = long_card();
  const json check = one(tsm_test::run_standin({"--json", "ai", "segment", "--for", "check"}, body));
  ASSERT_EQ(check.at("steps").size(), 2u) << check;
  // The parts follow one another over the whole card and end after a sentence.
  EXPECT_EQ(check.at("/steps/0/start"_json_pointer), 0);
  EXPECT_EQ(check.at("/steps/0/end"_json_pointer), check.at("/steps/1/start"_json_pointer));
  EXPECT_EQ(check.at("/steps/1/end"_json_pointer), utf8::count_chars(body));
  EXPECT_EQ(check.at("/steps/0/end"_json_pointer).get<std::uint64_t>() % 9, 0u);
  EXPECT_GT(check.at("estMaxBillableTokens").get<std::uint64_t>(), 0u);
  const json again = one(tsm_test::run_standin({"--json", "ai", "segment", "--for", "check"}, body));
  EXPECT_EQ(again.at("planFingerprint"), check.at("planFingerprint"));
  const json edited = one(tsm_test::run_standin({"--json", "ai", "segment", "--for", "check"}, body + "x"));
  EXPECT_NE(edited.at("planFingerprint"), check.at("planFingerprint"));
  // The analysis counts the rhythm locally in a step of its own.
  const json analyze = one(tsm_test::run_standin({"--json", "ai", "segment", "--for", "analyze"}, body));
  EXPECT_EQ(analyze.at("steps").back().at("kind"), "rhythm_local");

  EXPECT_EQ(failure(tsm_test::run_standin({"--json", "ai", "segment", "--for", "typeset"}, body), 2),
            "usage.bad_arguments");
}

TEST_F(AiCommands, AStreamedPolishThatFailsNamesTheEngineItRanOn) {
  tsm_test::ChatServer server({tsm_test::Reply{tsm_test::Reply::Kind::answer, 500, "{}"}});
  use_server(server);
  const std::string body = long_card();
  const fs::path file = dir_ / "card.txt";
  tsm_test::write_file(file, body);
  const std::string fp = one(tsm_test::run_standin({"--json", "ai", "segment", "--for", "coach"}, body))
                             .at("planFingerprint");
  tsm_test::Streamed run({"--json", "--project", root_.string(), "ai", "coach", "--ndjson", "--file", file.string(),
                          "--plan-fp", fp},
                         std::string(), true);
  std::optional<json> failed;
  while (auto line = run.next_line()) {
    const json event = json::parse(*line);
    if (event.value("event", "") == "failed") failed = event;
  }
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->at("engine"), "local");
  EXPECT_EQ(failed->at("/error/text/key"_json_pointer), "said.engine_http");
  EXPECT_EQ(failed->at("/error/text/args/status"_json_pointer), "500");
}

TEST_F(AiCommands, StreamedRunReportsEachPartAndStopsAtTheEndOfItsInput) {
  const std::string body = long_card();
  const fs::path file = dir_ / "card.txt";
  tsm_test::write_file(file, body);
  const std::string fp = one(tsm_test::run_standin({"--json", "ai", "segment", "--for", "check"}, body))
                             .at("planFingerprint");
  const std::vector<std::string> args{"--json", "--project", root_.string(), "ai", "check", "--ndjson",
                                      "--file", file.string(), "--plan-fp", fp};
  const auto events = [](tsm_test::Streamed& run) {
    std::vector<json> out;
    while (auto line = run.next_line()) out.push_back(json::parse(*line));
    return out;
  };
  {
    // Input held open to the end: every part, then the whole result.
    tsm_test::Streamed run(args, std::string(), true);
    const std::vector<json> all = events(run);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].at("event"), "plan");
    EXPECT_EQ(all[0].at("planFingerprint"), fp);
    EXPECT_EQ(all[2].at("event"), "step_completed");
    const std::uint64_t cut = all[0].at("/steps/0/end"_json_pointer), end = utf8::count_chars(body);
    EXPECT_EQ(all[2].at("coveredRanges"), json::array({json::array({0, cut}), json::array({cut, end})}));
    EXPECT_TRUE(all[2].at("snapshot").at("envelope").is_object());
    EXPECT_EQ(all[3].at("event"), "completed");
    EXPECT_EQ(all[3].at("plan"), fp);
    EXPECT_EQ(all[3].at("/data/spans"_json_pointer).size(), 700u);
  }
  {
    // Input at its end from the start: the part under way finishes, then "cancelled".
    tsm_test::Streamed run(args, std::string());
    const std::vector<json> some = events(run);
    ASSERT_EQ(some.size(), 3u);
    EXPECT_EQ(some[1].at("event"), "step_completed");
    const json& cancelled = some[2];
    EXPECT_EQ(cancelled.at("event"), "cancelled");
    EXPECT_EQ(cancelled.at("/envelope/steps/0/status"_json_pointer), "completed");
    EXPECT_EQ(cancelled.at("/envelope/steps/1/status"_json_pointer), "pending");
    EXPECT_LT(cancelled.at("/data/spans"_json_pointer).size(), 700u);
  }
  // Another plan than the confirmed one is refused before any part is run.
  std::vector<std::string> other = args;
  other.back() = "stale";
  const Ran stale = tsm_test::run_standin(other, "");
  EXPECT_EQ(stale.exit_code, 1);
  const auto lines = tsm_test::json_lines(stale.out);
  ASSERT_EQ(lines.size(), 2u) << stale.out;
  EXPECT_EQ(lines[1].at("/error/code"_json_pointer), "ai.plan_mismatch");
}

}  // namespace
