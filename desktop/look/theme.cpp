/*
 * Maps a theme kind to its stored name, text key and constant palette, and carries Markdown
 * highlight themes to and from JSON. highlight_json takes its colours from the palette and writes
 * them with hex_color; read_highlight_theme checks text of that shape step by step and turns each
 * colour back into channels with parse_hex. A fault in the text comes back as an error in place of
 * a theme, and builtin_highlight supplies constant themes that need no parsing, for a caller whose
 * read failed. Nothing here changes after it is first made, so the functions can be called in any
 * order.
 */
#include "desktop/look/theme.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/answer_record.h"
#include "common/fill.h"
#include "common/strict_json.h"
#include "common/word_table.h"

namespace tessomar_desktop::theme {

namespace {

using tessomar_common::Error;
using tessomar_common::Result;

// A highlight theme's `appearance`, in the words its file uses.
enum class Appearance : std::uint8_t { light, dark };

constexpr std::pair<std::string_view, Appearance> kAppearances[] = {
    {"light", Appearance::light},
    {"dark", Appearance::dark},
};

// The second argument is an alpha byte, not a percentage: 20 means 20/255, about 0.08.
constexpr Rgba H(std::uint32_t rgb, std::uint8_t alpha = 255) { return Rgba::hex(rgb, alpha); }

// Field order: bg, bg_raised, surface, bg_muted, tint, ink, ink_soft, ink_faint, line, line_strong,
// rule, accent, accent_soft, accent_ink, btn, btn_hover, btn_active, on_accent, ok, warn, danger.
constexpr Palette kPaper{H(0xf5f2ec), H(0xfbf9f4), H(0xffffff), H(0xefeae1), H(0xd0483e, 20),
                         H(0x23201b), H(0x6a6459), H(0x8c8476), H(0x1e1a12, 26), H(0x1e1a12, 41),
                         H(0x9b9488, 51), H(0xd0483e), H(0xd0483e, 28), H(0xa3362e), H(0xba3d34),
                         H(0xa3362e), H(0x8b2e27), H(0xffffff), H(0x1f9254), H(0x8d5f16), H(0xba3e0c)};
// The initialisers are positional and all of one type, so two swapped colours still compile and
// show only on screen. Here the two line colours are white at low alpha, where the other palettes
// use a dark ink, so that hairlines stand out from the dark grounds.
constexpr Palette kNight{H(0x17161a), H(0x1e1d22), H(0x222127), H(0x2b2a31), H(0xe4705f, 28),
                         H(0xeceae3), H(0xa29c92), H(0x7a746a), H(0xffffff, 31), H(0xffffff, 51),
                         H(0xc9c2b4, 28), H(0xe4705f), H(0xe4705f, 41), H(0xf08a77), H(0xc74a3e),
                         H(0xb54035), H(0x9b372d), H(0xffffff), H(0x34c07f), H(0xe0a94a), H(0xe96d44)};
constexpr Palette kSepia{H(0xefe4ce), H(0xf7efdd), H(0xfbf5e8), H(0xe7dbc1), H(0xc24b41, 31),
                         H(0x43392b), H(0x695e48), H(0x89795a), H(0x43392b, 36), H(0x43392b, 56),
                         H(0xa99a7c, 61), H(0xc24b41), H(0xc24b41, 31), H(0x98362e), H(0xae3f36),
                         H(0x98362e), H(0x812e27), H(0xffffff), H(0x4e7a3e), H(0x825708), H(0xad3816)};
constexpr Palette kSlate{H(0xeceef1), H(0xf3f5f7), H(0xf8f9fb), H(0xe2e5e9), H(0xd0483e, 20),
                         H(0x1e2227), H(0x5a636d), H(0x78838e), H(0x141a21, 23), H(0x141a21, 41),
                         H(0x8a939d, 48), H(0xd0483e), H(0xd0483e, 28), H(0xa3362e), H(0xba3d34),
                         H(0xa3362e), H(0x8b2e27), H(0xffffff), H(0x1c8c50), H(0x895d13), H(0xb53c0b)};

// Clamps before scaling, so a channel outside 0 to 1 ends at 0 or 255 and the result fits two hex
// digits. 0.5 becomes 127.5 and rounds to 128; a channel made by Rgba::hex gives its original byte
// back.
int channel_byte(float v) {
  double c = std::clamp(static_cast<double>(v), 0.0, 1.0) * 255.0;
  // std::round rounds halves away from zero.
  return std::clamp(static_cast<int>(std::round(c)), 0, 255);
}

// Takes hex digits of either case. "#ff8000" gives r = 1, g = 128/255 (about 0.502), b = 0 and a =
// 1.
Result<Rgba> parse_hex(const std::string& text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // The loop below relies on these two lengths: they keep both digit reads inside the text and the
  // channel index below 4.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
    return Error::msg(tessomar_common::fill("颜色写法不对：{}", text));
  }
  // Alpha starts opaque because the six-digit form never writes the fourth channel.
  std::array<float, 4> ch{0, 0, 0, 1};
  // Seven characters give three rounds, with digit pairs at 1, 3 and 5; nine give a fourth, at 7,
  // for alpha.
  for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    int hi = digit(text[1 + i * 2]);
    int lo = digit(text[2 + i * 2]);
    if (hi < 0 || lo < 0) return Error::msg(tessomar_common::fill("颜色写法不对：{}", text));
    ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return Rgba{ch[0], ch[1], ch[2], ch[3]};
}

}  // namespace

