// The search index's upkeep against the stand-in companion: the idle wait after saves, the status
// check in front of the index job, and the status text shown on entering the chat screen.

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "common/tests/support.h"
#include "desktop/account/account.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"
#include "desktop/session/session.h"
#include "desktop/session/tests/session_fixture.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/state_access.h"

namespace {

namespace fs = std::filesystem;
using tessomar_desktop::AfterOpen;

struct IndexUpkeepTest : tsm_session_test::SessionTest {
  std::vector<std::function<void()>> waits;
  tsm_test::EnvScope log_env{{"TESSOMAR_STANDIN_LOG", (env.tmp / "calls.jsonl").string()}};
  fs::path root;

  IndexUpkeepTest() {
    app.session().index_timer = [this](int ms, std::function<void()> fire) {
      EXPECT_EQ(ms, 300000);
      waits.push_back(std::move(fire));
    };
    root = make_book("书");
    open_and_wait(root, AfterOpen::stay());
  }

  // The index calls so far, as "status" or "index".
  std::vector<std::string> calls() {
    std::ifstream in(env.tmp / "calls.jsonl");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (line.find("\"--status\"") != std::string::npos) out.push_back("status");
      else if (line.find("\"--ai\"") != std::string::npos) out.push_back("index");
    }
    return out;
  }
  void settle() {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !app.session().state().index_check_running && !app.session().indexing(); }, 20000));
  }
};

TEST_F(IndexUpkeepTest, OnlyTheLastSavesWaitChecksThenIndexesWhatIsMissing) {
  app.session().schedule_idle_reindex();
  app.session().schedule_idle_reindex();
  ASSERT_EQ(waits.size(), 2u);
  waits[0]();
  EXPECT_FALSE(app.session().state().index_check_running);
  waits[1]();
  EXPECT_TRUE(app.session().state().index_check_running);
  // A second ask while the check runs starts nothing.
  app.session().index_when_due(false);
  settle();
  EXPECT_EQ(calls(), (std::vector<std::string>{"status", "index"}));
  EXPECT_FALSE(app.session().state().index_status.has_value());
  // Complete now: the next check starts no job.
  app.session().index_when_due(false);
  settle();
  EXPECT_EQ(calls(), (std::vector<std::string>{"status", "index", "status"}));
}

TEST_F(IndexUpkeepTest, AWaitForAnotherProjectDoesNothing) {
  app.session().schedule_idle_reindex();
  open_and_wait(make_book("另一本"), AfterOpen::stay());
  waits[0]();
  EXPECT_FALSE(app.session().state().index_check_running);
  // The whole-library rebuild holds the job flag: nothing starts.
  tsm_desktop_test::state_of(app.session()).index_running = true;
  app.session().index_when_due(true);
  EXPECT_FALSE(app.session().state().index_check_running);
  EXPECT_TRUE(calls().empty());
}

TEST_F(IndexUpkeepTest, EnteringTheChatShowsTheProgressAndTheOutcome) {
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  app.shell().navigate(tessomar_desktop::Screen::chat);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().indexing(); }, 20000));
  EXPECT_EQ(app.session().state().index_status.value_or(i18n::Phrase()).text(), i18n::tr("embed.tidying"));
  settle();
  // No local engine is set up here: the companion says why, and that is what the author reads.
  const std::string status = app.session().state().index_status.value_or(i18n::Phrase()).text();
  EXPECT_NE(status.find("\u5f15\u64ce"), std::string::npos) << status;
  EXPECT_NE(status, i18n::tr("embed.rebuild_failed"));
  // The window words the companion's reason itself: after a switch to English it reads in English.
  i18n::EN.store(true);
  const std::string english = app.session().state().index_status.value_or(i18n::Phrase()).text();
  i18n::EN.store(false);
  EXPECT_FALSE(tsm_i18n_test::has_cjk(english)) << english;
  EXPECT_NE(english.find("engine"), std::string::npos) << english;
}

}  // namespace
