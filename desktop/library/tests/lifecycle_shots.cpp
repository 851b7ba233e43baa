// Writes PNG pictures of the project lifecycle's dialogs: the import result over the studio, the
// adoption's confirmation and its progress, the release confirmation and the move of the projects
// folder in progress, in both languages. Not a test; run by hand:
//   lifecycle_shots <output folder>
// It runs offscreen on a temporary data root; the states are set directly, nothing runs.

#include <string>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/frame/frame.h"
#include "desktop/library/library.h"
#include "desktop/library/overlays.h"
#include "desktop/main/main_window.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/theme.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"

using namespace tessomar_desktop;

namespace {

// A null reason leaves `item.reason` at its default, so a row without an explanation can be drawn
// beside rows that have one.
ImportItem record(const char* src, tessomar_project::model::ImportStatus status, const char* reason, bool attention) {
  ImportItem item;
  item.src = src;
  item.status = status;
  if (reason != nullptr) item.reason = reason;
  item.needs_attention = attention;
  return item;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is accepted, the output folder. With any other count the program ends
  // with code 2 before a window exists.
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tsm_desktop_test::no_prefs);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1100, 760));
  using tessomar_project::model::ImportStatus;
  // The records cover the imported, skipped and converted statuses, imported both with and without
  // a reason, and one very long name to stretch its row. They are set once, ahead of the loops,
  // because nothing in the loops clears them.
  tsm_desktop_test::state_of(app.library()).lifecycle.import_items = {
      record("/home/amy/旧稿/第一章.md", ImportStatus::imported, nullptr, false),
      record("/home/amy/旧稿/扫描件.pdf", ImportStatus::skipped, "不是文本文件，无法作为卡片导入", true),
      record("/home/amy/旧稿/笔记（GBK 编码，很久以前写的，名字特别长的一个文件）.txt", ImportStatus::converted,
             "已从 GBK 转为 UTF-8", false),
      record("/home/amy/旧稿/演讲稿.typ", ImportStatus::imported, "Typst 文件按原样收进，预览时再排版", false),
      record("/home/amy/旧稿/.DS_Store", ImportStatus::skipped, "系统文件，跳过", true)};
  // The figures agree with each other: 112 md, 14 txt and 2 typ make the 128 files. Placeholders
  // and the limit flag are both set, so the confirmation has both to report.
  session::Precheck precheck;
  precheck.files = 128;
  precheck.bytes = 2400000;
  precheck.folders = 9;
  precheck.formats = {{"md", 112}, {"txt", 14}, {"typ", 2}};
  precheck.cloud_placeholders = 6;
  precheck.over_limit = true;

  // At the usual size and at the window's smallest, where the dialogs' bodies scroll.
  for (const QSize size : {QSize(1240, 820), QSize(kWindowMinWidth, kWindowMinHeight)}) {
    window.resize(size);
    for (bool en : {false, true}) {
      // The language flag is a global, set before the relabel so that the labels are renewed in
      // the language of this round.
      i18n::EN = en;
      app.relabel_for_language();
      // At 820 high the test is false and the tag is plain "en" or "zh"; a lower window adds
      // "-min", as in zh-min-import-result.png. Two sizes, two languages and seven shots give 28
      // pictures, none overwriting another.
      const QString tag = QString(en ? "en" : "zh") + (size.height() < 820 ? "-min" : "");
      auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + tag + "-" + name + ".png"); };
      app.shell().show(Screen::studio);
      tsm_desktop_test::state_of(app.frame()).overlay = library::kImportResult;
      shoot("import-result");
      // Each state is taken back after its picture. Left in place, it would show in the next shot
      // or in the next round of the loops.
      tsm_desktop_test::state_of(app.frame()).overlay = OverlayId{};

      app.shell().show(Screen::home);
      tsm_desktop_test::state_of(app.library()).lifecycle.init_confirm = InitConfirm{"/home/amy/写作/雾中灯塔", precheck};
      shoot("adopt-confirm");
      tsm_desktop_test::state_of(app.library()).lifecycle.init_confirm.reset();
      tsm_desktop_test::state_of(app.library()).lifecycle.init_progress = InitProgress{"/home/amy/写作/雾中灯塔", 47, 128, false};
      shoot("adopt-progress");
      // Only the total changes; `done` stays at 47. This is the state in which there is no total
      // to measure progress against.
      tsm_desktop_test::state_of(app.library()).lifecycle.init_progress->total = 0;
      shoot("adopt-progress-empty");
      tsm_desktop_test::state_of(app.library()).lifecycle.init_progress.reset();

      // The pair holds the path first and the project's name second.
      tsm_desktop_test::state_of(app.library()).lifecycle.deinit_confirm = std::pair{std::string("/home/amy/写作/长河.tsm"), std::string("长河")};
      shoot("release-confirm");
      tsm_desktop_test::state_of(app.library()).lifecycle.deinit_confirm.reset();

      app.shell().show(Screen::projects);
      tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true;
      tsm_desktop_test::state_of(app.library()).lifecycle.storage_progress = StorageProgress{3, 12, "雾中灯塔"};
      shoot("library-move");
      tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = false;
      tsm_desktop_test::state_of(app.library()).lifecycle.storage_progress.reset();

      app.shell().show(Screen::settings);
      tsm_desktop_test::state_of(app.cloud()).stop_dialog_open = true;
      shoot("stop-backup");
      tsm_desktop_test::state_of(app.cloud()).stop_dialog_open = false;
    }
  }
  return 0;
}
