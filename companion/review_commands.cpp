/*
 * Carries out what the author decides about AI suggestions: it applies chosen span edits to a
 * text, logs decisions per work, and adds or withdraws never-again rules in the preference table.
 * The first two take a JSON request from standard input and check every item before acting, so one
 * bad item stops the whole request. The log is read and rewritten under a file lock, while a rule
 * change reads and writes inside one transaction that takes effect only at its commit.
 */
#include "companion/review_commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "insight/span_edits.h"
#include "project/yaml.h"
#include "workspace/preferences.h"
#include "workspace/preferences_rule.h"
#include "workspace/store.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
namespace span_edits = tessomar_insight::span_edits;
namespace preferences = tessomar_workspace::preferences;
namespace rule = tessomar_workspace::preferences_rule;
namespace sql = tessomar_workspace::sql;
namespace utf8 = tessomar_common::utf8;
using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

// The name of the rule set the never-again rules of one work go into, where a held-back finding
// names it.
constexpr std::string_view kNeverName = "\u4f60\u5728 AI \u9762\u677f\u91cc\u8bf4\u8fc7\u7684";  // 你在 AI 面板里说过的
// How long a writer waits for the revision log of a work.
constexpr std::chrono::seconds kLogLockWait{10};

Failure bad_request(std::string message) { return Failure{"ai.bad_request", std::move(message), kExitUsage}; }

// The JSON object on standard input, or none.
std::optional<Json> input_object(const Call& call) {
  // `accept` goes first because `parse` throws on malformed text, where callers expect none. Valid
  // JSON that is no object, such as `[1]`, also gives none.
  if (!call.input || !utf8::is_valid(*call.input) || !Json::accept(*call.input)) return std::nullopt;
  Json v = Json::parse(*call.input);
  if (!v.is_object()) return std::nullopt;
  return v;
}

// `contains` must come first: on a const object, `[]` with an absent key is undefined behaviour.
bool is_text(const Json& object, const char* key) { return object.contains(key) && object[key].is_string(); }
// Keeps the later conversion to an unsigned 64-bit number exact: 3 passes, while -1 and 3.0 do
// not.
bool is_count(const Json& object, const char* key) {
  return object.contains(key) && object[key].is_number_unsigned();
}

}  // namespace

int apply_spans_command(const Call& call) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty()) return fail(usage("ai apply-spans 不带参数，请求从标准输入给。"));
  const std::optional<Json> request = input_object(call);
  if (!request || !request->contains("version") || (*request)["version"] != 1 || !is_text(*request, "body") ||
      !request->contains("spans") || !(*request)["spans"].is_array())
    return fail(bad_request("ai apply-spans 的请求要是 {\"version\":1,\"body\",\"spans\"} 这样的 JSON 对象。"));
  std::vector<span_edits::SpanEdit> edits;
  for (const Json& s : (*request)["spans"]) {
    if (!s.is_object() || !is_count(s, "start") || !is_count(s, "end") || !is_text(s, "orig") || !is_text(s, "advice"))
      return fail(bad_request("每一条要有 start、end（非负整数）和 orig、advice（文字）。"));
    // Filled by position: the two texts come before the two offsets.
    edits.push_back({s["orig"].get<std::string>(), s["advice"].get<std::string>(), s["start"].get<std::uint64_t>(),
                     s["end"].get<std::uint64_t>()});
  }
  const std::string body = (*request)["body"].get<std::string>();
  // A refusal covers the whole plan, so no partly edited body is printed.
  Result<span_edits::SpanEditPlan> plan = span_edits::apply_span_edits(body, edits);
  if (!plan) return fail(Failure{"ai.spans_refused", plan.error().message()});
  Json ranges = Json::array();
  for (const auto& [start, end] : plan->ranges) ranges.push_back({{"start", start}, {"end", end}});
  print_json({{"version", 1}, {"body", plan->body}, {"ranges", std::move(ranges)}});
  return 0;
}

