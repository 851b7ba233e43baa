// Writes PNG pictures of cloud backup for a person to look at, in both languages at the large and
// the smallest window size: the settings
// section off, on a computer new to the account's backup, on with a failure to rebuild and on with a
// key not yet protected and cards kept twice (here and by the other computer), the guide's two steps, the stop confirmation, the
// per-book dialog running and failed, and the restore dialog asking for the passphrase, refusing a
// wrong one, pulling, failed and incomplete. Not a test; run by
// hand:
//   cloud_shots <output folder>
// It runs offscreen on a temporary data root.

#include <QTest>

#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 900));
  app.shell().navigate(Screen::settings);
  app.settings().pick_category(SettingsCategory::store);
  auto st = [&]() -> CloudState& { return tsm_desktop_test::state_of(app.cloud()); };
  (void)tessomar_workspace::pref_set("last_push_at", std::to_string(QDateTime::currentMSecsSinceEpoch() - 3 * 3'600'000));
  for (bool en : {false, true}) {
    i18n::EN = en;
    const QString tag = en ? "en" : "zh";
    auto shoot = [&](const char* name) {
      app.dismiss_toast();
      app.notify();
      for (const QSize size : {QSize(1240, 820), QSize(720, 480)}) {
        window.resize(size);
        tsm_desktop_test::settled_picture(window).save(out + "/" + tag + (size.width() < 1000 ? "-small-" : "-") + name + ".png");
      }
    };
    auto pane = [&](bool enabled, std::optional<bool> syncing) {
      SyncPane p{SyncPane::Kind::status, {}, {}};
      p.status.enabled = enabled;
      p.status.syncing = syncing;
      p.status.local_books = 2;
      p.status.device_name = "amy-laptop";
      p.status.quota_gb = 5;
      st().sync_pane = p;
    };
    pane(false, false);
    shoot("settings-off");
    pane(false, false);
    st().sync_pane->status.restorable = true;
    shoot("settings-new-computer");
    pane(true, true);
    st().backup_error = SyncFailure{i18n::Phrase::of("sync.err_needs_rebuild"), true};
    shoot("settings-on-rebuild");
    st().backup_error.reset();
    pane(true, true);
    st().sync_pane->status.key_protected = false;
    st().both_kept = {{en ? "Rain at Night" : "\u96e8\u591c", en ? "Night rain.md" : "\u591c\u96e8.md",
                     en ? "Night rain (from another computer).md" : "\u591c\u96e8\uff08\u53e6\u4e00\u53f0\u7535\u8111\u4e0a\u7684\u7248\u672c\uff09.md"},
                    {en ? "Rain at Night" : "\u96e8\u591c", en ? "Dawn.md" : "\u9ece\u660e.md",
                     en ? "Dawn (from another computer).md" : "\u9ece\u660e\uff08\u53e6\u4e00\u53f0\u7535\u8111\u4e0a\u7684\u7248\u672c\uff09.md", true}};
    shoot("settings-unprotected-both-kept");
    st().both_kept.clear();

    pane(false, false);
    st().sync_guide = SyncGuide::intro;
    shoot("guide-intro");
    st().sync_guide = SyncGuide::result;
    st().upload_all = {UploadAll::Kind::finished, sync_wire::OnAllReceipt{2, 3, 1, 1}};
    st().guide_error = SyncFailure{i18n::Phrase::of("sync.err_cas_busy"), false};
    shoot("guide-result");
    st().sync_guide = SyncGuide::closed;
    st().guide_error.reset();

    pane(true, true);
    st().stop_dialog_open = true;
    shoot("stop");
    st().stop_dialog_open = false;

    ShelfState shelf;
    shelf.path = "/books/rain";
    shelf.title = en ? "Rain at Night" : "\u96e8\u591c";
    shelf.running = true;
    shelf.step = "shelf.step_room";
    st().shelf = shelf;
    shoot("shelf-running");
    st().shelf->running = false;
    st().shelf->step.reset();
    st().shelf->off = true;
    st().shelf->error = i18n::Phrase::of("sync.err_needs_rebuild");
    st().shelf->needs_rebuild = true;
    shoot("shelf-off-failed");
    st().shelf.reset();

    st().restore_dialog = RestoreDialog{};
    st().restore_dialog->catalog_ready = true;
    st().restore_dialog->pulling = true;
    shoot("restore-pulling");
    st().restore_dialog = RestoreDialog{};
    st().restore_dialog->error = i18n::Phrase::of("sync.err_needs_rebuild");
    st().restore_dialog->needs_rebuild = true;
    shoot("restore-failed");
    st().restore_dialog = RestoreDialog{};
    shoot("restore-passphrase");
    st().restore_dialog->error = i18n::Phrase::of("sync.err_wrong_passphrase");
    shoot("restore-wrong-passphrase");
    st().restore_dialog = RestoreDialog{};
    st().restore_dialog->catalog_ready = true;
    st().restore_dialog->done = true;
    st().pull_receipt = sync_wire::PullReceipt{2, 0, 0, 0, {}, {{en ? "Rain at Night" : "\u96e8\u591c", {"chapter-3.md", "cover.png"}}}, {}, {}};
    shoot("restore-incomplete");
    st().pull_receipt.reset();
    st().restore_dialog.reset();
  }
  return 0;
}
