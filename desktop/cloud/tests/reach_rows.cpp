// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// Cloud backup's stages.
tessomar_desktop::CloudState& backup_of(ReachWindow& w) { return tsm_desktop_test::state_of(w.app.cloud()); }
// Puts the settings into a chosen backup state by writing the status pane directly, without asking
// a companion. The other stages build on it: (true, true) is running backup, (false, false) is
// backup off. An empty syncing stays distinct from false.
void backup_pane(ReachWindow& w, bool enabled, std::optional<bool> syncing) {
  on_storage(w);
  tessomar_desktop::SyncPane pane{tessomar_desktop::SyncPane::Kind::status, {}, {}};
  pane.status.enabled = enabled;
  pane.status.syncing = syncing;
  // One book is the default; the restore rows overwrite it with 0 or 3 after this call.
  pane.status.local_books = 1;
  backup_of(w).sync_pane = pane;
  // The state was written through a reference, which tells nobody, so the app has to be notified
  // before the window settles and a row clicks in it.
  w.app.notify();
  w.settle();
}
void backup_running(ReachWindow& w) { backup_pane(w, true, true); }
// Starts from a pane of kind error, so the retry row passes only once a new reading has replaced
// it with another kind. The text "x" is a filler that no row reads.
void backup_unreadable(ReachWindow& w) {
  on_storage(w);
  backup_of(w).sync_pane = tessomar_desktop::SyncPane{tessomar_desktop::SyncPane::Kind::error, {}, i18n::Phrase("x")};
  w.app.notify();
  w.settle();
}
// The guide is opened over a pane with backup off, through the real call, so its own opening work
// has run before a row types or clicks.
void backup_guide(ReachWindow& w) {
  backup_pane(w, false, false);
  w.app.cloud().open_sync_guide();
  w.settle();
}
// Jumps to the guide's last stage without running an enrolment. The guide is opened first and its
// stage overwritten afterwards, since the opposite order would let the opening call act on the
// result. An empty error gives the plain result; a failure marked for rebuild gives the one with
// the rebuild button.
void backup_guide_result(ReachWindow& w, std::optional<tessomar_desktop::SyncFailure> error) {
  backup_guide(w);
  backup_of(w).sync_guide = tessomar_desktop::SyncGuide::result;
  // The whole upload_all is replaced, so it holds no receipt, and one found by a row's check must
  // have come from the click.
  backup_of(w).upload_all = {tessomar_desktop::UploadAll::Kind::finished, std::nullopt};
  backup_of(w).guide_error = std::move(error);
  w.app.notify();
  w.settle();
}
void backup_stop_asked(ReachWindow& w) {
  backup_running(w);
  w.app.cloud().open_sync_stop();
  w.settle();
}
void backup_needs_rebuild(ReachWindow& w) {
  backup_running(w);
  // The second field of SyncFailure is needs_rebuild. Here the failure sits in backup_error, which
  // the settings row expects to be cleared; the guide's own failure is kept apart in guide_error.
  backup_of(w).backup_error = tessomar_desktop::SyncFailure{i18n::Phrase("x"), true};
  w.app.notify();
  w.settle();
}
// Writes its own pane instead of calling backup_pane, which would first go to the storage
// settings, while this menu belongs to the projects screen. The pane is set before the menu opens,
// so the menu opens with backup already on.
void backup_project_menu(ReachWindow& w) {
  w.app.shell().navigate(Screen::projects);
  w.settle();
  tessomar_desktop::SyncPane pane{tessomar_desktop::SyncPane::Kind::status, {}, {}};
  pane.status.enabled = true;
  pane.status.syncing = true;
  backup_of(w).sync_pane = pane;
  w.app.shell().open_project_menu(w.root.string(), 100, 100);
  w.settle();
}
void backup_shelf(ReachWindow& w) {
  backup_running(w);
  w.app.cloud().open_shelf(w.root.string(), "\u4e66", false);
  w.settle();
}
// Leaves an enrolment in progress so that there is something to cancel. The dialog must be open
// before submit_shelf, and the script must be on disk before the job starts.
void backup_shelf_running(ReachWindow& w) {
  backup_shelf(w);
  w.answer("sync", "", std::nullopt);
  // The entry matches turning sync on for this very project and makes that command hang. If it
  // could finish by itself, running might already be false before the cancel button is clicked,
  // and the row would prove nothing.
  nlohmann::json entry = {{"match", {"--json", "--project", w.root.string(), "sync", "on"}}, {"hang", true}};
  tsm_test::write_file(w.env.tmp / "script.json", nlohmann::json::array({entry}).dump());
  w.app.cloud().submit_shelf();
  w.settle();
}
void backup_restore(ReachWindow& w) {
  backup_running(w);
  w.app.cloud().open_restore();
  w.settle();
}
// Overwrites the dialog's progress: ready but not done offers another pull, ready and done offers
// the way to the projects. backup_restore has to come first, because restore_dialog is an optional
// that is dereferenced here without a check.
void backup_restore_staged(ReachWindow& w, bool catalog_ready, bool done) {
  backup_restore(w);
  backup_of(w).restore_dialog->catalog_ready = catalog_ready;
  backup_of(w).restore_dialog->done = done;
  w.app.notify();
  w.settle();
}

}  // namespace

