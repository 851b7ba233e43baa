// The open road: every way of opening a project folder ends in `open_project_async`, which refuses
// while a long action holds the library or that folder, and in `spawn_open`, which loads on the
// background executor. The result is applied by `finish_open` only while no newer open, cancel or
// move of the projects folder has made it stale.

#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/components/text_input.h"
#include "desktop/editor/glyph_warm.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/font_register.h"
#include "desktop/pool/work_pool.h"
#include "desktop/session/load.h"
#include "desktop/session/marker.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::session {

namespace {

// Moves the editor's caret to the first occurrence of `needle`; an empty or absent needle moves
// nothing.
void jump_to_hit(App& app, const std::string& needle) {
  if (needle.empty()) return;
  const std::string text = app.editor()->text();
  const std::size_t at = text.find(needle);
  if (at == std::string::npos) return;
  app.editor()->move_caret_to_char(tessomar_common::utf8::count_chars(std::string_view(text).substr(0, at)));
}

// The width the editor will break the card's lines at. The prose font's advance is a little over a
// whole pixel, so where a line breaks decides the fraction of a pixel each glyph lands on, and the
// font engines keep a glyph apart for each fraction: drawn ahead at another width, most of the
// card's glyphs were drawn again in its first paint. An editor the studio has not yet laid out
// will be as wide as its column, the prose width at most, less the column's margins and the
// scroll bar a card longer than the screen shows.
int editor_text_width(const App& app, int window_width) {
  QPlainTextEdit* plain = app.editor()->plain_editor();
  if (app.editor()->testAttribute(Qt::WA_Resized)) return plain->viewport()->width();
  const QWidget* column = plain;
  while (column != nullptr && column->objectName() != QLatin1String("writing-column")) column = column->parentWidget();
  const QMargins margins = column != nullptr && column->layout() != nullptr ? column->layout()->contentsMargins() : QMargins();
  const int bar = plain->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, plain->verticalScrollBar());
  return std::min(static_cast<int>(app.shell().look().prose.max_width), window_width) - margins.left() - margins.right() - bar;
}

}  // namespace

bool Session::held_back(Attempt attempt, const std::string& path) const {
  return app().frame().requests().long_action_refusal(attempt, path).has_value();
}

// An open's result waits while the card is drawn ahead or the window's warm-up runs: done inside
// the pass that shows it, they held the window for several frames in a fresh process.
bool Session::open_held() const { return state_.glyph_warm || state_.warming_up; }

// Lets in the result that waited, once nothing holds it any longer.
void Session::let_held_open_in() {
  if (open_held()) return;
  if (std::function<void()> held = std::exchange(state_.held_open, {})) held();
}

// Draws the next lines of `warm`, one step per turn, then lets in the result it held. A newer open
// or a cancel ends the steps.
void Session::step_glyph_warm(std::shared_ptr<editor::GlyphWarm> warm) {
  if (!warm->step(state_.glyph_turn)) {
    state_.glyph_warm = warm;
    QTimer::singleShot(0, &app(), [this, warm = std::move(warm)] {
      if (warm == state_.glyph_warm) step_glyph_warm(warm);
    });
    return;
  }
  state_.glyph_warm.reset();
  let_held_open_in();
}

// Drops the early drawing and the result it held: a newer open or a cancel voids both.
void Session::drop_glyph_warm() {
  state_.glyph_warm.reset();
  state_.held_open = {};
}

std::optional<std::string> Session::card_at(std::string_view rel_path) const {
  if (!state_.project || rel_path.empty()) return std::nullopt;
  for (const Card& c : state_.list) {
    if (c.kind == tessomar_project::NodeKind::file && state_.project->node_rel_path(c.id) == rel_path) return c.id;
  }
  return std::nullopt;
}

