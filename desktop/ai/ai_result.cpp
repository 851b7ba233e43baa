#include "desktop/ai/ai_result.h"

#include "common/utf8.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::ai {

namespace utf8 = tessomar_common::utf8;
using Kind = tessomar_common::strict_json::Kind;

namespace {

const Json* at(const Json& value, std::string_view key) {
  return value.kind == Kind::object ? value.find(key) : nullptr;
}

const Json* data_member(const Json& answer, std::string_view key) {
  const Json* data = at(answer, "data");
  return data == nullptr ? nullptr : at(*data, key);
}

std::optional<std::string> text_of(const Json* v) {
  if (v == nullptr || v->kind != Kind::string) return std::nullopt;
  return v->text;
}

std::optional<std::uint64_t> unsigned_of(const Json* v) {
  if (v == nullptr || v->kind != Kind::unsigned_integer) return std::nullopt;
  return v->unsigned_integer;
}

std::optional<double> number_of(const Json* v) {
  if (v == nullptr) return std::nullopt;
  switch (v->kind) {
    case Kind::unsigned_integer: return static_cast<double>(v->unsigned_integer);
    case Kind::integer: return static_cast<double>(v->integer);
    case Kind::floating: return v->floating;
    default: return std::nullopt;
  }
}

std::optional<Suggestions> read_suggestions(const Json& answer, std::string_view body) {
  const Json* spans = data_member(answer, "spans");
  if (spans == nullptr || spans->kind != Kind::array) return std::nullopt;
  const std::u32string points = utf8::to_u32(body);
  Suggestions out;
  std::uint64_t previous_end = 0;
  for (const Json& item : spans->items) {
    const auto start = unsigned_of(at(item, "start"));
    const auto end = unsigned_of(at(item, "end"));
    const auto advice = text_of(at(item, "advice"));
    if (!start || !end || !advice) return std::nullopt;
    if (*start < previous_end || *end < *start || *end > points.size()) return std::nullopt;
    AiSpan span;
    span.advice = *advice;
    span.original = utf8::from_u32(std::u32string_view(points).substr(*start, *end - *start));
    span.why = text_of(at(item, "why")).value_or("");
    span.exemplar = text_of(at(item, "exemplar")).value_or("");
    const Json* cut = at(item, "hardCut");
    span.hard_cut = cut != nullptr && cut->kind == Kind::boolean && cut->boolean;
    if (auto id = text_of(at(item, "id")); id && !utf8::is_blank(*id)) span.id = std::move(*id);
    span.start = *start;
    span.end = *end;
    out.spans.push_back(std::move(span));
    previous_end = *end;
  }
  if (const Json* blocked = data_member(answer, "blockedByRules")) {
    if (blocked->kind != Kind::array) return std::nullopt;
    for (const Json& item : blocked->items) {
      auto original = text_of(at(item, "original"));
      auto advice = text_of(at(item, "advice"));
      auto rule = text_of(at(item, "rule"));
      const auto intent = text_of(at(item, "intent"));
      if (!original || !advice || !rule || !intent) return std::nullopt;
      if (*intent != "never_pair" && *intent != "protect") return std::nullopt;
      out.blocked.push_back(Blocked{std::move(*original), std::move(*advice), std::move(*rule),
                                    static_cast<std::uint8_t>(*intent == "protect" ? 1 : 0)});
    }
  }
  return out;
}

std::string system_label(const std::optional<std::string>& system) {
  if (!system) return "?";
  if (*system == "kigo") return "\u5b63\u8bed";
  if (*system == "survival") return "\u751f\u5b58\u6bcd\u9898";
  if (*system == "emotion") return "\u60c5\u7eea";
  return *system;
}

Report read_report(const Json& answer) {
  Report out;
  if (const Json* rhythm = data_member(answer, "rhythm"); rhythm != nullptr && rhythm->kind == Kind::object) {
    const auto sentences = unsigned_of(at(*rhythm, "sentences"));
    const auto avg = number_of(at(*rhythm, "avgLen"));
    if (sentences && avg) {
      out.rhythm = Rhythm{*sentences, *avg, number_of(at(*rhythm, "longRatio")).value_or(0),
                          number_of(at(*rhythm, "shortRatio")).value_or(0)};
    }
  }
  if (const Json* imagery = data_member(answer, "imagery"); imagery != nullptr && imagery->kind == Kind::array) {
    for (const Json& item : imagery->items) {
      out.imagery.push_back(ImageryItem{
          text_of(at(item, "word")).value_or("?"),
          system_label(text_of(at(item, "system"))) + "\u00b7" + text_of(at(item, "category")).value_or("?"),
          unsigned_of(at(item, "count")).value_or(0)});
    }
  }
  out.style_summary = text_of(data_member(answer, "styleSummary")).value_or("");
  return out;
}

std::optional<TypstOutput> read_typst(const Json& answer) {
  const Json* compiled = at(answer, "compiled");
  if (compiled == nullptr || compiled->kind != Kind::boolean || !compiled->boolean) return std::nullopt;
  auto typst = text_of(at(answer, "typst"));
  if (!typst) return std::nullopt;
  const auto attempts = unsigned_of(at(answer, "attempts"));
  return TypstOutput{std::make_shared<const std::string>(std::move(*typst)),
                     attempts ? static_cast<std::uint32_t>(*attempts) : 1u};
}

}  // namespace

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

