// The library's figures on the whole window: a card made unreadable after its project was opened
// (a chmod, which leaves its size and time as they were) is counted unreadable on the projects
// page and in the open project's line from the watch's rescan on.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/app/app.h"
#include "desktop/library/library.h"
#include "desktop/library/tests/trash_window.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;

struct FiguresWindow : tsm_desktop_test::TrashWindow {
  // The line under the title of the projects page's shown tile; empty while there is none.
  QString tile_stats() {
    for (QLabel* label : window.findChildren<QLabel*>()) {
      if (label->property("role").toString() == "project-tile-stats" && label->isVisible()) return label->text();
    }
    return {};
  }
};

TEST_F(FiguresWindow, ACardBarredAfterTheOpenIsCountedUnreadableFromTheWatchsRescanOn) {
  // The tests run as the superuser, whom no permission bit stops: the window and the companion
  // read as each file's owner does.
  tsm_test::OwnerReads owner_reads;
  tsm_test::EnvScope standin_reads{{"TESSOMAR_STANDIN_OWNER_READS", "1"}};
  const fs::path root = make_book("书");
  open_and_wait(root);
  app.shell().navigate(Screen::projects);
  ASSERT_TRUE(wait_settled([&] { return tile_stats().startsWith("4 chars"); })) << tile_stats().toStdString();
  EXPECT_EQ(app.library().state().open_stats, (ProjectStats{4, 1, 0, 0, 0}));

  fs::permissions(root / "甲.md", fs::perms::none);
  ASSERT_TRUE(wait_settled([&] { return tile_stats().contains("unreadable"); })) << tile_stats().toStdString();
  EXPECT_EQ(tile_stats().toStdString(), "0 chars · 1 card · 0 folders (1 unreadable)");
  EXPECT_EQ(app.library().state().open_stats, (ProjectStats{0, 1, 0, 0, 1}));
}

}  // namespace
}  // namespace tessomar_desktop
