// Pulling the account's books onto this computer, the restore dialog that first brings the backup
// identity here, and the download of one cloud-only book.

#include <algorithm>
#include <chrono>

#include "common/secret.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/app/stream_pump.h"
#include "desktop/cloud/catalog_reader.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/codes.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::cloud {

using namespace std::chrono_literals;

namespace {

// The closing counts of the lines of a finished or failed pull.
std::optional<sync_wire::PullReceipt> receipt_of(const Fallible<jobs::Value>& answer) {
  return answer ? sync_wire::pull_receipt(answer.value().items) : sync_wire::pull_receipt(sync_wire::printed_lines(answer.error()));
}

// The catalog check of the restore dialog: the catalog, and when the backup identity is missing here,
// the identity restored first and the catalog read again.
// The passphrase goes to the restore on its standard input, and only when the author typed one: a
// backup made before passphrases needs none.
Fallible<bool> check_catalog(std::string passphrase) {
  auto read = [] { return jobs::call({"--json", "sync", "catalog", "--refresh"}, {.limit = 120s}); };
  Fallible<jobs::Value> catalog = read();
  if (!catalog && jobs::code_of(catalog.error()) == jobs::Code::sync_catalog_identity_missing) {
    jobs::Args args{"--json", "sync", "restore"};
    std::optional<std::string> input;
    if (!passphrase.empty()) {
      args.push_back("--passphrase-stdin");
      input = passphrase;
    }
    Fallible<jobs::Value> restored = jobs::call(args, {.limit = 120s, .input = input, .feed = jobs::Feed::exact});
    if (input) tessomar_common::wipe_text(*input);
    tessomar_common::wipe_text(passphrase);
    if (!restored) return restored.error();
    catalog = read();
  }
  tessomar_common::wipe_text(passphrase);
  if (!catalog) return catalog.error();
  const jobs::Value* version = catalog.value().find("version");
  const jobs::Value* availability = catalog.value().find("availability");
  if (version && version->kind == jobs::Value::Kind::unsigned_integer && version->unsigned_integer == 1 && availability &&
      availability->is_string() && availability->text == "ready") {
    return true;
  }
  return Failure::of(FailureKind::unreadable, i18n::Phrase::of("restore.catalog_invalid"));
}

// The books a pull says failed, each with why; a count of failures whose lines said nothing is
// still told, as a count.
std::vector<sync_wire::FailedBook> failed_books_of(const std::optional<sync_wire::PullReceipt>& receipt) {
  if (!receipt || receipt->failed == 0) return {};
  std::vector<sync_wire::FailedBook> out = receipt->failed_books;
  if (out.empty()) {
    const std::string n = std::to_string(receipt->failed);
    out.push_back({"", i18n::Phrase::of("restore.failed_books", {i18n::Phrase::arg("n", n)})});
  }
  return out;
}

}  // namespace

void Cloud::dismiss_project_notices() {
  state_.pull_error.reset();
  state_.pull_failed_books.clear();
  if (state_.pull_receipt && state_.pull_receipt->failed == 0) state_.pull_receipt.reset();
  app().library().dismiss_notices();
  changed();
}

std::optional<std::string> Cloud::pull_all_error_text() const {
  if (state_.pull_error) return state_.pull_error->text();
  if (state_.pull_failed_books.empty()) return std::nullopt;
  std::string text;
  for (const sync_wire::FailedBook& f : state_.pull_failed_books) {
    if (!text.empty()) text += ' ';
    text += f.book.empty() ? f.why.text()
                           : i18n::trf("catalog.pull_book_failed", {{"title", f.book}, {"error", f.why.text()}});
  }
  return text;
}

