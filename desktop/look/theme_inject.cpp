// The kit theme built from a palette, and its installation into Qt.

#include <QPalette>
#include <QString>

#include <array>
#include <iostream>
#include <ostream>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme {

namespace {

// The widgets' own colours of each mode, before the palette overwrites its roles.
KitTheme mode_defaults(bool dark) {
  // Fills every colour from a few greys and one blue, so the kit is complete before a palette is
  // applied. kit_theme then replaces all the colours; these show only in the kit that stands
  // before the first inject.
  KitTheme k;
  k.dark = dark;
  Rgba bg = dark ? Rgba::hex(0x1c1c1e) : Rgba::hex(0xffffff);
  Rgba fg = dark ? Rgba::hex(0xeeeeee) : Rgba::hex(0x1a1a1a);
  Rgba muted = dark ? Rgba::hex(0x2c2c2e) : Rgba::hex(0xf2f2f2);
  Rgba border = dark ? Rgba::hex(0x3a3a3c) : Rgba::hex(0xd9d9d9);
  Rgba blue = dark ? Rgba::hex(0x3b82f6) : Rgba::hex(0x2563eb);
  k.accent = muted;
  k.accent_foreground = fg;
  k.background = bg;
  k.border = border;
  k.button_primary = blue;
  k.button_primary_active = blue;
  k.button_primary_foreground = Rgba::hex(0xffffff);
  k.button_primary_hover = blue;
  k.foreground = fg;
  k.input_border = border;
  k.muted = muted;
  k.muted_foreground = dark ? Rgba::hex(0xa1a1aa) : Rgba::hex(0x71717a);
  k.popover = bg;
  k.popover_foreground = fg;
  k.primary = blue;
  k.primary_active = blue;
  k.primary_foreground = Rgba::hex(0xffffff);
  k.primary_hover = blue;
  k.ring = blue;
  k.scrollbar = muted;
  k.scrollbar_thumb = border;
  k.scrollbar_thumb_hover = border;
  k.secondary = muted;
  k.secondary_foreground = fg;
  k.secondary_hover = border;
  k.selection = blue.with_alpha(0.3f);
  k.sidebar = muted;
  k.sidebar_border = border;
  k.sidebar_foreground = fg;
  k.title_bar = bg;
  k.title_bar_border = border;
  // A copy, so the kit has a usable highlight theme without any reader having run.
  k.highlight = builtin_highlight(dark);
  return k;
}

// Alpha is carried over, unlike in hex_color, so translucent colours reach Qt translucent.
QColor qcolor(const Rgba& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

// Setting a role without naming a group sets it for the active, inactive and disabled states
// together.
QPalette qt_palette(const KitTheme& k) {
  QPalette p;
  auto all = [&p](QPalette::ColorRole role, const Rgba& c) { p.setColor(role, qcolor(c)); };
  all(QPalette::Window, k.background);
  all(QPalette::WindowText, k.foreground);
  all(QPalette::Base, k.popover);
  all(QPalette::AlternateBase, k.muted);
  all(QPalette::Text, k.foreground);
  all(QPalette::BrightText, k.primary_foreground);
  all(QPalette::Button, k.secondary);
  all(QPalette::ButtonText, k.secondary_foreground);
  all(QPalette::Highlight, k.selection);
  all(QPalette::HighlightedText, k.accent_foreground);
  all(QPalette::ToolTipBase, k.popover);
  all(QPalette::ToolTipText, k.popover_foreground);
  all(QPalette::PlaceholderText, k.muted_foreground);
  all(QPalette::Mid, k.border);
  all(QPalette::Dark, k.input_border);
  all(QPalette::Light, k.popover);
  all(QPalette::Midlight, k.muted);
  all(QPalette::Shadow, k.border);
  // These must follow the calls above, which would otherwise write the normal text colours over
  // the disabled ones.
  p.setColor(QPalette::Disabled, QPalette::Text, qcolor(k.muted_foreground));
  p.setColor(QPalette::Disabled, QPalette::WindowText, qcolor(k.muted_foreground));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, qcolor(k.muted_foreground));
  return p;
}

// The one kit of the process, made on first use as the light defaults. inject_with assigns into
// this same object, so a reference from current_kit shows the new colours after an install.
KitTheme& installed() {
  static KitTheme kit = mode_defaults(false);
  return kit;
}

// Starts at 0 and reads 1 after the first install. Neither the counter nor the kit is locked, so
// installs and reads belong on one thread.
std::uint64_t& generation() {
  static std::uint64_t installs = 0;
  return installs;
}

}  // namespace

