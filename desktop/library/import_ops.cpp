// Importing outside files and folders into the open project: the project is closed while the
// companion's streamed import runs, and reopened once it ends, whatever the end.

#include <QTimer>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/import_counts.h"
#include "desktop/library/library.h"
#include "desktop/library/overlays.h"
#include "desktop/library/stream_lines.h"
#include "desktop/app/stream_pump.h"
#include "desktop/frame/frame.h"
#include "desktop/library/system_pickers.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::library {

namespace {

// The folder card the import goes into: the selected card when it is a folder of the list.
std::optional<std::string> target_folder(const App& app) {
  // No selection, an id without a card and a card that is not a folder all give no target; the
  // import then runs without `--to`.
  if (!app.cards().state().selected_id) return std::nullopt;
  const Card* selected = app.session().card(*app.cards().state().selected_id);
  if (selected == nullptr || selected->kind != tessomar_project::NodeKind::folder) return std::nullopt;
  return selected->id;
}

// The project comes back after the import unless another one is open or opening by then.
void reopen_after_import(App& app, const std::string& root) {
  if (!app.session().project() && !app.session().state().opening_path) app.session().open_project_async(root, AfterOpen::stay());
}

}  // namespace

void Library::end_import() {
  // The records, the event count and the cancel flag stay as they are, because apply_import_event
  // and report_finished_import read them after this call.
  state_.lifecycle.import_job.reset();
  state_.lifecycle.import_busy = false;
  state_.lifecycle.import_target.reset();
  changed();
}

// The one toast of an import that ended well, and the result dialog when any record explains itself.
void Library::report_finished_import() {
  App& a = app();
  LifecycleState& lc = state_.lifecycle;
  const std::vector<ImportItem>& items = lc.import_items;
  // A list that could not be read is told with its fault, never as an import of nothing.
  if (items.empty() && lc.import_items_unreadable) {
    a.flash_err(i18n::trf("toast.import_done_unreadable", {{"n", std::to_string(lc.import_item_events)},
                                                       {"e", i18n::error_text(*lc.import_items_unreadable)}}));
    return;
  }
  // Items were reported along the way but no list of records came, so the number of events is the
  // only figure there is to tell.
  if (items.empty() && lc.import_item_events > 0) {
    a.flash(i18n::trf("toast.import_done_no_detail", {{"n", std::to_string(lc.import_item_events)}}));
    return;
  }
  switch (import_outcome(items)) {
    case ImportOutcome::all_skipped: a.flash(i18n::tr("toast.import_all_skipped")); break;
    case ImportOutcome::folders_only: a.flash(i18n::tr("toast.import_folder_only")); break;
    case ImportOutcome::summary: {
      const ImportCounts c = import_counts(items);
      a.flash(i18n::trf("toast.import_summary", {{"total", std::to_string(c.total)},
                                                 {"imported", std::to_string(c.imported)},
                                                 {"converted", std::to_string(c.converted)},
                                                 {"skipped", std::to_string(c.skipped)}}));
      break;
    }
  }
  // noted_items does not leave folders out, so a folder with a reason opens the dialog even when
  // the toast spoke of folders only.
  if (noted_items(items).count > 0) {
    a.frame().open_overlay(kImportResult);
    // The dialog moves its list only when the request number differs from the one it last applied;
    // the new number with row 0 brings it back to the top.
    lc.import_result_scroll = {lc.import_result_scroll.request + 1, 0};
    changed();
  }
}

void Library::open_import_picker() {
  App& a = app();
  LifecycleState& lc = state_.lifecycle;
  if (lc.import_busy) return;
  if (lc.storage_migrating) {
    a.flash(i18n::tr("toast.migrating_storage"));
    return;
  }
  // start_import unloads the project, so nothing goes on unless this reports the work as saved.
  if (!a.save().ensure_saved()) return;
  const std::optional<std::string> folder_id = target_folder(a);
  if (!a.session().project()) return;
  if (std::optional<std::string_view> refusal = folder_busy(a.session().state().project_path)) {
    a.flash(i18n::tr(*refusal));
    return;
  }
  const std::string root = a.session().state().project_path;
  // Set before the picker is even shown, so that a second call returns at the first test. Each way
  // out has to clear it again: no paths chosen, another project open, a failed start, or
  // end_import.
  lc.import_busy = true;
  changed();
  QPointer<App> self(&a);
  // The picker opens from the event loop after this call has returned. The window can go away
  // before it opens or while it is up, so `self` is tested on both sides before `this` or the app
  // is used.
  QTimer::singleShot(0, &a, [this, self, root, folder_id] {
    if (!self) return;
    // A picker set in `pick_import_paths` takes the place of the system one.
    const PathsPicker& pick = pick_import_paths ? pick_import_paths : system_import_picker;
    std::optional<std::vector<std::string>> paths = pick(self->window());
    if (!self) return;
    App& app = *self;
    if (!paths || paths->empty()) {
      state_.lifecycle.import_busy = false;
      app.library().changed();
      return;
    }
    // The project may have changed while the picker was up. `folder_id` was taken from the project
    // at `root`, so the import starts only if that one is still open.
    if (app.session().project() && tessomar_common::same_components(app.session().state().project_path, root)) {
      start_import(root, folder_id, *paths);
      return;
    }
    state_.lifecycle.import_busy = false;
    app.flash(i18n::tr("toast.import_project_switched"));
    app.library().changed();
  });
}