void Cloud::pull_books() {
  App& a = app();
  if (state_.pull_busy || (state_.restore_dialog && state_.restore_dialog->busy())) {
    a.flash(i18n::tr("catalog.downloading_all"));
    return;
  }
  // Streamed, so that the window shows each book as it comes in; its end reads as a one-shot call.
  const jobs::Args args{"--json", "sync", "pull", "--all"};
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  Fallible<jobs::StreamJob> job = jobs::stream(args, {}, std::move(sender));
  if (!job) {
    state_.pull_error = sync_wire::sync_error_phrase(job.error());
    if (state_.restore_dialog) state_.restore_dialog->error = state_.pull_error;
    a.cloud().changed();
    return;
  }
  if (state_.restore_dialog) state_.restore_dialog->pulling = true;
  state_.pull_busy = true;
  state_.pull_progress.reset();
  const Generation gen = state_.sync_job_generation;
  a.cloud().changed();
  pump_stream(a, std::move(receiver),
              [this, gen, args, lines = std::make_shared<std::vector<std::string>>()](App& app, std::optional<jobs::StreamEvent> event) {
                if (gen != state_.sync_job_generation) return true;
                if (event && event->kind == jobs::StreamEvent::Kind::Line) {
                  note_pull_progress(event->text);
                  lines->push_back(std::move(event->text));
                  return false;
                }
                finish_pull(app, jobs::lines_answer(args, *lines, event && event->ok, event ? event->text : std::string()));
                return true;
              });
}

void Cloud::note_pull_progress(const std::string& line) {
  for (const jobs::Value& value : jobs::json_lines(line)) {
    std::optional<sync_wire::PullProgress> now = sync_wire::pull_progress(value, state_.pull_progress);
    if (now && now != state_.pull_progress) {
      state_.pull_progress = now;
      changed();
    }
  }
}

void Cloud::finish_pull(App& app, Fallible<jobs::Value> answer) {
  state_.pull_busy = false;
  state_.pull_progress.reset();
  std::optional<sync_wire::PullReceipt> receipt = receipt_of(answer);
  // Told only by a pull that finished: one stopped on the way tells them again when it runs next.
  if (receipt && answer) note_both_kept(receipt->both_kept);
  if (receipt) note_turned_off_elsewhere(receipt->turned_off_elsewhere);
  state_.pull_failed_books = failed_books_of(receipt);
  if (answer) {
    if (receipt) {
      state_.pull_receipt = receipt;
      state_.pull_error.reset();
    } else {
      state_.pull_error = i18n::Phrase::of("restore.pull_unfinished");
    }
  } else {
    if (receipt) state_.pull_receipt = receipt;
    state_.pull_error = sync_wire::sync_error_phrase(answer.error());
    // A catalog older than one seen here is offered the backup of this computer's books.
    if (sync_wire::offers_keep_local(answer.error())) state_.backup_error = sync_wire::sync_failure(answer.error());
  }
  if (state_.restore_dialog) {
    state_.restore_dialog->pulling = false;
    state_.restore_dialog->done = !state_.pull_error;
    state_.restore_dialog->error = state_.pull_error;
  }
  app.library().refresh();
  // A book landed beside the same one made here before (the demo books a new computer starts
  // with) must not stand twice.
  if (answer) {
    sync_wire::PulledBooks pulled = sync_wire::pulled_books(answer.value().items);
    app.library().put_away_doubles(std::move(pulled.landed), std::move(pulled.folders));
  }
  refresh_sync();
  refresh_catalog(false);
  app.cloud().changed();
}

void Cloud::open_restore() {
  App& a = app();
  if (other_dialog_open() || shows_dialog()) {
    a.flash(i18n::tr("paper.busy_modal"));
    return;
  }
  if (state_.pull_busy) {
    a.flash(i18n::tr("catalog.downloading_all"));
    return;
  }
  state_.restore_dialog = RestoreDialog{};
  a.cloud().changed();
}

void Cloud::submit_restore() {
  if (state_.pull_busy || !state_.restore_dialog) return;
  RestoreDialog& dialog = *state_.restore_dialog;
  if (dialog.busy() || dialog.done) return;
  const Generation gen = state_.sync_job_generation;
  dialog.reading_catalog = true;
  dialog.error.reset();
  std::string passphrase = restore_passphrase_input_->text();
  changed();
  app().run_in_background([passphrase = std::move(passphrase)]() mutable { return check_catalog(std::move(passphrase)); },
                          [this, gen](App& a, Fallible<bool> answer) {
    if (gen != state_.sync_job_generation || !state_.restore_dialog) return;
    RestoreDialog& d = *state_.restore_dialog;
    d.reading_catalog = false;
    // The passphrase stays typed for another try only while the key is not here.
    if (answer) a.cloud().restore_passphrase_input()->clear();
    if (!answer) {
      // A backup that cannot be opened is offered its rebuild in the dialog; this computer may hold
      // none of the books, so starting anew is the author's call.
      d.needs_rebuild = sync_wire::asks_rebuild(answer.error());
      d.error = sync_wire::sync_error_phrase(answer.error());
    } else {
      d.catalog_ready = true;
      refresh_catalog(false);
      refresh_sync();
      pull_books();
    }
    a.cloud().changed();
  });
}

