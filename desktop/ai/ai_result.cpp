/*
 * Turns the JSON answers of the AI companion into the typed results, notices and bill lines the
 * window shows, and builds the argument list that starts a run. The tab decides both the command
 * word and the reader for the answer, so the same tab has to be given when the run starts and when
 * its answer is parsed. Suggestions and typesetting are read strictly and fail whole, while
 * reports, run records and failure details keep what can be read. Span offsets count code points
 * of the body passed in, and a separate conversion gives UTF-16 offsets. Nothing here keeps state
 * between calls.
 */
#include "desktop/ai/ai_result.h"

#include "common/answer_record.h"
#include "common/card_text.h"
#include "common/utf8.h"
#include "common/typst_text.h"
#include "common/word_table.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/i18n/i18n.h"
#include "insight/proofread.h"
#include "stats/stats.h"

namespace tessomar_desktop::ai {

namespace utf8 = tessomar_common::utf8;
using Kind = tessomar_common::strict_json::Kind;
using tessomar_common::strict_json::where;

namespace {

using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::strict_json::Record;

// The phrase in `phrased` where the tables know it, else the words in `plain`.
i18n::Phrase phrase_or_text(const Record& record, std::string_view phrased, std::string_view plain) {
  // An object the phrase reader cannot use falls through to the plain words, and when those are
  // missing too the result is a phrase of empty text, not an error.
  if (const Json* p = object_if(record, phrased)) {
    if (std::optional<i18n::Phrase> read = i18n::read_phrase(*p)) return *read;
  }
  return i18n::Phrase(text_if(record, plain).value_or(""));
}

// What the author's rule that held a finding back asks, in the companion's words.
constexpr std::pair<std::string_view, std::uint8_t> kIntents[] = {
    {"never_pair", 0},
    {"protect", 1},
};

enum class ImagerySystem : std::uint8_t { kigo, survival, emotion };

constexpr std::pair<std::string_view, ImagerySystem> kImagerySystems[] = {
    {"kigo", ImagerySystem::kigo},
    {"survival", ImagerySystem::survival},
    {"emotion", ImagerySystem::emotion},
};

// The record under the answer's "data", when the answer is an object that holds one.
Result<Record> data_of(const Json& answer, std::vector<std::string_view> fields) {
  // Either level can fail here: the answer itself or the record under "data". The callers differ
  // in what they make of it, since read_suggestions passes the error on and read_report returns an
  // empty report.
  Result<Record> whole = answer_record(answer, "AI answer", {"data"});
  if (!whole) return std::move(whole).error();
  const Json* data = whole->get("data");
  if (data == nullptr) return whole->missing("data");
  return answer_record(*data, "AI data", std::move(fields));
}

// One bad span or blocked finding refuses the whole answer, so the caller gets either every entry
// or an error, not a shortened list.
Result<Suggestions> read_suggestions(const Json& answer, std::string_view body) {
  Result<Record> data = data_of(answer, {"spans", "blockedByRules"});
  if (!data) return std::move(data).error();
  const Json* spans = array_if(*data, "spans");
  if (spans == nullptr) return Error::msg("the AI answer holds no list of spans");
  // Offsets in the answer count code points, so the body is widened once and then indexed
  // directly. In "a😀b" the emoji is the range 1 to 2, though it takes four bytes in UTF-8.
  const std::u32string points = utf8::to_u32(body);
  Suggestions out;
  // Spans must come in text order without overlap; touching is allowed. After a span 0 to 4, one
  // at 4 to 6 passes and one at 3 to 6 is refused.
  std::uint64_t previous_end = 0;
  for (const Json& item : spans->items) {
    Result<Record> read = answer_record(item, "AI span", {"start", "end", "advice", "why", "whyText", "exemplar", "hardCut", "id"});
    if (!read) return std::move(read).error();
    const auto start = count_if(*read, "start");
    const auto end = count_if(*read, "end");
    auto advice = text_if(*read, "advice");
    if (!start || !end || !advice) return Error::msg("an AI span lacks its range or its advice" + where(item));
    if (!tessomar_common::card_text::fits_a_card(*advice))
      return Error::msg("an AI span's advice holds a control character no card may hold" + where(item));
    // This check must stay ahead of the substr below: the two bounds are unsigned, so an end
    // before the start would wrap to a huge length, and a start past the end of the text would
    // make substr throw. An empty range passes, as does one that ends exactly at the end of the
    // text.
    if (*start < previous_end || *end < *start || *end > points.size())
      return Error::msg("an AI span overlaps another or lies outside the text" + where(item));
    AiSpan span;
    span.advice = std::move(*advice);
    span.original = utf8::from_u32(std::u32string_view(points).substr(*start, *end - *start));
    // The surroundings are cut from the widened text because start and end are code point
    // positions; the UTF-8 body would need other offsets.
    tessomar_insight::proofread::Around near = tessomar_insight::proofread::around(points, *start, *end);
    span.before = std::move(near.before);
    span.after = std::move(near.after);
    span.why = phrase_or_text(*read, "whyText", "why");
    span.exemplar = text_if(*read, "exemplar").value_or("");
    span.hard_cut = flag_if(*read, "hardCut").value_or(false);
    // A missing or blank id leaves the field as AiSpan sets it up, so a string of spaces does not
    // count as an id.
    if (auto id = text_if(*read, "id"); id && !utf8::is_blank(*id)) span.id = std::move(*id);
    span.start = *start;
    span.end = *end;
    out.spans.push_back(std::move(span));
    previous_end = *end;
  }
  // The list of held-back findings may be absent, which leaves it empty, but a value of another
  // kind is an error and not treated as absent.
  if (const Json* blocked = data->get("blockedByRules")) {
    if (blocked->kind != Kind::array) return data->type_error("blockedByRules", *blocked, "a sequence");
    for (const Json& item : blocked->items) {
      Result<Record> read = answer_record(item, "blocked finding", {"original", "advice", "rule", "intent"});
      if (!read) return std::move(read).error();
      auto original = text_if(*read, "original");
      auto advice = text_if(*read, "advice");
      auto rule = text_if(*read, "rule");
      const auto intent_word = text_if(*read, "intent");
      // A word outside kIntents gives no value, just like a missing one, and the check below then
      // refuses the answer. A new intent therefore has to be added to the table before answers may
      // use it.
      const auto intent = intent_word ? tessomar_common::value_of_word(kIntents, *intent_word) : std::nullopt;
      if (!original || !advice || !rule || !intent) return Error::msg("a blocked finding is incomplete" + where(item));
      out.blocked.push_back(Blocked{std::move(*original), std::move(*advice), std::move(*rule), *intent});
    }
  }
  return out;
}

// The categories of the companion's fixed imagery list, by the words it names them with.
constexpr std::pair<std::string_view, std::string_view> kImageryCategories[] = {
    {"\u6625", "ai.imagery_cat_spring"},         {"\u590f", "ai.imagery_cat_summer"},
    {"\u79cb", "ai.imagery_cat_autumn"},         {"\u51ac", "ai.imagery_cat_winter"},
    {"\u54c0", "ai.imagery_cat_sorrow"},         {"\u559c", "ai.imagery_cat_joy"},
    {"\u6012", "ai.imagery_cat_anger"},          {"\u60e7", "ai.imagery_cat_fear"},
    {"\u9965\u5bd2", "ai.imagery_cat_hunger_cold"}, {"\u9003\u4ea1", "ai.imagery_cat_flight"},
    {"\u751f\u6b7b", "ai.imagery_cat_life_death"},
};

// A category of that list in the interface language; any other (an engine's own) as it came.
std::string category_label(const std::optional<std::string>& category) {
  if (!category) return "?";
  if (const auto key = tessomar_common::value_of_word(kImageryCategories, *category)) return std::string(i18n::tr(*key));
  return *category;
}

// A missing system shows as "?", and a word the table does not know is shown as it came. An empty
// optional equals none of the three values, so the comparisons need no check of their own.
std::string system_label(const std::optional<std::string>& system) {
  if (!system) return "?";
  const std::optional<ImagerySystem> known = tessomar_common::value_of_word(kImagerySystems, *system);
  if (known == ImagerySystem::kigo) return std::string(i18n::tr("ai.imagery_kigo"));
  if (known == ImagerySystem::survival) return std::string(i18n::tr("ai.imagery_survival"));
  if (known == ImagerySystem::emotion) return std::string(i18n::tr("ai.imagery_emotion"));
  return *system;
}

// A report takes what it can read: a part that is missing or malformed is left out.
Report read_report(const Json& answer) {
  Report out;
  Result<Record> data = data_of(answer, {"rhythm", "imagery", "styleSummary", "styleSummaryText"});
  if (!data) return out;
  if (const Json* rhythm = object_if(*data, "rhythm")) {
    Result<Record> read = answer_record(*rhythm, "rhythm", {"sentences", "avgLen", "longRatio", "shortRatio"});
    // Rhythm needs both the sentence count and the average length; without either it stays unset.
    // The two ratios are optional and count as 0 when missing.
    const auto sentences = read ? count_if(*read, "sentences") : std::nullopt;
    const auto avg = read ? number_if(*read, "avgLen") : std::nullopt;
    if (sentences && avg)
      out.rhythm = Rhythm{*sentences, *avg, number_if(*read, "longRatio").value_or(0), number_if(*read, "shortRatio").value_or(0)};
  }
  if (const Json* imagery = array_if(*data, "imagery")) {
    for (const Json& item : imagery->items) {
      Result<Record> read = answer_record(item, "imagery item", {"word", "system", "category", "count"});
      // An item that cannot be read as a record still makes an entry: the word "?", no system, no
      // category and a count of 0. The imagery list therefore has as many entries as the answer's
      // list.
      const auto text = [&read](std::string_view field) { return read ? text_if(*read, field) : std::nullopt; };
      out.imagery.push_back(ImageryItem{text("word").value_or("?"), text("system"), text("category"),
                                        (read ? count_if(*read, "count") : std::nullopt).value_or(0)});
    }
  }
  out.style_summary = phrase_or_text(*data, "styleSummaryText", "styleSummary");
  return out;
}

// Unlike the other two readers, this one takes its fields from the top of the answer, not from
// under "data". A missing "compiled" counts as false and so as a failure.
Result<TypstOutput> read_typst(const Json& answer) {
  Result<Record> read = answer_record(answer, "typesetting answer", {"compiled", "typst", "attempts"});
  if (!read) return std::move(read).error();
  if (!flag_if(*read, "compiled").value_or(false)) return Error::msg("the typesetting answer says it did not compile");
  auto typst = text_if(*read, "typst");
  if (!typst) return Error::msg("the typesetting answer holds no Typst source");
  const auto attempts = count_if(*read, "attempts");
  // The source is held by a shared pointer to a constant string, so copies of the result share one
  // text. A missing attempt count is taken as 1.
  return TypstOutput{std::make_shared<const std::string>(std::move(*typst)),
                     attempts ? static_cast<std::uint32_t>(*attempts) : 1u};
}

}  // namespace

// Both halves are always present: an item with neither system nor category reads "?·?".
std::string imagery_label(const ImageryItem& item) {
  return system_label(item.system) + "\u00b7" + category_label(item.category);
}

// The word doubles as the subcommand in run_args, so changing one changes the command line. The
// return after the switch covers a value outside the enum.
std::string_view kind_word(AiTab tab) {
  switch (tab) {
    case AiTab::check: return "check";
    case AiTab::coach: return "coach";
    case AiTab::analyze: return "analyze";
    case AiTab::typeset: return "typeset";
  }
  return "check";
}

std::size_t body_limit(AiTab tab) { return tab == AiTab::check ? 5000 : 3000; }

namespace {

// The rhythm of `text` as the statistics panel counts it.
Rhythm rhythm_of(std::string_view text) {
  // With no sentences the function returns an empty rhythm before any division by n. With 8
  // sentences, 2 of them long, the long ratio is 0.25.
  const tessomar_stats::Stats stats = tessomar_stats::compute(text);
  const double n = static_cast<double>(stats.entirety.sentences);
  if (stats.entirety.sentences == 0) return {};
  return Rhythm{stats.entirety.sentences, stats.entirety.mean_sentence_length,
                static_cast<double>(stats.syntax.long_sentences) / n, static_cast<double>(stats.syntax.short_sentences) / n};
}

}  // namespace

// The body must be the same text the answer's offsets were counted on, since suggestions are cut
// out of it. The typst flag matters to the analyze tab alone.
Result<AiResult> parse_ai_result(AiTab tab, const Json& answer, std::string_view body, bool typst) {
  switch (tab) {
    case AiTab::check:
    case AiTab::coach: {
      Result<Suggestions> s = read_suggestions(answer, body);
      if (!s) return std::move(s).error();
      return AiResult{std::move(s).value()};
    }
    case AiTab::analyze: {
      Report report = read_report(answer);
      // For a Typst body the answer's rhythm numbers are replaced by a count over the text that
      // typst_text draws from the source. This happens only if the answer gave a rhythm and the
      // body is valid UTF-8; if no sentence is left, the rhythm is dropped instead of shown as
      // zeros.
      if (typst && report.rhythm && tessomar_common::utf8::is_valid(body)) {
        report.rhythm = rhythm_of(tessomar_common::typst_text(body));
        if (report.rhythm->sentences == 0) report.rhythm.reset();
      }
      return AiResult{std::move(report)};
    }
    case AiTab::typeset: {
      Result<TypstOutput> t = read_typst(answer);
      if (!t) return std::move(t).error();
      return AiResult{std::move(t).value()};
    }
  }
  return Error::msg("no such AI tab");
}

// Walks the text once, counting code points in index and UTF-16 units in units. For "a😀b" the
// range 1 to 2 becomes 1 to 3, because a code point above 0xFFFF takes two units. A range that is
// reversed or reaches past the text gives nothing.
std::optional<std::pair<std::size_t, std::size_t>> cp_range_to_utf16(std::string_view text, std::uint64_t start,
                                                                     std::uint64_t end) {
  std::optional<std::size_t> from;
  std::size_t units = 0;
  std::uint64_t index = 0;
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    // The start is noted before the end is tested, so an empty range inside the text gives a pair
    // of equal offsets. If the end comes first, from is still unset and the range is refused.
    if (index == start) from = units;
    if (index == end) return from ? std::optional(std::pair{*from, units}) : std::nullopt;
    units += utf8::next(text, pos) > 0xFFFF ? 2 : 1;
  }
  // The loop tests only positions that have a character after them, so a range ending at the end
  // of the text is settled here, where index equals the number of code points. For "ab" an end of
  // 2 passes and 3 does not.
  if (end != index) return std::nullopt;
  if (start == index) return std::pair{units, units};
  return from ? std::optional(std::pair{*from, units}) : std::nullopt;
}