void Library::start_import(const std::string& root, const std::optional<std::string>& folder_id,
                           const std::vector<std::string>& paths) {
  App& a = app();
  LifecycleState& lc = state_.lifecycle;
  a.session().unload();
  lc.import_target = tessomar_common::utf8::lossy(tessomar_common::canon_path(root).native());
  // What the previous import left is wiped here rather than at its end, so the result dialog can
  // go on showing it until the next import starts.
  lc.import_item_events = 0;
  lc.import_cancel_requested = false;
  lc.import_items.clear();
  lc.import_items_unreadable.reset();
  // With folder f1 and one chosen path /a/b.txt the arguments end up as: --project root --json
  // import --progress --to f1 -- /a/b.txt.
  jobs::Args args{"--project", root, "--json", "import", "--progress"};
  if (folder_id) {
    args.push_back("--to");
    args.push_back(*folder_id);
  }
  // The chosen paths come after every flag and a "--", so that none can read as an option.
  args.push_back("--");
  args.insert(args.end(), paths.begin(), paths.end());
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  Fallible<jobs::StreamJob> job = jobs::stream(args, {}, std::move(sender));
  // With no stream there will be no closing event to tidy up, so this branch does that work
  // itself: it clears the busy state and opens the project that was unloaded above.
  if (!job) {
    lc.import_busy = false;
    lc.import_target.reset();
    a.flash_err(i18n::tr("toast.import_process_failed"));
    a.session().open_project_async(root, AfterOpen::stay());
    changed();
    return;
  }
  // Kept in the state so that cancel_import can reach the running job.
  lc.import_job = std::move(job->job);
  changed();
  pump_stream(a, std::move(receiver), [this, root](App&, std::optional<jobs::StreamEvent> event) {
    return apply_import_event(std::move(event), root);
  });
}

bool Library::apply_import_event(std::optional<jobs::StreamEvent> event, const std::string& root) {
  App& a = app();
  LifecycleState& lc = state_.lifecycle;
  // The stream closed without a final event. The state is cleared and the project reopened just
  // the same, but no toast is shown because the result is not known.
  if (!event) {
    end_import();
    reopen_after_import(a, root);
    changed();
    return true;
  }
  if (event->kind == jobs::StreamEvent::Kind::Line) {
    std::optional<ImportLine> line = read_import_line(event->text);
    // A line that cannot be read as an import line is passed over and the stream goes on; false
    // means that the import has not ended.
    if (!line) return false;
    if (line->event == ImportLine::Event::item) {
      // An item line only raises the running count. The records themselves arrive together in a
      // line that carries `items`, which replaces the whole list and its fault.
      lc.import_item_events += 1;
      changed();
    } else if (line->items) {
      lc.import_items = std::move(*line->items);
      lc.import_items_unreadable = std::move(line->unreadable);
    }
    return false;
  }
  end_import();
  // Tested before `ok`, so an import the user cancelled is told as cancelled however its process
  // ended, and not as a failure.
  if (lc.import_cancel_requested) {
    a.flash(i18n::tr("toast.import_cancelled"));
  } else if (event->ok) {
    report_finished_import();
  } else {
    a.flash_err(i18n::tr("toast.import_process_failed"));
  }
  reopen_after_import(a, root);
  changed();
  return true;
}

void Library::cancel_import() {
  LifecycleState& lc = state_.lifecycle;
  // While the picker is still open there is no job yet, so a cancel does nothing then.
  if (!lc.import_job) return;
  // The flag goes up before the job is stopped, so that the closing event finds it set. The job
  // itself is dropped later, by end_import.
  lc.import_cancel_requested = true;
  (void)lc.import_job->cancel_and_reap();
  changed();
}

void Library::close_import_result() {
  frame::Frame& frame = app().frame();
  // Another overlay may be showing by now, and that one must stay open.
  if (frame.state().overlay != kImportResult) return;
  frame.close_overlay();
}

}  // namespace tessomar_desktop::library
