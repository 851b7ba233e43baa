#pragma once
// The typesetting styles and the font pack without widgets: the records the companion lists them
// in, the readers of its answers, and the arguments of every call the window makes about them.
// Keys and descriptions the author types are checked first and never stand where the companion
// could read them as a flag. All functions are pure and may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/jobs/jobs.h"

namespace tessomar_desktop {

// One of the author's typesetting styles as `prefs list style` lists it: its key and name, and for
// its edit dialog its rules and the book it belongs to (empty and none when the listing leaves them
// out).
struct StyleRow {
  std::string slug;
  std::string name;
  std::string rules;
  std::optional<std::string> scope;
  bool operator==(const StyleRow&) const = default;
};

// One font of the font pack as `font list` lists it.
struct FontRow {
  std::string id;
  std::string name;
  std::string family;
  std::string category;
  bool installed = false;
  bool operator==(const FontRow&) const = default;
};

namespace paper {

// The four built-in layouts, in their fixed order, with the text keys of their names; the AI-made
// style may start from one of them.
struct Layout {
  std::string_view key;
  std::string_view name_key;
};
inline constexpr Layout kBaseLayouts[4] = {{"book", "settings.tmpl_book"},
                                           {"manuscript", "settings.tmpl_manuscript"},
                                           {"academic", "settings.tmpl_academic"},
                                           {"essay", "settings.tmpl_essay"}};
// Whether `key` is one of those four.
bool is_base_layout(std::string_view key);

// The styles of a `prefs list style` answer: the items of the first group whose kind is "style",
// each with a text slug and name; none when the answer is not of that shape. The rules ("content")
// and the book ("范围") are taken when they are texts.
std::optional<std::vector<StyleRow>> pick_styles(const jobs::Value& answer);
// The fonts of a `font list` answer: an array whose every element has a text id and name, a
// boolean installed, and family and category as texts when present; none otherwise.
std::optional<std::vector<FontRow>> read_fonts(const jobs::Value& answer);

// What a `prefs ai` answer says: whether the layout itself was kept, and the new style's name.
struct AiStyleAnswer {
  bool fallback = false;
  std::string name;
};
AiStyleAnswer read_ai_style(const jobs::Value& answer);

// The calls. A style key must pass the key rule (a lowercase letter, then lowercase letters, digits
// or '-', at most 32); none when it does not. Names and descriptions go as "--name=" or after "--".
jobs::Args list_styles_args();
std::optional<jobs::Args> add_style_args(std::string_view key, std::string_view name);
std::optional<jobs::Args> remove_style_args(std::string_view key);
// The description after "--"; `base` (one of the four layouts) before it as "--based-on".
jobs::Args ai_style_args(std::string_view description, const std::optional<std::string>& base);
jobs::Args list_fonts_args();
jobs::Args download_fonts_args(bool force);

// The name the default layout shows: a built-in layout's name, else the name of the listed style of
// that key, else the key itself.
std::string layout_name(std::string_view layout, const std::vector<StyleRow>* styles);

// The text-font button's label: the default font's text when no font is chosen, else the name of
// the listed font of exactly that family (`fonts` is none while the list is unread or failed), else
// the family itself.
std::string prose_font_label(const std::optional<std::string>& chosen, const std::vector<FontRow>* fonts);
// The fonts the text-font menu offers: the installed ones that have a family, in list order.
std::vector<FontRow> pickable_fonts(const std::vector<FontRow>& fonts);
// How the font list is held: not read yet, failed, or read.
enum class FontListRead { absent, failed, loaded };
// The text key of the hint under the text-font row: none while the list is unread or when a font
// can be picked; otherwise why none can (the list failed, nothing is installed, the installed fonts
// come without a family).
std::optional<std::string_view> prose_font_hint(FontListRead read, const std::vector<FontRow>& fonts);

}  // namespace paper
}  // namespace tessomar_desktop