// This reading cannot fail: a record that cannot be read gives a bill with only the run's
// generation, and unreadable fields stay unset.
RunBill read_run_bill(std::uint64_t gen, const Json& answer) {
  RunBill bill;
  bill.run_gen = gen;
  // Keeps each service once, in the order first seen. A "service" of "a" with "services" of "b"
  // and "a" gives a, b.
  const auto add = [&bill](const std::string& service) {
    for (const std::string& seen : bill.services) {
      if (seen == service) return;
    }
    bill.services.push_back(service);
  };
  Result<Record> read = answer_record(answer, "run record", {"service", "services", "quota", "engine", "offlineReason", "notice"});
  if (!read) return bill;
  bill.engine = text_if(*read, "engine");
  bill.offline_reason = text_if(*read, "offlineReason");
  // A blank notice is dropped here so that engine_notice can take a present notice as one with
  // words in it.
  if (auto notice = text_if(*read, "notice"); notice && !utf8::is_blank(*notice)) bill.notice = std::move(notice);
  if (auto service = text_if(*read, "service")) add(*service);
  if (const Json* list = array_if(*read, "services")) {
    for (const Json& item : list->items) {
      if (item.kind == Kind::string) add(item.text);
    }
  }
  if (const Json* quota = object_if(*read, "quota")) {
    Result<Record> billed = answer_record(*quota, "quota", {"billedTokens"});
    if (billed) bill.billed_tokens = count_if(*billed, "billedTokens");
  }
  return bill;
}