// Each row holds a name, a stage that prepares the window, the click under test and a check of
// what the click brought about. Menu selectors are built from translated labels when this function
// runs, so they follow the language in force at that moment.
std::vector<Row> cloud_rows() {
  return {
      // Cloud backup.
      {"read the backup status again", backup_unreadable, {.click = "sync-retry"},
       [](ReachWindow& w) { return backup_of(w).sync_pane && backup_of(w).sync_pane->kind != tessomar_desktop::SyncPane::Kind::error; }},
      {"open the backup guide", [](ReachWindow& w) { backup_pane(w, false, false); }, {.click = "sync-enable"},
       [](ReachWindow& w) { return w.shown("sync-guide-go"); }},
      {"turn backup on", [](ReachWindow& w) {
         backup_guide(w);
         // Both fields need the same text of at least eight characters; this one has 13. A shorter
         // or differing pair would be refused as a passphrase problem.
         w.app.cloud().backup_passphrase_input()->set_text("eight or more");
         w.app.cloud().backup_passphrase_again_input()->set_text("eight or more");
       }, {.click = "sync-guide-go"},
       [](ReachWindow& w) { return backup_of(w).sync_guide == tessomar_desktop::SyncGuide::result && !backup_of(w).sync_busy; }},
      {"keep backup off", backup_guide, {.click = "sync-guide-cancel"},
       [](ReachWindow& w) { return backup_of(w).sync_guide == tessomar_desktop::SyncGuide::closed; }},
      {"enrol every book again", [](ReachWindow& w) { backup_guide_result(w, std::nullopt); }, {.click = "sync-guide-retry"},
       [](ReachWindow& w) { return backup_of(w).upload_all.receipt.has_value() || backup_of(w).upload_all_note.has_value(); }},
      {"close the backup result", [](ReachWindow& w) { backup_guide_result(w, std::nullopt); }, {.click = "sync-guide-done"},
       [](ReachWindow& w) { return backup_of(w).sync_guide == tessomar_desktop::SyncGuide::closed; }},
      {"rebuild the backup from the guide",
       [](ReachWindow& w) { backup_guide_result(w, tessomar_desktop::SyncFailure{i18n::Phrase("x"), true}); }, {.click = "sync-rebuild"},
       [](ReachWindow& w) { return !backup_of(w).guide_error && backup_of(w).upload_all.receipt.has_value(); }},
      {"rebuild the backup from the settings", backup_needs_rebuild, {.click = "sync-rebuild-modal"},
       [](ReachWindow& w) { return !backup_of(w).backup_error && !w.shown("sync-rebuild-modal"); }},
      {"back up the books here over an older cloud catalog", [](ReachWindow& w) {
         backup_running(w);
         // The flags are needs_rebuild false and keeps_local true, so this failure is about
         // keeping the local books and not about a rebuild.
         backup_of(w).backup_error = tessomar_desktop::SyncFailure{i18n::Phrase("x"), false, true};
         w.app.notify();
         w.settle();
       }, {.click = "sync-keep-local"},
       [](ReachWindow& w) {
         // Another failure may remain after the click: with keeps_local false the check still
         // passes, provided a toast is shown and the push is over.
         const auto& error = backup_of(w).backup_error;
         return w.app.toast().text.has_value() && !backup_of(w).push_busy && !(error && error->keeps_local);
       }},
      {"back up now", backup_running, {.click = "sync-push-now"},
       [](ReachWindow& w) { return w.app.toast().text.has_value() && !backup_of(w).push_busy; }},
      {"ask to turn backup off", backup_running, {.click = "sync-stop-open"},
       [](ReachWindow& w) { return w.shown("sync-stop-box"); }},
      {"keep backup on", backup_stop_asked, {.click = "sync.stop_cancel"}, [](ReachWindow& w) { return !w.shown("sync-stop-box"); }},
      {"keep backup on by the backdrop", backup_stop_asked, {.click = "sync-stop-scrim", .at = QPoint(4, 4)},
       [](ReachWindow& w) { return !w.shown("sync-stop-box"); }},
      {"turn backup off", backup_stop_asked, {.click = "sync.turn_off_confirm"},
       [](ReachWindow& w) { return !w.shown("sync-stop-box") && !backup_of(w).sync_busy && w.app.toast().text.has_value(); }},
      {"ask to put a book in backup from its menu", backup_project_menu, {.click = "mi-" + ui::trq("project.menu_shelf_on")},
       [](ReachWindow& w) { return w.shown("shelf-go"); }},
      {"put a book in backup", backup_shelf, {.click = "shelf-go"},
       [](ReachWindow& w) {
         // The job streams on a thread of its own; its end comes when the companion is done.
         return w.started && QTest::qWaitFor([&w] {
           // Settling on each turn lets the window take in what the job's thread has sent. An
           // ended job alone is not enough: it must also have left a note or an error, and either
           // outcome counts. If w.started is false, the check fails at once without waiting up to
           // 30 seconds.
           w.settle();
           return !backup_of(w).shelf->running && (backup_of(w).shelf->note || backup_of(w).shelf->error);
         }, 30000);
       }},
      {"cancel putting a book in backup", backup_shelf_running, {.click = "shelf-cancel"},
       [](ReachWindow& w) {
         return w.started && QTest::qWaitFor([&w] {
           w.settle();
           // A cancelled job need not leave a note or an error, so only its end is awaited.
           return !backup_of(w).shelf->running;
         }, 30000);
       }},
      {"close the backup dialog of a book", backup_shelf, {.click = "shelf-close"}, [](ReachWindow& w) { return !backup_of(w).shelf; }},
      {"open the restore dialog", [](ReachWindow& w) {
         backup_running(w);
         // Replaces the single book of backup_running with none, a computer with backup on and
         // nothing here yet.
         backup_of(w).sync_pane->status.local_books = 0;
         w.app.notify();
         w.settle();
       }, {.click = "sync-restore-open"}, [](ReachWindow& w) { return w.shown("sync-restore-go"); }},
      {"open the restore dialog on a computer new to the account backup", [](ReachWindow& w) {
         backup_pane(w, false, false);
         // Backup is off and three books are already here, so restorable is what marks this
         // account as having something to restore. The check also wants the passphrase field in
         // the dialog.
         backup_of(w).sync_pane->status.local_books = 3;
         backup_of(w).sync_pane->status.restorable = true;
         w.app.notify();
         w.settle();
       }, {.click = "sync-restore-open"}, [](ReachWindow& w) { return w.shown("sync-restore-go") && w.shown("sync-restore-passphrase"); }},
      {"open the restore dialog from the cloud menu of the projects page", [](ReachWindow& w) {
         w.app.shell().navigate(Screen::projects);
         w.settle();
         // The failure is set before the menu opens, since the row clicks the unlock item in that
         // menu.
         tsm_desktop_test::state_of(w.app.library()).browser.catalog_failed = true;
         w.app.shell().open_cloud_menu(100, 100);
         w.settle();
       }, {.click = "mi-" + ui::trq("catalog.unlock")}, [](ReachWindow& w) { return w.shown("sync-restore-go"); }},
      {"put away the notices of a download of every book that failed", [](ReachWindow& w) {
         w.app.shell().navigate(Screen::projects);
         tsm_desktop_test::state_of(w.app.library()).browser.catalog_failed = true;
         // The first four counts are landed, updated, failed and books whose room key is missing,
         // so this pull failed for one book, the one named below. Dismissing must empty the list
         // of names but keep the receipt.
         backup_of(w).pull_receipt = tessomar_desktop::sync_wire::PullReceipt{0, 0, 1, 0, {}, {}, {}, {}};
         backup_of(w).pull_failed_books = {{"\u4e66", i18n::Phrase::of("sync.err_blob_missing")}};
         w.app.notify();
         w.settle();
       }, {.click = "catalog-all-download-error-dismiss"},
       [](ReachWindow& w) { return backup_of(w).pull_failed_books.empty() && backup_of(w).pull_receipt.has_value(); }},
      {"protect the key of an older backup with a passphrase", [](ReachWindow& w) {
         backup_running(w);
         backup_of(w).sync_pane->status.key_protected = false;
         w.app.notify();
         w.settle();
         // The fields are filled only after the pane has settled with its key unprotected. The
         // check wants the first field empty again, along with a toast and no push under way.
         w.app.cloud().backup_passphrase_input()->set_text("eight or more");
         w.app.cloud().backup_passphrase_again_input()->set_text("eight or more");
       }, {.click = "sync-passphrase-set"},
       [](ReachWindow& w) { return w.app.toast().text.has_value() && !backup_of(w).push_busy && w.app.cloud().backup_passphrase_input()->text().empty(); }},
      {"put away the note of cards kept twice", [](ReachWindow& w) {
         backup_running(w);
         // The entry names the book, the card and the copy kept beside it; one is enough, as
         // dismissing must empty the list.
         backup_of(w).both_kept = {{"\u4e66", "a.md", "a 2.md"}};
         w.app.notify();
         w.settle();
       }, {.click = "sync-both-kept-dismiss"}, [](ReachWindow& w) { return backup_of(w).both_kept.empty(); }},
      {"restore from backup", backup_restore, {.click = "sync-restore-go"},
       [](ReachWindow& w) { return backup_of(w).restore_dialog && (backup_of(w).restore_dialog->error || backup_of(w).restore_dialog->catalog_ready); }},
      {"close the restore dialog", backup_restore, {.click = "sync-restore-close"}, [](ReachWindow& w) { return !backup_of(w).restore_dialog; }},
      {"pull again from the restore dialog", [](ReachWindow& w) { backup_restore_staged(w, true, false); }, {.click = "sync-restore-repull"},
       [](ReachWindow& w) { return !backup_of(w).pull_busy && (backup_of(w).pull_error || backup_of(w).pull_receipt); }},
      {"show the restored projects", [](ReachWindow& w) { backup_restore_staged(w, true, true); }, {.click = "sync-restore-projects"},
       [](ReachWindow& w) { return !backup_of(w).restore_dialog && w.app.shell().state().screen == Screen::projects; }},
  };
}

}  // namespace tsm_reach
