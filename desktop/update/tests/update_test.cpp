// The self-update from the window: the update row of the about category through its states, the
// relaunch through the quit gate, and the automatic loop on a manual clock.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/fixture.h"
#include "desktop/update/tests/fake_works.h"
#include "desktop/update/update.h"
#include "workspace/store.h"

namespace tsm_studio_test {
namespace {

using tessomar_desktop::Failure;
using tessomar_desktop::FailureKind;
using tessomar_desktop::Fallible;
using tessomar_desktop::update::Update;
namespace updater = tessomar_desktop::updater;

struct UpdateTest : StudioTest {
  tsm_update_test::FakeUpdate fake;
  // The loop's scheduled passes: the wait asked for and the pass.
  std::vector<std::pair<int, std::function<void()>>> timers;

  UpdateTest() {
    app.set_toast_timer([](int, std::function<void()>) {});
    fake.install_on(app.update());
    app.update().loop_timer = [this](int ms, std::function<void()> fire) { timers.emplace_back(ms, std::move(fire)); };
    EXPECT_TRUE(tessomar_workspace::pref_set(tessomar_desktop::update::kServerPref, " https://updates.example/ "));
    tsm_desktop_test::state_of(app.update()).install_root = env.tmp / "opt" / "tessomar";
  }
  ~UpdateTest() override { tsm_desktop_test::finish_background_work(); }

