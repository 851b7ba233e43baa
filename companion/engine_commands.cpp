/*
 * Answers the engine commands by asking a local HTTP server and reading two kinds of state: the
 * engine settings and a file of measured speeds. engine_command picks the handler from the second
 * word. Handlers that need the server read the settings first, then either list its models or send
 * it a short chat, and turn the outcome into JSON or plain text. A speed test writes its result to
 * the speeds file, and the listing that follows reads it back, so the new figure shows in the same
 * answer.
 */
#include "companion/engine_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/wire_words.h"
#include "companion/local_engine.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
namespace wire = tessomar_common::wire;
using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::Result;
using Clock = std::chrono::steady_clock;

namespace {

// Bounds the model listing, which both the state check and the abilities listing wait for.
constexpr std::chrono::seconds kLookLimit{5};
constexpr std::chrono::seconds kProbeLimit{12};
// The application waits 90 s for a speed test.
constexpr std::chrono::seconds kSpeedLimit{80};
// Asks for a short reply, so a slow model still has a chance to finish within the time limit.
constexpr std::uint32_t kSpeedTokens = 48;

// A job that uses the engine, and the sample its speed is measured with.
struct Job {
  // The name is also what --only is compared with and the key under which a speed is kept, so
  // renaming a job leaves its stored speeds unread.
  std::string_view name;
  std::string_view system;
  std::string_view sample;
};

constexpr Job kJobs[] = {
    {"润色", "你是中文写作的润色编辑。", "把这句话改得更简洁：我们在今天的这个时候来到了这个地方。"},
    {"分析", "你是文学评论者。", "用两句话说说这句的风格：月光落在旧河道上，像一封没寄出的信。"},
    {"排版", "你是 Typst 排版助手。", "写一条 Typst 规则，让正文用 11pt 字号。"},
    {"问答", "你根据作者自己的文字回答问题。", "“旧河道”在下面这段里指什么？月光落在旧河道上。"},
    {"样式", "你是 Typst 排版助手。", "写一条 #set 规则，让页边距宽一些。"},
};

// The pointer leads into the constant table and stays valid for the life of the program; null
// means no job has exactly this name.
const Job* find_job(std::string_view name) {
  for (const Job& job : kJobs) {
    if (job.name == name) return &job;
  }
  return nullptr;
}

i18n::Phrase cloud_unavailable() { return i18n::Phrase::of("said.no_cloud_engine", {i18n::Phrase::arg("hint", engine_setup_hint())}); }

// Separates three outcomes: an error with failure filled in, a success holding no settings, and a
// success holding settings. Callers test the result first and then the optional inside it; failure
// is left untouched on success.
Result<std::optional<engine::Settings>> settings_or_failure(Failure& failure) {
  std::variant<std::optional<engine::Settings>, i18n::Phrase> s = engine::read_settings_worded();
  if (auto* why = std::get_if<i18n::Phrase>(&s)) {
    failure = phrased("engine.settings", *why);
    return tessomar_common::Error::msg(why->text());
  }
  return std::move(std::get<0>(s));
}

// The model ids the server lists, or why it could not be asked.
struct Listed {
  // True once an HTTP reply of any status came back, so a server that answers 404 counts as
  // running although models stays empty.
  bool answered = false;
  std::vector<std::string> models;
};

Listed list_models(const engine::Settings& s, std::chrono::seconds limit) {
  Listed out;
  engine::Exchange got = engine::get(s, "/v1/models", limit);
  const auto* reply = std::get_if<engine::HttpReply>(&got);
  if (!reply) return out;
  out.answered = true;
  // With exceptions switched off, a malformed body gives a discarded value that fails the
  // is_object test, so it ends as an empty list and not as a throw.
  const Json v = Json::parse(reply->body, nullptr, false);
  if (reply->status == 200 && v.is_object() && v.contains("data") && v["data"].is_array()) {
    for (const Json& m : v["data"]) {
      if (m.is_object() && m.contains("id") && m["id"].is_string()) out.models.push_back(m["id"].get<std::string>());
    }
  }
  return out;
}

// ---- Kept speeds -------------------------------------------------------------------------------

fs::path speeds_file() { return tessomar_common::root() / "engine-speeds.json"; }

// {"<model>": {"<job>": {"token每秒": x} or {"毫秒每段": y}}}; an unreadable file keeps nothing.
Json read_speeds() {
  Result<std::string> text = tessomar_common::read_whole(speeds_file());
  if (!text) return Json::object();
  // Text that does not parse becomes null, and anything but an object is replaced by an empty one,
  // so callers can look up keys without checking the type first.
  Json v = tessomar_common::strict_json::parse_record<Json>(*text).value_or(Json());
  return v.is_object() ? v : Json::object();
}

// Builds one row per job, all sharing the same model and installed flag; only the speeds differ.
// Without settings no request is made, and the rows carry no model.
Json abilities(const std::optional<engine::Settings>& settings, const Json& speeds) {
  std::optional<std::string> model;
  bool installed = false;
  if (settings) {
    // A model equal to the default of Settings counts as not named, and the first one the server
    // lists is then taken.
    const bool named = settings->model != engine::Settings{}.model;
    const Listed listed = list_models(*settings, kLookLimit);
    if (named) {
      model = settings->model;
      // A partial match is enough: a configured "abc" is found in a listed "abc:latest". If the
      // server does not answer, the configured name is still shown, with installed false.
      installed = std::any_of(listed.models.begin(), listed.models.end(),
                              [&](const std::string& id) { return id.find(settings->model) != std::string::npos; });
    } else if (!listed.models.empty()) {
      model = listed.models.front();
      installed = true;
    }
  }
  Json list = Json::array();
  for (const Job& job : kJobs) {
    Json row;
    row[wire::kJob] = job.name;
    if (model) row[wire::kModel] = *model;
    row[wire::kInstalled] = installed;
    if (model && speeds.contains(*model) && speeds[*model].is_object()) {
      const Json& kept = speeds[*model];
      const std::string key(job.name);
      if (kept.contains(key) && kept[key].is_object()) {
        // Copies only numeric values, so an entry of another type in the file leaves the field out
        // of the row.
        for (const char* measure : {wire::kTokensPerSecond, wire::kMsPerPiece}) {
          if (kept[key].contains(measure) && kept[key][measure].is_number()) row[measure] = kept[key][measure];
        }
      }
    }
    list.push_back(std::move(row));
  }
  return list;
}

// Sends the job's sample and keeps what it took.
std::optional<Failure> measure(const engine::Settings& settings, const Job& job) {
  const std::vector<engine::Message> messages{{"system", std::string(job.system)}, {"user", std::string(job.sample)}};
  const Clock::time_point start = Clock::now();
  // The smaller limit wins: a configured timeout of 30 s stays 30 s, while 200 s is cut to 80 s so
  // that the reply comes before the application stops waiting.
  engine::Outcome got = engine::chat(settings, messages, kSpeedTokens, std::min(settings.timeout, kSpeedLimit));
  // Covers the whole request, including the time before the first token. The steady clock keeps a
  // change of the system time from distorting it.
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (auto* u = std::get_if<engine::Unreachable>(&got)) return phrased("engine.not_running", with_setup_hint(u->message));
  if (auto* f = std::get_if<engine::Failed>(&got)) return phrased(f->code, f->message, kExitFailed, f->detail);
  const engine::Answer& a = std::get<engine::Answer>(got);
  Json measured = Json::object();
  // Rounded to one decimal: 48 tokens in 1900 ms are 25.26 per second, which becomes 253 after
  // scaling and is kept as 25.3. A missing or zero token count falls back to whole milliseconds.
  if (a.completion_tokens && *a.completion_tokens > 0 && ms > 0) {
    measured[wire::kTokensPerSecond] = std::round(static_cast<double>(*a.completion_tokens) * 1000.0 / ms * 10.0) / 10.0;
  } else {
    measured[wire::kMsPerPiece] = std::round(ms);
  }
  // Read only now, after the request, so that speeds stored for other models and jobs are carried
  // over into the rewritten file.
  Json speeds = read_speeds();
  // With no model configured, the speed is filed under the name given in the server's answer.
  const std::string model = settings.model != engine::Settings{}.model ? settings.model : a.model;
  // Replaces the job's whole entry, so an earlier figure in the other unit does not linger beside
  // the new one.
  speeds[model][std::string(job.name)] = std::move(measured);
  if (auto st = tessomar_common::atomic_write(speeds_file(), speeds.dump(2)); !st)
    return Failure{"engine.store_failed", fill("测得的速度没能记下：{}", st.error().to_string())};
  return std::nullopt;
}

// ---- The commands ------------------------------------------------------------------------------

int engine_status(const Call& call) {
  // An unusable settings file still leaves the local engine the one in use.
  Result<std::optional<engine::Settings>> s = engine::read_settings();
  // A file that cannot be used and one that does not exist both give a null address here.
  const Json address = s && *s ? Json((*s)->address) : Json(nullptr);
  if (call.json) {
    print_json({{"default", "local"}, {"address", address}});
  } else {
    std::cout << "当前引擎：本机（local）" << (address.is_string() ? "，地址 " + address.get<std::string>() : "") << '\n';
  }
  return 0;
}

int local(const Call& call) {
  Failure failure;
  Result<std::optional<engine::Settings>> s = settings_or_failure(failure);
  if (!s) return fail(failure);
  Json answer;
  if (!*s) {
    answer = {{"state", wire::kNotInstalled}};
  } else if (!list_models(**s, kLookLimit).answered) {
    answer = {{"state", wire::kInstalledNotRunning}};
  } else {
    answer = {{"state", wire::kRunning}, {wire::kAddress, (*s)->address}};
  }
  if (call.json) {
    print_json(answer);
  } else {
    // The address is read through the settings only when the answer carries one, which happens
    // only in the branch where settings exist.
    std::cout << answer["state"].get<std::string>() << (answer.contains(wire::kAddress) ? "　" + (*s)->address : "") << '\n';
  }
  return 0;
}

// Reports trouble inside the answer instead of failing. Each path sets either "latency_ms" or
// "why", and the text output of probe depends on that to choose its line.
Json probe_local() {
  Json answer{{"which", "local"}};
  Result<std::optional<engine::Settings>> s = engine::read_settings();
  if (!s) {
    answer["why"] = s.error().to_string();
    return answer;
  }
  if (!*s) {
    answer["why"] = engine_setup_hint().text();
    return answer;
  }
  const engine::Settings& settings = **s;
  // Set before the request, so the address is shown even when nothing answers there.
  answer["url"] = settings.address;
  const Clock::time_point start = Clock::now();
  engine::Outcome got = engine::chat(settings, {{"user", "ping"}}, 1, std::min(settings.timeout, kProbeLimit));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  if (auto* a = std::get_if<engine::Answer>(&got)) {
    answer["model"] = a->model;
    answer["latency_ms"] = static_cast<std::uint64_t>(ms);
  } else if (auto* u = std::get_if<engine::Unreachable>(&got)) {
    answer["why"] = u->message.text();
  } else {
    answer["why"] = std::get<engine::Failed>(got).message.text();
  }
  return answer;
}

int probe(const Call& call) {
  Words w = read_words(call.words, 2, {}, {"--which"});
  if (w.failure) return fail(*w.failure);
  const std::optional<std::string> which = w.value("--which");
  // Exactly one of the two names must come through the flag; a bare "engine probe local" is
  // refused because the name arrives as an operand.
  if (!w.operands.empty() || !which || (*which != "local" && *which != "cloud"))
    return fail(usage("engine probe 要 --which local 或 --which cloud。"));
  const Json answer = *which == "cloud" ? Json{{"which", "cloud"}, {"why", cloud_unavailable().text()}} : probe_local();
  if (call.json) {
    print_json(answer);
  } else if (answer.contains("latency_ms")) {
    std::cout << fill("已连接 · 响应 {} 毫秒", answer["latency_ms"].get<std::uint64_t>()) << '\n';
  } else {
    std::cout << "未连接：" << answer["why"].get<std::string>() << '\n';
  }
  return 0;
}

int abilities_command(const Call& call) {
  Words w = read_words(call.words, 2, {"--speed"}, {"--only"});
  if (w.failure) return fail(*w.failure);
  const std::optional<std::string> only = w.value("--only");
  // The two flags are valid only together or both absent: the comparison is true, and the call
  // refused, when just one is given.
  if (!w.operands.empty() || w.has("--speed") != only.has_value())
    return fail(usage("engine abilities 不带参数，测速时写 --speed --only <活儿>。"));
  Failure failure;
  Result<std::optional<engine::Settings>> s = settings_or_failure(failure);
  if (!s) return fail(failure);
  if (only) {
    const Job* job = find_job(*only);
    if (!job) {
      std::string names;
      for (const Job& j : kJobs) names += (names.empty() ? "" : "、") + std::string(j.name);
      return fail(usage(fill("没有这件活儿：{}（有 {}）。", *only, names)));
    }
    // Settings are required only for a measurement; a plain listing goes on without them and shows
    // the jobs as not installed.
    if (!*s) return fail(phrased("engine.no_settings", engine_setup_hint()));
    if (auto failed = measure(**s, *job)) return fail(*failed);
  }
  const Json list = abilities(*s, read_speeds());
  if (call.json) {
    print_json(list);
  } else {
    for (const Json& row : list) {
      std::cout << row[wire::kJob].get<std::string>() << '\t' << row.value(wire::kModel, std::string("（没有模型）")) << '\t'
                << (row[wire::kInstalled].get<bool>() ? "装好了" : "没装") << '\n';
    }
  }
  return 0;
}

// Checks the name and confirms it without storing anything, since engine_status reports the local
// engine in any case.
int use(const Call& call) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  if (w.operands.size() != 1) return fail(usage("engine use 要一个引擎：local 或 cloud。"));
  const std::string& which = w.operands[0];
  // Tested before the unknown names so that cloud, a recognised choice, gets its own error code
  // and not a usage error.
  if (which == "cloud") return fail(phrased("engine.cloud_unavailable", cloud_unavailable()));
  if (which != "local") return fail(usage(fill("认不得这个引擎：{}（只有 local 和 cloud）。", which)));
  if (call.json) {
    print_json({{"default", "local"}});
  } else {
    std::cout << "当前引擎：本机（local）\n";
  }
  return 0;
}

