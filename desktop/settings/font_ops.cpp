// The font pack: the list of its fonts with what is installed, and the download of the whole pack
// with its progress, over the companion's `font` commands.

#include <QTimer>

#include <chrono>
#include <utility>

#include "common/process.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/paper_calls.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::settings {

namespace {

using namespace std::chrono_literals;

constexpr auto kFontListLimit = 20s;
constexpr auto kDownloadLimit = 1500s;

}  // namespace

void Settings::refresh_paper_fonts() {
  const Generation generation = ++state_.paper.font_list_generation;
  app().run_in_background(
      [] { return jobs::call(paper::list_fonts_args(), {.limit = kFontListLimit}); },
      [this, generation](App& a, Fallible<jobs::Value> out) {
        PaperState& p = state_.paper;
        if (generation != p.font_list_generation) return;
        const std::optional<Fallible<std::vector<FontRow>>> before = p.font_list;
        if (!out) {
          p.font_list = std::move(out).error();
        } else if (std::optional<std::vector<FontRow>> rows = paper::read_fonts(out.value())) {
          p.font_list = std::move(*rows);
        } else {
          p.font_list = Failure::of(FailureKind::unreadable, i18n::Phrase::of("paper.fonts_unreadable"));
        }
        // The download reads the list again and again; only a count that moved draws the page anew.
        if (p.font_list != before) a.settings().changed();
      });
}

// The progress of a download: the list read again at every tick while it is the running one.
void Settings::schedule_font_tick(Generation download) {
  QTimer::singleShot(font_tick, &app(), [this, download] {
    const PaperState& p = state_.paper;
    if (p.font_download_generation != download || p.font_downloading != kWholePackMarker) return;
    refresh_paper_fonts();
    schedule_font_tick(download);
  });
}

void Settings::download_all_paper_fonts(bool force) {
  App& a = app();
  PaperState& p = state_.paper;
  // One download of the pack at a time: also while the companion of a download stopped by an
  // account change has not yet gone.
  if (p.font_downloading == kWholePackMarker || p.font_child_alive) return;
  p.font_downloading = std::string(kWholePackMarker);
  p.font_child_alive = true;
  p.font_cancel = tessomar_common::process::make_cancel_flag();
  const Generation download = ++p.font_download_generation;
  const std::uint64_t epoch = p.account_epoch;
  a.settings().changed();

  schedule_font_tick(download);

  a.run_in_background(
      [args = paper::download_fonts_args(force), cancel = p.font_cancel] {
        return jobs::call(args, {.limit = kDownloadLimit, .cancel = cancel});
      },
      [this, epoch](App& done, Fallible<jobs::Value> out) {
        PaperState& q = state_.paper;
        q.font_child_alive = false;
        if (epoch != q.account_epoch) return;
        q.font_downloading.reset();
        q.font_cancel.reset();
        if (!out) done.flash_err(i18n::trf("paper.font_dl_failed", {{"e", out.error().message}}));
        refresh_paper_fonts();
        // A prose font chosen before its files were here can be used now.
        done.shell().register_prose_font();
        done.settings().changed();
      },
      App::Runs::on_own_thread);
}

}  // namespace tessomar_desktop::settings