std::optional<AiResult> parse_ai_result(AiTab tab, const Json& answer, std::string_view body) {
  switch (tab) {
    case AiTab::check:
    case AiTab::coach:
      if (auto s = read_suggestions(answer, body)) return AiResult{std::move(*s)};
      return std::nullopt;
    case AiTab::analyze: return AiResult{read_report(answer)};
    case AiTab::typeset:
      if (auto t = read_typst(answer)) return AiResult{std::move(*t)};
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> cp_range_to_utf16(std::string_view text, std::uint64_t start,
                                                                     std::uint64_t end) {
  std::optional<std::size_t> from;
  std::size_t units = 0;
  std::uint64_t index = 0;
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    if (index == start) from = units;
    if (index == end) return from ? std::optional(std::pair{*from, units}) : std::nullopt;
    units += utf8::next(text, pos) > 0xFFFF ? 2 : 1;
  }
  if (end != index) return std::nullopt;
  if (start == index) return std::pair{units, units};
  return from ? std::optional(std::pair{*from, units}) : std::nullopt;
}

RunBill read_run_bill(std::uint64_t gen, const Json& answer) {
  RunBill bill;
  bill.run_gen = gen;
  const auto add = [&bill](const std::string& service) {
    for (const std::string& seen : bill.services) {
      if (seen == service) return;
    }
    bill.services.push_back(service);
  };
  if (auto service = text_of(at(answer, "service"))) add(*service);
  if (const Json* list = at(answer, "services"); list != nullptr && list->kind == Kind::array) {
    for (const Json& item : list->items) {
      if (item.kind == Kind::string) add(item.text);
    }
  }
  if (const Json* quota = at(answer, "quota")) bill.billed_tokens = unsigned_of(at(*quota, "billedTokens"));
  return bill;
}

std::optional<std::string> bill_line(const RunBill& bill) {
  std::string labels;
  for (const std::string& service : bill.services) {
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
    args.push_back("--hint=" + std::string(utf8::trim(*request)));
  }
  return args;
}

std::optional<std::string> typeset_request(AiTab tab, std::string_view box_text) {
  if (tab != AiTab::typeset) return std::nullopt;
  const std::string_view trimmed = utf8::trim(box_text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::uint64_t source_fingerprint(std::string_view source) {
  // FNV-1a over the bytes and a closing 0xFF, which no UTF-8 text holds.
  std::uint64_t hash = 14695981039346656037ull;
  const auto feed = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  for (const char c : source) feed(static_cast<unsigned char>(c));
  feed(0xFF);
  return hash;
}

}  // namespace tessomar_desktop::ai
