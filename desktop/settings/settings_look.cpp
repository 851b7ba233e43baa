// The look category: the theme cards, the interface choices (language, file extensions, copy
// scope) and the writing choices (text size, line spacing, column width, ruled lines) over a live
// sample of the prose as the editor sets it.

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

#include "desktop/app/app.h"
#include "desktop/cards/tree_rows.h"
#include "desktop/components/colours.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/editor/paint_layers.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/font_register.h"
#include "desktop/look/quotes.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/settings/settings_blocks.h"
#include "desktop/settings/settings_bodies.h"

namespace tessomar_desktop::settings_view {

namespace {

using tessomar_project::copy_scope::CopyScope;

// The cards are added to the theme section in this order.
constexpr std::array<ThemeKind, 4> kThemes{ThemeKind::paper, ThemeKind::night, ThemeKind::sepia, ThemeKind::slate};

// The prose sample: the text in the prose font, its lines `line_height` times the size apart, at
// most `max_width` wide, over the editor's ruled lines when they are shown.
class ProseSample : public QWidget {
 public:
  // The font must be sized in pixels: the line height, the rules and the overhang are computed
  // from its pixelSize(), which Qt reports as -1 for a font sized in points. `rules` is both the
  // switch and the colour: without a value no rule is painted and no room is kept for one.
  ProseSample(QWidget* parent, const QString& text, const QFont& font, float line_height, int max_width,
              std::optional<QColor> rules)
      : QWidget(parent), text_(text), font_(font), line_height_(line_height), max_width_(max_width), rules_(rules) {
    setObjectName("settings-sample");
    setFont(font);
    // What the sample draws, readable from outside like the font.
    setProperty("line_height", static_cast<double>(line_height));
    setProperty("ruled", rules.has_value());
    setMaximumWidth(max_width);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  // The height follows the width because a narrower sample wraps into more lines. Four lines of 28
  // px with an overhang of 3 px give 4 * 28 + 3 = 115 px.
  int heightForWidth(int width) const override { return static_cast<int>(lines_at(width)) * slot() + rule_overhang(); }
  QSize sizeHint() const override { return {max_width_, heightForWidth(max_width_)}; }
  // A minimum width of 0 lets the sample shrink with a narrow page instead of holding the card
  // open; one line's height is the least it asks for.
  QSize minimumSizeHint() const override { return {0, slot()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetricsF metrics(font_);
    const int line = slot();
    const double text_top = text_top_in_line();
    if (rules_) {
      // The editor's rules, from the first line's down: the one above it belongs to no line here.
      const editor::Rules rules =
          editor::rules_for(height(), font_.pixelSize(), line, text_top + metrics.ascent(), 0);
      // One device pixel, but at least half a logical one: 1 px at a ratio of 1, 0.5 px at 2, and
      // still 0.5 px at 3, where 1/3 would be thinner.
      const double thickness = std::max(0.5, 1.0 / devicePixelRatioF());
      for (std::uint32_t i = 0; i < rules.count; ++i) {
        const double y = rules.first + i * rules.step;
        if (y < text_top) continue;
        painter.fillRect(QRectF(0, std::floor(y), width(), thickness), *rules_);
      }
    }
    QTextLayout layout(text_, font_);
    layout.beginLayout();
    int n = 0;
    // The lines are broken as in lines_at, with the same text and font, so the height asked for
    // there matches what is drawn here. Each line needs its width before the next is created,
    // since the width decides how much text it takes. Its place comes from its number alone: with
    // 28 px lines and a text top of 7, the third line starts at 2 * 28 + 7 = 63.
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine(), ++n) {
      l.setLineWidth(width());
      l.setPosition(QPointF(0, n * line + text_top));
    }
    layout.endLayout();
    // The ink comes from the widget's palette, which writing_section sets to the theme's ink after
    // building the sample.
    painter.setPen(palette().color(QPalette::WindowText));
    layout.draw(&painter, QPointF(0, 0));
  }

 private:
  // The height of one line box in whole pixels, so that lines and rules keep an even step: a 17 px
  // font at 1.8 gives 30.6, rounded to 31. It is never below 1.
  int slot() const { return std::max(1, static_cast<int>(std::lround(line_height_ * font_.pixelSize()))); }
  // As in the editor: a line's text sits at the bottom of its line box.
  double text_top_in_line() const {
    // The font's own height is rounded up and taken from the line box: with a 28 px box and a
    // height of 20.4, the text starts at 28 - 21 = 7. The result is negative when the box is lower
    // than the font, and the text then starts above its box. A negative leading counts as 0.
    const QFontMetricsF metrics(font_);
    return slot() - std::ceil(metrics.height() + std::max(0.0, metrics.leading()));
  }
  // How far the last line's rule lies below its line box, which the sample makes room for.
  int rule_overhang() const {
    if (!rules_) return 0;
    // The rule hangs a fraction of the font size below the baseline, which can be past the box of
    // the last line. With a 28 px box and the rule at 29.2, the sample grows by 30 + 1 - 28 = 3
    // px, the added 1 leaving room for the rule's thickness. A rule that fits inside the box adds
    // nothing.
    const double rule = text_top_in_line() + QFontMetricsF(font_).ascent() + font_.pixelSize() * editor::kRuleBelowBaseline;
    return std::max(0, static_cast<int>(std::ceil(rule)) + 1 - slot());
  }
  std::size_t lines_at(int width) const {
    QTextLayout layout(text_, font_);
    layout.beginLayout();
    std::size_t n = 0;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
      // A layout may ask for the height at a width of 0; the text is then broken as if 1 px were
      // free.
      l.setLineWidth(std::max(1, width));
      ++n;
    }
    layout.endLayout();
    return std::max<std::size_t>(n, 1);
  }

