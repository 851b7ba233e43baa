/*
 * Turns a one-line description into typesetting rules through the local engine, stores them as a
 * style, and later turns a layout key back into a preamble. The command checks its words, lets the
 * engine answer and correct itself, and opens the store only afterwards, so no transaction spans
 * the engine calls. What the engine spent travels beside the rules, so that a later failure can
 * still report it. Both halves meet in the preference table and in one assembly order: the default
 * layout's preamble first, the style's rules after it.
 */
#include "companion/style_commands.h"

#include <iostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "companion/engine_commands.h"
#include "companion/local_engine.h"
#include "companion/prompts.h"
#include "companion/typeset.h"
#include "export/book.h"
#include "export/style_hygiene.h"
#include "workspace/preferences.h"
#include "workspace/store.h"

namespace tessomar_standin {

using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::Result;
namespace utf8 = tessomar_common::utf8;
namespace preferences = tessomar_workspace::preferences;
namespace sql = tessomar_workspace::sql;

namespace {

constexpr std::size_t kMaxDescription = 500;
// The first request and one correction.
constexpr std::uint32_t kPasses = 2;

// The rules with the sample they are compiled on, as an export would set them.
std::optional<std::string> style_error(const std::string& rules) {
  // Screening comes before compiling, so rules that fail it never reach the typesetter.
  if (auto screened = preferences::Kind(preferences::Kind::style).check_content(rules); !screened)
    return screened.error().message();
  // The preamble is the default layout's whatever base was asked for, because resolve_layout puts
  // stored rules after that same one. The line break before the heading matters: Typst reads "="
  // as a heading only at the start of a line.
  return typst_compile_error(*exporter::book::layout_preamble("") + rules + "\n= 标题\n\n正文第一段。\n");
}

struct StyleAsked {
  std::string rules;
  bool fallback = false;
  std::string model;
  // Empty when an answer came without a count; a partial sum is not kept.
  std::optional<std::uint64_t> tokens;
};

// An unknown token count leaves "quota" out, while a count of zero is still written.
void add_bill(Json& out, const StyleAsked& asked) {
  out["engine"] = "local";
  if (!asked.model.empty()) out["service"] = "local:" + asked.model;
  if (asked.tokens) out["quota"] = {{"billedTokens", *asked.tokens}};
}

// Without an answer from the engine there is nothing to bill, and the plain error goes out.
int fail_with_bill(const Failure& failure, const std::optional<StyleAsked>& asked) {
  if (!asked) return fail(failure);
  Json out = Json::object();
  add_bill(out, *asked);
  return fail(failure, out);
}

// Asks the engine for the rules; the base layout's own rules when its answers never pass.
std::variant<StyleAsked, Failure> ask(const engine::Settings& settings, const std::string& description, const std::string& base,
                                 std::optional<StyleAsked>& so_far) {
  // The base must be a known layout or empty, since the result is dereferenced unchecked;
  // prefs_ai_command refuses others first.
  const std::string base_rules = *exporter::book::layout_preamble(base);
  std::vector<engine::Message> messages{
      {"system", prompts::kStyle},
      {"user", fill("描述：{}\n\n底本版式（{}）：\n{}", description, base.empty() ? exporter::book::kDefaultLayout : base,
                    base_rules)}};
  StyleAsked asked;
  for (std::uint32_t pass = 0; pass < kPasses; ++pass) {
    engine::Outcome got = engine::chat(settings, messages);
    if (auto* u = std::get_if<engine::Unreachable>(&got)) {
      // On the first pass nothing has answered yet, so the setup hint fits. On the second the
      // engine was there a moment ago, so it counts as a failure partway.
      if (pass == 0) return phrased("ai.no_engine", with_setup_hint(u->message));
      return Failure{"ai.engine_failed", "本机 AI 引擎写样式写到一半不见了，这次没有结果。"};
    }
    // An engine failure ends the run at once; the second pass is only for rules that were answered
    // but did not pass.
    if (auto* f = std::get_if<engine::Failed>(&got)) return phrased(f->code, f->message, kExitFailed, f->detail);
    const engine::Answer& a = std::get<engine::Answer>(got);
    asked.model = a.model;
    // With 800 tokens on the first pass and 650 on the second the total is 1450; if either count
    // is missing, the total is unknown.
    asked.tokens = pass == 0 ? a.tokens : (asked.tokens && a.tokens ? std::optional(*asked.tokens + *a.tokens) : std::nullopt);
    // Copied before the answer is judged: if the second pass then fails, the caller still bills
    // the first.
    so_far = asked;
    std::string rules = engine::unfenced(a.content);
    // Blank rules are caught separately, because the preamble and the sample could compile without
    // them.
    std::optional<std::string> error = utf8::is_blank(rules) ? std::optional<std::string>("回答是空的") : style_error(rules);
    if (!error) {
      asked.rules = std::move(rules);
      return asked;
    }
    // The engine gets its own answer back as it gave it, then the error, so the next pass corrects
    // that text instead of starting over.
    messages.push_back({"assistant", a.content});
    messages.push_back({"user", fill("这份样式规则不能用：{}\n请改正，只给出样式规则。", *error)});
  }
  // The model and tokens of the rejected answers stay in `asked`, so a fallback is billed too.
  asked.rules = base_rules;
  asked.fallback = true;
  return asked;
}

// A key no style has yet.
Result<std::string> fresh_slug(sql::Db& db) {
  for (;;) {
    const std::string slug = "ai-" + tessomar_common::uuid_v4().substr(0, 8);
    // Neither scope nor pending state narrows the search, so a key held by any style row counts as
    // taken.
    Result<sql::Stmt> st = db.prepare("SELECT 1 FROM preference WHERE kind = 'style' AND slug = ?1");
    if (!st) return std::move(st).error();
    st->bind(1, slug);
    Result<bool> row = st->step();
    if (!row) return std::move(row).error();
    if (!*row) return slug;
  }
}

struct Stored {
  std::string slug;
  std::string name;
};

Result<Stored> store_style(const std::string& description, const std::string& rules) {
  Result<tessomar_workspace::Store> store = tessomar_workspace::open_active_at(tessomar_common::root());
  if (!store) return std::move(store).error();
  sql::Db& db = store->db();
  // Begun before the key is chosen, so that the check for a free key and the insert share one
  // transaction.
  Result<sql::Tx> tx = sql::Tx::begin(db, true);
  if (!tx) return std::move(tx).error();
  Result<std::string> slug = fresh_slug(db);
  if (!slug) return std::move(slug).error();
  const std::string_view head = utf8::take_chars(description, 12);
  // Both sizes are in bytes, so they differ exactly when something was cut: 30 Chinese characters
  // are 90 bytes against a head of 36, and the name gets "…"; with 12 characters both are 36.
  Stored out{*slug, "AI·" + std::string(head) + (head.size() < description.size() ? "…" : "")};
  Result<sql::Stmt> write = db.prepare(
      "INSERT INTO preference (kind, scope_work, slug, name, content, why, origin, created_ms, updated_ms) "
      "VALUES ('style', '', ?1, ?2, ?3, ?4, 'ai', ?5, ?5)");
  if (!write) return std::move(write).error();
  // The single time bound to ?5 fills both created_ms and updated_ms.
  write->bind(1, out.slug).bind(2, out.name).bind(3, rules).bind(4, description).bind(
      5, static_cast<std::int64_t>(tessomar_common::now_ms()));
  if (auto s = write->run(); !s) return s.error();
  if (auto s = tx->commit(); !s) return s.error();
  return out;
}

// The rules of the author's style `slug` that is in effect; none when there is none.
// A stored style's rules and its name (the slug where it has none).
struct StoredStyle {
  std::string rules;
  std::string name;
};

Result<std::optional<StoredStyle>> stored_rules(const std::string& slug) {
  Result<tessomar_workspace::Store> store = tessomar_workspace::open_active_at(tessomar_common::root());
  if (!store) return std::move(store).error();
  // The empty scope sorts first, so a style stored without a work, as store_style does, wins over
  // one of the same key tied to a work.
  Result<sql::Stmt> st = store->db().prepare(
      "SELECT content, name FROM preference WHERE kind = 'style' AND slug = ?1 AND pending = '' ORDER BY scope_work LIMIT 1");
  if (!st) return std::move(st).error();
  st->bind(1, slug);
  Result<bool> row = st->step();
  if (!row) return std::move(row).error();
  // A missing style is a success without a value, kept apart from a store that cannot be read:
  // resolve_layout falls back for the first and fails for the second.
  if (!*row) return std::optional<StoredStyle>();
  std::string name = st->column_text(1);
  return std::optional<StoredStyle>(StoredStyle{st->column_text(0), name.empty() ? slug : name});
}

}  // namespace

int prefs_ai_command(const Call& call) {
  Words w = read_words(call.words, 2, {}, {"--based-on", "--description"});
  if (w.failure) return fail(*w.failure);
  std::optional<std::string> text = w.value("--description");
  if (text && !w.operands.empty()) return fail(usage("描述只给一次：写在 -- 之后，或用 --description=。"));
  if (!text && w.operands.size() == 1) text = w.operands[0];
  if (!text || w.operands.size() > 1) return fail(usage("prefs ai 要一句描述，写在 -- 之后，例如 prefs ai -- 暖一点的书卷气。"));
  if (!utf8::is_valid(*text)) return fail(usage("描述不是有效的 UTF-8 文字。"));
  const std::string description(utf8::trim(*text));
  if (description.empty()) return fail(usage("描述是空的：先用一句话说说想要的质感。"));
  // The limit counts characters, not bytes, so 500 Chinese characters pass although they take 1500
  // bytes.
  if (utf8::count_chars(description) > kMaxDescription) return fail(usage(fill("描述太长了，一句话就够（至多 {} 字）。", kMaxDescription)));
  const std::string base = w.value("--based-on").value_or("");
  if (!base.empty() && !exporter::book::layout_preamble(base))
    return fail(usage(fill("没有这种底本：{}（可用 book、manuscript、academic、essay）。", base)));

  auto worded = engine::read_settings_worded();
  if (auto* why = std::get_if<i18n::Phrase>(&worded)) return fail(phrased("ai.engine_settings", std::move(*why)));
  // Three outcomes are told apart: a phrase for settings that cannot be used, an empty optional
  // for no engine set up, and the settings themselves. The pointer looks into `worded`, which must
  // outlive it.
  const std::optional<engine::Settings>* settings = &std::get<0>(worded);
  if (!*settings)
    return fail(phrased("ai.no_engine", i18n::Phrase::of("said.style_needs_engine", {i18n::Phrase::arg("hint", engine_setup_hint())})));
  std::optional<StyleAsked> so_far;
  std::variant<StyleAsked, Failure> got = ask(**settings, description, base, so_far);
  if (auto* f = std::get_if<Failure>(&got)) return fail_with_bill(*f, so_far);
  const StyleAsked& asked = std::get<StyleAsked>(got);
  Result<Stored> stored = store_style(description, asked.rules);
  if (!stored) return fail_with_bill(Failure{"prefs.store_failed", stored.error().to_string()}, asked);
  Json answer = {{"slug", stored->slug}, {"name", stored->name}, {"fallback", asked.fallback}};
  add_bill(answer, asked);
  if (call.json) {
    print_json(answer);
  } else {
    std::cout << (asked.fallback ? "AI 这次没写出合格的样式，先存了底本：" : "样式起好了：") << stored->name << "（"
              << stored->slug << "）\n";
  }
  return 0;
}

std::optional<ResolvedLayout> resolve_layout(const std::optional<std::string>& slug, Failure& failure) {
  const std::string key = slug.value_or("");
  // Built-in names are tried first, so an author's style with the same key would not be reached.
  // An absent or empty key ends here with the default layout.
  if (std::optional<std::string> builtin = exporter::book::layout_preamble(key)) return ResolvedLayout{*builtin, std::nullopt};
  if (!preferences::check_slug(key)) {
    failure = Failure{"usage.unknown_template", fill("没有这种版式：{}（可用 book、manuscript、academic、essay 或自己的样式）。", key),
                      kExitUsage};
    return std::nullopt;
  }
  Result<std::optional<StoredStyle>> rules = stored_rules(key);
  if (!rules) {
    failure = Failure{"export.styles_unavailable", fill("样式读不出来：{}", rules.error().to_string())};
    return std::nullopt;
  }
  const std::string fallback = *exporter::book::layout_preamble("");
  if (!*rules) {
    return ResolvedLayout{fallback, fill("样式「{}」已经不在了（可能删掉了），这次按默认版式「随笔」排。", key)};
  }
  // The rules were screened when they were stored; they are screened again here, right before they
  // are compiled, whatever put them in the store.
  if (auto screened = exporter::style_hygiene::screen_style((*rules)->rules); !screened) {
    failure = Failure{"export.bad_style", fill("样式「{}」没通过检查：{}", key, screened.error().message())};
    return std::nullopt;
  }
  // The rules follow the default preamble because in Typst a later setting overrides an earlier
  // one; what a style leaves unsaid keeps the default.
  return ResolvedLayout{fallback + (*rules)->rules + "\n", std::nullopt, (*rules)->name};
}

}  // namespace tessomar_standin
