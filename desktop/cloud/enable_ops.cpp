// Turning backup on with its guide, the whole-library enrolment, and the enrolment of a new book
// with its waiting list.

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/fs.h"
#include "common/secret.h"
#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"

namespace tessomar_desktop::cloud {

using namespace std::chrono_literals;

// Starts the guide at its intro with old errors and notes cleared. A running upload keeps its
// record, because upload_all_books relies on it to refuse a second run.
void Cloud::open_sync_guide() {
  if (other_dialog_open() || shows_dialog()) return;
  state_.guide_error.reset();
  if (!state_.upload_all.running()) state_.upload_all = {};
  state_.upload_all_note.reset();
  state_.sync_guide = SyncGuide::intro;
  changed();
}

// Moves the guide from intro to result and runs the enable command in the background; success goes
// straight on to upload_all_books. sync_busy refuses a second start and keeps close_sync_guide
// from closing the guide until the answer is in.
void Cloud::confirm_enable() {
  if (state_.sync_guide != SyncGuide::intro || state_.sync_busy) return;
  // A backup that exists (paused here) keeps the passphrase it has; a new one takes one now.
  const StatusWire* status = state_.sync_pane ? state_.sync_pane->held() : nullptr;
  // Left empty for a backup that is already enabled, and then no passphrase option is sent. An
  // unknown status counts as no backup, so a passphrase is asked for then too.
  std::optional<std::string> passphrase;
  if (!status || !status->enabled) {
    TextInput* first = backup_passphrase_input_;
    TextInput* again = backup_passphrase_again_input_;
    passphrase = first->text();
    if (const std::optional<std::string_view> problem = sync_wire::passphrase_problem(*passphrase, again->text())) {
      // Only this copy is wiped. The inputs keep their text and the guide stays at intro, so the
      // author can correct the passphrase and confirm again.
      tessomar_common::wipe_text(*passphrase);
      state_.guide_error = SyncFailure{i18n::Phrase::of(*problem), false};
      changed();
      return;
    }
    first->clear();
    again->clear();
  }
  state_.sync_guide = SyncGuide::result;
  state_.sync_busy = true;
  state_.guide_error.reset();
  // The answer is compared with this number; if the generation has moved on, it is dropped whole
  // and changes no state, sync_busy included.
  const Generation gen = state_.sync_job_generation;
  changed();
  app().run_in_background(
      [passphrase = std::move(passphrase)]() mutable {
        jobs::Args args{"--json", "sync", "enable"};
        if (passphrase) args.push_back("--passphrase-stdin");
        auto answer = jobs::call(args, {.limit = 120s, .input = passphrase, .feed = jobs::Feed::exact});
        // Wiped only after the call has returned, since the call takes its input from this text.
        if (passphrase) tessomar_common::wipe_text(*passphrase);
        return answer;
      },
      [this, gen](App& a, Fallible<jobs::Value> answer) {
        if (gen != state_.sync_job_generation) return;
        state_.sync_busy = false;
        if (!answer) {
          state_.guide_error = sync_wire::sync_failure(answer.error());
        } else {
          state_.sync_guide = SyncGuide::result;
          upload_all_books();
          refresh_catalog(true);
        }
        refresh_sync();
        a.cloud().changed();
      });
}

// Refused while the enable command runs. A running upload goes on behind the closed guide, while a
// finished one is forgotten so that its result does not greet the next opening.
void Cloud::close_sync_guide() {
  if (state_.sync_busy) return;
  state_.sync_guide = SyncGuide::closed;
  if (!state_.upload_all.running()) state_.upload_all = {};
  state_.upload_all_note.reset();
  state_.guide_error.reset();
  changed();
}

void Cloud::upload_all_books() {
  if (state_.upload_all.running()) return;
  state_.upload_all = {UploadAll::Kind::running, std::nullopt};
  state_.upload_all_note.reset();
  const Generation gen = state_.sync_job_generation;
  changed();
  app().run_in_background(
      [] { return jobs::call({"--json", "sync", "on", "--all"}, {.limit = 1800s, .read = jobs::Read::lines}); },
      [this, gen](App& a, Fallible<jobs::Value> answer) {
        if (gen != state_.sync_job_generation) return;
        // A failed call may still have printed lines before it stopped, so the receipt and the
        // both-kept books are read from those too.
        const std::vector<jobs::Value> lines = answer ? answer.value().items : sync_wire::printed_lines(answer.error());
        std::optional<sync_wire::OnAllReceipt> receipt = sync_wire::on_all_receipt(lines);
        std::vector<sync_wire::BothKept> kept;
        for (const jobs::Value& line : lines) {
          for (sync_wire::BothKept& k : sync_wire::both_kept(line)) kept.push_back(std::move(k));
        }
        note_both_kept(std::move(kept));
        // Finished here means no longer running, not successful. The note tells the difference: an
        // error gives its own phrase even beside a receipt, and a good answer without a receipt
        // counts as unfinished.
        state_.upload_all = {UploadAll::Kind::finished, receipt};
        if (!answer) {
          state_.upload_all_note = sync_wire::sync_error_phrase(answer.error());
        } else if (!receipt) {
          state_.upload_all_note = i18n::Phrase::of("sync.upload_all_unfinished");
        }
        refresh_sync();
        refresh_catalog(false);
        a.cloud().changed();
      });
}

// Enrols the book at once when the status says backup is enabled and syncing. With no status yet,
// the folder waits in pending_enrolls and a refresh is asked for; continue_enrolls goes through
// that list again.
void Cloud::auto_enroll_new_book(const std::string& folder) {
  const StatusWire* status = state_.sync_pane ? state_.sync_pane->held() : nullptr;
  auto queue = [this, &folder] {
    const bool queued = std::any_of(state_.pending_enrolls.begin(), state_.pending_enrolls.end(),
                                    [&](const std::string& p) { return tessomar_common::same_components(p, folder); });
    if (!queued) state_.pending_enrolls.push_back(folder);
  };
  if (!status) {
    queue();
    refresh_sync();
    return;
  }
  // syncing has three states: false ends here with nothing to do, while an unset value falls
  // through to the next check, which gives up with a message.
  if (!status->enabled || status->syncing == false) return;
  if (!status->syncing) {
    // Queued first so that this folder is in the count give_up_enrolls reports; with an empty list
    // that method says nothing.
    queue();
    give_up_enrolls();
    return;
  }
  const Generation gen = state_.sync_job_generation;
  app().run_in_background(
      [folder] {
        return jobs::call({"--json", "--project", folder, "sync", "on"}, {.limit = 120s, .read = jobs::Read::lines});
      },
      [this, gen](App& a, Fallible<jobs::Value> answer) {
        if (gen != state_.sync_job_generation) return;
        if (!answer) a.flash_err(sync_wire::sync_error_text(answer.error()));
        refresh_sync();
      });
}

void Cloud::continue_enrolls() {
  const StatusWire* status = state_.sync_pane ? state_.sync_pane->held() : nullptr;
  if (status && status->enabled && !status->syncing) {
    give_up_enrolls();
    return;
  }
  // The list is emptied before the loop because auto_enroll_new_book may push folders back onto
  // it. Looping over the member itself would break when it grows.
  for (const std::string& folder : std::exchange(state_.pending_enrolls, {})) auto_enroll_new_book(folder);
}

// Empties the waiting list and reports it once, as a count: three waiting folders give one message
// with n = 3. The phrase is flashed first, then moved into backup_error.
void Cloud::give_up_enrolls() {
  const std::vector<std::string> taken = std::exchange(state_.pending_enrolls, {});
  if (taken.empty()) return;
  i18n::Phrase text = i18n::Phrase::of("sync.enroll_unknown", {i18n::Phrase::arg("n", std::to_string(taken.size()))});
  app().flash_err(text.text());
  state_.backup_error = SyncFailure{std::move(text), false};
}

}  // namespace tessomar_desktop::cloud
