// Backing up now and rebuilding the cloud copy.

#include <algorithm>
#include <chrono>

#include "common/answer_record.h"
#include "common/clock.h"
#include "common/secret.h"
#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::cloud {

using namespace std::chrono_literals;

void Cloud::backup_now() { push(std::nullopt); }

void Cloud::protect_and_back_up() {
  if (state_.push_busy || state_.sync_busy) return;
  TextInput* first = backup_passphrase_input_;
  TextInput* again = backup_passphrase_again_input_;
  std::string passphrase = first->text();
  const std::string repeated = again->text();
  if (const std::optional<std::string_view> problem = sync_wire::passphrase_problem(passphrase, repeated)) {
    state_.backup_error = SyncFailure{i18n::Phrase::of(*problem), false};
    changed();
    return;
  }
  first->clear();
  again->clear();
  push(std::move(passphrase));
}

void Cloud::back_up_keeping_local() { push(std::nullopt, true); }

void Cloud::push(std::optional<std::string> passphrase, bool keep_local) {
  if (state_.push_busy || state_.sync_busy) return;
  state_.push_busy = true;
  // The push's own number, not the status generation: a status refresh started meanwhile (any visit
  // to the projects or settings page) must not void the answer, or the committed push would never be
  // recorded and the busy flag never cleared.
  state_.push_generation += 1;
  const Generation push = state_.push_generation;
  const Generation gen = state_.sync_job_generation;
  changed();
  app().run_in_background(
      [passphrase = std::move(passphrase), keep_local]() mutable {
        jobs::Args args{"--json", "sync", "push"};
        if (passphrase) args.push_back("--passphrase-stdin");
        if (keep_local) args.push_back("--keep-local");
        auto answer = jobs::call(args, {.limit = 900s, .input = passphrase, .feed = jobs::Feed::exact});
        if (passphrase) tessomar_common::wipe_text(*passphrase);
        return answer;
      },
      [this, push, gen](App& a, Fallible<jobs::Value> answer) {
        if (push != state_.push_generation || gen != state_.sync_job_generation) return;
        state_.push_busy = false;
        if (answer) {
          auto receipt = tessomar_common::strict_json::answer_record(answer.value(), "push receipt", {"committed"});
          state_.backup_error.reset();
          if (receipt && flag_if(*receipt, "committed").value_or(false)) {
            // The backup page shows this time at once: a time not stored is told with the backup's news.
            if (store_choice(a, "last_push_at", std::to_string(tessomar_common::now_ms()), i18n::tr("sync.push_done_time_unstored"))) {
              a.flash(i18n::tr("sync.push_done"));
            }
          } else {
            a.flash_err(i18n::tr("sync.push_partial"));
          }
          note_both_kept(sync_wire::both_kept(answer.value()));
          if (receipt && flag_if(*receipt, "passphrase_changed").value_or(false)) a.flash(i18n::tr("sync.passphrase_changed"));
          note_turned_off_elsewhere(sync_wire::turned_off_elsewhere(answer.value()));
        } else {
          // A backup that must be rebuilt is offered its rebuild; starting anew is the author's call,
          // for the cloud copy it replaces may be the only one.
          state_.backup_error = sync_wire::sync_failure(answer.error());
          a.flash_err(state_.backup_error->text.text());
        }
        refresh_sync();
        a.cloud().changed();
      });
}

void Cloud::note_both_kept(std::vector<sync_wire::BothKept> kept) {
  if (kept.empty()) return;
  // Said after the push's own toast, which it replaces: the cards kept twice matter more.
  app().flash(i18n::trf("sync.merged_toast", {{"n", std::to_string(kept.size())}}));
  // The backup section keeps what the author has not dismissed yet: each card is told only once.
  for (sync_wire::BothKept& k : kept)
    if (std::find(state_.both_kept.begin(), state_.both_kept.end(), k) == state_.both_kept.end())
      state_.both_kept.push_back(std::move(k));
}

void Cloud::note_turned_off_elsewhere(const std::vector<std::string>& titles) {
  if (titles.empty()) return;
  std::string books;
  for (const std::string& title : titles) {
    if (!books.empty()) books += i18n::tr("restore.missing_sep");
    books += title;
  }
  // Kept in the backup section until the next push answers: what is changed here is not backed up.
  i18n::Phrase text = i18n::Phrase::of("sync.turned_off_elsewhere", {i18n::Phrase::arg("books", books)});
  app().flash_err(text.text());
  state_.backup_error = SyncFailure{std::move(text), false, false};
}

std::string Cloud::both_kept_text() const {
  std::string text;
  for (const sync_wire::BothKept& k : state_.both_kept) {
    if (!text.empty()) text += "\n";
    const std::string_view key =
        k.mine_beside ? "sync.merged_both_mine" : k.kept_elsewhere ? "sync.merged_both_elsewhere" : "sync.merged_both";
    text += i18n::trf(key, {{"book", k.book}, {"card", k.card}, {"beside", k.beside}});
  }
  return text;
}

void Cloud::dismiss_both_kept() {
  state_.both_kept.clear();
  changed();
}

void Cloud::rebuild_sync() {
  if (state_.sync_busy || state_.push_busy) return;
  state_.sync_busy = true;
  state_.guide_error.reset();
  state_.backup_error.reset();
  const Generation gen = state_.sync_job_generation;
  changed();
  app().run_in_background(
      [] { return jobs::call({"--json", "sync", "rebuild", "--yes"}, {.limit = 120s}); },
      [this, gen](App& a, Fallible<jobs::Value> answer) {
        if (gen != state_.sync_job_generation) return;
        state_.sync_busy = false;
        if (!answer) {
          state_.guide_error = sync_wire::sync_failure(answer.error());
          state_.backup_error = state_.guide_error;
        } else {
          upload_all_books();
        }
        a.cloud().changed();
      });
}

}  // namespace tessomar_desktop::cloud
