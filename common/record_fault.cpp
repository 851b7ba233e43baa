/*
 * Turns a RecordFault into text in two steps: worded builds a tree of keys with named arguments,
 * and fill_named flattens that tree into Chinese through kTexts. Stopping after the first step
 * lets another table word the same tree in another language. Shape and Problem values find their
 * keys by position in two arrays, so those arrays must follow the order of the enums. The
 * remaining functions help readers make faults: problem_in and shape_named map English phrases to
 * enum values, and within lengthens the field path as an error passes outward through nested
 * records.
 */
#include "common/record_fault.h"

#include <algorithm>
#include <iterator>

namespace tessomar_common {

namespace {

// The Chinese of every key a fault is worded by; the window's test holds its Chinese table to it.
constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
    {"record.at", "第 {line} 行第 {column} 列：{fault}"},
    {"record.begun_at", "{fault}（这一段从第 {line} 行第 {column} 列开始）"},
    {"record.field", "字段「{name}」"},
    {"record.whole", "这份记录"},
    {"record.wrong_type", "{field}该是{expected}，这里却是{found}"},
    {"record.missing_field", "缺少{field}"},
    {"record.unknown_field", "{field}是认不出的字段，这里能有的字段是 {allowed}"},
    {"record.duplicate_field", "{field}写了两次"},
    {"record.out_of_range", "{field}的值 {found} 超出了范围，该是{expected}"},
    {"record.wrong_length", "{field}该有 {wanted} 项，这里却有 {count} 项"},
    {"record.unknown_word", "{field}不能是「{found}」，该是 {allowed} 中的一个"},
    {"record.too_deep", "嵌套超过了 {limit} 层"},
    {"record.found.text", "文本「{value}」"},
    {"record.found.number", "数字 {value}"},
    {"record.found.boolean", "布尔值 {value}"},
    {"record.shape.text", "一段文本"},
    {"record.shape.boolean", "布尔值 true 或 false"},
    {"record.shape.count", "不小于 0 的整数"},
    {"record.shape.small_count", "从 0 到 4294967295 的整数"},
    {"record.shape.whole_number", "整数"},
    {"record.shape.number", "一个数"},
    {"record.shape.list", "一个列表"},
    {"record.shape.texts", "一列文本"},
    {"record.shape.pair", "两个整数的列表"},
    {"record.shape.map", "一组「键: 值」"},
    {"record.shape.record", "一组字段"},
    {"record.shape.word", "规定的几个词之一"},
    {"record.shape.char_count", "字数（不小于 0 的整数）或 unreadable"},
    {"record.shape.nothing", "空值"},
    {"record.shape.other", "另一种值"},
    {"record.problem.unreadable", "写法读不懂"},
    {"record.problem.control_character", "有不许出现的控制字符"},
    {"record.problem.not_utf8", "不是 UTF-8 文本"},
    {"record.problem.tab", "缩进里有制表符"},
    {"record.problem.stray_colon", "这里不该有冒号（键值对的缩进或引号不对）"},
    {"record.problem.bad_character", "有一个字符不能出现在这里"},
    {"record.problem.cut_short", "文本在一段没写完的地方就结束了"},
    {"record.problem.bad_escape", "引号里有认不出的转义"},
    {"record.problem.missing_colon", "键后面缺冒号"},
    {"record.problem.key_expected", "这里该是一个键（缩进不对？）"},
    {"record.problem.value_expected", "这里缺一个值"},
    {"record.problem.list_unfinished", "方括号的列表没有写完"},
    {"record.problem.map_unfinished", "花括号的映射没有写完"},
    {"record.problem.dash_missing", "列表的一项缺「-」"},
    {"record.problem.directive_twice", "指令重复了"},
    {"record.problem.undefined_tag", "有没定义的标签"},
    {"record.problem.not_yaml", "不是 YAML 文本"},
    {"record.problem.empty", "文件是空的，没有内容"},
    {"record.problem.second_document", "这里起是第二个 YAML 文档，一个文件只能有一个"},
    {"record.problem.alias", "这个文件里不能用 YAML 别名（& 和 *）"},
    {"record.problem.out_of_place", "读到了这里不该有的内容"},
    {"record.problem.trailing_content", "值的后面还有多余的内容"},
    {"record.problem.bad_literal", "有一个词不是 JSON 的写法（文本要加引号）"},
};

// Indexed by the value of Shape: small_count is 3 and so takes the fourth key. A new shape needs
// its key at the same position here and a text in kTexts.
constexpr std::string_view kShapeKeys[] = {
    "record.shape.text",  "record.shape.boolean", "record.shape.count", "record.shape.small_count",
    "record.shape.whole_number", "record.shape.number", "record.shape.list", "record.shape.texts",
    "record.shape.pair",  "record.shape.map",     "record.shape.record", "record.shape.word",
    "record.shape.char_count", "record.shape.nothing", "record.shape.other",
};

// Indexed by the value of Problem under the same rule: tab is 3 and takes the fourth key.
constexpr std::string_view kProblemKeys[] = {
    "record.problem.unreadable",      "record.problem.control_character", "record.problem.not_utf8",
    "record.problem.tab",             "record.problem.stray_colon",       "record.problem.bad_character",
    "record.problem.cut_short",       "record.problem.bad_escape",        "record.problem.missing_colon",
    "record.problem.key_expected",    "record.problem.value_expected",    "record.problem.list_unfinished",
    "record.problem.map_unfinished",  "record.problem.dash_missing",      "record.problem.directive_twice",
    "record.problem.undefined_tag",   "record.problem.not_yaml",          "record.problem.empty",
    "record.problem.second_document", "record.problem.alias",             "record.problem.out_of_place",
    "record.problem.trailing_content", "record.problem.bad_literal",
};

// Compares counts only, and those counts rest on the last enumerator of each enum staying last.
// The order within the arrays has to be kept by hand.
static_assert(std::size(kShapeKeys) == kShapes && std::size(kProblemKeys) == kProblems);

// The braces fill Worded by position (key, words, name, args), so reordering its fields changes
// what this and plain build.
Worded keyed(std::string_view key, std::vector<Worded> args = {}) { return {std::string(key), {}, {}, std::move(args)}; }
Worded plain(std::string words) { return {{}, std::move(words), {}, {}}; }
// The name must equal the text between the braces of a placeholder in kTexts, or fill_named will
// not find the argument.
Worded arg(std::string_view name, Worded value) {
  value.name = std::string(name);
  return value;
}
Worded arg(std::string_view name, std::string words) { return arg(name, plain(std::move(words))); }

Worded shape(Shape s) { return keyed(kShapeKeys[static_cast<std::size_t>(s)]); }

Worded found(const RecordFault& f) {
  // With no text to show, only the kind is named, which keeps a withheld value out of the
  // sentence. A count with the text 12 gives record.found.number holding 12; without it,
  // record.shape.count.
  if (f.found_text.empty()) return shape(f.found);
  switch (f.found) {
    case Shape::text:
    case Shape::word: return keyed("record.found.text", {arg("value", f.found_text)});
    case Shape::count:
    case Shape::small_count:
    case Shape::whole_number:
    case Shape::number: return keyed("record.found.number", {arg("value", f.found_text)});
    case Shape::boolean: return keyed("record.found.boolean", {arg("value", f.found_text)});
    // Lists, maps, null and the like are named by kind even when found_text is set.
    default: return shape(f.found);
  }
}

Worded field(const RecordFault& f) {
  if (f.field.empty()) return keyed("record.whole");
  return keyed("record.field", {arg("name", f.field)});
}

// The names in backquotes, as a list of them reads in either language.
std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "`" : ", `") + n + "`";
  return out;
}

