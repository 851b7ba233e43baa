// The search slots against the stand-in companion: the pause before a call, the hits installed,
// and answers of older searches dropped.

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "common/tests/support.h"
#include "desktop/chat/chat.h"
#include "desktop/palette/palette.h"
#include "desktop/search/search.h"
#include "desktop/session/session.h"
#include "desktop/session/tests/session_fixture.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"

namespace {

namespace fs = std::filesystem;
using tessomar_desktop::AfterOpen;
using tessomar_desktop::SearchSlot;
using tessomar_desktop::corpus_search::Scope;
using tessomar_desktop::SearchState;

struct CorpusFindTest : tsm_session_test::SessionTest {
  std::vector<std::function<void()>> pauses;
  tsm_test::EnvScope log_env{{"TESSOMAR_STANDIN_LOG", (env.tmp / "calls.jsonl").string()}};

  CorpusFindTest() {
    app.search().search_timer = [this](int ms, std::function<void()> fire) {
      EXPECT_EQ(ms, 200);
      pauses.push_back(std::move(fire));
    };
    open_and_wait(make_book("书"), AfterOpen::stay());
  }

  std::size_t calls() {
    std::ifstream in(env.tmp / "calls.jsonl");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("\"find\"") != std::string::npos;
    return n;
  }
  void end_pauses() {
    for (auto& fire : std::exchange(pauses, {})) fire();
  }
  std::uint8_t state(SearchSlot slot) const {
    return static_cast<std::uint8_t>(app.search().state().states[static_cast<std::size_t>(slot)]);
  }
};

TEST_F(CorpusFindTest, OnlyTheLastKeystrokeOfARunReachesTheCompanion) {
  for (const char* typed : {"乙", "乙的", "乙的正", "乙的正文", " 乙的正文 "}) app.search().find(typed, SearchSlot::find, Scope::work);
  EXPECT_EQ(state(SearchSlot::find), static_cast<std::uint8_t>(SearchState::searching));
  end_pauses();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(SearchSlot::find) != 1; }, 20000));
  EXPECT_EQ(calls(), 1u);
  EXPECT_EQ(state(SearchSlot::find), static_cast<std::uint8_t>(SearchState::done));
  ASSERT_EQ(app.studio().state().find_hits.size(), 1u);
  EXPECT_EQ(app.studio().state().find_hits[0].title, "乙");
  EXPECT_EQ(app.studio().state().find_hits[0].project, "书");
  EXPECT_EQ(app.studio().state().find_hits[0].card_id, id("乙"));

  // An empty query clears the hits at once and calls nothing.
  app.search().find("  ", SearchSlot::find, Scope::work);
  EXPECT_TRUE(app.studio().state().find_hits.empty());
  EXPECT_EQ(state(SearchSlot::find), 0);
  EXPECT_TRUE(pauses.empty());
}

// A card another program writes into the open book is found by the next search once the watch has
// seen it, without a rescan asked for in the window.
TEST_F(CorpusFindTest, ACardAnotherProgramCreatedIsFoundOnceTheWatchSeesIt) {
  auto search = [&](const char* query) {
    app.search().find(query, SearchSlot::find, Scope::work);
    end_pauses();
    EXPECT_TRUE(QTest::qWaitFor([&] { return state(SearchSlot::find) != 1; }, 20000));
    std::vector<std::string> titles;
    for (const auto& hit : app.studio().state().find_hits) titles.push_back(hit.title);
    return titles;
  };
  // The index is built for the book as it is, which does not hold the text yet.
  EXPECT_EQ(search("乙的正文"), std::vector<std::string>{"乙"});
  EXPECT_EQ(search("别的程序写的"), std::vector<std::string>());
  app.session().start_watch_pump();
  // At the top, in a folder of the book, and in a folder that is new too.
  for (const char* rel : {"戊.md", "卷一/己.md", "新卷/庚.md"}) {
    const std::string title = fs::path(rel).stem().string();
    tsm_test::write_file(app.session().project()->root() / rel, "别的程序写的" + title + "\n");
    // The window's own pump takes the change in.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const auto& list = app.session().state().list;
      return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.title == title; });
    }, 30000)) << rel;
    EXPECT_EQ(search(("别的程序写的" + title).c_str()), std::vector<std::string>{title}) << rel;
  }
}

TEST_F(CorpusFindTest, AnswersOfOlderSearchesAreDropped) {
  app.search().find("甲", SearchSlot::palette, Scope::library);
  const auto gen = app.search().state().generations[0];
  // A reset (a sign-in, say) before the pause ends: the call is never made.
  app.search().reset(SearchSlot::palette);
  end_pauses();
  tsm_desktop_test::finish_background_work();
  EXPECT_EQ(calls(), 0u);
  // An answer arriving for the older generation installs nothing.
  app.search().take_hits(SearchSlot::palette, gen, "", std::vector<tessomar_desktop::CorpusHit>(1));
  EXPECT_TRUE(app.palette().state().palette_hits.empty());
  EXPECT_EQ(state(SearchSlot::palette), 0);
}

TEST_F(CorpusFindTest, TheChatSlotKeepsTheOwnerKeyOfItsHits) {
  app.search().find("丁的", SearchSlot::chat, Scope::work);
  end_pauses();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(SearchSlot::chat) != 1; }, 20000));
  ASSERT_EQ(app.search().state().chat_hits.size(), 1u);
  EXPECT_EQ(app.search().state().chat_hits_for, "本作品\x01" + app.session().project()->root().string() + "\x01丁的");
  // A failed call leaves the slot failed with no hits.
  tsm_test::write_file(env.tmp / "script.json", R"([{"match": ["--json", "--project"], "exit": 3}])");
  tsm_test::EnvScope script{{"TESSOMAR_STANDIN_SCRIPT", (env.tmp / "script.json").string()}};
  const auto asked = app.chat().state().ask_generation;
  app.search().find("丁", SearchSlot::chat, Scope::work);
  EXPECT_TRUE(app.search().state().chat_hits.empty());
  EXPECT_EQ(app.chat().state().ask_generation, asked) << "the search's lane never cancels the chat's ask";
  end_pauses();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(SearchSlot::chat) != 1; }, 20000));
  EXPECT_EQ(state(SearchSlot::chat), static_cast<std::uint8_t>(SearchState::failed));
  EXPECT_TRUE(app.search().state().chat_hits.empty());
}

}  // namespace
