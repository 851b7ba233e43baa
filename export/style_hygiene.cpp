/*
 * Screens a user's Typst style text and refuses it with a Chinese message at the first rule it
 * breaks. screen_style repairs and trims the text, checks its size, and masks it; the searches for
 * forbidden words, loops and large multiplications then run on a lower-cased copy of the masked
 * text. A hit is a byte position, which line_of turns into a line number and nth_line into a
 * quotation from the unmasked text. The compiled patterns are the only shared state, built on
 * first use.
 */
#include "export/style_hygiene.h"

#include <re2/re2.h>

#include <algorithm>

#include "common/fill.h"
#include "common/utf8.h"
#include "export/style_mask.h"

namespace exporter::style_hygiene {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Status;
namespace utf8 = tessomar_common::utf8;

namespace {

constexpr std::size_t kMaxBytes = 32768;

struct Banned {
  std::string_view word;
  std::string_view name;
  std::string_view advice;
};

constexpr Banned kBanned[] = {
    {"#repeat", "无界重复（#repeat）", "排版用不上，删掉这一行"},
    {"read", "文件读取（read）", "从网上抄来的样式带它，会把你本机的文件内容嵌进导出的 PDF——删掉这一行"},
    {"eval", "代码执行（eval）", "删掉这一行"},
    {"plugin", "WASM 插件加载（plugin）", "删掉这一行"},
    {"sys", "系统信息（sys）", "删掉这一行"},
    {"import", "模块导入（import）", "砚舟不加载样式之外的文件——把要用的规则直接抄进这一栏"},
    {"include", "文件包含（include）", "砚舟不加载样式之外的文件——把要用的内容直接抄进这一栏"},
    {"json", "文件读取（json）", "删掉这一行"},
    {"yaml", "文件读取（yaml）", "删掉这一行"},
    {"xml", "文件读取（xml）", "删掉这一行"},
    {"toml", "文件读取（toml）", "删掉这一行"},
    {"cbor", "文件读取（cbor）", "删掉这一行"},
    {"csv", "文件读取（csv）", "删掉这一行"},
};

// Unicode White_Space as a character class.
#define TSM_WS "[\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]"

const RE2& for_loop() {
  static const RE2 re("(?:^|[^\\p{L}\\p{N}_])(for)" TSM_WS "+[\\p{L}\\p{N}_(]");
  return re;
}

// Five digits in a row after the star are enough: "* 10000" matches, "*9999" does not.
const RE2& huge_product() {
  static const RE2 re("(\\*)" TSM_WS "*[0-9]{5}");
  return re;
}

// The byte position of the first group of the first match.
std::optional<std::size_t> find_group(const RE2& re, std::string_view text) {
  re2::StringPiece groups[2];
  re2::StringPiece input(text.data(), text.size());
  if (!re.Match(input, 0, input.size(), RE2::UNANCHORED, groups, 2)) return std::nullopt;
  // The groups are views into `text`, so subtracting the pointers gives a byte offset. This needs
  // a pattern whose first group takes part in every match.
  return static_cast<std::size_t>(groups[1].data() - text.data());
}

std::size_t line_of(std::string_view text, std::size_t pos) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Finds `word` only where no ASCII letter, digit or underscore touches it; a word starting with
// "#" brings its own left edge. For "read", "thread read" fails at byte 2 after the "h" and hits
// at byte 7. Bytes beyond ASCII count as edges.
std::optional<std::size_t> word_hit_at(std::string_view text, std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::size_t pos = 0;
  while ((pos = text.find(word, pos)) != std::string_view::npos) {
    bool left = word.front() == '#' || pos == 0 || !is_word_byte(text[pos - 1]);
    std::size_t end = pos + word.size();
    bool right = end == text.size() || !is_word_byte(text[end]);
    if (left && right) return pos;
    ++pos;
  }
  return std::nullopt;
}

// Lines count from 1; 0 or a number past the end gives an empty string. The limit is 60
// characters, not bytes, so a cut never splits a Chinese character.
std::string nth_line(std::string_view text, std::size_t n) {
  std::size_t line = 1;
  std::size_t start = 0;
  while (line < n) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
    ++line;
  }
  if (n == 0) return {};
  std::size_t end = text.find('\n', start);
  std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  raw = utf8::trim(raw);
  if (utf8::count_chars(raw) <= 60) return std::string(raw);
  return std::string(utf8::take_chars(raw, 60)) + "…";
}

Status screen_style(std::string_view style) {
  std::string valid = utf8::is_valid(style) ? std::string(style) : utf8::lossy(style);
  std::string_view trimmed = utf8::trim(valid);
  if (trimmed.empty()) return Error::msg("样式内容是空的");
  if (trimmed.size() > kMaxBytes)
    return Error::msg(fill("样式太长：{} 字节，上限 {}。\n这一栏要的是**版式规则**（`#set` / `#show` 那些行），"
                           "不是整份模板——把正文、示例段落、封面内容删掉，只留规则部分再试。",
                           trimmed.size(), kMaxBytes));
  Masked masked = mask(trimmed);
  if (masked.unclosed) return Error::msg("样式里有没闭合的注释、字符串或反引号——先补全再试");
  if (masked.text.find("#set") == std::string::npos)
    return Error::msg("这段内容不像 typst 样式（注释和反引号之外，一条 `#set` 规则都没有）");

  // Only ASCII letters change, each byte for one byte, so positions and line breaks stay those of
  // the masked text.
  std::string lower = masked.text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  for (const Banned& b : kBanned) {
    if (std::optional<std::size_t> hit = word_hit_at(lower, b.word)) {
      // The line is counted in the masked text but quoted from `trimmed`, so mask has to keep
      // every line break.
      std::size_t n = line_of(lower, *hit);
      return Error::msg(fill("第 {} 行用了{}：{}\n{}。", n, b.name, nth_line(trimmed, n), b.advice));
    }
  }
  std::optional<std::size_t> loop = word_hit_at(lower, "while");
  // Tried only when no "while" was found, so a "while" is reported even if a "for" stands earlier.
  if (!loop) loop = find_group(for_loop(), lower);
  if (loop) {
    std::size_t n = line_of(lower, *loop);
    return Error::msg(fill("第 {} 行有循环（while / for）：{}\n排版样式用不上循环，而无界循环会让导出卡住——删掉这一行。", n,
                           nth_line(trimmed, n)));
  }
  if (std::optional<std::size_t> star = find_group(huge_product(), lower)) {
    std::size_t n = line_of(lower, *star);
    return Error::msg(fill("第 {} 行有大数乘法：{}\n它会把内存吃光——把倍数改小，或者删掉这一行。", n, nth_line(trimmed, n)));
  }
  return {};
}

}  // namespace exporter::style_hygiene
