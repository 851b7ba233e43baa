/*
 * Holds the four themes to their stored names, palette values, highlight record and joined style
 * sheet, then checks what installing a theme does to live widgets. The early cases compare
 * returned values and need no window. Most ThemeKit cases go through inject_with, which changes
 * the one QApplication and the current kit, so each of those first installs the theme it counts on
 * and ends on paper. Warnings go to a stream the caller passes in, which lets a case require
 * silence or an exact text.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "desktop/components/colours.h"
#include "desktop/components/role.h"
#include "desktop/i18n/i18n.h"
#include "desktop/tests/fixture.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::prefs_from;

// The loops over all themes read this list. Nothing derives it from the enum, so a new kind has to
// be added by hand to be covered.
constexpr ThemeKind kAll[] = {ThemeKind::paper, ThemeKind::night, ThemeKind::sepia, ThemeKind::slate};

// Rounds because the alpha is a float fraction: a value near 20/255 may multiply back to slightly
// under 20, and a plain cast would make it 19.
int alpha_byte(const Rgba& c) { return static_cast<int>(std::lround(c.a * 255.0f)); }

TEST(ThemeNames, StoredNamesKeysAndTheirReadBack) {
  const std::tuple<ThemeKind, const char*, const char*, const char*, const char*> table[] = {
      {ThemeKind::paper, "paper", "theme.paper", "纸白", "Paper"},
      {ThemeKind::night, "night", "theme.night", "夜", "Night"},
      {ThemeKind::sepia, "sepia", "theme.sepia", "暖", "Sepia"},
      {ThemeKind::slate, "slate", "theme.slate", "灰", "Slate"},
  };
  for (const auto& [kind, name, key, zh, en] : table) {
    EXPECT_EQ(theme::stored_name(kind), name);
    EXPECT_EQ(theme::text_key(kind), key);
    // The way back goes through a stored preference, so the name that is saved and the name that
    // is recognised are held to the same spelling.
    EXPECT_EQ(theme::load(prefs_from({{"theme", name}})), kind) << name;
    i18n::EN = false;
    EXPECT_EQ(i18n::tr(theme::text_key(kind)), zh);
    i18n::EN = true;
    EXPECT_EQ(i18n::tr(theme::text_key(kind)), en);
    // Each turn ends with the flag false, not with the value it had before the case.
    i18n::EN = false;
  }
}

TEST(ThemeNames, OnlyTheExactNameChoosesATheme) {
  // Each value misses a real name by one thing, such as case, a leading space or a trailing line
  // end. Nothing is trimmed or folded, and a miss gives paper, just as a missing preference does.
  for (const char* value : {"Night", " night", "night\n", "", "dusk", "SLATE"}) {
    EXPECT_EQ(theme::load(prefs_from({{"theme", value}})), ThemeKind::paper) << value;
  }
  EXPECT_EQ(theme::load(prefs_from({})), ThemeKind::paper);
}

TEST(ThemePalette, ValuesOfEachTheme) {
  struct Row {
    ThemeKind kind;
    // A pointer to member lets each row choose which palette colour it checks.
    Rgba Palette::*field;
    const char* hex;
    // Kept apart from the hex text, which holds only red, green and blue: paper's tint is
    // "#d0483e" with alpha 20.
    int alpha;
  };
  const Row rows[] = {
      {ThemeKind::paper, &Palette::bg, "#f5f2ec", 255},
      {ThemeKind::paper, &Palette::tint, "#d0483e", 20},
      {ThemeKind::paper, &Palette::line, "#1e1a12", 26},
      {ThemeKind::paper, &Palette::danger, "#ba3e0c", 255},
      {ThemeKind::night, &Palette::bg, "#17161a", 255},
      {ThemeKind::night, &Palette::line_strong, "#ffffff", 51},
      {ThemeKind::night, &Palette::accent_ink, "#f08a77", 255},
      {ThemeKind::night, &Palette::rule, "#c9c2b4", 28},
      {ThemeKind::sepia, &Palette::surface, "#fbf5e8", 255},
      {ThemeKind::sepia, &Palette::rule, "#a99a7c", 61},
      {ThemeKind::sepia, &Palette::ok, "#4e7a3e", 255},
      {ThemeKind::slate, &Palette::ink, "#1e2227", 255},
      {ThemeKind::slate, &Palette::line, "#141a21", 23},
      {ThemeKind::slate, &Palette::warn, "#895d13", 255},
  };
  for (const Row& row : rows) {
    Rgba c = theme::pal(row.kind).*row.field;
    EXPECT_EQ(theme::hex_color(c), row.hex) << theme::stored_name(row.kind);
    EXPECT_EQ(alpha_byte(c), row.alpha) << theme::stored_name(row.kind) << " " << row.hex;
  }
  // Shared values within a theme are kept per role.
  EXPECT_EQ(theme::pal(ThemeKind::paper).accent_ink, theme::pal(ThemeKind::paper).btn_hover);
  // Equal today, but still two fields, so a view has to ask for the one whose role it means.
  EXPECT_EQ(theme::pal(ThemeKind::sepia).tint, theme::pal(ThemeKind::sepia).accent_soft);
  for (ThemeKind kind : kAll) EXPECT_EQ(theme::hex_color(theme::pal(kind).on_accent), "#ffffff");
}

// The style-sheet value every view writes: the channels as QColor rounds them, comma and space
// between; the views compare sheets as text, so the form must not drift.
TEST(ThemePalette, StyleSheetValueOfAColour) {
  // The last row shows the rounding: 0.5 gives 127.5 and becomes 128, 0.1 gives 25.5 and becomes
  // 26, 0.999 gives 254.7 and becomes 255, and alpha 0.12 gives 30.6 and becomes 31.
  const std::pair<Rgba, const char*> table[] = {
      {theme::pal(ThemeKind::paper).bg, "rgba(245, 242, 236, 255)"},
      {theme::pal(ThemeKind::paper).tint, "rgba(208, 72, 62, 20)"},
      {theme::pal(ThemeKind::night).line, "rgba(255, 255, 255, 31)"},
      {Rgba{0, 0, 0, 0}, "rgba(0, 0, 0, 0)"},
      {Rgba{1, 1, 1, 1}, "rgba(255, 255, 255, 255)"},
      {Rgba{0.5f, 0.1f, 0.999f, 0.12f}, "rgba(128, 26, 255, 31)"},
  };
  for (const auto& [colour, want] : table) EXPECT_EQ(ui::css(colour).toStdString(), want);
  // Every colour of every theme, and its faded forms, as QColor gives its channels.
  for (ThemeKind kind : kAll) {
    const Palette p = theme::pal(kind);
    for (const Rgba& base : {p.bg, p.bg_raised, p.surface, p.bg_muted, p.tint, p.ink, p.ink_soft, p.ink_faint, p.line,
                             p.line_strong, p.rule, p.accent, p.accent_soft, p.accent_ink, p.btn, p.on_accent, p.warn}) {
      // The faded forms are those the kit uses further down: 0.12 and 0.28 for the scrollbar
      // thumb, 0.3 for the selection.
      for (const Rgba& c : {base, base.with_alpha(0.12f), base.with_alpha(0.28f), base.with_alpha(0.3f)}) {
        // The expected text is built from the QColor itself, so a colour painted in code and the
        // same colour in a sheet cannot differ by a step.
        const QColor q = ui::qcolor(c);
        EXPECT_EQ(ui::css(c), QString("rgba(%1, %2, %3, %4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alpha()))
            << theme::stored_name(kind);
      }
    }
  }
}

// Compared as text, so the order of members and the lack of spaces count too. The adjacent
// literals join into one string without line breaks.
TEST(ThemeHighlight, PaperJsonIsExact) {
  EXPECT_EQ(theme::highlight_json(ThemeKind::paper),
            R"({"name":"tessomar-paper","style":{"syntax":{"title":{"color":"#d0483e"},)"
            R"("punctuation.special":{"color":"#8c8476"},"punctuation.delimiter":{"color":"#8c8476"},)"
            R"("punctuation.list_marker":{"color":"#8c8476"},"text.code.span":{"color":"#6a6459"},)"
            R"("text.literal":{"color":"#6a6459"},"link_text":{"color":"#a3362e"},)"
            R"("link_uri":{"color":"#8c8476"}}}})");
}

TEST(ThemeHighlight, ChannelsAreClampedAndRoundedHalfAwayFromZero) {
  // -0.5 is held at 0 and 2.0 at 255, while 0.5 gives 127.5 and rounds up to 128, written 80. The
  // alpha has no part in the result.
  EXPECT_EQ(theme::hex_color({-0.5f, 2.0f, 0.5f, 1}), "#00ff80");
  // 0.998 gives 254.49 and rounds down to fe; 0.002 gives 0.51 and rounds up to 01.
  EXPECT_EQ(theme::hex_color({0.998f, 0.002f, 0.0f, 0.0f}), "#fe0100");
}

TEST(ThemeHighlight, EveryThemeReadsBackAsItsOwnLightRecord) {
  for (ThemeKind kind : kAll) {
    auto read = theme::read_highlight_theme(theme::highlight_json(kind));
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(read->name, "tessomar-" + std::string(theme::stored_name(kind)));
    // Holds for night too: the record does not carry the theme's brightness, which the kit keeps
    // in its own `dark`.
    EXPECT_FALSE(read->dark);
    // One for each syntax entry in the JSON above, in the order written, so "title" comes first.
    ASSERT_EQ(read->syntax.size(), 8u);
    EXPECT_EQ(read->syntax[0].first, "title");
    // Compared as hex because the JSON holds eight bits a channel, and the floats read back need
    // not equal the palette's exactly.
    EXPECT_EQ(theme::hex_color(read->syntax[0].second), theme::hex_color(theme::pal(kind).accent));
  }
}

TEST(ThemeHighlight, ReaderRequiresNameAndStyleAndIgnoresUnknownMembers) {
  EXPECT_FALSE(theme::read_highlight_theme(R"({"style":{}})"));
  EXPECT_FALSE(theme::read_highlight_theme(R"({"name":"x"})"));
  EXPECT_FALSE(theme::read_highlight_theme("not json"));
  // One unreadable colour fails the whole record; the entry is not just left out.
  EXPECT_FALSE(theme::read_highlight_theme(R"({"name":"x","style":{"syntax":{"title":{"color":"red"}}}})"));
  // A style without "syntax" is accepted and gives no entries, and "appearance" is what sets the
  // dark flag.
  auto ok = theme::read_highlight_theme(R"({"name":"x","appearance":"dark","extra":1,"style":{"other":2}})");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->dark);
  EXPECT_TRUE(ok->syntax.empty());
}

TEST(ThemeSheet, JoinsEveryFamilyInTheWindowsOrder) {
  // The first rule of each feature's family and of the kit's menus and jump list, in the order the
  // window's list joins them: a family left out or moved shows here.
  const char* const firsts[] = {
      "QLabel[role=\"home-quote-zh\"]", "QWidget#chat {",          "QWidget#ai-panel {",
      "QScrollArea#trash-items,",       "QFrame[role=\"project-tile\"]", "QFrame[role=\"menu-box\"]",
      "QWidget#export-formats {",       "QWidget#np-box {",          "QWidget#join-box {",
      "QLabel[role=\"jump-heading\"]",  "QWidget#an-body-content {", "QFrame#wall-face {",
      "QFrame[role=\"settings-card\"]", "QFrame[role=\"prefs-tile\"]", "QFrame[role=\"theme-swatch-paper\"]",
      "QLabel[role=\"engine-button\"]", "QLabel[role=\"about-badge\"]",
  };
  for (ThemeKind kind : kAll) {
    const QString sheet = theme::role_sheet(theme::pal(kind));
    // One below the first position, so a rule at the very start passes while an absent one, which
    // indexOf reports as -1, fails.
    qsizetype after = -1;
    for (const char* first : firsts) {
      const qsizetype at = sheet.indexOf(QLatin1String(first));
      EXPECT_GT(at, after) << first;
      // After a miss the mark stays where it was, so the families that follow are still held to
      // the right order.
      after = std::max(at, after);
    }
  }
}

TEST(ThemeKit, ModesAndAssignmentsFollowThePalette) {
  std::ostringstream err;
  for (ThemeKind kind : kAll) {
    // Builds the kit without installing it, so no application or window is touched in this loop.
    KitTheme kit = theme::kit_theme(kind, theme::read_highlight_theme, err);
    Palette p = theme::pal(kind);
    EXPECT_EQ(kit.dark, kind == ThemeKind::night);
    EXPECT_EQ(kit.accent, p.accent_soft);
    EXPECT_EQ(kit.background, p.bg);
    EXPECT_EQ(kit.input_border, p.line_strong);
    EXPECT_EQ(kit.ring, p.accent);
    // The track keeps the muted colour but is fully transparent, so only the thumb shows.
    EXPECT_EQ(kit.scrollbar, p.bg_muted.with_alpha(0));
    EXPECT_EQ(kit.scrollbar_thumb, p.ink_soft.with_alpha(0.12f));
    EXPECT_EQ(kit.scrollbar_thumb_hover, p.ink_soft.with_alpha(0.28f));
    EXPECT_EQ(kit.selection, p.accent.with_alpha(0.30f));
    EXPECT_EQ(kit.sidebar_foreground, p.ink_soft);
    EXPECT_EQ(kit.title_bar_border, p.line);
    EXPECT_EQ(kit.highlight.name, "tessomar-" + std::string(theme::stored_name(kind)));
  }
  // Checked after the loop, so a single warning from any of the four themes fails here.
  EXPECT_EQ(err.str(), "");
}

TEST(ThemeKit, InjectingPaperAfterNightLeavesNothingOfNight) {
  // Needs a main that made a QApplication; with a plain QCoreApplication the cast would give null.
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  std::ostringstream err;
  theme::inject_with(ThemeKind::paper, app, theme::read_highlight_theme, err);
  // A window of its own carries the sheet.
  QWidget window;
  window.show();
  KitTheme paper = theme::current_kit();
  // The sheet sits on the window itself, so it is read from there, not from the application.
  QString paper_sheet = window.styleSheet();
  EXPECT_FALSE(paper_sheet.isEmpty());
  QColor paper_window = QApplication::palette().color(QPalette::Window);

  theme::inject_with(ThemeKind::night, app, theme::read_highlight_theme, err);
  EXPECT_TRUE(theme::current_kit().dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).name(), "#17161a");
  EXPECT_NE(window.styleSheet(), paper_sheet);

  theme::inject_with(ThemeKind::paper, app, theme::read_highlight_theme, err);
  // Compares the kit as a whole, so a field still holding night's value fails here without being
  // named.
  EXPECT_EQ(theme::current_kit(), paper);
  EXPECT_FALSE(theme::current_kit().dark);
  EXPECT_EQ(window.styleSheet(), paper_sheet);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), paper_window);
  EXPECT_EQ(paper_window.name(), "#f5f2ec");
  EXPECT_EQ(err.str(), "");
}

// A widget named for the sheet takes its role's look from the installed theme: a new theme
// restyles it with nothing else done, and a changed role restyles a widget already drawn.
TEST(ThemeKit, ARoleTakesItsLookFromTheInstalledThemeAndFollowsAChange) {
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  std::ostringstream err;
  theme::inject_with(ThemeKind::paper, app, theme::read_highlight_theme, err);
  QLabel label;
  label.setText("x");
  ui::set_role(&label, "home-note");
  label.show();
  // Qt applies a style sheet's font and colours when a widget is polished, so this comes before
  // the first reading.
  label.ensurePolished();
  // Reads the palette afresh on each call, so the same expression serves before and after every
  // switch.
  const auto ink = [&] { return label.palette().color(QPalette::WindowText); };
  EXPECT_EQ(ink(), ui::qcolor(theme::pal(ThemeKind::paper).ink_faint));
  EXPECT_EQ(label.font().pixelSize(), 12);

  theme::inject_with(ThemeKind::night, app, theme::read_highlight_theme, err);
  EXPECT_EQ(ink(), ui::qcolor(theme::pal(ThemeKind::night).ink_faint));

  // Taken in the small role of 12 pixels. The comparison below shows that a new role also changes
  // the size the layout is given, not just the drawing.
  const int before = label.sizeHint().height();
  ui::set_role(&label, "stat-value");
  EXPECT_EQ(ink(), ui::qcolor(theme::pal(ThemeKind::night).ink));
  EXPECT_EQ(label.font().pixelSize(), 24);
  EXPECT_TRUE(label.font().bold());
  EXPECT_GT(label.sizeHint().height(), before);

  theme::inject_with(ThemeKind::paper, app, theme::read_highlight_theme, err);
  EXPECT_EQ(ink(), ui::qcolor(theme::pal(ThemeKind::paper).ink));
  EXPECT_EQ(err.str(), "");
}

// The sheet on the surfaces of a container that spreads it: each surface styles its widgets as the
// whole sheet would, whenever the widget comes in (made later, moved in from the window, given a
// role the surface held none of), and a surface hidden at a switch takes the new theme when shown.
TEST(ThemeKit, SurfacesStyleEveryWidgetAsTheWholeSheetWouldWhenItComesIn) {
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  std::ostringstream err;
  theme::inject_with(ThemeKind::paper, app, theme::read_highlight_theme, err);
  QWidget window;
  // Called while the window has no children, so both surfaces below join a container that already
  // spreads its sheet.
  theme::spread_sheet_over_children(&window);
  auto* shown = new QWidget(&window);
  auto* hidden = new QWidget(&window);
  auto* first = new QLabel("x", shown);
  ui::set_role(first, "home-note");
  // Sits on the surface that stays hidden through the switch to night, and is looked at only once
  // that surface is shown.
  auto* later_page = new QLabel("x", hidden);
  ui::set_role(later_page, "home-note");
  hidden->hide();
  window.show();
  const auto ink = [](const QLabel* l) { return l->palette().color(QPalette::WindowText); };
  EXPECT_EQ(ink(first), ui::qcolor(theme::pal(ThemeKind::paper).ink_faint));

  // Made after the surface was styled, with a role it held none of.
  auto* made_later = new QLabel("x", shown);
  ui::set_role(made_later, "stat-value");
  made_later->show();
  EXPECT_EQ(made_later->font().pixelSize(), 24);
  // Its role changed to another the surface lacked.
  ui::set_role(first, "hero-title");
  EXPECT_EQ(first->font().pixelSize(), 19);
  EXPECT_EQ(ink(first), ui::qcolor(theme::pal(ThemeKind::paper).ink));

  // An input made on the window and placed in the surface: a rule that names a widget above it
  // weighs as it does in the whole sheet, against the rules of every input.
  auto* box = new QWidget(shown);
  ui::set_role(box, "dialogs-input");
  auto* made_in_place = new QLineEdit(box);
  auto* moved_in = new QLineEdit(&window);
  // Polished while still a child of the window, so it arrives in the box with a look already
  // worked out, which the move has to replace.
  moved_in->ensurePolished();
  moved_in->setParent(box);
  box->show();
  moved_in->show();
  EXPECT_EQ(made_in_place->font().pixelSize(), 13);
  EXPECT_EQ(moved_in->font().pixelSize(), 13);
  // The look has to come from the surface; a sheet set on the input itself would show here.
  EXPECT_EQ(moved_in->styleSheet(), QString());

  theme::inject_with(ThemeKind::night, app, theme::read_highlight_theme, err);
  EXPECT_EQ(ink(first), ui::qcolor(theme::pal(ThemeKind::night).ink));
  hidden->show();
  // The switch to night happened while this surface was hidden, so showing it has to bring the new
  // sheet.
  EXPECT_EQ(ink(later_page), ui::qcolor(theme::pal(ThemeKind::night).ink_faint));
  // The other way round: the surface is visible now and has to follow at once.
  theme::inject_with(ThemeKind::paper, app, theme::read_highlight_theme, err);
  EXPECT_EQ(ink(later_page), ui::qcolor(theme::pal(ThemeKind::paper).ink_faint));
  EXPECT_EQ(err.str(), "");
}

TEST(ThemeKit, AFailedHighlightReadWarnsOnceAndFallsBackByBrightness) {
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  // Fails whatever it is given, which stands in for a highlight record that cannot be read.
  HighlightReader failing = [](std::string_view) -> tessomar_common::Result<HighlightTheme> {
    return tessomar_common::Error::msg("坏了");
  };
  std::ostringstream err;
  theme::inject_with(ThemeKind::night, app, failing, err);
  // The whole stream is compared, so a second warning from the same install would fail as well.
  EXPECT_EQ(err.str(), "警告：markdown 高亮主题构造失败（退回内置默认·不影响写作）：坏了\n");
  // The argument is the brightness: true for night here, false for the light sepia below.
  EXPECT_EQ(theme::current_kit().highlight, theme::builtin_highlight(true));
  // The palette's colours are set all the same.
  EXPECT_EQ(theme::current_kit().background, theme::pal(ThemeKind::night).bg);

  // A stream of its own, since `err` already holds the warning from the install above.
  std::ostringstream light_err;
  KitTheme sepia = theme::kit_theme(ThemeKind::sepia, failing, light_err);
  EXPECT_EQ(sepia.highlight, theme::builtin_highlight(false));
  // Installs paper again with the working reader, so the fallback highlight does not stay current
  // for later cases.
  theme::inject_with(ThemeKind::paper, app, theme::read_highlight_theme, err);
}

}  // namespace
}  // namespace tessomar_desktop
