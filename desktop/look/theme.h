#pragma once
// The four colour themes: their stored names, their palettes, the kit theme built from a palette
// (the colours of the ready-made widgets and the Markdown highlight theme of the card editor) and
// its installation into Qt.
//
// Views draw with `theme::pal(app.theme)` on every pass, so a theme change shows in full on the next
// pass. The ready-made widgets draw with the application palette and the style sheet that `inject`
// installs on the window's surfaces; views mark widgets for the style sheet with the dynamic property `kit` ("primary",
// "sidebar", "titlebar", "popover", "muted"), and name their own widgets with the property `role`
// (`ui::set_role`), whose rules the same sheet holds.

#include <QApplication>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "desktop/look/layout_prefs.h"

namespace tessomar_desktop {

// One colour, channels from 0 to 1.
struct Rgba {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

  // `0xrrggbb` with an alpha byte (255 is opaque); channels are the bytes divided by 255.
  static constexpr Rgba hex(std::uint32_t rgb, std::uint8_t alpha = 255) {
    return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
            static_cast<float>(rgb & 0xff) / 255.0f, static_cast<float>(alpha) / 255.0f};
  }
  constexpr Rgba with_alpha(float alpha) const { return {r, g, b, alpha}; }
  bool operator==(const Rgba&) const = default;
};

// `top` laid over the opaque `below`: the same colour, opaque. A panel's full-height hairline is
// drawn in it over the panel's own background, because the raster engine splits a tall translucent
// fill across threads and the paint waits for all of them.
constexpr Rgba over(const Rgba& top, const Rgba& below) {
  return {top.r * top.a + below.r * (1 - top.a), top.g * top.a + below.g * (1 - top.a),
          top.b * top.a + below.b * (1 - top.a), 1};
}

// The 21 colours every view draws with, in their fixed order.
struct Palette {
  Rgba bg;           // window and page background, title bar
  Rgba bg_raised;    // side panels, sections, headers
  Rgba surface;      // cards, popovers, secondary buttons, sidebar
  Rgba bg_muted;     // chips and hover fills
  Rgba tint;         // accent-tinted hover fill of rows and menu items
  Rgba ink;          // main text
  Rgba ink_soft;     // secondary text; code in the editor's highlighting
  Rgba ink_faint;    // hints, placeholders, meta lines; Markdown punctuation and link addresses
  Rgba line;         // hairline borders and dividers
  Rgba line_strong;  // input borders, stronger dividers
  Rgba rule;         // the ruled writing lines of the card editor
  Rgba accent;       // active marks, focus ring, selection (at alpha 0.30), Markdown headings
  Rgba accent_soft;  // highlighted and selected fills
  Rgba accent_ink;   // links, active labels
  Rgba btn;          // primary button background
  Rgba btn_hover;
  Rgba btn_active;
  Rgba on_accent;  // text on the accent and on primary buttons
  Rgba ok;
  Rgba warn;
  Rgba danger;
  bool operator==(const Palette&) const = default;
};

// The Markdown highlight theme of the card editor: a name, its brightness and a colour per scope.
struct HighlightTheme {
  std::string name;
  bool dark = false;
  std::vector<std::pair<std::string, Rgba>> syntax;
  bool operator==(const HighlightTheme&) const = default;
};

// The colours of the ready-made widgets that the palette decides, and the highlight theme.
struct KitTheme {
  bool dark = false;
  Rgba accent;             // hover and highlight fill of items
  Rgba accent_foreground;  // text on that fill
  Rgba background;         // window background
  Rgba border;
  Rgba button_primary;
  Rgba button_primary_active;
  Rgba button_primary_foreground;
  Rgba button_primary_hover;
  Rgba foreground;    // default text
  Rgba input_border;  // text-input border
  Rgba muted;
  Rgba muted_foreground;
  Rgba popover;
  Rgba popover_foreground;
  Rgba primary;
  Rgba primary_active;
  Rgba primary_foreground;
  Rgba primary_hover;
  Rgba ring;  // focus ring
  Rgba scrollbar;
  Rgba scrollbar_thumb;
  Rgba scrollbar_thumb_hover;
  Rgba secondary;
  Rgba secondary_foreground;
  Rgba secondary_hover;
  Rgba selection;
  Rgba sidebar;
  Rgba sidebar_border;
  Rgba sidebar_foreground;
  Rgba title_bar;
  Rgba title_bar_border;
  HighlightTheme highlight;
  bool operator==(const KitTheme&) const = default;
};

// Reads a highlight theme record from JSON text: "name" (text) and "style" (object) are required,
// "appearance" ("light" or "dark") is optional and light when absent, unknown members are ignored;
// `style.syntax` maps scopes to objects whose "color" is "#rrggbb" or "#rrggbbaa".
using HighlightReader = std::function<tessomar_common::Result<HighlightTheme>(std::string_view json)>;