int record_decide_command(const Call& call) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty()) return fail(usage("record decide 不带参数，决定从标准输入给。"));
  if (!call.project) return fail(usage("record decide 要用 --project 指明项目。"));
  // The project's metadata file is read directly, without opening the project; what is needed from
  // it is the work's id.
  auto meta = tessomar_project::format::read_yaml_strict(fs::path(*call.project) / ".tessomar" / "project.yaml");
  if (!meta) return fail(Failure{"record.not_a_project", fill("打不开这个项目：{}", meta.error().to_string())});
  const std::optional<Json> request = input_object(call);
  if (!request || !request->contains("events") || !(*request)["events"].is_array())
    return fail(bad_request("record decide 的请求要是 {\"events\":[…]} 这样的 JSON 对象。"));
  static constexpr std::string_view kKinds[] = {"accept_clicked", "dismiss_clicked", "dismiss_with_rule"};
  std::string lines;
  // Lines are only gathered in memory here. If the third of five events is bad, the command
  // returns before the log is touched and none of the five is recorded.
  for (const Json& e : (*request)["events"]) {
    const bool kind_known = e.is_object() && is_text(e, "kind") &&
                            std::find(std::begin(kKinds), std::end(kKinds), e["kind"].get<std::string>()) != std::end(kKinds);
    const bool with_rule = kind_known && e["kind"] == "dismiss_with_rule";
    // A rule is demanded only of `dismiss_with_rule`; for the other two kinds a `rule` field is
    // neither required nor checked.
    const bool rule_ok = !with_rule || (e.contains("rule") && e["rule"].is_object() && is_text(e["rule"], "addr") &&
                                        is_text(e["rule"], "content") && is_text(e["rule"], "intent"));
    if (!kind_known || !is_text(e, "event_id") || e["event_id"].get<std::string>().empty() || !is_text(e, "suggestion") ||
        !e.contains("clicked_ms") || !e["clicked_ms"].is_number_integer() || !rule_ok)
      return fail(bad_request("有一条决定缺了 event_id、kind、suggestion、clicked_ms，或者规则不全。"));
    // The event is logged whole, including fields not checked above. `work` is set last, so a
    // value sent in the request gives way to the project's own id.
    Json line = e;
    line["work"] = meta->id;
    // `dump` without indentation escapes line breaks inside strings, which keeps one event to one
    // line. The replace handler stops it from throwing on text that is not valid UTF-8.
    lines += line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
  }
  // One file per work under the data root, named by the digest of the work's id so that no id from a
  // project file can name a path.
  const fs::path folder = tessomar_common::root() / "revision-log";
  if (Status st = tessomar_common::make_private_dirs(folder); !st)
    return fail(Failure{"record.store_failed", st.error().to_string()});
  const fs::path file = folder / (tessomar_common::sha256_hex(meta->id) + ".jsonl");
  // Must be taken before the old log is read and held until the new one is written. Otherwise two
  // writers could start from the same old text, and the later write would lose the earlier one's
  // lines. The lock is a file of its own because the log itself gets replaced.
  auto lock = tessomar_common::lock_exclusive(folder / (file.filename().string() + ".lock"), kLogLockWait);
  if (!lock) return fail(Failure{"record.store_failed", lock.error().to_string()});
  std::string log;
  // No file yet means the first decisions for this work, and the log starts empty. A file that
  // exists but cannot be read ends the command, so its contents are not overwritten.
  if (fs::exists(file)) {
    Result<std::string> old = tessomar_common::read_whole(file);
    if (!old) return fail(Failure{"record.store_failed", old.error().to_string()});
    log = std::move(*old);
  }
  if (Status st = tessomar_common::atomic_write_durable(file, log + lines); !st)
    return fail(Failure{"record.store_failed", st.error().to_string()});
  Json results = Json::array();
  // Reached only after the write succeeded, so every event gets the same state, one result per
  // event.
  for (std::size_t i = 0; i < (*request)["events"].size(); ++i) results.push_back({{"state", "durable"}});
  print_json({{"results", std::move(results)}});
  return 0;
}

