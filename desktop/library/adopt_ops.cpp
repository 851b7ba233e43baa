// Adopting a plain folder as a project: the confirmation the dry run fills, the companion's
// streamed run with its progress, and its cancel, after which the companion puts the folder back
// as it was.

#include "common/strict_json.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/lifecycle_busy.h"
#include "desktop/library/stream_pump.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

namespace {

namespace strict_json = tessomar_common::strict_json;

// A count of a progress line: a non-negative whole number, else nothing.
std::optional<std::uint64_t> count_of(const strict_json::Value& line, std::string_view key) {
  const strict_json::Value* value = line.find(key);
  if (value == nullptr || value->kind != strict_json::Kind::unsigned_integer) return std::nullopt;
  return value->unsigned_integer;
}

}  // namespace

void App::open_init_confirm(const std::string& path, const session::Precheck& precheck) {
  // Adopting runs with --force, which would write a new tree record over the one the project keeps:
  // a folder that already is a project is opened instead, and the open road tells what is wrong
  // with it when it does not open.
  if (precheck.already_project) {
    session().open_project_async(path, AfterOpen::studio());
    return;
  }
  lifecycle.init_confirm = InitConfirm{path, precheck};
  notify();
}

void App::close_init_confirm() {
  if (!lifecycle.init_confirm) return;
  lifecycle.init_confirm.reset();
  notify();
}

void App::confirm_init_project() {
  if (!lifecycle.init_confirm) return;
  InitConfirm confirm = std::move(*lifecycle.init_confirm);
  lifecycle.init_confirm.reset();
  if (std::optional<std::string_view> refusal = library::folder_busy(*this, confirm.path)) {
    flash(i18n::tr(*refusal));
    notify();
    return;
  }
  lifecycle.init_progress = InitProgress{confirm.path, 0, confirm.precheck.files, false};
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  std::optional<jobs::StreamJob> job =
      jobs::spawn_stream_in({"--json", "init", confirm.path, "--progress", "--force"}, std::nullopt, std::move(sender));
  if (!job) {
    lifecycle.init_progress.reset();
    flash_err(i18n::tr("toast.init_process_failed"));
    notify();
    return;
  }
  lifecycle.init_job = std::move(job->job);
  notify();
  pump_stream(*this, std::move(receiver), [folder = confirm.path](App& app, std::optional<jobs::StreamEvent> event) {
    return app.apply_init_event(std::move(event), folder);
  });
}

void App::cancel_init_project() {
  if (lifecycle.init_progress) lifecycle.init_progress->cancelled = true;
  if (lifecycle.init_job) {
    (void)lifecycle.init_job->cancel_and_reap();
    lifecycle.init_job.reset();
  }
  notify();
}

bool App::apply_init_event(std::optional<jobs::StreamEvent> event, const std::string& folder) {
  if (!event) {
    lifecycle.init_job.reset();
    lifecycle.init_progress.reset();
    notify();
    return true;
  }
  if (event->kind == jobs::StreamEvent::Kind::Line) {
    tessomar_common::Result<strict_json::Value> line = strict_json::parse(event->text);
    if (!line || !lifecycle.init_progress) return false;
    const strict_json::Value* kind = line->kind == strict_json::Kind::object ? line->find("event") : nullptr;
    if (kind != nullptr && kind->is_string()) {
      if (kind->text == "card") {
        if (std::optional<std::uint64_t> done = count_of(*line, "done")) lifecycle.init_progress->done = *done;
      } else if (kind->text == "scanned") {
        if (std::optional<std::uint64_t> total = count_of(*line, "total")) lifecycle.init_progress->total = *total;
      }
    }
    notify();
    return false;
  }
  const bool cancelled = lifecycle.init_progress && lifecycle.init_progress->cancelled;
  lifecycle.init_job.reset();
  lifecycle.init_progress.reset();
  if (cancelled) {
    flash(i18n::tr("toast.init_cancelled"));
  } else if (event->ok) {
    refresh_home();
    session().open_project_async(folder, AfterOpen::studio());
  } else {
    flash_err(i18n::tr("toast.init_process_failed"));
  }
  notify();
  return true;
}

}  // namespace tessomar_desktop
