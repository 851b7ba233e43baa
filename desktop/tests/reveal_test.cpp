// Revealing and opening through a fake system opener.

#include <QTest>

#include <gtest/gtest.h>

#include "desktop/app/app.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/system_open.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/fake_opener.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"
#include "workspace/location.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::FakeOpener;
using tsm_desktop_test::QtEnv;

// The member order matters: the environment comes first because the window and the paths rely on
// it, and the app reference is taken from a window that already exists.
struct Reveal : ::testing::Test {
  QtEnv env;
  AppOnWindow w;
  App& app = *w.app;
  fs::path folder = env.tmp / "my folder";
  fs::path card = folder / "card one.md";
  Reveal() {
    fs::create_directories(folder);
    tsm_test::write_file(card, "text");
  }
};

TEST_F(Reveal, APathWithSpacesReachesTheOpenerAsOneFileAddress) {
  // The second argument decides how the opener ends: 0 succeeds, 1 fails. Its log gives the number
  // of arguments and then each argument on its own line, so a path split at its space would not
  // start with "1".
  FakeOpener opener(env.tmp.path(), 0);
  app.shell().reveal_path(card.string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.seen().empty(); }, 60000));
  // Without the file manager on the bus the parent folder is opened.
  EXPECT_EQ(opener.seen(), "1\n" + file_uri(folder).toStdString() + "\n");
  EXPECT_NE(file_uri(folder).indexOf("my%20folder"), -1);
  // A failure would be reported from background work, so that work is finished before the missing
  // toast means anything.
  tsm_desktop_test::finish_background_work();
  EXPECT_FALSE(app.toast().text.has_value());
}

TEST_F(Reveal, AFailingOpenerShowsTheRevealToast) {
  FakeOpener opener(env.tmp.path(), 1);
  app.shell().reveal_path(card.string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.toast().text.has_value(); }, 10000));
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.reveal_failed")));
  EXPECT_TRUE(app.toast().is_error);
}

TEST_F(Reveal, MissingOrRelativePathsAndNoProjectStartNothing) {
  FakeOpener opener(env.tmp.path(), 0);
  for (const std::string& bad : {std::string(""), std::string("relative/x.md"), (env.tmp / "gone.md").string(),
                                 std::string("--help")}) {
    // Clears the toast of the previous path, which would otherwise satisfy the check for this one.
    // The refusal shows at once, with no waiting.
    app.dismiss_toast();
    app.shell().reveal_path(bad);
    EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.reveal_failed"))) << bad;
  }
  app.session().reveal_root();
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.node_path_missing")));
  // An opener started by mistake would run in the background, so its log is read only after that
  // work has ended.
  tsm_desktop_test::finish_background_work();
  EXPECT_EQ(opener.seen(), "");
}

TEST_F(Reveal, OnlyFilesInsideTheExportFolderAreOpened) {
  fs::path exports = env.tmp / "exports";
  fs::create_directories(exports);
  tsm_test::write_file(exports / "book one.pdf", "%PDF");
  fs::create_symlink(card, exports / "link.pdf");
  fs::create_directories(exports / "sub");
  const std::vector<fs::path> inside{exports};
  // Paths are judged by where they lead: going through "sub/.." stays inside and is accepted,
  // while a link inside the folder that points at a card outside is refused. An empty folder list
  // accepts nothing.
  EXPECT_TRUE(openable_inside((exports / "book one.pdf").string(), inside));
  EXPECT_TRUE(openable_inside((exports / "sub" / ".." / "book one.pdf").string(), inside));
  EXPECT_FALSE(openable_inside((exports / "link.pdf").string(), inside));  // leads outside
  EXPECT_FALSE(openable_inside((exports / "sub").string(), inside));       // not a file
  EXPECT_FALSE(openable_inside(card.string(), inside));
  EXPECT_FALSE(openable_inside("book one.pdf", inside));
  EXPECT_FALSE(openable_inside((exports / "book one.pdf").string(), {}));
  EXPECT_FALSE(openable_inside((env.tmp / "exports-x" / "a.pdf").string(), inside));

  FakeOpener opener(env.tmp.path(), 0);
  // The refused file comes first, and the whole log is compared below, so a run for it would show
  // up beside the expected entry.
  app.exports().open_exported_file(card.string(), exports);  // outside: nothing runs
  app.exports().open_exported_file((exports / "book one.pdf").string(), exports);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.seen().empty(); }, 60000));
  EXPECT_EQ(opener.seen(), "1\n" + file_uri(exports / "book one.pdf").toStdString() + "\n");
}

// The projects folder is made when missing and handed to the opener as one canonical address;
// only a failed opener is told.
TEST_F(Reveal, TheProjectsFolderIsCreatedAndOpenedByItsCanonicalPath) {
  const fs::path projects = tessomar_workspace::location::projects_dir();
  // Makes sure that the folder seen later was created by the call and not by the fixture.
  ASSERT_FALSE(fs::exists(projects));
  {
    // The inner block ends this opener's life before the failing one takes its place.
    FakeOpener opener(env.tmp.path(), 0);
    app.library().reveal_projects_dir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.seen().empty(); }, 60000));
    // The canonical path can be worked out only now, because fs::canonical throws for a folder
    // that does not exist.
    EXPECT_EQ(opener.seen(), "1\n" + file_uri(fs::canonical(projects)).toStdString() + "\n");
    tsm_desktop_test::finish_background_work();
    EXPECT_FALSE(app.toast().text);
  }
  FakeOpener failing(env.tmp.path(), 1);
  app.library().reveal_projects_dir();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.toast().text.has_value(); }, 10000));
  EXPECT_EQ(*app.toast().text, i18n::tr("toast.open_projects_folder_failed"));
}

// A web page reaches the opener as the one argument, from a thread of its own; anything that is
// not a web page or a mail address never reaches it.
TEST_F(Reveal, OnlyWebAndMailAddressesReachTheOpener) {
  {
    FakeOpener opener(env.tmp.path(), 0);
    for (const char* refused : {"file:///etc/passwd", "-x", "javascript:alert(1)", "http://", "/usr/bin/env", ""}) {
      EXPECT_FALSE(do_open_url(system_opener(), refused)) << refused;
    }
    // do_open_url is called directly here and the log is read straight after it, without waiting.
    // The refused addresses include a web scheme with no host after it.
    EXPECT_EQ(opener.seen(), "");
    EXPECT_TRUE(do_open_url(system_opener(), "mailto:a@example.org"));
    EXPECT_EQ(opener.seen(), "1\nmailto:a@example.org\n");
  }
  FakeOpener opener(env.tmp.path(), 0);
  // Both openers log under the same folder, so the mail address left from the block above would
  // end the wait below too early.
  fs::remove(opener.log);
  app.shell().open_url("https://example.org/a%20b?q=1&r=x");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.seen().empty(); }, 60000));
  // The address arrives letter for letter: "%20" is not encoded a second time, and "&" neither
  // splits it nor cuts it short.
  EXPECT_EQ(opener.seen(), "1\nhttps://example.org/a%20b?q=1&r=x\n");
  EXPECT_FALSE(app.toast().text.has_value());
}

}  // namespace
}  // namespace tessomar_desktop