void Session::open_project_async(const std::string& path, const AfterOpen& after) {
  if (std::optional<std::string_view> key = app().frame().requests().long_action_refusal(Attempt::open, path)) {
    app().flash(i18n::tr(*key));
    return;
  }
  if (!app().save_editor()) return;
  const bool same = state_.opening_path && tessomar_common::same_components(*state_.opening_path, path) &&
                    after.kind == AfterOpen::Kind::studio;
  // The generation this open will take; a same-folder open starts no loader and so hands nothing.
  const Generation gen = state_.open_generation + 1;
  // The likely card's text comes ahead of the loaded project, the way the project's answer comes.
  spawn_open(path, after, same, [this, path, prefs = app().prefs(), self = QPointer<App>(&app()), gen] {
    return load_folder(path, prefs, [this, self, gen](std::string text) {
      hand_back(self, [this, gen, text = std::move(text)](App&) mutable { warm_early_text(gen, std::move(text)); });
    });
  });
}

void Session::spawn_open(const std::string& path, const AfterOpen& after, bool same, ProjectLoader loader) {
  if (after.kind != AfterOpen::Kind::stay) app().shell().show(Screen::studio);
  if (same) {
    app().notify();
    return;
  }
  const Generation gen = ++state_.open_generation;
  drop_glyph_warm();
  state_.opening_path = path;
  app().notify();
  app().run_in_background(std::move(loader), [this, gen, after](App&, OpenOutcome outcome) {
    finish_open(gen, std::move(outcome), after);
  });
}

void Session::warm_early_text(Generation gen, std::string text) {
  if (gen != state_.open_generation || !state_.opening_path || state_.glyph_warm) return;
  const App& a = app();
  const QSize window = a.editor()->window()->size();
  if (!state_.warmed_glyphs) state_.warmed_glyphs = std::make_shared<editor::WarmedGlyphs>();
  step_glyph_warm(std::make_shared<editor::GlyphWarm>(QString::fromStdString(text), a.shell().prose_text_font(),
                                                      editor_text_width(a, window.width()), window.height(),
                                                      a.shell().look().prose.line_slot(), *state_.warmed_glyphs));
}

void Session::warm_up_started() { state_.warming_up = true; }

void Session::warm_up_done() {
  state_.warming_up = false;
  let_held_open_in();
}

void Session::finish_open(Generation gen, OpenOutcome outcome, const AfterOpen& after) {
  if (gen != state_.open_generation) return;
  if (open_held()) {
    auto held = std::make_shared<OpenOutcome>(std::move(outcome));
    state_.held_open = [this, gen, held, after] { finish_open(gen, std::move(*held), after); };
    return;
  }
  clear_marker_if_ours();
  const std::string path = std::exchange(state_.opening_path, std::nullopt).value_or(std::string());
  if (held_back(Attempt::install, path)) {
    app().notify();
    return;
  }
  if (const auto* error = std::get_if<tessomar_common::Error>(&outcome)) {
    // The reason in the author's language, down to its cause (a pipe, a giant, a link outside).
    app().flash_err(i18n::trf("toast.open_project_failed", {{"e", i18n::error_text(*error)}}));
    app().notify();
    return;
  }
  // The editor may have changed while the project was read.
  if (!app().save_editor()) {
    app().notify();
    return;
  }
  // The card the open put in the editor (the one last written in).
  const std::optional<std::string> shown = std::get<LoadedProject>(outcome).editing;
  install(std::get<LoadedProject>(std::move(outcome)));
  if (after.kind == AfterOpen::Kind::card && card(after.card_id) && app().frame().requests().open_node(after.card_id)) {
    jump_to_hit(app(), after.needle);
  }
  if (after.kind == AfterOpen::Kind::card_file) {
    // A card handed over that the open already shows is not read and put in a second time: a long
    // one cost its read and its first stretch twice before the author could type.
    const std::optional<std::string> id = card_at(after.card_path);
    if (id && id != shown) app().frame().requests().open_node(*id);
  }
  app().notify();
}

void Session::cancel_open() {
  state_.open_generation += 1;
  drop_glyph_warm();
  state_.opening_path.reset();
  app().shell().show(Screen::home);
  clear_marker_if_ours();
  app().notify();
}

}  // namespace tessomar_desktop::session