  Update& update() { return app.update(); }
  UpdateState& st() { return tsm_desktop_test::state_of(app.update()); }
  // A body the page rebuilt in a pass shows after one more turn of the event loop.
  void settle() {
    tsm_desktop_test::finish_background_work();
    pass();
    pass();
  }
  void on_about() {
    app.shell().navigate(Screen::settings);
    app.settings().pick_category(SettingsCategory::about);
    settle();
  }
  // The row's text and the ids of its links that show.
  std::string note() {
    auto* label = find<QLabel>("update-note");
    return label != nullptr && label->isVisible() ? label->text().toStdString() : "";
  }
  // The last outcome shown beside the row's step.
  std::string beside() {
    auto* label = find<QLabel>("update-status");
    return label != nullptr && label->isVisible() ? label->text().toStdString() : "";
  }
  std::vector<std::string> links() {
    std::vector<std::string> out;
    for (const char* id : {"update-restart", "update-install", "update-download", "update-check"}) {
      if (QWidget* w = find(id); w != nullptr && w->isVisible()) out.emplace_back(id);
    }
    return out;
  }
  void click(const char* id) {
    QWidget* w = find(id);
    ASSERT_NE(w, nullptr) << id;
    QTest::mouseClick(w, Qt::LeftButton);
    settle();
  }
  std::string program() const { return "launch:" + (env.tmp / "opt" / "tessomar" / "tessomar-desktop").string(); }
};

TEST_F(UpdateTest, TheRowLeadsFromCheckToRelaunch) {
  fake.check_answer = updater::CheckOutcome{updater::Available{tsm_update_test::FakeUpdate::release("v0.9.0")}};
  on_about();
  EXPECT_EQ(links(), std::vector<std::string>{"update-check"});
  click("update-check");
  EXPECT_EQ(note(), i18n::trf("update.found", {{"v", "v0.9.0"}}));
  EXPECT_EQ(links(), std::vector<std::string>{"update-download"});
  click("update-download");
  EXPECT_EQ(st().ready, "/staged/archive");
  EXPECT_EQ(links(), std::vector<std::string>{"update-install"});
  click("update-install");
  // The new process starts only once this one no longer listens for a second launch.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"download", "install", "socket:false", program(), "quit"}));
  EXPECT_EQ(st().installed, "v0.9.0");
}

TEST_F(UpdateTest, CheckOutcomesAndFailedStepsKeepTheirState) {
  struct Case {
    Fallible<updater::CheckOutcome> answer;
    std::string note;
  };
  const Case cases[] = {
      {updater::CheckOutcome{updater::UpToDate{}}, std::string(i18n::tr("update.up_to_date"))},
      {updater::CheckOutcome{updater::PendingPlatform{"v1.0.0"}}, i18n::trf("update.pending_platform", {{"v", "v1.0.0"}})},
      {Failure::of(FailureKind::failed, "offline"), "offline"},
  };
  on_about();
  for (const Case& c : cases) {
    st().release = tsm_update_test::FakeUpdate::release();
    fake.check_answer = c.answer;
    update().check_update();
    settle();
    EXPECT_EQ(note(), c.note);
    EXPECT_EQ(links(), std::vector<std::string>{"update-check"});
    EXPECT_FALSE(st().release);
  }
  // A failed download keeps the release to try again, saying why beside the link; a failed
  // installation keeps the archive the same way.
  st().release = tsm_update_test::FakeUpdate::release();
  fake.download_answer = Failure::of(FailureKind::failed, "cut off");
  update().download_update();
  settle();
  EXPECT_EQ(st().status, i18n::Phrase("cut off"));
  EXPECT_EQ(note(), i18n::trf("update.found", {{"v", "0.9.0"}}));
  EXPECT_EQ(beside(), "cut off");
  EXPECT_EQ(links(), std::vector<std::string>{"update-download"});
  st().ready = "/staged/archive";
  fake.install_answer = Failure::of(FailureKind::failed, "busy");
  update().install_update();
  settle();
  EXPECT_EQ(st().status, i18n::Phrase("busy"));
  EXPECT_EQ(beside(), "busy");
  EXPECT_EQ(links(), std::vector<std::string>{"update-install"});
  EXPECT_EQ(fake.log, (std::vector<std::string>{"download", "install"}));
}

TEST_F(UpdateTest, ARefusedDownloadSaysWhyInTheAuthorsLanguage) {
  const struct {
    const char* key;
    bool english;
  } cases[] = {{"update.err_signature", false}, {"update.err_signature", true}, {"update.err_no_sha256", true}};
  on_about();
  for (const auto& c : cases) {
    i18n::EN = c.english;
    // The refusal is made in the language of its moment, as the updater makes it.
    fake.download_answer = Failure::of(FailureKind::failed, std::string(i18n::tr(c.key)));
    st().release = tsm_update_test::FakeUpdate::release();
    st().status.reset();
    app.notify();
    settle();
    click("update-download");
    EXPECT_EQ(beside(), i18n::tr(c.key)) << c.key;
    EXPECT_EQ(links(), std::vector<std::string>{"update-download"}) << c.key;
  }
  i18n::EN = false;
  app.notify();
  settle();
  EXPECT_EQ(note(), i18n::trf("update.found", {{"v", "0.9.0"}}));
}

TEST_F(UpdateTest, ALargeOrUnsizedArchiveWaitsForTheAuthorsDownload) {
  const struct {
    std::optional<std::uint64_t> size;
    std::string told;
  } cases[] = {
      {std::uint64_t{1536} << 20, i18n::trf("update.ask_download", {{"size", "1536.0 MB"}})},
      {std::nullopt, std::string(i18n::tr("update.ask_download_unsized"))},
  };
  on_about();
  for (const auto& c : cases) {
    fake.log.clear();
    st().release.reset();
    st().status.reset();
    timers.clear();
    fake.check_answer = updater::CheckOutcome{updater::Available{tsm_update_test::FakeUpdate::release("0.9.0", c.size)}};
    // The loop at start-up fetches nothing; the row offers the download with the reason.
    update().auto_update_check();
    settle();
    EXPECT_TRUE(fake.log.empty());
    EXPECT_EQ(beside(), c.told);
    EXPECT_EQ(links(), std::vector<std::string>{"update-download"});
    ASSERT_EQ(timers.size(), 1u);
    // The author's own check says the same; the author's click is the word that fetches it.
    update().check_update();
    settle();
    EXPECT_EQ(beside(), c.told);
    EXPECT_TRUE(fake.log.empty());
    click("update-download");
    EXPECT_EQ(fake.log, std::vector<std::string>{"download"});
    EXPECT_EQ(links(), std::vector<std::string>{"update-install"});
    st().ready.reset();
  }
}

TEST_F(UpdateTest, BusyAndInstalledStates) {
  on_about();
  st().busy = true;
  st().release = tsm_update_test::FakeUpdate::release();
  pass();
  EXPECT_EQ(note(), i18n::tr("settings.update_checking"));
  EXPECT_TRUE(links().empty());
  update().advance_update();
  update().check_update();
  settle();
  EXPECT_EQ(fake.checks, 0);
  EXPECT_TRUE(fake.log.empty());

  st().busy = false;
  st().installed = "0.9.0";
  update().check_update();
  settle();
  EXPECT_EQ(fake.checks, 0);
  ASSERT_TRUE(st().status);
  EXPECT_EQ(st().status->text(), i18n::trf("update.installed_restart", {{"v", "0.9.0"}}));
  EXPECT_EQ(note(), i18n::trf("update.installed_restart", {{"v", "0.9.0"}}));
  EXPECT_EQ(links(), std::vector<std::string>{"update-restart"});
  update().advance_update();
  EXPECT_EQ(fake.log, (std::vector<std::string>{"socket:false", program(), "quit"}));
}

TEST_F(UpdateTest, RestartGoesThroughTheQuitGate) {
  st().installed = "0.9.0";
  // An editor that cannot be saved keeps the process: nothing is started, nothing ends.
  app.connect_save_editor([] { return false; });
  update().restart();
  EXPECT_TRUE(fake.log.empty());
  app.connect_save_editor([] { return true; });
  // A relaunch that cannot start gives the socket back and says why.
  fake.launch_failure = "no such file";
  update().restart();
  EXPECT_EQ(fake.log, (std::vector<std::string>{"socket:false", program(), "socket:true"}));
  const std::string failure = i18n::trf("update.err_relaunch", {{"e", "no such file"}});
  ASSERT_TRUE(st().status);
  EXPECT_EQ(st().status->text(), failure);
  EXPECT_EQ(app.toast().text, failure);
  // Outside an install there is nothing to start.
  fake.log.clear();
  st().install_root.reset();
  update().restart();
  EXPECT_TRUE(fake.log.empty());
  EXPECT_EQ(st().status, i18n::Phrase::of("update.err_not_in_app"));
}

TEST_F(UpdateTest, ARestartWaitsForTheQuitTheGateHeldBack) {
  // A backup step runs: the gate cancels it and holds the quit; the relaunch follows the quit.
  st().installed = "0.9.0";
  ShelfState shelf;
  shelf.running = true;
  shelf.gen = 1;
  shelf.path = "/books/a";
  tsm_desktop_test::state_of(app.cloud()).shelf = shelf;
  update().restart();
  EXPECT_TRUE(fake.log.empty());
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("shelf.quit_wait")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.log.empty(); }, 20000));
  EXPECT_EQ(fake.log, (std::vector<std::string>{"socket:false", program(), "quit"}));
  EXPECT_FALSE(st().relaunch_waiting);
}

