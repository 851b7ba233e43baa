/*
 * Checks preference assets before they are used and turns each refusal into a message for the
 * author. A kind converts to its stored name and back, and picks which content check applies:
 * style screening, the rule set parser, or a blank and length test. The rule set parser in turn
 * calls back here for quoting and for digests, so the two files depend on each other. Nothing is
 * kept between calls.
 */
#include "workspace/preferences.h"

#include <array>

#include "common/fill.h"
#include "common/ident.h"
#include "common/text_clean.h"
#include "common/utf8.h"
#include "export/style_hygiene.h"
#include "workspace/preferences_rule.h"

namespace tessomar_workspace::preferences {

using tessomar_common::Error;
using tessomar_common::fill;
namespace utf8 = tessomar_common::utf8;

namespace {

constexpr std::size_t kMaxRequestText = 40000;

std::string_view noun(Kind k) { return k == Kind::prompt ? "提示" : "参考资料"; }

}  // namespace

std::string_view Kind::name() const {
  switch (v_) {
    case style: return "style";
    case prompt: return "prompt";
    case rule: return "rule";
    case reference: return "reference";
  }
  return "style";
}

// Compares against name() itself, so the two directions cannot drift apart; a new kind has to be
// added to this list as well as to the switch. Matching is exact, so "Style" gives none.
std::optional<Kind> Kind::from_name(std::string_view name) {
  for (Kind k : {Kind::style, Kind::prompt, Kind::rule, Kind::reference})
    if (k.name() == name) return k;
  return std::nullopt;
}

Status Kind::check_content(std::string_view content) const {
  switch (v_) {
    case style: return exporter::style_hygiene::screen_style(content);
    case rule: {
      auto set = preferences_rule::parse_and_check(content);
      if (!set) return std::move(set).error();
      // The parser accepts blank content as an empty set, so this test is what refuses a rule
      // asset without entries.
      if (set->entries.empty())
        return Error::msg("这条规则一条内容都没有——存下来也什么都不会挡；先加一条「别把 X 改成 Y」再存");
      return {};
    }
    case prompt:
    case reference: {
      if (utf8::is_blank(content)) return Error::msg(fill("内容是空的——一条空的{}拼进请求等于没有", noun(*this)));
      std::size_t n = utf8::count_chars(content);
      if (n > kMaxRequestText)
        return Error::msg(fill("这条{}太长了（{} 字 > 上限 {} 字）——它会被整段拼进给 AI 的请求，先删减一些", noun(*this), n,
                               kMaxRequestText));
      return {};
    }
  }
  return {};
}

std::string sanitize(std::string_view text) {
  std::string quoted = tessomar_common::in_quotes(text);
  // The cut is made after quoting, so the limit holds for the text as shown: 41 characters become
  // the first 40 plus "…", while exactly 40 stay whole.
  std::string out(utf8::take_chars(quoted, 40));
  if (utf8::count_chars(quoted) > 40) out += "…";
  return out;
}

Status check_slug(std::string_view slug) {
  std::size_t n = utf8::count_chars(slug);
  // The length test comes first so that slug[0] is not read on an empty slug.
  bool ok = n >= 1 && n <= 32 && slug[0] >= 'a' && slug[0] <= 'z';
  for (char c : slug) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
  if (ok) return {};
  return Error::msg(
      fill("标识要用小写字母开头、小写字母/数字/连字符（≤32 字符）：{}", tessomar_common::clean_label(slug)));
}

Status check_scope(std::string_view scope) {
  const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  bool ok = !scope.empty() && scope.size() <= 64 && alnum(scope[0]);
  for (char c : scope) ok = ok && (alnum(c) || c == '-' || c == '_');
  if (ok) return {};
  return Error::msg(fill("偏好范围要用字母或数字开头、字母/数字/连字符/下划线（≤64 字符）：{}",
                         tessomar_common::clean_label(scope)));
}

std::string content_digest(const std::vector<std::string_view>& parts) {
  tessomar_common::Sha256 hash;
  // The length prefix keeps the part boundaries in the hash: {"ab", "c"} and {"a", "bc"} give
  // different digests.
  for (std::string_view part : parts) hash.add_sized(part);
  const std::array<unsigned char, 32> digest = hash.digest();
  return tessomar_common::hex_of(digest.data(), 16);
}

}  // namespace tessomar_workspace::preferences