Worded fault_itself(const RecordFault& f) {
  // Each kind has a case and there is no default, so a compiler can warn when a new FaultKind is
  // left out. Only syntax leaves the switch, for the code below it.
  switch (f.kind) {
    case FaultKind::wrong_type:
      return keyed("record.wrong_type", {arg("field", field(f)), arg("expected", shape(f.expected)), arg("found", found(f))});
    case FaultKind::missing_field: return keyed("record.missing_field", {arg("field", field(f))});
    case FaultKind::unknown_field:
      return keyed("record.unknown_field", {arg("field", field(f)), arg("allowed", listed(f.allowed))});
    case FaultKind::duplicate_field: return keyed("record.duplicate_field", {arg("field", field(f))});
    case FaultKind::out_of_range:
      return keyed("record.out_of_range",
                   {arg("field", field(f)), arg("found", f.found_text), arg("expected", shape(f.expected))});
    case FaultKind::wrong_length:
      return keyed("record.wrong_length", {arg("field", field(f)), arg("wanted", std::to_string(f.wanted)),
                                           arg("count", std::to_string(f.count))});
    case FaultKind::unknown_word:
      return keyed("record.unknown_word",
                   {arg("field", field(f)), arg("found", f.found_text), arg("allowed", listed(f.allowed))});
    // The bound travels in wanted, the field that wrong_length uses for its item count.
    case FaultKind::too_deep: return keyed("record.too_deep", {arg("limit", std::to_string(f.wanted))});
    case FaultKind::syntax: break;
  }
  Worded problem = keyed(kProblemKeys[static_cast<std::size_t>(f.problem)]);
  // Lines count from 1, so 0 means the start of the unfinished part is not known and the problem
  // stands alone.
  if (f.begun_line == 0) return problem;
  return keyed("record.begun_at", {arg("fault", std::move(problem)), arg("line", std::to_string(f.begun_line)),
                                   arg("column", std::to_string(f.begun_column))});
}