namespace {

// Produces the form `parse_and_check` reads, leaving out what is unset. A ban on turning A into B
// carries `never`: B, while a full protection of A carries `never_any` instead. The id is written
// even when empty, as it is for a rule just added.
Json entry_json(const rule::RuleEntry& e) {
  Json out = {{"id", e.id}, {"when", e.when}};
  if (e.never) out["never"] = *e.never;
  if (e.never_any) out["never_any"] = true;
  if (!e.why.empty()) out["why"] = e.why;
  if (!e.from.empty()) out["from"] = e.from;
  return out;
}

Failure decisions_store_failed(const tessomar_common::Error& e) { return Failure{"prefs.store_failed", e.to_string()}; }

// `--undo`: the rule that forbids changing `wording` (into `becomes`, or at all without it) leaves
// every rule set of the scope that holds it; the other rules stay as they are.
int withdraw_rule(sql::Db& db, sql::Tx& tx, const std::string& scope, const std::string& wording,
                  const std::optional<std::string>& becomes) {
  // The rows are collected and the query closed before any update, since changing rows while
  // stepping through them could affect what the query still returns.
  std::vector<std::pair<std::string, std::string>> sets;
  {
    Result<sql::Stmt> st = db.prepare("SELECT slug, content FROM preference WHERE kind = 'rule' AND scope_work = ?1");
    if (!st) return fail(decisions_store_failed(st.error()));
    st->bind(1, scope);
    for (;;) {
      Result<bool> row = st->step();
      if (!row) return fail(decisions_store_failed(row.error()));
      if (!*row) break;
      sets.emplace_back(st->column_text(0), st->column_text(1));
    }
  }
  bool withdrawn = false;
  for (const auto& [slug, content] : sets) {
    Result<rule::RuleSet> set = rule::parse_and_check(content);
    if (!set) continue;  // a set that does not read holds no rule to withdraw
    const std::size_t before = set->entries.size();
    // Only the exact rule goes. With A→B, A→C and a protection of A stored, `becomes` B removes
    // A→B alone, and no `becomes` removes the protection alone.
    std::erase_if(set->entries, [&](const rule::RuleEntry& e) {
      return e.when == wording && (becomes ? e.never == becomes : e.never_any);
    });
    // A set that lost nothing is not written, so its `updated_ms` stays.
    if (set->entries.size() == before) continue;
    // A set that loses its last rule keeps its row, with an empty list of entries.
    Json entries = Json::array();
    for (const rule::RuleEntry& e : set->entries) entries.push_back(entry_json(e));
    Result<sql::Stmt> write = db.prepare("UPDATE preference SET content = ?3, updated_ms = ?4 "
                                         "WHERE kind = 'rule' AND scope_work = ?1 AND slug = ?2");
    if (!write) return fail(decisions_store_failed(write.error()));
    write->bind(1, scope).bind(2, slug).bind(3, Json{{"format_version", 1}, {"entries", entries}}.dump());
    write->bind(4, static_cast<std::int64_t>(tessomar_common::now_ms()));
    if (Status st = write->run(); !st) return fail(decisions_store_failed(st.error()));
    withdrawn = true;
  }
  // One commit covers all the changed sets. Finding no matching rule is no failure: the answer is
  // then `withdrawn` false with status 0.
  if (Status st = tx.commit(); !st) return fail(decisions_store_failed(st.error()));
  print_json({{"withdrawn", withdrawn}});
  return 0;
}

}  // namespace