  QString text_;
  QFont font_;
  float line_height_;
  int max_width_;
  std::optional<QColor> rules_;
};

// A click only hands the theme to the shell. The card does not restyle itself: its current mark is
// fixed when it is built, and changes when the page builds the body again.
QWidget* theme_card(QWidget* parent, const App& app, QPointer<App> owner, ThemeKind kind) {
  const bool current = app.shell().look().theme == kind;
  // The stored name is the card's object name and also the ending of the roles its swatch, dot and
  // bar take, so a theme added to the list needs style rules under those names as well.
  const QString id = ui::qs(theme::stored_name(kind));
  auto* card = new QFrame(parent);
  // SettingsPage::render finds the element that had the keyboard by its object name after a
  // rebuild, so this name has to stay the same from one build to the next and be unique within the
  // body.
  card->setObjectName(id);
  card->setProperty("current", current);
  card->setCursor(Qt::PointingHandCursor);
  card->setFixedWidth(120);
  ui::set_role(card, current ? "theme-card-current" : "theme-card");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(6);
  auto* swatch = new QFrame(card);
  swatch->setObjectName(id + "-swatch");
  swatch->setFixedHeight(30);
  // The swatch and its marks show the card's own theme, not the one installed.
  ui::set_role(swatch, ("theme-swatch-" + id).toUtf8().constData());
  auto* inside = new QHBoxLayout(swatch);
  inside->setContentsMargins(6, 0, 6, 0);
  inside->setSpacing(4);
  auto* dot = new QFrame(swatch);
  dot->setFixedSize(14, 14);
  ui::set_role(dot, ("theme-swatch-dot-" + id).toUtf8().constData());
  auto* bar = new QFrame(swatch);
  bar->setFixedHeight(4);
  ui::set_role(bar, ("theme-swatch-bar-" + id).toUtf8().constData());
  inside->addWidget(dot, 0, Qt::AlignVCenter);
  inside->addWidget(bar, 1, Qt::AlignVCenter);
  column->addWidget(swatch);
  column->addWidget(text_label(card, ui::trq(theme::text_key(kind)), TextSize::small, current ? &Palette::accent_ink : &Palette::ink));
  // Taken only now that the swatch and the name are in the column; earlier the hint would leave
  // them out and the card would be fixed too low.
  card->setFixedHeight(card->sizeHint().height());
  ui::keyboard_button(
      card, ui::trq(theme::text_key(kind)), true,
      [owner, kind] {
        // The handler keeps a QPointer, which turns null once the window's App is destroyed, so a
        // late click does nothing. The other handlers here test it for the same reason.
        if (owner) owner->shell().set_theme(kind);
      },
      ui::FocusFrom::tab_only);
  return card;
}

QWidget* theme_section(QWidget* parent, const App& app, QPointer<App> owner) {
  Section s = section(parent, ui::trq("settings.section_theme"), 12);
  // The column's parent widget is the card itself, so the rows are created as its children and not
  // as children of the section around it.
  QWidget* card = s.content->parentWidget();
  auto* now = new QWidget(card);
  auto* line = new QHBoxLayout(now);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(text_label(now, ui::trq("settings.theme_current"), TextSize::label, &Palette::ink));
  QLabel* name = text_label(now, ui::trq(theme::text_key(app.shell().look().theme)), TextSize::status, &Palette::ink_soft);
  name->setObjectName("settings-theme-name");
  line->addWidget(name);
  // The stretch takes the spare width, which keeps the theme's name next to its label.
  line->addStretch(1);
  s.content->addWidget(now);
  auto* cards = new QWidget(card);
  auto* flow = new ui::FlowLayout(cards, 10);
  for (ThemeKind kind : kThemes) flow->addWidget(theme_card(cards, app, owner, kind));
  s.content->addWidget(cards);
  return s.widget;
}

QWidget* interface_section(QWidget* parent, const App& app, QPointer<App> owner) {
  Section s = section(parent, ui::trq("settings.section_ui"), 14);
  QWidget* card = s.content->parentWidget();
  // Read once for both pills, so that exactly one of them is current.
  const bool english = i18n::EN.load();
  // Makes the handler for one language. The values are captured by copy, because the pills call
  // their handlers long after this function has returned.
  auto lang = [owner](bool en) {
    return [owner, en] {
      if (owner) owner->shell().set_lang(en);
    };
  };
  s.content->addWidget(choice_row(card, text_label(card, ui::trq("settings.lang_label"), TextSize::label, &Palette::ink),
                                  segmented(card, {{"lang-zh", ui::trq("settings.lang_zh"), !english, lang(false)},
                                             {"lang-en", ui::trq("settings.lang_en"), english, lang(true)}},
                                            true)));
  // The choice is read from the stored preference, not from the settings' state. That is why
  // drawn_from in settings_page.cpp lists "show_file_ext" among the texts that decide whether this
  // body is rebuilt.
  s.content->addWidget(show_hide_row(card, "settings.file_ext", data::show_file_ext(app.pref("show_file_ext")),
                                     [owner](bool show) {
                                       if (owner) owner->settings().set_show_file_ext(show);
                                     }));

  // The label side of this row is two lines, the name and its hint, stacked in one widget so that
  // choice_row can centre the pills against both.
  auto* label = new QWidget(card);
  QVBoxLayout* stack = column_of(label, 2);
  stack->addWidget(text_label(label, ui::trq("settings.copy_scope"), TextSize::label, &Palette::ink));
  stack->addWidget(text_label(label, ui::trq("settings.copy_scope_hint"), TextSize::note, &Palette::ink_faint));
  // The scope is read from the shell but changed through the settings; drawn_from compares the
  // shell's value, so a change moves the current mark at the next render.
  const CopyScope scope = app.shell().copy_scope();
  auto pick = [owner](CopyScope to) {
    return [owner, to] {
      if (owner) owner->settings().set_copy_scope(to);
    };
  };
  s.content->addWidget(choice_row(
      card, label,
      segmented(card, {{"copy-sentence", ui::trq("settings.copy_scope_sentence"), scope == CopyScope::sentence, pick(CopyScope::sentence)},
                 {"copy-paragraph", ui::trq("settings.copy_scope_paragraph"), scope == CopyScope::paragraph,
                  pick(CopyScope::paragraph)},
                 {"copy-card", ui::trq("settings.copy_scope_card"), scope == CopyScope::card, pick(CopyScope::card)}})));
  return s.widget;
}

// The pill texts of a prose row: its steps read as small to larger, tight to loose, narrow to wide.
const char* step_key(const char* row_key, std::size_t index) {
  const std::string_view row(row_key);
  // The last name serves every higher index: a fourth line spacing would read as loose again, so a
  // longer list of steps needs its own names here.
  if (row == "settings.prose_leading") return index == 0 ? "settings.step_tight" : index == 1 ? "settings.step_normal" : "settings.step_loose";
  if (row == "settings.prose_size") {
    static constexpr const char* kSize[] = {"settings.step_small", "settings.step_normal", "settings.step_large"};
    // Only the size row has four names; the test on the index also keeps the read inside the three
    // entries of the array.
    return index < 3 ? kSize[index] : "settings.step_xlarge";
  }
  // Any key other than the two above gets the width names, so a new kind of row must be given its
  // own branch.
  return index == 0 ? "settings.step_narrow" : index == 1 ? "settings.step_normal" : "settings.step_wide";
}

// One prose row: a pill per step ("prose<base + index>"); a click hands the layout with this field
// set to the step to the shell, which ignores a layout that changes nothing.
template <std::size_t N>
QWidget* prose_row(QWidget* parent, const App& app, QPointer<App> owner, const char* key, const std::array<float, N>& steps,
                   int base, float ProseLayout::*field) {
  std::vector<Pill> pills;
  const float now = app.shell().look().prose.*field;
  for (std::size_t i = 0; i < N; ++i) {
    const float step = steps[i];
    // The base keeps the ids of the three rows apart: 0 gives prose0, prose1 and so on, 10 starts
    // at prose10 and 20 at prose20. A row of more than ten steps would run into the ids of the
    // next.
    pills.push_back({QString("prose%1").arg(base + static_cast<int>(i)), ui::trq(step_key(key, i)),
                     std::fabs(now - step) < 1.1920929e-7f, [owner, field, step] {
                       if (!owner) return;
                       // The layout is read at the click, not when the pill was built, so that a
                       // change made to another field in between is kept and not written back to
                       // its old value.
                       ProseLayout layout = owner->shell().look().prose;
                       layout.*field = step;
                       owner->shell().set_prose(layout);
                     }});
  }
  return choice_row(parent, text_label(parent, ui::trq(key), TextSize::label, &Palette::ink), segmented(parent, pills));
}

// The text-font row: the chosen font's name on a button that opens the font menu below it, and
// under it, while the font list says no font can be picked, why.
QWidget* prose_font_row(QWidget* parent, const App& app, QPointer<App> owner) {
  const std::optional<Fallible<std::vector<FontRow>>>& list = app.settings().state().paper.font_list;
  // Two levels are told apart: an empty optional means no list has been read yet, and a list
  // holding an error means the reading failed.
  const paper::FontListRead read = !list ? paper::FontListRead::absent
                                   : !*list ? paper::FontListRead::failed
                                            : paper::FontListRead::loaded;
  auto* block = new QWidget(parent);
  QVBoxLayout* column = column_of(block, 2);
  // Points into the settings' state and is used only while the row is built; the click handler
  // does not capture it. It is null unless the list was loaded.
  const std::vector<FontRow>* fonts = read == paper::FontListRead::loaded ? &list->value() : nullptr;
  auto* pick = new QLabel(ui::qs(paper::prose_font_label(selected_prose_family(app.prefs()), fonts) + " \u25be"), block);
  pick->setObjectName("prose-font-pick");
  pick->setTextFormat(Qt::PlainText);
  pick->setCursor(Qt::PointingHandCursor);
  ui::set_role(pick, "settings-font-pick");
  // The label is deleted with the body at a rebuild, so the handler watches it through a QPointer
  // instead of holding a bare pointer.
  QPointer<QLabel> anchor(pick);
  ui::keyboard_button(pick, pick->text(), true, [owner, anchor] {
    if (!owner || !anchor) return;
    // The menu hangs from the button, where the click was.
    const QPoint at = anchor->mapTo(anchor->window(), QPoint(0, anchor->height() / 2));
    owner->shell().open_prose_font_menu(static_cast<float>(at.x()), static_cast<float>(at.y()));
  });
  column->addWidget(choice_row(block, text_label(block, ui::trq("settings.prose_font"), TextSize::label, &Palette::ink), pick));
  // A missing or failed list is passed as an empty one; `read` tells those cases from a loaded
  // list that has no fonts.
  if (const std::optional<std::string_view> hint = paper::prose_font_hint(read, fonts ? *fonts : std::vector<FontRow>{})) {
    QLabel* line = text_label(block, ui::trq(*hint), TextSize::note, &Palette::ink_faint, true);
    line->setObjectName("prose-font-hint");
    column->addWidget(line);
  }
  return block;
}

QWidget* writing_section(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal) {
  Section s = section(parent, ui::trq("settings.section_writing"), 14);
  QWidget* card = s.content->parentWidget();
  s.content->addWidget(prose_font_row(card, app, owner));
  s.content->addWidget(prose_row(card, app, owner, "settings.prose_size", kProseSizes, 0, &ProseLayout::font_size));
  s.content->addWidget(prose_row(card, app, owner, "settings.prose_leading", kProseLineHeights, 10, &ProseLayout::line_height));
  s.content->addWidget(prose_row(card, app, owner, "settings.prose_width", kProseWidths, 20, &ProseLayout::max_width));

  // One value sets both the Show and Hide pills and whether the sample below is ruled, so the two
  // agree.
  const bool ruled = app.shell().look().show_rule_lines;
  auto* rules = new QWidget(card);
  QVBoxLayout* rules_column = column_of(rules, 2);
  rules_column->addWidget(show_hide_row(rules, "settings.rule_lines", ruled, [owner](bool show) {
    if (owner) owner->shell().set_show_rule_lines(show);
  }));
  rules_column->addWidget(text_label(rules, ui::trq("settings.rule_lines_hint"), TextSize::note, &Palette::ink_faint, true));
  s.content->addWidget(rules);

  // The quote follows the language of the interface. The page compares quotes::today() before
  // keeping a body, so a window left open into the next day gets a new sample at its next render.
  const quotes::Quote quote = quotes::pick(i18n::EN.load() ? quotes::kProseEn : quotes::kProseZh);
  auto* box = new QFrame(card);
  box->setObjectName("settings-sample-box");
  auto* inner = new QVBoxLayout(box);
  inner->setContentsMargins(14, 14, 14, 14);
  inner->setSpacing(6);
  const ProseLayout& prose = app.shell().look().prose;
  // Stays empty while the rules are hidden, which makes the sample skip them and drop their
  // overhang. Otherwise the theme's rule colour is used with the opacity the editor derives for
  // it.
  std::optional<QColor> rule_colour;
  if (ruled) {
    rule_colour = ui::qcolor(pal.rule.with_alpha(editor::rule_alpha(pal.rule.a)));
  }
  // The sample is at most half as wide as the prose column, cut to whole pixels: a column of 720
  // gives 360. The chosen text size arrives through the shell's prose font, while the line height
  // is passed apart from it.
  auto* sample = new ProseSample(box, ui::qs(quote.sentence), app.shell().prose_text_font(), prose.line_height,
                                 static_cast<int>(prose.max_width / 2), rule_colour);
  QPalette colours = sample->palette();
  colours.setColor(QPalette::WindowText, ui::qcolor(pal.ink));
  sample->setPalette(colours);
  inner->addWidget(sample);
  // A quote without a source gets no line at all, not a prefix with nothing after it.
  if (!quote.source.empty()) {
    QLabel* source = text_label(box, ui::trq("quote.source_prefix") + ui::qs(quote.source), TextSize::note, &Palette::ink_faint, true);
    source->setObjectName("settings-sample-source");
    inner->addWidget(source);
  }
  s.content->addWidget(box);
  return s.widget;
}

}  // namespace

// Only the writing section is handed the palette, because its sample is painted by hand; the
// others take their colours from style roles and named inks. Each section reads the state once
// while it is built, so a later change shows only when the page calls this again.
QWidget* look_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal) {
  auto* body = new QWidget(parent);
  QVBoxLayout* column = column_of(body, 20);
  column->addWidget(theme_section(body, app, owner));
  column->addWidget(interface_section(body, app, owner));
  column->addWidget(writing_section(body, app, owner, pal));
  column->addWidget(typeset_section(body, app, owner));
  return body;
}

}  // namespace tessomar_desktop::settings_view
