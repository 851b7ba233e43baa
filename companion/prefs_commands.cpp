/*
 * Runs the prefs commands against the preference table of the active workspace's store.
 * prefs_command picks a handler by the second word and returns its exit code. The handlers here
 * check operands and options before they open the store, so a mistyped command ends without
 * touching it. Adding and removing then look and write inside one transaction and answer only
 * after the commit; an earlier return leaves it uncommitted. A row is found by kind, scope_work
 * and slug together, with an empty scope_work when no work is named.
 */
#include "companion/prefs_commands.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/fs.h"
#include "companion/review_commands.h"
#include "companion/style_commands.h"
#include "workspace/preferences.h"
#include "workspace/store.h"

namespace tessomar_standin {

using Json = nlohmann::ordered_json;
using tessomar_common::Result;
using tessomar_common::Status;
using tessomar_workspace::preferences::Kind;
namespace preferences = tessomar_workspace::preferences;
namespace sql = tessomar_workspace::sql;

namespace {

// Also the order in which a listing without an operand shows the kinds.
constexpr Kind kKinds[] = {Kind::style, Kind::prompt, Kind::rule, Kind::reference};

// One code for whatever goes wrong in the store, from opening it to the commit, so a caller can
// tell it from a usage mistake.
Failure prefs_store_failed(const tessomar_common::Error& e) { return Failure{"prefs.store_failed", e.to_string()}; }

Result<tessomar_workspace::Store> open_prefs_store() { return tessomar_workspace::open_active_at(tessomar_common::root()); }

// The switch has no default, so a compiler can warn when a kind is added without a title; the
// empty return only satisfies the function's type.
std::string_view kind_title(Kind k) {
  switch (k) {
    case Kind::style: return "排版样式";
    case Kind::prompt: return "提示";
    case Kind::rule: return "规则";
    case Kind::reference: return "参考资料";
  }
  return "";
}

// A rule set binds every run mechanically (its findings are held back); prompts, references and
// styles are material the work is shaped with.
bool kind_is_hard(Kind k) { return k == Kind::rule; }

// Writes `kind` only when the name is known; on a failure the caller's value stays as it was.
std::optional<Failure> read_kind(const std::string& text, Kind& kind) {
  auto k = Kind::from_name(text);
  if (!k) {
    return Failure{"usage.unknown_kind",
                   "偏好的种类只能是 style、prompt、rule 或 reference，而不是「" + preferences::sanitize(text) + "」。",
                   kExitUsage};
  }
  kind = *k;
  return std::nullopt;
}

// The kind and slug operands of add and remove, checked against their rules.
std::optional<Failure> kind_and_slug(const Words& w, const char* verb, Kind& kind, std::string& slug) {
  if (w.operands.size() != 2)
    return usage(std::string("prefs ") + verb + " 要两个参数：种类和标识（例如 prefs " + verb + " rule mine）。");
  // Both outputs are filled only when no failure comes back: a bad slug returns after the kind has
  // already been set.
  if (auto failure = read_kind(w.operands[0], kind)) return failure;
  if (Status st = preferences::check_slug(w.operands[1]); !st)
    return Failure{"usage.bad_slug", st.error().message(), kExitUsage};
  slug = w.operands[1];
  return std::nullopt;
}

// The run kinds an asset is meant for, given as `--for check,typeset`; only the AI's run kinds.
std::optional<Failure> check_targets(std::string_view given) {
  constexpr std::string_view kRunKinds[] = {"check", "coach", "analyze", "typeset"};
  // An empty list is refused from the start, since the loop would not run to reject it.
  bool ok = !given.empty();
  for (std::string_view rest = given; ok && !rest.empty();) {
    const std::size_t comma = rest.find(',');
    const std::string_view one = rest.substr(0, comma);
    ok = std::find(std::begin(kRunKinds), std::end(kRunKinds), one) != std::end(kRunKinds);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // A comma must have something after it. In "check," the name is fine but the rest is empty,
    // and the loop would otherwise end with ok still true. In "check,,typeset" the empty middle
    // part already fails the lookup.
    ok = ok && (comma == std::string_view::npos || !rest.empty());
  }
  if (ok) return std::nullopt;
  return usage("--for 只认 check、coach、analyze、typeset，多个用逗号隔开，而不是「" + preferences::sanitize(std::string(given)) + "」。");
}

// More lenient than check_targets, as it reads what is already stored: empty parts are dropped,
// and an empty text gives an empty list.
std::vector<std::string> split_targets(std::string_view stored) {
  std::vector<std::string> out;
  for (std::string_view rest = stored; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    const std::string_view one = rest.substr(0, comma);
    if (!one.empty()) out.emplace_back(one);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return out;
}

// The assets of one kind as the listing gives them.
Result<Json> items_of(sql::Db& db, Kind kind) {
  // Within a slug the row with an empty scope_work sorts first. prefs_remove picks its row by the
  // same order, so the two must change together.
  Result<sql::Stmt> st = db.prepare(
      "SELECT slug, name, content, targets, why, origin, pending, scope_work FROM preference WHERE kind = ?1 "
      "ORDER BY slug, scope_work");
  if (!st) return std::move(st).error();
  st->bind(1, kind.name());
  Json items = Json::array();
  for (;;) {
    Result<bool> row = st->step();
    if (!row) return std::move(row).error();
    if (!*row) break;
    Json item;
    item["kind"] = kind.name();
    item["slug"] = st->column_text(0);
    item["name"] = st->column_text(1);
    item["content"] = st->column_text(2);
    // The view is split into strings of their own here, before the next step moves the statement
    // to another row.
    item["targets"] = split_targets(st->column_view(3));
    item["why"] = st->column_text(4);
    item["origin"] = st->column_text(5);
    // These two keys appear only when they hold something; print_listing_text tests for their
    // presence, not for an empty value.
    if (std::string pending = st->column_text(6); !pending.empty()) item["待处理"] = std::move(pending);
    if (std::string scope = st->column_text(7); !scope.empty()) item["范围"] = std::move(scope);
    items.push_back(std::move(item));
  }
  return items;
}

// Prints from the same JSON the other output form uses, so both show the same assets in the same
// order. Content, targets, reason and origin are left to the JSON form.
void print_listing_text(const Json& kinds) {
  for (const Json& k : kinds) {
    std::cout << k["name"].get<std::string>() << "（" << k["kind"].get<std::string>() << "，" << k["items"].size()
              << " 份）\n";
    for (const Json& item : k["items"]) {
      std::cout << "  " << item["slug"].get<std::string>() << '\t' << item["name"].get<std::string>();
      if (item.contains("范围")) std::cout << "\t范围：" << item["范围"].get<std::string>();
      if (item.contains("待处理")) std::cout << "\t待处理：" << item["待处理"].get<std::string>();
      std::cout << '\n';
    }
  }
}

int prefs_list(const Call& call) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  if (w.operands.size() > 1) return fail(usage("prefs list 最多带一个参数：要列的种类。"));
  std::vector<Kind> wanted(std::begin(kKinds), std::end(kKinds));
  if (w.operands.size() == 1) {
    // A starting value only; read_kind replaces it or the command fails.
    Kind one = Kind::style;
    if (auto failure = read_kind(w.operands[0], one)) return fail(*failure);
    wanted = {one};
  }
  Result<tessomar_workspace::Store> store = open_prefs_store();
  if (!store) return fail(prefs_store_failed(store.error()));
  // The whole listing is gathered before anything is printed, so a failure at a later kind does
  // not follow half a listing.
  Json kinds = Json::array();
  for (Kind k : wanted) {
    Result<Json> items = items_of(store->db(), k);
    if (!items) return fail(prefs_store_failed(items.error()));
    kinds.push_back({{"kind", k.name()}, {"name", kind_title(k)}, {"items", std::move(*items)}, {"hard", kind_is_hard(k)}});
  }
  if (call.json) {
    print_json({{"kinds", std::move(kinds)}});
  } else {
    print_listing_text(kinds);
  }
  return 0;
}

// The shared start of the JSON answers of add and remove; ordered_json keeps these two keys ahead
// of those added later.
Json answer_head(Kind kind, const std::string& slug) { return {{"kind", kind.name()}, {"slug", slug}}; }

int prefs_add(const Call& call) {
  Words w = read_words(call.words, 2, {"--force"}, {"--name", "--work", "--for"});
  if (w.failure) return fail(*w.failure);
  Kind kind = Kind::style;
  std::string slug;
  if (auto failure = kind_and_slug(w, "add", kind, slug)) return fail(*failure);
  // No scope is a case of its own: it is stored as an empty scope_work. So "add rule mine" with
  // and without --work makes two separate rows.
  const std::optional<std::string> scope = w.value("--work");
  if (scope) {
    if (Status st = preferences::check_scope(*scope); !st)
      return fail(Failure{"usage.bad_scope", st.error().message(), kExitUsage});
  }
  // Tells input that was not given at all from input that is empty, which is left to
  // check_content.
  if (!call.input) return fail(usage("prefs add 的内容要从标准输入给。"));
  const std::string& content = *call.input;
  // Every kind's check refuses blank content too.
  if (Status st = kind.check_content(content); !st) return fail(Failure{"prefs.bad_content", st.error().message()});
  const std::optional<std::string> name = w.value("--name");
  const std::optional<std::string> targets = w.value("--for");
  if (targets) {
    if (auto failure = check_targets(*targets)) return fail(*failure);
  }

  Result<tessomar_workspace::Store> store = open_prefs_store();
  if (!store) return fail(prefs_store_failed(store.error()));
  sql::Db& db = store->db();
  // Looking for the asset and writing it happen under one write lock, so a refusal without --force
  // never races another add of the same asset.
  Result<sql::Tx> tx = sql::Tx::begin(db, true);
  if (!tx) return fail(prefs_store_failed(tx.error()));
  // Doubles as the sign that the row exists: a row whose name is empty still sets it, so it must
  // be tested as an optional and not by its text.
  std::optional<std::string> old_name;
  std::string old_targets;
  {
    // The inner block ends this statement before the write is prepared; only the copied name and
    // targets outlive it.
    Result<sql::Stmt> st =
        db.prepare("SELECT name, targets FROM preference WHERE kind = ?1 AND scope_work = ?2 AND slug = ?3");
    if (!st) return fail(prefs_store_failed(st.error()));
    st->bind(1, kind.name()).bind(2, scope.value_or("")).bind(3, slug);
    Result<bool> row = st->step();
    if (!row) return fail(prefs_store_failed(row.error()));
    if (*row) {
      old_name = st->column_text(0);
      old_targets = st->column_text(1);
    }
  }
  // Returning here drops the transaction without a commit, so the stored asset stays as it was.
  if (old_name && !w.has("--force")) {
    return fail(Failure{"prefs.exists", "已经有一份「" + preferences::sanitize(slug) + "」了；要用新内容覆盖它，加 --force。"});
  }
  const std::int64_t at = static_cast<std::int64_t>(tessomar_common::now_ms());
  // Overwriting without --name keeps the old name: a row named "A" replaced with only --force is
  // still "A". A new row without a name gets an empty one.
  const std::string stored_name = name.value_or(old_name.value_or(""));
  // Both statements number their parameters alike, so one set of binds serves either; a change to
  // one must keep the numbers of the other. The update clears pending and leaves origin and
  // created_ms alone, while the insert marks the row as the user's and uses one time for both
  // dates.
  Result<sql::Stmt> write =
      old_name ? db.prepare("UPDATE preference SET name = ?4, content = ?5, pending = '', updated_ms = ?6, targets = ?7 "
                            "WHERE kind = ?1 AND scope_work = ?2 AND slug = ?3")
               : db.prepare("INSERT INTO preference (kind, scope_work, slug, name, content, origin, created_ms, "
                            "updated_ms, targets) VALUES (?1, ?2, ?3, ?4, ?5, 'user', ?6, ?6, ?7)");
  if (!write) return fail(prefs_store_failed(write.error()));
  write->bind(1, kind.name()).bind(2, scope.value_or("")).bind(3, slug).bind(4, stored_name).bind(5, content).bind(6, at);
  // Without --for an overwrite keeps the stored targets, as it does the name.
  write->bind(7, targets.value_or(old_targets));
  if (Status s = write->run(); !s) return fail(prefs_store_failed(s.error()));
  // The answer below must wait for this: until the commit succeeds, nothing may be reported as
  // stored.
  if (Status s = tx->commit(); !s) return fail(prefs_store_failed(s.error()));

  if (call.json) {
    Json answer = answer_head(kind, slug);
    answer["name"] = stored_name;
    if (scope) answer["范围"] = *scope;
    answer["replaced"] = old_name.has_value();
    print_json(answer);
  } else {
    std::cout << (old_name ? "已覆盖：" : "已存下：") << kind.name() << ' ' << slug << '\n';
  }
  return 0;
}

int prefs_remove(const Call& call) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  Kind kind = Kind::style;
  std::string slug;
  if (auto failure = kind_and_slug(w, "remove", kind, slug)) return fail(*failure);
  Result<tessomar_workspace::Store> store = open_prefs_store();
  if (!store) return fail(prefs_store_failed(store.error()));
  sql::Db& db = store->db();
  // Finding the row and deleting it share one write transaction, so the scope found is still the
  // right one when the delete runs.
  Result<sql::Tx> tx = sql::Tx::begin(db, true);
  if (!tx) return fail(prefs_store_failed(tx.error()));
  // The application names an asset by kind and slug and takes the first the listing shows, so that
  // is the one removed.
  std::optional<std::string> scope;
  {
    // An asset without a work comes first, its scope being empty. If the slug also exists for a
    // work, that row stays, and running the command again removes it.
    Result<sql::Stmt> st =
        db.prepare("SELECT scope_work FROM preference WHERE kind = ?1 AND slug = ?2 ORDER BY scope_work LIMIT 1");
    if (!st) return fail(prefs_store_failed(st.error()));
    st->bind(1, kind.name()).bind(2, slug);
    Result<bool> row = st->step();
    if (!row) return fail(prefs_store_failed(row.error()));
    if (*row) scope = st->column_text(0);
  }
  // Tests for a missing row, not for an empty scope: an asset without a work has a scope that is
  // set and empty.
  if (!scope) {
    return fail(Failure{"prefs.not_found",
                        "没有这一份偏好：" + std::string(kind.name()) + "「" + preferences::sanitize(slug) + "」"});
  }
  Result<sql::Stmt> gone = db.prepare("DELETE FROM preference WHERE kind = ?1 AND scope_work = ?2 AND slug = ?3");
  if (!gone) return fail(prefs_store_failed(gone.error()));
  // The scope found above completes the key, so rows with the same slug under other works are not
  // deleted.
  gone->bind(1, kind.name()).bind(2, *scope).bind(3, slug);
  if (Status s = gone->run(); !s) return fail(prefs_store_failed(s.error()));
  if (Status s = tx->commit(); !s) return fail(prefs_store_failed(s.error()));

  if (call.json) {
    Json answer = answer_head(kind, slug);
    // An empty scope is left out of the answer, as in the listing.
    if (!scope->empty()) answer["范围"] = *scope;
    answer["removed"] = 1;
    print_json(answer);
  } else {
    std::cout << "已删掉：" << kind.name() << ' ' << slug << '\n';
  }
  return 0;
}

}  // namespace

int prefs_command(const Call& call) {
  const auto& w = call.words;
  // With no second word the verb is empty, matches none of the names below and ends in the usage
  // failure.
  const std::string verb = w.size() >= 2 ? w[1] : "";
  if (verb == "list") return prefs_list(call);
  if (verb == "add") return prefs_add(call);
  if (verb == "remove") return prefs_remove(call);
  if (verb == "ai") return prefs_ai_command(call);
  if (verb == "never") return prefs_never_command(call);
  return fail(usage("prefs 只认 list、add、remove、ai、never。"));
}

}  // namespace tessomar_standin