int prefs_never_command(const Call& call) {
  Words w = read_words(call.words, 2, {"--undo", "--yes"}, {"--work", "--becomes"});
  if (w.failure) return fail(*w.failure);
  if (w.operands.size() != 1) return fail(usage("prefs never 要一个参数：不许再改的原文（放在 -- 后面）。"));
  const std::string& wording = w.operands[0];
  if (utf8::is_blank(wording)) return fail(usage("不许再改的原文不能是空的。"));
  const std::optional<std::string> scope = w.value("--work");
  if (scope) {
    if (Status st = tessomar_workspace::preferences::check_scope(*scope); !st)
      return fail(Failure{"usage.bad_scope", st.error().message(), kExitUsage});
  }
  std::optional<std::string> becomes = w.value("--becomes");
  // A blank replacement counts as none given, which turns the request from a ban on one change
  // into a protection of the wording.
  if (becomes && utf8::is_blank(*becomes)) becomes.reset();

  auto store = tessomar_workspace::open_active_at(tessomar_common::root());
  if (!store) return fail(decisions_store_failed(store.error()));
  sql::Db& db = store->db();
  // Begun before the first read, so that the rules read and the rules written back belong to the
  // same transaction.
  Result<sql::Tx> tx = sql::Tx::begin(db, true);
  if (!tx) return fail(decisions_store_failed(tx.error()));
  // Branches off before the own rule set is loaded, because withdrawing searches every rule set of
  // the scope, while adding touches only `kOwnRuleSet`. No `--work` means the empty scope in both.
  if (w.has("--undo")) return withdraw_rule(db, *tx, scope.value_or(""), wording, becomes);
  // Stays none when there is no row yet, which later decides between INSERT and UPDATE.
  std::optional<std::string> old_content;
  {
    Result<sql::Stmt> st = db.prepare("SELECT content FROM preference WHERE kind = 'rule' AND scope_work = ?1 AND slug = ?2");
    if (!st) return fail(decisions_store_failed(st.error()));
    st->bind(1, scope.value_or("")).bind(2, std::string(preferences::kOwnRuleSet));
    Result<bool> row = st->step();
    if (!row) return fail(decisions_store_failed(row.error()));
    if (*row) old_content = st->column_text(0);
  }
  rule::RuleSet set;
  if (old_content) {
    // Stored content that does not parse stops the command instead of being replaced by a set
    // holding only the new rule.
    Result<rule::RuleSet> read = rule::parse_and_check(*old_content);
    if (!read) return fail(Failure{"prefs.bad_content", read.error().message()});
    set = std::move(*read);
  }
  // A rule already there that covers this one answers for it: the same rule, or a protection of the
  // wording, which forbids every change of it. A new protection replaces the pair rules it covers.
  std::optional<std::string> rule_id;
  // A stored protection of A answers a request for A→B, but a stored A→B does not answer a request
  // to protect A. The test on `becomes` is needed because two empty optionals compare equal.
  for (const rule::RuleEntry& e : set.entries) {
    if (e.when == wording && (e.never_any || (becomes && e.never == becomes))) rule_id = e.id;
  }
  if (!rule_id) {
    if (!becomes) {
      std::erase_if(set.entries, [&](const rule::RuleEntry& e) { return e.when == wording; });
    }
    // Exactly one of the two forms is set: `becomes` B gives `never` B with `never_any` false, and
    // no `becomes` gives `never_any` true. The entry must go in last, as its id is read from the
    // back of the list below.
    set.entries.push_back(rule::RuleEntry{"", wording, becomes, !becomes, std::nullopt, "", "ignore"});
    Json entries = Json::array();
    for (const rule::RuleEntry& e : set.entries) entries.push_back(entry_json(e));
    // The whole set goes through the same check as stored content before it is written. What gets
    // saved is the checked result, so the id in the answer is also the one in the table.
    Result<rule::RuleSet> checked =
        rule::parse_and_check(Json{{"format_version", 1}, {"entries", entries}}.dump());
    if (!checked) return fail(Failure{"prefs.bad_content", checked.error().message()});
    rule_id = checked->entries.back().id;
    entries = Json::array();
    for (const rule::RuleEntry& e : checked->entries) entries.push_back(entry_json(e));
    const std::string content = Json{{"format_version", 1}, {"entries", entries}}.dump();
    const std::int64_t at = static_cast<std::int64_t>(tessomar_common::now_ms());
    // Updating keeps the row's name, origin and creation time but clears `pending`. Inserting uses
    // the one timestamp for both creation and update.
    Result<sql::Stmt> write =
        old_content ? db.prepare("UPDATE preference SET content = ?3, pending = '', updated_ms = ?4 "
                                 "WHERE kind = 'rule' AND scope_work = ?1 AND slug = ?2")
                    : db.prepare("INSERT INTO preference (kind, scope_work, slug, name, content, origin, created_ms, "
                                 "updated_ms, targets) VALUES ('rule', ?1, ?2, ?5, ?3, 'user', ?4, ?4, '')");
    if (!write) return fail(decisions_store_failed(write.error()));
    write->bind(1, scope.value_or("")).bind(2, std::string(preferences::kOwnRuleSet)).bind(3, content).bind(4, at);
    // Only the INSERT has a fifth parameter, so the name is bound only for a new row.
    if (!old_content) write->bind(5, std::string(kNeverName));
    if (Status s = write->run(); !s) return fail(decisions_store_failed(s.error()));
    if (Status s = tx->commit(); !s) return fail(decisions_store_failed(s.error()));
  }
  // Also reached when an existing rule covered the request; nothing was written then, and the
  // answer names that rule's id.
  Json answer = {{"rule_id", *rule_id}, {"slug", preferences::kOwnRuleSet}};
  if (scope) answer["范围"] = *scope;
  print_json(answer);
  return 0;
}

}  // namespace tessomar_standin