// Paper leaves the switch and is returned after it, so a value outside the enum also reads as
// paper. The view points at a literal and stays valid for the whole run.
std::string_view stored_name(ThemeKind kind) {
  switch (kind) {
    case ThemeKind::night: return "night";
    case ThemeKind::sepia: return "sepia";
    case ThemeKind::slate: return "slate";
    case ThemeKind::paper: break;
  }
  return "paper";
}

// The part after the dot has to stay in step with stored_name when a kind is added.
std::string_view text_key(ThemeKind kind) {
  switch (kind) {
    case ThemeKind::night: return "theme.night";
    case ThemeKind::sepia: return "theme.sepia";
    case ThemeKind::slate: return "theme.slate";
    case ThemeKind::paper: break;
  }
  return "theme.paper";
}

ThemeKind load(const PrefGet& prefs) { return theme_from_pref(prefs("theme")); }

Palette pal(ThemeKind kind) {
  switch (kind) {
    case ThemeKind::night: return kNight;
    case ThemeKind::sepia: return kSepia;
    case ThemeKind::slate: return kSlate;
    case ThemeKind::paper: break;
  }
  return kPaper;
}

// The buffer holds exactly '#', six digits and the closing null, which is enough because
// channel_byte never exceeds 255. Paper's accent gives "#d0483e".
std::string hex_color(const Rgba& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel_byte(c.r), channel_byte(c.g), channel_byte(c.b));
  return buf;
}

std::string highlight_json(ThemeKind kind) {
  Palette p = pal(kind);
  // These palette colours are opaque in all four themes, so nothing is lost when hex_color drops
  // the alpha.
  const std::pair<const char*, Rgba> scopes[] = {
      {"title", p.accent},
      {"punctuation.special", p.ink_faint},
      {"punctuation.delimiter", p.ink_faint},
      {"punctuation.list_marker", p.ink_faint},
      {"text.code.span", p.ink_soft},
      {"text.literal", p.ink_soft},
      {"link_text", p.accent_ink},
      {"link_uri", p.ink_faint},
  };
  // ordered_json keeps the order of insertion; the plain json type would sort the scopes by name.
  nlohmann::ordered_json syntax = nlohmann::ordered_json::object();
  // The double braces build an object with one member, as in "title":{"color":"#d0483e"} for
  // paper.
  for (const auto& [scope, colour] : scopes) syntax[scope] = {{"color", hex_color(colour)}};
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["name"] = "tessomar-" + std::string(stored_name(kind));
  doc["style"] = {{"syntax", syntax}};
  return doc.dump();
}