TEST_F(UpdateTest, TheLoopChecksAtOnceThenEveryFourHoursUntilItInstalled) {
  on_about();
  update().auto_update_check();
  settle();
  EXPECT_EQ(fake.checks, 1);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, 14400 * 1000);
  // A failed check of the loop never shows.
  fake.check_answer = Failure::of(FailureKind::failed, "offline");
  timers[0].second();
  settle();
  EXPECT_EQ(fake.checks, 2);
  EXPECT_FALSE(st().status);
  ASSERT_EQ(timers.size(), 2u);
  // A build it found and could not take is offered with the reason.
  fake.check_answer = updater::CheckOutcome{updater::Available{tsm_update_test::FakeUpdate::release()}};
  fake.download_answer = Failure::of(FailureKind::failed, "cut off");
  timers[1].second();
  settle();
  EXPECT_EQ(fake.log, std::vector<std::string>{"download"});
  EXPECT_EQ(st().status, i18n::Phrase("cut off"));
  EXPECT_EQ(beside(), "cut off");
  EXPECT_EQ(links(), std::vector<std::string>{"update-download"});
  ASSERT_EQ(timers.size(), 3u);
  // It installs by itself, does not relaunch, and ends.
  fake.download_answer = std::filesystem::path("/staged/archive");
  timers[2].second();
  settle();
  EXPECT_EQ(fake.log, (std::vector<std::string>{"download", "download", "install"}));
  EXPECT_EQ(st().installed, "0.9.0");
  EXPECT_EQ(timers.size(), 3u);
  EXPECT_EQ(links(), std::vector<std::string>{"update-restart"});
}

TEST_F(UpdateTest, WithoutAnUpdateServerTheRowSaysSo) {
  ASSERT_TRUE(tessomar_workspace::pref_set(tessomar_desktop::update::kServerPref, "  "));
  on_about();
  EXPECT_EQ(note(), i18n::tr("update.no_address"));
  EXPECT_TRUE(links().empty());
  update().check_update();
  update().auto_update_check();
  settle();
  EXPECT_EQ(fake.checks, 0);
  i18n::EN = true;
  pass();
  EXPECT_EQ(note(), "No update address is set, so updates aren't checked.");
  i18n::EN = false;
}

}  // namespace
}  // namespace tsm_studio_test
