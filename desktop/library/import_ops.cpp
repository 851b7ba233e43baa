// Importing outside files and folders into the open project: the project is closed while the
// companion's streamed import runs, and reopened once it ends, whatever the end.

#include <QTimer>

#include "common/fs.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/import_counts.h"
#include "desktop/library/lifecycle_busy.h"
#include "desktop/library/stream_pump.h"
#include "desktop/library/system_pickers.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

namespace {

namespace strict_json = tessomar_common::strict_json;

// The folder card the import goes into: the selected card when it is a folder of the list.
std::optional<std::string> target_folder(const App& app) {
  if (!app.cards.selected_id) return std::nullopt;
  const Card* selected = app.session().card(*app.cards.selected_id);
  if (selected == nullptr || selected->kind != tessomar_project::NodeKind::folder) return std::nullopt;
  return selected->id;
}

void end_import(App& app) {
  app.lifecycle.import_job.reset();
  app.lifecycle.import_busy = false;
  app.lifecycle.import_target.reset();
}

// The project comes back after the import unless another one is open or opening by then.
void reopen_after_import(App& app, const std::string& root) {
  if (!app.session().project() && !app.session().state().opening_path) app.session().open_project_async(root, AfterOpen::stay());
}

// The one toast of an import that ended well, and the result dialog when any record explains itself.
void report_finished_import(App& app) {
  const std::vector<ImportItem>& items = app.lifecycle.import_items;
  if (items.empty() && app.lifecycle.import_item_events > 0) {
    app.flash(i18n::trf("toast.import_done_no_detail", {{"n", std::to_string(app.lifecycle.import_item_events)}}));
    return;
  }
  switch (library::import_outcome(items)) {
    case library::ImportOutcome::all_skipped: app.flash(i18n::tr("toast.import_all_skipped")); break;
    case library::ImportOutcome::folders_only: app.flash(i18n::tr("toast.import_folder_only")); break;
    case library::ImportOutcome::summary: {
      const library::ImportCounts c = library::import_counts(items);
      app.flash(i18n::trf("toast.import_summary", {{"total", std::to_string(c.total)},
                                                   {"imported", std::to_string(c.imported)},
                                                   {"converted", std::to_string(c.converted)},
                                                   {"skipped", std::to_string(c.skipped)}}));
      break;
    }
  }
  if (library::noted_items(items).count > 0) {
    app.studio.overlay = StudioOverlay::import_result;
    app.lifecycle.import_result_scroll = {app.lifecycle.import_result_scroll.request + 1, 0};
  }
}

}  // namespace

void App::open_import_picker() {
  if (lifecycle.import_busy) return;
  if (lifecycle.storage_migrating) {
    flash(i18n::tr("toast.migrating_storage"));
    return;
  }
  if (!ensure_saved()) return;
  const std::optional<std::string> folder_id = target_folder(*this);
  if (!session().project()) return;
  if (std::optional<std::string_view> refusal = library::folder_busy(*this, session().state().project_path)) {
    flash(i18n::tr(*refusal));
    return;
  }
  const std::string root = session().state().project_path;
  lifecycle.import_busy = true;
  notify();
  QPointer<App> self(this);
  QTimer::singleShot(0, this, [self, root, folder_id] {
    if (!self) return;
    const PathsPicker& pick =
        self->lifecycle.pick_import_paths ? self->lifecycle.pick_import_paths : library::system_import_picker;
    std::optional<std::vector<std::string>> paths = pick(self->window_handle);
    if (!self) return;
    App& app = *self;
    if (!paths || paths->empty()) {
      app.lifecycle.import_busy = false;
      app.notify();
      return;
    }
    if (app.session().project() && tessomar_common::same_components(app.session().state().project_path, root)) {
      app.start_import(root, folder_id, *paths);
      return;
    }
    app.lifecycle.import_busy = false;
    app.flash(i18n::tr("toast.import_project_switched"));
    app.notify();
  });
}

void App::start_import(const std::string& root, const std::optional<std::string>& folder_id,
                       const std::vector<std::string>& paths) {
  session().unload();
  lifecycle.import_target = tessomar_common::utf8::lossy(tessomar_common::canon_path(root).native());
  lifecycle.import_item_events = 0;
  lifecycle.import_cancel_requested = false;
  lifecycle.import_items.clear();
  jobs::Args args{"--project", root, "--json", "import", "--progress"};
  if (folder_id) {
    args.push_back("--to");
    args.push_back(*folder_id);
  }
  // The chosen paths come after every flag; a path the picker answers is absolute, so none reads
  // as an option.
  args.insert(args.end(), paths.begin(), paths.end());
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  std::optional<jobs::StreamJob> job = jobs::spawn_stream_in(args, std::nullopt, std::move(sender));
  if (!job) {
    lifecycle.import_busy = false;
    lifecycle.import_target.reset();
    flash_err(i18n::tr("toast.import_process_failed"));
    session().open_project_async(root, AfterOpen::stay());
    notify();
    return;
  }
  lifecycle.import_job = std::move(job->job);
  notify();
  pump_stream(*this, std::move(receiver), [root](App& app, std::optional<jobs::StreamEvent> event) {
    return app.apply_import_event(std::move(event), root);
  });
}

bool App::apply_import_event(std::optional<jobs::StreamEvent> event, const std::string& root) {
  if (!event) {
    end_import(*this);
    reopen_after_import(*this, root);
    notify();
    return true;
  }
  if (event->kind == jobs::StreamEvent::Kind::Line) {
    tessomar_common::Result<strict_json::Value> line = strict_json::parse(event->text);
    if (!line || line->kind != strict_json::Kind::object) return false;
    const strict_json::Value* kind = line->find("event");
    if (kind == nullptr || !kind->is_string()) return false;
    if (kind->text == "item") {
      lifecycle.import_item_events += 1;
      notify();
    } else if (kind->text == "done") {
      if (const strict_json::Value* items = line->find("items")) {
        auto read = tessomar_project::model::read_import_items(*items);
        lifecycle.import_items = read ? std::move(*read) : std::vector<ImportItem>{};
      }
    }
    return false;
  }
  end_import(*this);
  if (lifecycle.import_cancel_requested) {
    flash(i18n::tr("toast.import_cancelled"));
  } else if (event->ok) {
    report_finished_import(*this);
  } else {
    flash_err(i18n::tr("toast.import_process_failed"));
  }
  reopen_after_import(*this, root);
  notify();
  return true;
}

void App::cancel_import() {
  if (!lifecycle.import_job) return;
  lifecycle.import_cancel_requested = true;
  (void)lifecycle.import_job->cancel_and_reap();
  notify();
}

void App::close_import_result() {
  if (studio.overlay != StudioOverlay::import_result) return;
  studio.overlay = StudioOverlay::none;
  notify();
}

}  // namespace tessomar_desktop