std::string_view chinese(std::string_view key) {
  for (const auto& [k, zh] : kTexts)
    if (k == key) return zh;
  // A key without an entry comes back as itself and shows up in the sentence. That view points
  // into the caller's string, so the key must outlive it.
  return key;
}

std::string fill_named(const Worded& w) {
  if (w.key.empty()) return w.words;
  std::string_view text = chinese(w.key);
  std::string out;
  // Each round copies the text up to a placeholder, then its value, and cuts both off. In
  // record.missing_field two characters of three UTF-8 bytes come first, so open is 6, close is
  // 12, the name is the 5 bytes from 7, and 13 bytes are removed.
  while (!text.empty()) {
    std::size_t open = text.find('{');
    std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    // Without a complete pair of braces the rest is literal text, added after the loop.
    if (close == std::string_view::npos) break;
    out += text.substr(0, open);
    std::string_view name = text.substr(open + 1, close - open - 1);
    // Arguments are found by name, not position, so a translation may order its placeholders
    // freely: record.at puts the line before the fault, though worded passes the fault first.
    auto a = std::find_if(w.args.begin(), w.args.end(), [&](const Worded& x) { return x.name == name; });
    // A keyed argument is worded by its own entry first. The result goes to out and is not scanned
    // again, so braces inside a field name or value stay as they are. A placeholder without an
    // argument is copied with its braces.
    if (a != w.args.end()) out += fill_named(*a);
    else out += text.substr(open, close - open + 1);
    text.remove_prefix(close + 1);
  }
  return out + std::string(text);
}

}  // namespace

Worded worded(const RecordFault& fault) {
  Worded itself = fault_itself(fault);
  if (fault.line == 0) return itself;
  return keyed("record.at", {arg("fault", std::move(itself)), arg("line", std::to_string(fault.line)),
                             arg("column", std::to_string(fault.column))});
}

std::string record_fault_words(const RecordFault& fault) { return fill_named(worded(fault)); }

// The table is constant and lives as long as the program, so callers may keep the span and its
// views.
std::span<const std::pair<std::string_view, std::string_view>> record_fault_texts() { return kTexts; }

Problem problem_in(std::string_view message, std::span<const std::pair<std::string_view, Problem>> phrases) {
  // The order of the phrases decides: a phrase that contains another must stand before it, or the
  // shorter one wins.
  for (const auto& [words, problem] : phrases)
    if (message.find(words) != std::string_view::npos) return problem;
  return Problem::unreadable;
}

Error within(std::string_view field, Error e) {
  const RecordFault* inner = e.record_fault();
  // Syntax and depth faults concern a place in the document, not a field. An error with more than
  // one link is left alone because rebuilding it from the fault would lose the sentences around
  // it.
  if (!inner || e.chain().size() != 1 || inner->kind == FaultKind::syntax || inner->kind == FaultKind::too_deep) return e;
  RecordFault f = *inner;
  // Calls run from the inside out: src within [2] gives [2].src, and that within items gives
  // items[2].src. An index or an empty path takes no dot, so a fault of the whole inner record
  // becomes just the outer field.
  const bool joined = f.field.empty() || f.field.front() == '[';
  f.field = std::string(field) + (joined ? "" : ".") + f.field;
  return Error::record(std::move(f));
}

Error not_utf8_error() {
  // The default kind is already syntax, and the line stays 0, so the wording carries no position.
  RecordFault f;
  f.problem = Problem::not_utf8;
  return Error::record(std::move(f));
}

Shape shape_named(std::string_view expected) {
  static constexpr std::pair<std::string_view, Shape> kNames[] = {
      {"a string", Shape::text},        {"a base64url string", Shape::text}, {"a 22-character identifier", Shape::text}, {"a boolean", Shape::boolean},
      {"u64", Shape::count},            {"u128", Shape::count},              {"u32", Shape::small_count},
      {"i64", Shape::whole_number},     {"a number", Shape::number},         {"a sequence", Shape::list},
      {"a sequence of strings", Shape::texts}, {"a tuple of size 2", Shape::pair}, {"a map", Shape::map},
      {"a book state", Shape::word},
  };
  // Whole names are compared, so a sequence and a sequence of strings stay apart whatever their
  // order. Only names not listed reach the prefix tests below.
  for (const auto& [name, s] : kNames)
    if (name == expected) return s;
  if (expected.starts_with("struct ")) return Shape::record;
  // A name that opens with a backquote is taken as a listing of the permitted words.
  if (expected.starts_with("enum ") || expected.starts_with("`")) return Shape::word;
  return Shape::other;
}

}  // namespace tessomar_common
