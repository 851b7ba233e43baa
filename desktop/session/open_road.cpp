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
#include "desktop/components/text_input.h"
#include "desktop/editor/glyph_warm.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/look/font_register.h"
#include "desktop/rooms/rooms.h"
#include "desktop/session/load.h"
#include "desktop/session/marker.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace fs = std::filesystem;

namespace {

// The refusal that a running long action gives an open of `path`; none when the open may go on.
std::optional<std::string_view> open_refusal(const App& app, const std::string& path) {
  if (app.library().state().lifecycle.storage_migrating) return "toast.migrating_storage";
  if (app.library().state().lifecycle.import_busy) return "toast.import_in_progress";
  if (app.library().state().batch_running) return "batch.running";
  // Resolving the folder asks the disk while the read of the project waits to start; only the long
  // actions below need it, and mostly none of them runs.
  if (app.rooms().state().recycling_shells.empty() && !app.library().state().lifecycle.deinit_target && !app.library().state().lifecycle.import_target) {
    return std::nullopt;
  }
  const fs::path canonical = tessomar_common::canon_path(path);
  if (app.rooms().state().recycling_shells.count(tessomar_common::utf8::lossy(canonical.native())) != 0) {
    return "toast.shell_recycling";
  }
  if (app.library().state().lifecycle.deinit_target && tessomar_common::same_components(*app.library().state().lifecycle.deinit_target, canonical)) {
    return "toast.deinit_in_progress";
  }
  if (app.library().state().lifecycle.import_target && tessomar_common::same_components(*app.library().state().lifecycle.import_target, canonical)) {
    return "toast.import_in_progress";
  }
  return std::nullopt;
}

// Moves the editor's caret to the first occurrence of `needle`; an empty or absent needle moves
// nothing.
void jump_to_hit(App& app, const std::string& needle) {
  if (needle.empty()) return;
  const std::string text = app.inputs.editor->text();
  const std::size_t at = text.find(needle);
  if (at == std::string::npos) return;
  app.inputs.editor->move_caret_to_char(tessomar_common::utf8::count_chars(std::string_view(text).substr(0, at)));
}

// An open's result waits while the card is drawn ahead or the window's warm-up runs: done inside
// the pass that shows it, they held the window for several frames in a fresh process.
bool open_held(const App& app) { return app.session.glyph_warm || app.session.warming_up; }

// Lets in the result that waited, once nothing holds it any longer.
void let_held_open_in(App& app) {
  if (open_held(app)) return;
  if (std::function<void()> held = std::exchange(app.session.held_open, {})) held();
}

// Draws the next lines of `warm`, one step per turn, then lets in the result it held. A newer open
// or a cancel ends the steps.
void step_glyph_warm(App& app, std::shared_ptr<editor::GlyphWarm> warm) {
  if (!warm->step(app.session.glyph_turn)) {
    app.session.glyph_warm = warm;
    QTimer::singleShot(0, &app, [&app, warm = std::move(warm)] {
      if (warm == app.session.glyph_warm) step_glyph_warm(app, warm);
    });
    return;
  }
  app.session.glyph_warm.reset();
  let_held_open_in(app);
}

// The width the editor will break the card's lines at. The prose font's advance is a little over a
// whole pixel, so where a line breaks decides the fraction of a pixel each glyph lands on, and the
// font engines keep a glyph apart for each fraction: drawn ahead at another width, most of the
// card's glyphs were drawn again in its first paint. An editor the studio has not yet laid out
// will be as wide as its column, the prose width at most, less the column's margins and the
// scroll bar a card longer than the screen shows.
int editor_text_width(const App& app, int window_width) {
  QPlainTextEdit* plain = app.inputs.editor->plain_editor();
  if (app.inputs.editor->testAttribute(Qt::WA_Resized)) return plain->viewport()->width();
  const QWidget* column = plain;
  while (column != nullptr && column->objectName() != QLatin1String("writing-column")) column = column->parentWidget();
  const QMargins margins = column != nullptr && column->layout() != nullptr ? column->layout()->contentsMargins() : QMargins();
  const int bar = plain->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, plain->verticalScrollBar());
  return std::min(static_cast<int>(app.shell().look().prose.max_width), window_width) - margins.left() - margins.right() - bar;
}