// A bill with no engine does not count as offline, since an empty optional is unequal to any
// string.
bool answered_offline(const RunBill& bill) { return bill.engine == "offline"; }

// The order decides which message wins: an offline answer first, then the companion's notice, then
// the line for the checker engine. A known offline reason returns its own words and leaves the
// notice out.
std::optional<std::string> engine_notice(const RunBill& bill) {
  if (answered_offline(bill)) {
    static constexpr std::pair<std::string_view, std::string_view> kWhy[] = {
        {"no_engine", "ai.offline_no_engine"},
        {"engine_down", "ai.offline_engine_down"},
        {"by_rules", "ai.offline_by_rules"},
    };
    if (bill.offline_reason) {
      if (const auto key = tessomar_common::value_of_word(kWhy, *bill.offline_reason)) return std::string(i18n::tr(*key));
    }
    // A reason the window has no words for: the companion's own notice says it, under the plain
    // fact that no engine read the text.
    std::string out(i18n::tr("ai.offline_result"));
    if (bill.notice) out += "\n" + *bill.notice;
    return out;
  }
  if (bill.notice) return bill.notice;
  if (bill.engine == "checker") return std::string(i18n::tr("ai.engine_checker"));
  return std::nullopt;
}

// Reads the text at error.detail; a missing level, a wrong kind or a blank text all give nothing,
// so the caller needs one fallback only.
std::optional<std::string> failure_detail(const Json& raw) {
  Result<Record> whole = answer_record(raw, "failure", {"error"});
  if (!whole) return std::nullopt;
  const Json* error = object_if(*whole, "error");
  if (error == nullptr) return std::nullopt;
  Result<Record> read = answer_record(*error, "error", {"detail"});
  if (!read) return std::nullopt;
  std::optional<std::string> detail = text_if(*read, "detail");
  if (!detail || utf8::is_blank(*detail)) return std::nullopt;
  return detail;
}

