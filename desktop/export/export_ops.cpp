// The export dialog, the write probe of the export folder and the export's launch; and which part
// of the project is the work.

#include <QPointer>
#include <QTimer>

#include <mutex>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/app/export_folder.h"
#include "desktop/app/choices.h"
#include "desktop/cards/cards.h"
#include "desktop/export/overlays.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/font_register.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"

namespace tessomar_desktop::exports {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The folder probe is looked for this often, and at most this many times (8 s) before the folder
// counts as not answering.
constexpr int kProbeStepMs = 80;
constexpr int kProbeLooks = 100;
// A folder that did not answer is refused without a new probe for this long.
constexpr auto kHungFor = 300s;
constexpr auto kExportLimit = 300s;

}  // namespace

// The probe's answer (nothing when the folder takes a file, else why not), written once by its
// thread and taken by the waiting side.
struct ProbeSlot {
  std::mutex mutex;
  std::optional<Fallible<void>> answer;
};

std::string Exports::card_label(const std::string& id) const {
  const Card* card = app().session().card(id);
  const std::string_view title = card ? tessomar_common::utf8::trim(card->title) : std::string_view();
  return title.empty() ? std::string(i18n::tr("work.untitled")) : std::string(title);
}

std::optional<std::string> Exports::export_candidate() const {
  const App& a = app();
  // What is on screen is what goes: the card in the editor, the node the stitch view is narrowed to
  // (none while it shows the whole book), the card chosen on the wall.
  const StudioMode mode = a.frame().state().mode;
  const std::optional<std::string>& id = mode == StudioMode::body     ? a.save().state().editing_id
                                         : mode == StudioMode::stitch ? state_.preview.book_scope_id
                                                                      : a.cards().state().selected_id;
  if (!id || a.session().card(*id) == nullptr) return std::nullopt;
  return id;
}

fs::path Exports::export_destination() const {
  return state_.dialog.dir_once ? fs::path(*state_.dialog.dir_once) : export_folder::current();
}

void Exports::open_export(const std::optional<std::string>& target) {
  App& a = app();
  if (a.shell().window_dialog_open()) {
    a.flash(i18n::tr("paper.busy_modal"));
    return;
  }
  a.shell().close_card_menu();
  a.shell().close_status_menu();
  a.shell().close_switcher();
  ExportState& e = state_.dialog;
  e.scope_id = target ? target : export_candidate();
  e.format = kPdfFormat;
  e.template_name = state_.preview.book_template;
  e.more_open = false;
  e.dir_once.reset();
  // The settings read the author's styles afresh as the dialog opens: it draws the styles held now
  // and redraws when the new list lands.
  a.frame().open_overlay(kExportDialog);
}

void Exports::set_export_format(std::uint8_t format) {
  if (std::size_t{format} >= kExportFormats.size()) return;
  state_.dialog.format = format;
  app().notify();
}

void Exports::set_export_scope(const std::optional<std::string>& id) {
  state_.dialog.scope_id = id;
  app().notify();
}

void Exports::set_export_layout(const std::string& slug) {
  state_.dialog.template_name = slug;
  app().notify();
}

void Exports::toggle_export_more() {
  state_.dialog.more_open = !state_.dialog.more_open;
  app().notify();
}

void Exports::dismiss_export() {
  // An export still checking its folder must not start once its dialog is gone.
  state_.dialog.generation += 1;
  app().frame().close_overlay_return_keyboard();
}

std::string Exports::prose_font() const { return installed_family(app().shell().prose_family().toStdString()); }

void Exports::do_export() {
  App& a = app();
  ExportState& e = state_.dialog;
  if (e.running) {
    a.flash(i18n::tr("toast.export_running"));
    return;
  }
  const tessomar_project::Project* project = a.session().project();
  if (project == nullptr) return;
  ExportJob job{.project_id = project->id(),
                .root = project->root(),
                .work_title = project->title(),
                .destination = export_destination(),
                .layout = e.template_name,
                .scope = e.scope_id,
                .scope_title = {},
                .format = e.format,
                .prose_font = prose_font()};
  if (job.scope) {
    if (const Card* card = a.session().card(*job.scope)) job.scope_title = std::string(tessomar_common::utf8::trim(card->title));
  }
  if (e.dir_hung && fs::path(e.dir_hung->first) == job.destination && std::chrono::steady_clock::now() - e.dir_hung->second < kHungFor) {
    a.flash_err(i18n::trf("toast.export_dir_hang", {{"path", job.destination.string()}}));
    return;
  }
  e.running = true;
  a.notify();

  // The probe may block for good on a folder of an unplugged drive: it gets a thread of its own
  // that nothing waits on here, holding only its copy of the folder and the slot.
  auto slot = std::make_shared<ProbeSlot>();
  start_own_thread([probe = folder_probe, folder = job.destination, slot] {
    Fallible<void> answer = probe(folder);
    const std::lock_guard lock(slot->mutex);
    slot->answer = std::move(answer);
  });
  look_for_probe(std::move(slot), std::move(job), e.generation, kProbeLooks);
}