void Cloud::repull() {
  if (!state_.restore_dialog || !state_.restore_dialog->catalog_ready || state_.restore_dialog->busy()) return;
  state_.restore_dialog->error.reset();
  pull_books();
}

void Cloud::show_restored_projects() {
  App& a = app();
  if (!state_.restore_dialog || !state_.restore_dialog->done || state_.restore_dialog->reading_catalog) return;
  // A pull started meanwhile from the cloud menu still reports into the dialog, which stays.
  if (!state_.restore_dialog->pulling) state_.restore_dialog.reset();
  a.cloud().changed();
  a.shell().navigate(Screen::projects);
  if (a.shell().state().screen == Screen::projects) {
    a.library().clear_query();
    a.library().set_attention(false);
  }
  refresh_catalog(false);
  a.cloud().changed();
}

void Cloud::cloud_menu_download() {
  App& a = app();
  a.shell().dismiss_menu();
  if (a.library().state().browser.catalog_failed) {
    open_restore();
  } else {
    pull_books();
  }
}

void Cloud::download_project(const std::string& lineage) {
  App& a = app();
  const ProjectBrowser& browser = a.library().state().browser;
  if (state_.pull_busy || browser.downloading) return;
  if (state_.restore_dialog && state_.restore_dialog->busy()) return;
  if (!browser.catalog) return;
  const auto& books = browser.catalog->books;
  const bool offered = std::any_of(books.begin(), books.end(), [&](const library::CloudBook& b) {
    return b.lineage == lineage && b.state == library::Membership::on && b.key_available;
  });
  if (!offered) return;
  a.library().begin_download(lineage);
  state_.pull_busy = true;
  const Generation gen = state_.sync_job_generation;
  const Generation opening = a.session().state().open_generation;
  std::optional<std::string> account = a.account().state().status ? std::optional(a.account().state().status->email) : std::nullopt;
  a.cloud().changed();
  using Landed = Fallible<std::vector<std::string>>;
  a.run_in_background(
      [lineage, account]() -> Landed {
        Fallible<jobs::Value> pulled =
            jobs::call({"--json", "sync", "pull", "--lineage", lineage}, {.limit = 600s, .read = jobs::Read::lines});
        if (!pulled) return pulled.error();
        std::optional<sync_wire::PullReceipt> receipt = sync_wire::pull_receipt(pulled.value().items);
        if (!receipt || receipt->failed > 0) {
          // The book's own reason, when its line gave one, is the one the author reads.
          Failure failed = Failure::of(FailureKind::failed, i18n::Phrase::of("catalog.download_incomplete"));
          if (receipt && !receipt->failed_books.empty()) failed.text = receipt->failed_books.front().why;
          return failed;
        }
        Fallible<std::string> text = jobs::capture({"--json", "sync", "catalog"}, {.limit = 30s});
        if (!text) return text.error();
        std::optional<library::Catalog> catalog = read_catalog(text.value(), account);
        if (!catalog) return Failure::of(FailureKind::unreadable, i18n::Phrase::of("catalog.bad_response"));
        for (const library::CloudBook& b : catalog->books) {
          if (b.lineage == lineage && b.state == library::Membership::on && !b.local_paths.empty()) return b.local_paths;
        }
        return Failure::of(FailureKind::failed, i18n::Phrase::of("catalog.download_incomplete"));
      },
      [this, gen, opening, lineage](App& app, Landed landed) {
        if (gen != state_.sync_job_generation) return;
        Fallible<void> done;
        if (!landed) done = Failure::of(landed.error().kind, sync_wire::sync_error_phrase(landed.error()));
        if (!app.library().end_download(lineage, std::move(done))) return;
        state_.pull_busy = false;
        if (landed && landed.value().size() == 1 && opening == app.session().state().open_generation &&
            app.shell().state().screen == Screen::projects) {
          app.session().open_project_async(landed.value().front(), AfterOpen::studio());
        }
        app.library().refresh();
        refresh_catalog(false);
        app.cloud().changed();
      });
}

}  // namespace tessomar_desktop::cloud