// Alpha is written as a whole number from 0 to 255, which Qt's rgba() accepts. Paper's line colour
// gives "rgba(30,26,18,26)".
QString css(const Rgba& c) {
  QColor q = qcolor(c);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alpha());
}

KitTheme kit_theme(ThemeKind kind, const HighlightReader& reader, std::ostream& err) {
  // Night is the only dark kind; a new dark theme has to be added here, or it gets the light
  // fallback highlighting.
  bool dark = kind == ThemeKind::night;
  KitTheme k = mode_defaults(dark);
  Palette p = pal(kind);
  // The kit's accent is a fill behind text, so it takes the palette's soft accent; the strong one
  // goes to the focus ring and, at low alpha, to the selection.
  k.accent = p.accent_soft;
  k.accent_foreground = p.ink;
  k.background = p.bg;
  k.border = p.line;
  k.button_primary = p.btn;
  k.button_primary_active = p.btn_active;
  k.button_primary_foreground = p.on_accent;
  k.button_primary_hover = p.btn_hover;
  k.foreground = p.ink;
  k.input_border = p.line_strong;
  k.muted = p.bg_muted;
  k.muted_foreground = p.ink_soft;
  k.popover = p.surface;
  k.popover_foreground = p.ink;
  // The same colours as button_primary, kept apart because the sheet uses these for progress bars
  // and checked indicators and the others for buttons.
  k.primary = p.btn;
  k.primary_active = p.btn_active;
  k.primary_foreground = p.on_accent;
  k.primary_hover = p.btn_hover;
  k.ring = p.accent;
  // Alpha 0 leaves the track invisible; the thumb is a thin veil of the soft ink that thickens
  // under the pointer.
  k.scrollbar = p.bg_muted.with_alpha(0.0f);
  k.scrollbar_thumb = p.ink_soft.with_alpha(0.12f);
  k.scrollbar_thumb_hover = p.ink_soft.with_alpha(0.28f);
  k.secondary = p.surface;
  k.secondary_foreground = p.ink;
  k.secondary_hover = p.bg_muted;
  k.selection = p.accent.with_alpha(0.30f);
  k.sidebar = p.surface;
  k.sidebar_border = p.line;
  k.sidebar_foreground = p.ink_soft;
  k.title_bar = p.bg;
  k.title_bar_border = p.line;

  // The palette's highlighting goes through JSON and the reader even for the built-in kinds, so an
  // injected reader decides the result or its failure.
  tessomar_common::Result<HighlightTheme> read = reader(highlight_json(kind));
  if (read) {
    k.highlight = std::move(read).value();
  } else {
    // A failed read costs only the highlighting: the colours set above stay, and the install goes
    // on.
    err << "警告：markdown 高亮主题构造失败（退回内置默认·不影响写作）：" << read.error().to_string() << "\n";
    k.highlight = builtin_highlight(dark);
  }
  return k;
}