void Exports::look_for_probe(std::shared_ptr<ProbeSlot> slot, ExportJob job, Generation generation, int looks_left) {
  QPointer<App> owner(&app());
  const auto look = [owner, slot = std::move(slot), job = std::move(job), generation, looks_left]() mutable {
    if (!owner) return;
    std::optional<Fallible<void>> answer;
    {
      const std::lock_guard lock(slot->mutex);
      answer = std::exchange(slot->answer, std::nullopt);
    }
    if (!answer && looks_left > 1) {
      owner->exports().look_for_probe(std::move(slot), std::move(job), generation, looks_left - 1);
      return;
    }
    owner->exports().probe_answered(std::move(job), generation, std::move(answer));
  };
  if (probe_timer) {
    probe_timer(kProbeStepMs, std::move(look));
  } else {
    QTimer::singleShot(kProbeStepMs, &app(), std::move(look));
  }
}

void Exports::probe_answered(ExportJob job, Generation generation, std::optional<Fallible<void>> answer) {
  App& a = app();
  ExportState& e = state_.dialog;
  e.running = false;
  if (e.generation != generation) {
    a.notify();
    return;
  }
  if (!answer) {
    e.dir_hung = std::pair{job.destination.string(), std::chrono::steady_clock::now()};
    a.flash_err(i18n::trf("toast.export_dir_hang", {{"path", job.destination.string()}}));
  } else if (!*answer) {
    a.flash_err(i18n::trf("toast.export_dir_bad", {{"path", job.destination.string()}, {"e", answer->error().message}}));
  } else {
    launch_export(std::move(job));
  }
  a.notify();
}

void Exports::launch_export(ExportJob job) {
  App& a = app();
  const tessomar_project::Project* project = a.session().project();
  if (project == nullptr || project->id() != job.project_id) {
    a.flash(i18n::tr("toast.export_project_changed"));
    return;
  }
  if (!a.save().ensure_saved()) return;
  if (job.scope && a.session().card(*job.scope) == nullptr) {
    state_.dialog.scope_id.reset();
    a.flash_err(i18n::tr("toast.export_scope_gone"));
    return;
  }
  const jobs::Args args = export_args(job, export_title(job, i18n::tr("work.untitled")));
  // The export goes on in the background; the author goes back to the text, at their caret.
  a.frame().close_overlay_return_keyboard();
  state_.dialog.running = true;
  a.flash(i18n::tr("toast.export_started"));
  // After the start's toast, so that a layout choice that cannot be stored is what the author reads.
  if (job.format == kPdfFormat && job.layout != state_.preview.book_template) {
    state_.preview.book_template = job.layout;
    store_choice(a, "pdf_template", job.layout);
    book_changed();
  }
  a.notify();
  a.run_in_background(
      [args]() -> Fallible<std::optional<jobs::ExportLanding>> {
        Fallible<std::string> output = jobs::capture(args, {.limit = kExportLimit});
        if (!output) return std::move(output).error();
        return jobs::last_landing(output.value());
      },
      [format = job.format, folder = job.destination](App& app, Fallible<std::optional<jobs::ExportLanding>> result) {
        app.exports().finish_export(format, folder, std::move(result));
      });
}

void Exports::finish_export(std::uint8_t format, const fs::path& folder, Fallible<std::optional<jobs::ExportLanding>> result) {
  App& a = app();
  state_.dialog.running = false;
  if (!result) {
    a.flash_err(i18n::trf(kExportFormats[format].failed_key, {{"e", result.error().message}}));
  } else if (!result.value()) {
    a.flash(i18n::trf("toast.export_no_path", {{"dir", folder.string()}}));
  } else {
    const jobs::ExportLanding& landing = *result.value();
    a.flash(export_message(format, landing));
    open_exported_file(landing.path, folder);
  }
  a.notify();
}

// ---- The work ---------------------------------------------------------------------------------

void Exports::set_as_work(const std::string& id) {
  App& a = app();
  tessomar_project::Project* project = a.session().project();
  if (project == nullptr) return;
  const bool unset = a.cards().state().work_root_id == id;
  if (tessomar_common::Status set = project->set_work_root(unset ? std::nullopt : std::optional<std::string>(id)); !set) {
    a.flash_err(i18n::trf("toast.work_set_failed", {{"e", i18n::error_text(set.error())}}));
    return;
  }
  a.cards().set_work_root(project->work_root());
  book_changed();
  if (unset) {
    a.flash(i18n::tr("toast.work_unset"));
  } else {
    const Card* card = a.session().card(id);
    a.flash(i18n::trf("toast.work_set", {{"t", card ? card->title : std::string()}}));
  }
  a.notify();
}

void Exports::clear_work() {
  App& a = app();
  tessomar_project::Project* project = a.session().project();
  if (project == nullptr || !a.cards().state().work_root_id) return;
  if (tessomar_common::Status set = project->set_work_root(std::nullopt); !set) {
    a.flash_err(i18n::trf("toast.work_reset_failed", {{"e", i18n::error_text(set.error())}}));
    return;
  }
  a.cards().set_work_root(std::nullopt);
  book_changed();
  a.flash(i18n::tr("toast.work_reset_ok"));
  a.notify();
}

}  // namespace tessomar_desktop::exports