std::optional<std::string> bill_line(const RunBill& bill) {
  std::string labels;
  for (const std::string& service : bill.services) {
    // A service with no label is left out of the line, though it stays in the bill. If none has a
    // label, the part about where the text was sent is missing altogether.
    if (auto label = i18n::ai_service_label(service)) labels += (labels.empty() ? "" : " \u00b7 ") + *label;
  }
  std::string line;
  if (!labels.empty()) line = i18n::trf("ai.sent_to", {{"svc", labels}});
  if (bill.billed_tokens) {
    if (!line.empty()) line += " \u00b7 ";
    line += i18n::trf("ai.run_billed", {{"n", logic::with_thousands(*bill.billed_tokens)}});
  }
  if (line.empty()) return std::nullopt;
  return line;
}

// The general options come before the "ai" word and the tab's own options after it. A check of
// card c1 in project /p gives: --json --project /p ai check --card c1. Each value is its own
// element, so spaces in a path do not split it.
std::vector<std::string> run_args(const std::optional<std::string>& project_root, AiTab tab,
                                  const std::optional<std::string>& card_id, const std::optional<std::string>& request) {
  std::vector<std::string> args{"--json"};
  if (project_root) {
    args.push_back("--project");
    args.push_back(*project_root);
  }
  args.push_back("ai");
  args.emplace_back(kind_word(tab));
  if (tab == AiTab::check && card_id && !utf8::is_blank(*card_id)) {
    args.push_back("--card");
    args.push_back(*card_id);
  }
  if (tab == AiTab::typeset && request && !utf8::is_blank(*request)) {
    // The request shares one argument with its option name, so a request that begins with a dash
    // still reads as the value of --hint.
    args.push_back("--hint=" + std::string(utf8::trim(*request)));
  }
  return args;
}

// Trims just as run_args does, so passing this result on to run_args leaves the text unchanged.
// Other tabs and a blank box give nothing.
std::optional<std::string> typeset_request(AiTab tab, std::string_view box_text) {
  if (tab != AiTab::typeset) return std::nullopt;
  const std::string_view trimmed = utf8::trim(box_text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The same bytes give the same number, but two different texts may share one, so equality is
// strong evidence and not proof. The multiplication wraps at 64 bits, which the hash relies on.
std::uint64_t source_fingerprint(std::string_view source) {
  // FNV-1a over the bytes and a closing 0xFF, which no UTF-8 text holds.
  std::uint64_t hash = 14695981039346656037ull;
  const auto feed = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  // The cast matters because char may be signed: a byte such as 0xE6 would otherwise be
  // sign-extended when mixed in, and the result would differ between platforms.
  for (const char c : source) feed(static_cast<unsigned char>(c));
  feed(0xFF);
  return hash;
}

}  // namespace tessomar_desktop::ai