// Order matters: between rules of equal weight Qt takes the later one, and the role rules that
// inject_with appends come after all of these.
QString style_sheet(const KitTheme& k) {
  QString s;
  // QWidget matches every widget, and a base class weighs as much as a subclass in a selector, so
  // this rule must come before those that set another text colour.
  s += QStringLiteral("QWidget { color: %1; }\n").arg(css(k.foreground));
  s += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit { background: %1; border: 1px solid %2; "
                      "border-radius: 6px; selection-background-color: %3; }\n")
           .arg(css(k.popover), css(k.input_border), css(k.selection));
  s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 1px solid %1; }\n")
           .arg(css(k.ring));
  s += QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                      "padding: 4px 12px; }\n")
           .arg(css(k.secondary), css(k.secondary_foreground), css(k.border));
  s += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(css(k.secondary_hover));
  // Focus changes only the border and hover only the background, so a button in both states shows
  // both.
  s += QStringLiteral("QPushButton:focus { border: 1px solid %1; }\n").arg(css(k.ring));
  // The window draws its own focus ring around a control reached by the keyboard; the style's
  // dotted box inside the button would be a second one.
  s += QStringLiteral("QAbstractButton { outline: none; }\n");
  // An attribute weighs as much as a state, so this rule ties with the plain :hover and :focus
  // rules above. Its later place keeps the primary fill and the missing border in those states.
  s += QStringLiteral("QPushButton[kit=\"primary\"] { background: %1; color: %2; border: none; }\n")
           .arg(css(k.button_primary), css(k.button_primary_foreground));
  s += QStringLiteral("QPushButton[kit=\"primary\"]:hover { background: %1; }\n").arg(css(k.button_primary_hover));
  // A pressed button is usually hovered too, so this has to follow the hover rule to be seen.
  s += QStringLiteral("QPushButton[kit=\"primary\"]:pressed { background: %1; }\n")
           .arg(css(k.button_primary_active));
  // A button that cannot be used must not look like one that can: the colours above would
  // otherwise hide the disabled state.
  s += QStringLiteral("QPushButton:disabled, QPushButton[kit=\"primary\"]:disabled { background: %1; color: %2; "
                      "border: 1px solid %1; }\n")
           .arg(css(k.muted), css(k.muted_foreground));
  s += QStringLiteral("QProgressBar::chunk { background: %1; }\n").arg(css(k.primary));
  s += QStringLiteral("QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %1; "
                      "border: 1px solid %2; }\n")
           .arg(css(k.primary), css(k.primary_active));
  s += QStringLiteral("QCheckBox::indicator:checked:hover, QRadioButton::indicator:checked:hover { "
                      "background: %1; }\n")
           .arg(css(k.primary_hover));
  s += QStringLiteral("QMenu, QToolTip, QWidget[kit=\"popover\"] { background: %1; color: %2; "
                      "border: 1px solid %3; }\n")
           .arg(css(k.popover), css(k.popover_foreground), css(k.border));
  s += QStringLiteral("QMenu::item:selected, QAbstractItemView::item:hover, QAbstractItemView::item:selected "
                      "{ background: %1; color: %2; }\n")
           .arg(css(k.accent), css(k.accent_foreground));
  s += QStringLiteral("QWidget[kit=\"muted\"] { background: %1; color: %2; }\n")
           .arg(css(k.muted), css(k.muted_foreground));
  // Width is the thickness of a vertical bar and height that of a horizontal one, so one rule
  // serves both.
  s += QStringLiteral("QScrollBar:vertical, QScrollBar:horizontal { background: %1; border: none; "
                      "width: 10px; height: 10px; }\n")
           .arg(css(k.scrollbar));
  // The minimum lengths keep the handle large enough to grab when the content is very long.
  s += QStringLiteral("QScrollBar::handle { background: %1; border-radius: 4px; min-height: 24px; "
                      "min-width: 24px; }\n")
           .arg(css(k.scrollbar_thumb));
  s += QStringLiteral("QScrollBar::handle:hover { background: %1; }\n").arg(css(k.scrollbar_thumb_hover));
  // Zero size removes the arrow buttons, and the parts beside the handle get no fill, so the
  // track's own background shows.
  s += QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n");
  // The border is blended with the sidebar's own background to an opaque colour. In paper the line
  // has alpha 26/255 over white, so red is 30 * 0.102 + 255 * 0.898, about 232.
  s += QStringLiteral("QWidget[kit=\"sidebar\"] { background: %1; color: %2; border-right: 1px solid %3; }\n")
           .arg(css(k.sidebar), css(k.sidebar_foreground), css(over(k.sidebar_border, k.sidebar)));
  s += QStringLiteral("QWidget[kit=\"titlebar\"] { background: %1; border-bottom: 1px solid %2; }\n")
           .arg(css(k.title_bar), css(k.title_bar_border));
  return s;
}

// The application object is not used, since setPalette is static. The kit is built anew on every
// call, so the reader runs, and may warn, even when the sheet is reused.
void inject_with(ThemeKind kind, QApplication& /*app*/, const HighlightReader& reader, std::ostream& err) {
  KitTheme kit = kit_theme(kind, reader, err);
  QApplication::setPalette(qt_palette(kit));
  // Made once per kind: a switch back to a theme reuses its sheet.
  static std::array<QString, 4> wholes;
  // The kind's value is the index, so a fifth kind needs a longer array.
  QString& whole = wholes[static_cast<std::size_t>(kind)];
  // An empty string marks a sheet not made yet. Keeping it is sound although the reader may differ
  // between calls, because the highlight theme does not enter the sheet.
  if (whole.isEmpty()) whole = style_sheet(kit) + role_sheet(pal(kind));
  sheet::install(kind, whole);
  // The kit is moved from here, so the palette and the sheet have to be made from it first.
  installed() = std::move(kit);
  // Raised last, so code that sees a new number finds the new kit already in place.
  ++generation();
}

void inject(ThemeKind kind, QApplication& app) { inject_with(kind, app, read_highlight_theme, std::cerr); }

const KitTheme& current_kit() { return installed(); }

std::uint64_t kit_generation() { return generation(); }

}  // namespace tessomar_desktop::theme