// Stops at the first fault, so a caller gets a whole theme or an error. Two things are passed over
// instead: a scope whose value is not an object, and a scope without a colour.
Result<HighlightTheme> read_highlight_theme(std::string_view json) {
  namespace strict_json = tessomar_common::strict_json;
  using strict_json::Kind;
  using strict_json::Record;
  Result<strict_json::Value> doc = strict_json::parse(json);
  if (!doc) return Error::msg("高亮主题不是合法的 JSON");
  if (doc->kind != Kind::object) return Error::msg("高亮主题必须是一个对象");
  Result<Record> theme = answer_record(*doc, "highlight theme", {"name", "style", "appearance"});
  if (!theme) return Error::msg(tessomar_common::fill("高亮主题读不懂：{}", theme.error().message()));
  const std::optional<std::string> name = text_if(*theme, "name");
  if (!name) return Error::msg("高亮主题缺少名称（name）");
  const strict_json::Value* style = object_if(*theme, "style");
  if (style == nullptr) return Error::msg("高亮主题缺少样式（style）");
  HighlightTheme out;
  out.name = *name;
  // Presence is tested apart from the value, so a member that is there but unusable is an error
  // and is not taken for an absent one.
  if (theme->get("appearance") != nullptr) {
    const std::optional<std::string> word = text_if(*theme, "appearance");
    const std::optional<Appearance> appearance = word ? tessomar_common::value_of_word(kAppearances, *word) : std::nullopt;
    if (!appearance) return Error::msg("高亮主题的明暗（appearance）只能是 light 或 dark");
    out.dark = *appearance == Appearance::dark;
  }
  Result<Record> styled = answer_record(*style, "highlight style", {"syntax"});
  if (!styled) return Error::msg(tessomar_common::fill("高亮主题读不懂：{}", styled.error().message()));
  const strict_json::Value* syntax = styled->get("syntax");
  // A style without syntax is valid: the theme keeps its name and brightness and colours no scope.
  if (syntax == nullptr) return out;
  if (syntax->kind != Kind::object) return Error::msg("高亮主题的 syntax 必须是对象");
  // keys and items run in parallel, keys[i] naming items[i]; scopes are appended in that order.
  for (std::size_t i = 0; i < syntax->items.size(); ++i) {
    const std::string& scope = syntax->keys[i];
    if (syntax->items[i].kind != Kind::object) continue;
    Result<Record> entry = answer_record(syntax->items[i], "highlight scope", {"color"});
    if (!entry) return Error::msg(tessomar_common::fill("高亮主题读不懂：{}", entry.error().message()));
    const strict_json::Value* color = entry->get("color");
    if (color == nullptr) continue;
    if (!color->is_string()) return Error::msg(tessomar_common::fill("高亮范围「{}」的颜色必须是文字", scope));
    Result<Rgba> parsed = parse_hex(color->text);
    if (!parsed) return parsed.error();
    out.syntax.emplace_back(scope, *parsed);
  }
  return out;
}

// Both themes are made on the first call, whichever is asked for, and live until the program ends,
// so the reference may be kept. Their eight scopes match those of highlight_json, so falling back
// leaves no scope uncoloured.
const HighlightTheme& builtin_highlight(bool dark) {
  static const HighlightTheme kLight{"builtin-light",
                                     false,
                                     {{"title", H(0x1f4fa8)},
                                      {"punctuation.special", H(0x8a8a8a)},
                                      {"punctuation.delimiter", H(0x8a8a8a)},
                                      {"punctuation.list_marker", H(0x8a8a8a)},
                                      {"text.code.span", H(0x5c5c5c)},
                                      {"text.literal", H(0x5c5c5c)},
                                      {"link_text", H(0x1f4fa8)},
                                      {"link_uri", H(0x8a8a8a)}}};
  static const HighlightTheme kDark{"builtin-dark",
                                    true,
                                    {{"title", H(0x82aaff)},
                                     {"punctuation.special", H(0x8c8c8c)},
                                     {"punctuation.delimiter", H(0x8c8c8c)},
                                     {"punctuation.list_marker", H(0x8c8c8c)},
                                     {"text.code.span", H(0xb4b4b4)},
                                     {"text.literal", H(0xb4b4b4)},
                                     {"link_text", H(0x82aaff)},
                                     {"link_uri", H(0x8c8c8c)}}};
  return dark ? kDark : kLight;
}

}  // namespace tessomar_desktop::theme
