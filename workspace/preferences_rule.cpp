/*
 * Reads the JSON of a rule asset into a rule set and refuses a set that could not be carried out
 * as written. read_rule_set handles only the JSON shape; parse_and_check wraps it with the size,
 * version and capability tests, then has check_entries judge the meaning, and finally fills in
 * missing ids. Ids are therefore checked for duplicates twice, before and after filling. The first
 * problem found ends the check and becomes the message.
 */
#include "workspace/preferences_rule.h"

#include "common/fill.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "workspace/preferences.h"

namespace tessomar_workspace::preferences_rule {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::strict_json::Record;
using tessomar_common::strict_json::Unknown;
using tessomar_common::strict_json::Value;
using preferences::sanitize;
namespace utf8 = tessomar_common::utf8;

namespace {

// Measured in bytes on the trimmed text before parsing, so oversized input is never parsed;
// kMaxField below counts characters instead.
constexpr std::size_t kMaxBytes = 262144;
constexpr std::size_t kMaxEntries = 500;
constexpr std::size_t kMaxField = 200;
constexpr std::uint32_t kVersion = 1;
constexpr std::string_view kCapability = "suppress-edit-v1";

Result<RuleEntry> read_entry(const Value& v) {
  // An unknown key is an error here, so a misspelled "never_any" is reported rather than dropped,
  // which would change what the rule means.
  Result<Record> r = Record::read(v, "RuleEntry", {"id", "when", "never", "never_any", "always", "why", "from"},
                                  Unknown::refuse);
  if (!r) return std::move(r).error();
  RuleEntry e;
  Result<std::string> id = r->string_or("id", "");
  if (!id) return std::move(id).error();
  Result<std::string> when = r->required_string("when");
  if (!when) return std::move(when).error();
  Result<std::optional<std::string>> never = r->optional_string("never");
  if (!never) return std::move(never).error();
  Result<bool> never_any = r->bool_or("never_any", false);
  if (!never_any) return std::move(never_any).error();
  Result<std::optional<std::string>> always = r->optional_string("always");
  if (!always) return std::move(always).error();
  Result<std::string> why = r->string_or("why", "");
  if (!why) return std::move(why).error();
  Result<std::string> from = r->string_or("from", "");
  if (!from) return std::move(from).error();
  return RuleEntry{*id, *when, *never, *never_any, *always, *why, *from};
}

Error too_long(std::string_view field, std::string_view text) {
  return Error::msg(fill("规则的「{}」超过 {} 字：{}", field, kMaxField, sanitize(text)));
}

// An entry passes only with exactly one of a non-blank `never` or a true `never_any`, and without
// `always`. For example, `never` "B" alone passes, `never` "B" with `never_any` is refused as
// redundant, and `always` beside either of them is refused as a contradiction.
Status check_intent(const RuleEntry& e) {
  std::string when = sanitize(e.when);
  const std::string clash = fill("同一条原文「{}」既写了「别改成」又写了「必须改成」——这两件事互相打架，先拆成两条或去掉一条", when);
  if (e.never) {
    if (utf8::is_blank(*e.never))
      return Error::msg(fill("规则「{}」的「别改成」是空的——那挡不住任何建议；要挡掉一切改动，用 never_any", when));
    if (e.never_any)
      return Error::msg(
          fill("规则「{}」既写了「别改成某个词」又写了「任何改动都不提」——后者已经把前者包住了，去掉一个", when));
    if (e.always) return Error::msg(clash);
    return {};
  }
  // Has to come before the next test, which would otherwise report a contradictory entry as merely
  // unsupported.
  if (e.always && e.never_any) return Error::msg(clash);
  if (e.always)
    return Error::msg(fill("「必须改成」这一类还没做（它不是过滤建议，是**主动扫正文**的另一条通道）——先别写「{}」这一条", when));
  if (!e.never_any) return Error::msg(fill("规则「{}」既没说别改成什么、也没说必须改成什么", when));
  return {};
}

}  // namespace

Result<RuleSet> read_rule_set(std::string_view json) {
  Result<Value> v = tessomar_common::strict_json::parse(json);
  if (!v) return std::move(v).error();
  Result<Record> r = Record::read(*v, "RuleSet", {"format_version", "requires", "entries"}, Unknown::refuse);
  if (!r) return std::move(r).error();
  RuleSet set;
  Result<std::uint32_t> version = r->u32_or("format_version", 1);
  if (!version) return std::move(version).error();
  set.format_version = *version;
  Result<std::vector<std::string>> caps = r->strings_or_empty("requires");
  if (!caps) return std::move(caps).error();
  set.requires_caps = std::move(*caps);
  // A missing `entries` key leaves the set empty without an error; whether an empty set is
  // acceptable is left to the caller.
  if (const Value* entries = r->get("entries")) {
    if (entries->kind != Value::Kind::array) return r->type_error("entries", *entries, "a sequence");
    for (const Value& item : entries->items) {
      Result<RuleEntry> e = read_entry(item);
      if (!e) return std::move(e).error();
      set.entries.push_back(std::move(*e));
    }
  }
  return set;
}

Result<RuleSet> parse_and_check(std::string_view content) {
  std::string_view trimmed = utf8::trim(content);
  // Blank content counts as a set without rules, with the default field values, and is not a parse
  // error.
  if (trimmed.empty()) return RuleSet{};
  if (trimmed.size() > kMaxBytes)
    return Error::msg(fill("这条规则的内容 {} 字节，超过上限 {} 字节——先拆开或删减", trimmed.size(), kMaxBytes));
  Result<RuleSet> set = read_rule_set(trimmed);
  if (!set) return Error::msg(fill("这条规则的内容读不出来（{}）——没有按空规则跑，先修它", sanitize(set.error().message())));
  // Version and capabilities are settled before the entries are judged, so a set meant for another
  // format is refused for that reason and not for an entry whose meaning may differ there.
  if (set->format_version != kVersion)
    return Error::msg(fill("这条规则是 v{} 格式，本版只认 v{}——本版不执行它，也不会改写它", set->format_version, kVersion));
  for (const std::string& cap : set->requires_caps)
    if (cap != kCapability)
      return Error::msg(fill("这条规则需要本版没有的能力「{}」——本版不执行它（也不会改写它）", sanitize(cap)));
  Status st = check_entries(set->entries);
  if (!st) return std::move(st).error();
  // The id is derived from what the rule does, so the same rule gets the same id on every read and
  // editing `why` does not change it. The result is "e-" plus 16 hex digits. Ids given in the
  // content are left alone.
  for (RuleEntry& e : set->entries)
    if (e.id.empty())
      e.id = "e-" + preferences::content_digest({e.when, e.never ? std::string_view(*e.never) : std::string_view(),
                                           e.never_any ? "any" : ""})
                        .substr(0, 16);
  // Needed again because the earlier pass skips empty ids. Two entries with `when` "A" and `never`
  // "B" and no ids pass that one, then both receive the same derived id and are refused here.
  st = check_duplicate_ids(set->entries);
  if (!st) return std::move(st).error();
  return set;
}

Status check_entries(const std::vector<RuleEntry>& entries) {
  if (entries.size() > kMaxEntries)
    return Error::msg(fill("规则条目 {} 条，超过上限 {} 条——先删几条", entries.size(), kMaxEntries));
  for (const RuleEntry& e : entries) {
    // The field limits run before check_intent, and a blank `when` is refused first because the
    // later messages quote it to identify the rule.
    if (utf8::is_blank(e.when)) return Error::msg("规则的「原文」不能是空的");
    if (utf8::count_chars(e.when) > kMaxField) return too_long("原文", e.when);
    if (e.never && utf8::count_chars(*e.never) > kMaxField) return too_long("别改成", *e.never);
    if (utf8::count_chars(e.why) > kMaxField) return too_long("为什么", e.why);
    if (utf8::count_chars(e.id) > kMaxField) return too_long("id", e.id);
    Status st = check_intent(e);
    if (!st) return st;
  }
  // Compares every blanket rule with the whole list, so the order of the two entries does not
  // matter: "A" with `never_any` and "A" with `never` "B" clash either way round. `when` must
  // match exactly. The entry limit above keeps this nested loop within 250000 comparisons.
  for (const RuleEntry& a : entries) {
    if (!a.never_any) continue;
    for (const RuleEntry& b : entries)
      if (b.when == a.when && !b.never_any && b.never)
        return Error::msg(fill("「{}」已经有一条「任何改动都不提」，再写一条「别改成{}」不会起作用", sanitize(a.when), sanitize(*b.never)));
  }
  return check_duplicate_ids(entries);
}

Status check_duplicate_ids(const std::vector<RuleEntry>& entries) {
  // The views point into `entries`, which outlives this list, so no id is copied.
  std::vector<std::string_view> seen;
  for (const RuleEntry& e : entries) {
    if (e.id.empty()) continue;
    for (std::string_view s : seen)
      if (s == e.id) return Error::msg(fill("有两条规则的 id 都是「{}」——id 得是唯一的", sanitize(e.id)));
    seen.push_back(e.id);
  }
  return {};
}

}  // namespace tessomar_workspace::preferences_rule