int install(const Call& call) {
  Words w = read_words(call.words, 2, {"--check", "--ndjson"}, {});
  if (w.failure) return fail(*w.failure);
  // Equal answers mean that both flags or neither were given. Bad arguments are therefore reported
  // as a usage error before the refusal that a well-formed call receives.
  if (!w.operands.empty() || w.has("--check") == w.has("--ndjson"))
    return fail(usage("engine install 要 --check 或 --ndjson 之一。"));
  return fail(phrased("engine.install_unavailable",
                      i18n::Phrase::of("said.no_engine_install", {i18n::Phrase::arg("hint", engine_setup_hint())})));
}

}  // namespace

i18n::Phrase engine_setup_hint() {
  return i18n::Phrase::of("said.engine_setup",
                          {i18n::Phrase::arg("file", tessomar_common::shown_path(engine::settings_file())),
                           i18n::Phrase::arg("example", std::string(R"({"address": "http://127.0.0.1:8080"})"))});
}

// Keeps the cause first and the instructions second; measure uses it when the server cannot be
// reached.
i18n::Phrase with_setup_hint(i18n::Phrase why) {
  return i18n::Phrase::of("said.reasons", {i18n::Phrase::arg("first", std::move(why)), i18n::Phrase::arg("next", engine_setup_hint())});
}

// status and local read no further words themselves, so the exact count is checked here and
// "engine status x" ends in the usage error. The other handlers check their own arguments. A
// missing verb becomes an empty string, which matches no branch.
int engine_command(const Call& call) {
  const auto& w = call.words;
  const std::string verb = w.size() >= 2 ? w[1] : "";
  if (verb == "status" && w.size() == 2) return engine_status(call);
  if (verb == "local" && w.size() == 2) return local(call);
  if (verb == "probe") return probe(call);
  if (verb == "abilities") return abilities_command(call);
  if (verb == "use") return use(call);
  if (verb == "install") return install(call);
  return fail(usage("engine 只认 status、local、probe、abilities、use、install。"));
}

}  // namespace tessomar_standin