// Drops the early drawing and the result it held: a newer open or a cancel voids both.
void drop_glyph_warm(App& app) {
  app.session.glyph_warm.reset();
  app.session.held_open = {};
}

}  // namespace

void App::open_project_async(const std::string& path, const AfterOpen& after) {
  if (std::optional<std::string_view> key = open_refusal(*this, path)) {
    flash(i18n::tr(*key));
    return;
  }
  if (!ensure_saved()) return;
  const bool same = session.opening_path && tessomar_common::same_components(*session.opening_path, path) &&
                    after.kind == AfterOpen::Kind::studio;
  // The generation this open will take; a same-folder open starts no loader and so hands nothing.
  const Generation gen = session.open_generation + 1;
  QPointer<App> self(this);
  spawn_open(path, after, same, [path, prefs = pref_reader, self, gen] {
    return session::load_folder(path, prefs, [self, gen](std::string text) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, gen, text = std::move(text)]() mutable {
            if (self) self->warm_early_text(gen, std::move(text));
          },
          Qt::QueuedConnection);
    });
  });
}

void App::spawn_open(const std::string& path, const AfterOpen& after, bool same, ProjectLoader loader) {
  if (after.kind != AfterOpen::Kind::stay) shell().show(Screen::studio);
  if (same) {
    notify();
    return;
  }
  const Generation gen = ++session.open_generation;
  drop_glyph_warm(*this);
  session.opening_path = path;
  notify();
  run_in_background(std::move(loader), [gen, after](App& app, OpenOutcome outcome) {
    app.finish_open(gen, std::move(outcome), after);
  });
}

void App::warm_early_text(Generation gen, std::string text) {
  if (gen != session.open_generation || !session.opening_path || session.glyph_warm) return;
  const QSize window = inputs.editor->window()->size();
  if (!session.warmed_glyphs) session.warmed_glyphs = std::make_shared<editor::WarmedGlyphs>();
  step_glyph_warm(*this, std::make_shared<editor::GlyphWarm>(QString::fromStdString(text), shell().prose_text_font(),
                                                             editor_text_width(*this, window.width()), window.height(),
                                                             shell().look().prose.line_slot(),
                                                             *session.warmed_glyphs));
}

void App::warm_up_done() {
  session.warming_up = false;
  let_held_open_in(*this);
}

void App::finish_open(Generation gen, OpenOutcome outcome, const AfterOpen& after) {
  if (gen != session.open_generation) return;
  if (open_held(*this)) {
    auto held = std::make_shared<OpenOutcome>(std::move(outcome));
    session.held_open = [this, gen, held, after] { finish_open(gen, std::move(*held), after); };
    return;
  }
  session::clear_marker_if_ours();
  session.opening_path.reset();
  if (library().state().lifecycle.storage_migrating) {
    notify();
    return;
  }
  if (const auto* error = std::get_if<tessomar_common::Error>(&outcome)) {
    flash_err(i18n::trf("toast.open_project_failed", {{"e", error->message()}}));
    notify();
    return;
  }
  // The editor may have changed while the project was read.
  if (!ensure_saved()) {
    notify();
    return;
  }
  install_project(std::get<LoadedProject>(std::move(outcome)));
  if (after.kind == AfterOpen::Kind::card && card(after.card_id) && studio().select(after.card_id)) {
    jump_to_hit(*this, after.needle);
  }
  notify();
}

void App::cancel_open() {
  session.open_generation += 1;
  drop_glyph_warm(*this);
  session.opening_path.reset();
  shell().show(Screen::home);
  session::clear_marker_if_ours();
  notify();
}

}  // namespace tessomar_desktop