namespace theme {

// The name stored in the preference `theme`: "paper", "night", "sepia" or "slate".
std::string_view stored_name(ThemeKind kind);
// The text key of the theme's display name: "theme." followed by the stored name.
std::string_view text_key(ThemeKind kind);
// The theme the preference `theme` chooses (see theme_from_pref); paper when it cannot be read.
ThemeKind load(const PrefGet& prefs);
Palette pal(ThemeKind kind);

// "#rrggbb" in lower case; alpha is not written.
std::string hex_color(const Rgba& c);
// The highlight theme of the kind as JSON: its name and its eight scopes in their fixed order.
std::string highlight_json(ThemeKind kind);
tessomar_common::Result<HighlightTheme> read_highlight_theme(std::string_view json);
// The fallback highlight themes.
const HighlightTheme& builtin_highlight(bool dark);

// The kit theme of the kind: the mode's defaults overwritten from the palette, and the highlight
// theme read through `reader`; when that fails, one warning line goes to `err` and the built-in
// highlight theme of the same brightness is used.
KitTheme kit_theme(ThemeKind kind, const HighlightReader& reader, std::ostream& err);

// Installs the kind into Qt: the application palette, the style sheet built from the kit theme and
// the palette (made once per kind) on the window's surfaces, and the process-wide kit theme the card
// editor's highlighter reads. Each surface carries the rules of the roles in it: a surface shown
// now is restyled at once, one hidden when it is next shown, and a surface made later takes the
// sheet as it is first polished. Writes no preference and asks for no pass.
void inject(ThemeKind kind, QApplication& app);
// inject with an explicit reader and warning stream.
void inject_with(ThemeKind kind, QApplication& app, const HighlightReader& reader, std::ostream& err);
// The kit theme installed last (the light mode's defaults before any inject).
const KitTheme& current_kit();
// Raised by every install of a kit: what takes its colours from the kit once, as the editor's
// Markdown colouring does, compares it to know the colours it holds are still the installed ones.
std::uint64_t kit_generation();

// The rules of the ready-made widgets for a kit theme; the window's sheet is these followed by
// role_sheet.
QString style_sheet(const KitTheme& kit);
// Marks `container` as one whose children each carry the sheet for themselves (see inject), so that
// a child hidden (a page, an overlay, a panel) is restyled only when it is shown. Call it as the
// container is made, before it is first polished; the container itself takes no rule of the sheet.
void spread_sheet_over_children(QWidget* container);
// Gives the surface that holds `w` the rules of the role and properties `w` carries now, for a
// widget whose role changed after it was polished: call it before the widget is polished again.
void cover_rules_of(QWidget* w);
// Takes the sheet off every surface and installs no more: the window draws with the platform's
// look. For a test's end, so the next test starts as a program that installed no theme.
void remove_sheets();
// The rules of the views' widgets named by the dynamic property `role`, one rule per role, in the
// palette's colours; the window's sheet is the kit's rules followed by these. They are
// the text roles, then each family of rules in the order handed over by use_sheet_families.
QString role_sheet(const Palette& pal);
// One family of the sheet's rules: those of one kind of screen, in the palette's colours.
using SheetFamily = QString (*)(const Palette&);
// Hands role_sheet the families it joins: those of each feature's screens, kept in the feature's
// folder, and the kit's own (sheet_rules.h), in the order of the window's list. Called once, on the
// UI thread, by the program that makes the window (its main, or a test or picture program's),
// before the sheet is first made; the families are constant program code, read-only afterwards.
// A second call or one after the sheet was made is a fault (asserted). A program that never calls
// it has the text roles only.
void use_sheet_families(std::span<const SheetFamily> families);
// The palette's text colours by the names a label carries in its property `ink`, and the sizes a
// settings label may carry in its property `px`: the window's sheet has a rule for each.
struct NamedInk {
  const char* name;
  Rgba Palette::*ink;
};
inline constexpr NamedInk kInks[] = {{"ink", &Palette::ink},         {"ink-soft", &Palette::ink_soft},
                                     {"ink-faint", &Palette::ink_faint}, {"accent-ink", &Palette::accent_ink},
                                     {"ok", &Palette::ok},           {"warn", &Palette::warn},
                                     {"danger", &Palette::danger}};
// The type scale of the settings labels, each size named by what it sets.
enum class TextSize : std::uint8_t {
  note,     // 11.5 px: a hint or note under a control
  small,    // 12 px: a count, a model's name, a short question
  body,     // 12.5 px: the running text of a card
  status,   // 13 px: what something stands at
  title,    // 13.5 px: the name a card is headed by
  label,    // 14 px: a row's label
  heading,  // 16 px: the heading of an open page of the category
  glyph,    // 20 px: a sign standing alone, as the plus of a new card
};
inline constexpr TextSize kTextSizes[] = {TextSize::note,  TextSize::small, TextSize::body,    TextSize::status,
                                          TextSize::title, TextSize::label, TextSize::heading, TextSize::glyph};
// The size in pixels.
constexpr double text_px(TextSize size) {
  switch (size) {
    case TextSize::note: return 11.5;
    case TextSize::small: return 12;
    case TextSize::body: return 12.5;
    case TextSize::status: return 13;
    case TextSize::title: return 13.5;
    case TextSize::label: return 14;
    case TextSize::heading: return 16;
    case TextSize::glyph: return 20;
  }
  return 12.5;
}
// A colour as a style-sheet value.
QString css(const Rgba& c);
// The face of display text (page titles, the quotation of the day) in each language.
QString display_family(bool english);

}  // namespace theme

}  // namespace tessomar_desktop
