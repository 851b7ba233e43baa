// The open road: every way of opening a project folder ends in `open_project_async`, which refuses
// while a long action holds the library or that folder, and in `spawn_open`, which loads on the
// background executor. The result is applied by `finish_open` only while no newer open, cancel or
// move of the projects folder has made it stale.

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/load.h"
#include "desktop/session/marker.h"

namespace tessomar_desktop {

namespace fs = std::filesystem;

namespace {

// The refusal that a running long action gives an open of `path`; none when the open may go on.
std::optional<std::string_view> open_refusal(const App& app, const std::string& path) {
  if (app.lifecycle.storage_migrating) return "toast.migrating_storage";
  if (app.lifecycle.import_busy) return "toast.import_in_progress";
  if (app.library.batch_running) return "batch.running";
  // Resolving the folder asks the disk while the read of the project waits to start; only the long
  // actions below need it, and mostly none of them runs.
  if (app.rooms.recycling_shells.empty() && !app.lifecycle.deinit_target && !app.lifecycle.import_target) {
    return std::nullopt;
  }
  const fs::path canonical = tessomar_common::canon_path(path);
  if (app.rooms.recycling_shells.count(tessomar_common::utf8::lossy(canonical.native())) != 0) {
    return "toast.shell_recycling";
  }
  if (app.lifecycle.deinit_target && tessomar_common::same_components(*app.lifecycle.deinit_target, canonical)) {
    return "toast.deinit_in_progress";
  }
  if (app.lifecycle.import_target && tessomar_common::same_components(*app.lifecycle.import_target, canonical)) {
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

}  // namespace

void App::open_project_async(const std::string& path, const AfterOpen& after) {
  if (std::optional<std::string_view> key = open_refusal(*this, path)) {
    flash(i18n::tr(*key));
    return;
  }
  if (!ensure_saved()) return;
  const bool same = session.opening_path && tessomar_common::same_components(*session.opening_path, path) &&
                    after.kind == AfterOpen::Kind::studio;
  spawn_open(path, after, same, [path, prefs = pref_reader] { return session::load_folder(path, prefs); });
}

void App::spawn_open(const std::string& path, const AfterOpen& after, bool same, ProjectLoader loader) {
  if (after.kind != AfterOpen::Kind::stay) shell.screen = Screen::studio;
  if (same) {
    notify();
    return;
  }
  const Generation gen = ++session.open_generation;
  session.opening_path = path;
  notify();
  run_in_background(std::move(loader), [gen, after](App& app, OpenOutcome outcome) {
    app.finish_open(gen, std::move(outcome), after);
  });
}

void App::finish_open(Generation gen, OpenOutcome outcome, const AfterOpen& after) {
  if (gen != session.open_generation) return;
  session::clear_marker_if_ours();
  session.opening_path.reset();
  if (lifecycle.storage_migrating) {
    notify();
    return;
  }
  if (const auto* error = std::get_if<std::string>(&outcome)) {
    flash_err(i18n::trf("toast.open_project_failed", {{"e", *error}}));
    notify();
    return;
  }
  // The editor may have changed while the project was read.
  if (!ensure_saved()) {
    notify();
    return;
  }
  install_project(std::get<LoadedProject>(std::move(outcome)));
  if (after.kind == AfterOpen::Kind::card && card(after.card_id) && select(after.card_id)) {
    jump_to_hit(*this, after.needle);
  }
  notify();
}

void App::cancel_open() {
  session.open_generation += 1;
  session.opening_path.reset();
  shell.screen = Screen::home;
  session::clear_marker_if_ours();
  notify();
}

}  // namespace tessomar_desktop
