// Adopting a plain folder as a project: the confirmation the dry run fills, the companion's
// streamed run with its progress, and its cancel, after which the companion puts the folder back
// as it was.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/stream_lines.h"
#include "desktop/app/stream_pump.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::library {

void Library::offer_adoption(const std::string& path, const session::Precheck& precheck) {
  // Adopting runs with --force, which would write a new tree record over the one the project keeps:
  // a folder that already is a project is opened instead, and the open road tells what is wrong
  // with it when it does not open.
  if (precheck.already_project) {
    app().session().open_project_async(path, AfterOpen::studio());
    return;
  }
  state_.lifecycle.init_confirm = InitConfirm{path, precheck};
  changed();
}

void Library::close_init_confirm() {
  if (!state_.lifecycle.init_confirm) return;
  state_.lifecycle.init_confirm.reset();
  changed();
}

void Library::confirm_init_project() {
  App& a = app();
  LifecycleState& lc = state_.lifecycle;
  if (!lc.init_confirm) return;
  InitConfirm confirm = std::move(*lc.init_confirm);
  lc.init_confirm.reset();
  if (std::optional<std::string_view> refusal = folder_busy(confirm.path)) {
    a.flash(i18n::tr(*refusal));
    changed();
    return;
  }
  lc.init_progress = InitProgress{confirm.path, 0, confirm.precheck.files, false};
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  Fallible<jobs::StreamJob> job =
      jobs::stream({"--json", "init", "--progress", "--force", "--", confirm.path}, {}, std::move(sender));
  if (!job) {
    lc.init_progress.reset();
    a.flash_err(i18n::tr("toast.init_process_failed"));
    changed();
    return;
  }
  lc.init_job = std::move(job->job);
  changed();
  pump_stream(a, std::move(receiver), [this, folder = confirm.path](App&, std::optional<jobs::StreamEvent> event) {
    return apply_init_event(std::move(event), folder);
  });
}

void Library::cancel_init_project() {
  LifecycleState& lc = state_.lifecycle;
  if (lc.init_progress) lc.init_progress->cancelled = true;
  if (lc.init_job) {
    (void)lc.init_job->cancel_and_reap();
    lc.init_job.reset();
  }
  changed();
}

bool Library::apply_init_event(std::optional<jobs::StreamEvent> event, const std::string& folder) {
  App& a = app();
  LifecycleState& lc = state_.lifecycle;
  if (!event) {
    lc.init_job.reset();
    lc.init_progress.reset();
    changed();
    return true;
  }
  if (event->kind == jobs::StreamEvent::Kind::Line) {
    const std::optional<InitLine> line = read_init_line(event->text);
    if (!line || !lc.init_progress) return false;
    if (line->done) lc.init_progress->done = *line->done;
    if (line->total) lc.init_progress->total = *line->total;
    changed();
    return false;
  }
  const bool cancelled = lc.init_progress && lc.init_progress->cancelled;
  lc.init_job.reset();
  lc.init_progress.reset();
  if (cancelled) {
    a.flash(i18n::tr("toast.init_cancelled"));
  } else if (event->ok) {
    refresh();
    a.session().open_project_async(folder, AfterOpen::studio());
  } else {
    a.flash_err(i18n::tr("toast.init_process_failed"));
  }
  changed();
  return true;
}

}  // namespace tessomar_desktop::library
