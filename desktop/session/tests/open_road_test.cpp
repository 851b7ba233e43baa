// Opening a project into the window on temporary data roots: the open road and its stale results,
// the installed state, the start-up reopen with its marker and the guide, and the profile switch.

#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "common/id_frame.h"
#include "common/tests/held_in_child.h"
#include "common/tests/support.h"
#include "common/utf8.h"
#include "desktop/account/account.h"
#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/pool/work_pool.h"
#include "desktop/cards/cards.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/save/save.h"
#include "desktop/session/load.h"
#include "desktop/session/marker.h"
#include "desktop/session/session.h"
#include "desktop/session/text_holders.h"
#include "desktop/session/card_texts.h"
#include "desktop/session/tests/session_fixture.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "platform/fd.h"
#include "workspace/corpus.h"
#include "workspace/library.h"
#include "workspace/store.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using tsm_session_test::SessionTest;

// Lets every background task end and delivers its result.
void settle() {
  tessomar_desktop::work_pool().waitForDone();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

TEST_F(SessionTest, AnOpenShowsTheRememberedCardWithItsFoldersUnfolded) {
  const fs::path root = make_book("书");
  open_and_wait(root, AfterOpen::studio());
  const std::string bing = id("丙"), volume = id("卷一");
  EXPECT_EQ(app.shell().state().screen, Screen::studio);
  settle();  // the last project is remembered in the background
  EXPECT_EQ(tessomar_workspace::pref_get("last_project"), root.string());

  // A remembered folder card is passed over for the first file card; a remembered file card is
  // shown with its folder unfolded while the other folders stay folded.
  ASSERT_TRUE(tessomar_workspace::pref_set("last_card:" + root.string(), volume));
  open_and_wait(root, AfterOpen::stay());
  ASSERT_TRUE(app.save().state().editing_id.has_value());
  EXPECT_EQ(app.session().card(*app.save().state().editing_id)->kind, tessomar_project::NodeKind::file);

  ASSERT_TRUE(tessomar_workspace::pref_set("last_card:" + root.string(), bing));
  open_and_wait(root, AfterOpen::stay());
  EXPECT_EQ(app.save().state().editing_id, bing);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).selected_id, bing);
  EXPECT_EQ(app.editor()->text(), "丙的正文\n");
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).collapsed_ids.count(volume), 0u);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).collapsed_ids.count(id("卷二")), 1u);
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).trash_open);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).nav.recent_ids, std::vector<std::string>{bing});
  EXPECT_EQ(app.session().state().canonical_root, fs::canonical(root).string());
}

// The window keys the project by its resolved root, also when it is opened through a link.
TEST_F(SessionTest, AnOpenThroughALinkKeysTheProjectByItsResolvedRoot) {
  const fs::path root = make_book("书");
  const fs::path link = env.tmp / "链接";
  fs::create_directory_symlink(root, link);
  OpenOutcome outcome = session::load_folder(link, [](std::string_view) { return std::nullopt; });
  ASSERT_TRUE(std::holds_alternative<LoadedProject>(outcome)) << std::get<tessomar_common::Error>(outcome).message();
  EXPECT_EQ(std::get<LoadedProject>(outcome).canonical_root, fs::canonical(root).string());
}

TEST_F(SessionTest, OnlyTheNewerOfTwoQuickOpensIsInstalledAndTheOlderFailureSaysNothing) {
  const fs::path good = make_book("书");
  const fs::path not_a_project = env.tmp / "空";
  fs::create_directories(not_a_project);
  app.session().open_project_async(not_a_project.string(), AfterOpen::studio());
  app.session().open_project_async(good.string(), AfterOpen::studio());
  settle();
  ASSERT_NE(app.session().project(), nullptr);
  EXPECT_EQ(app.session().project()->root(), good);
  EXPECT_FALSE(app.toast().text.has_value());
  EXPECT_FALSE(app.session().state().opening_path.has_value());

  // On its own the failure is reported, and the open project stays.
  app.session().open_project_async(not_a_project.string(), AfterOpen::studio());
  settle();
  ASSERT_TRUE(app.toast().text.has_value());
  EXPECT_TRUE(app.toast().is_error);
  EXPECT_EQ(app.session().project()->root(), good);
  EXPECT_EQ(app.shell().state().screen, Screen::studio);
}

TEST_F(SessionTest, AProjectTheLibraryCannotTakeStillOpensAndTheAuthorHearsOfIt) {
  // The library takes the record of an open as it is read.
  const fs::path listed = make_book("书");
  open_and_wait(listed, AfterOpen::studio());
  const auto roots = [] {
    std::vector<std::string> out;
    for (const tessomar_workspace::ProjectMeta& row : tessomar_workspace::projects_list_at(tessomar_common::root())) out.push_back(row.root);
    return out;
  };
  EXPECT_EQ(roots(), std::vector<std::string>{fs::canonical(listed).string()});
  EXPECT_FALSE(app.toast().text.has_value());

  // A file where the profile's store folder should be: the project opens all the same, the author
  // is told its record is missing, and the editor has its text.
  std::filesystem::remove_all(env.tmp / "root");
  tsm_test::write_file(env.tmp / "root", "not a folder");
  const fs::path unlisted = make_book("别册");
  open_and_wait(unlisted, AfterOpen::studio());
  EXPECT_EQ(app.session().project()->root(), unlisted);
  ASSERT_TRUE(app.save().state().editing_id.has_value());
  EXPECT_EQ(app.editor()->text(), app.session().card(*app.save().state().editing_id)->title + "的正文\n");
  const tessomar_common::Status again = tessomar_workspace::register_meta_at(
      tessomar_common::root(), unlisted, app.session().project()->id(), app.session().project()->title());
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(app.toast().is_error);
  EXPECT_EQ(app.toast().text, i18n::trf("toast.library_register_failed", {{"e", i18n::error_text(again.error())}}));
}

TEST_F(SessionTest, AProjectFileSomeoneMadeAPipeIsRefusedWithItsReasonInTheAuthorsLanguage) {
  const fs::path root = make_book("\u4e66");
  const fs::path meta = root / ".tessomar" / "project.yaml";
  fs::remove(meta);
  tsm_test::plant(meta, tsm_test::Planted::fifo);
  for (const bool english : {true, false}) {
    i18n::EN.store(english);
    app.session().open_project_async(root.string(), AfterOpen::studio());
    settle();
    ASSERT_TRUE(app.toast().text.has_value());
    const std::string said = *app.toast().text;
    if (english) {
      EXPECT_NE(said.find("pipe"), std::string::npos) << said;
      for (char32_t c : tessomar_common::utf8::to_u32(said)) EXPECT_FALSE(c >= 0x3000 && c <= 0x9FFF) << said;
    } else {
      EXPECT_NE(said.find("\u7ba1\u9053"), std::string::npos) << said;  // 管道
    }
  }
  i18n::EN.store(false);
}

TEST_F(SessionTest, ACancelReturnsHomeAndTheLateResultChangesNothing) {
  const fs::path root = make_book("书");
  app.session().open_project_async(root.string(), AfterOpen::studio());
  EXPECT_EQ(app.shell().state().screen, Screen::studio);
  EXPECT_EQ(app.session().state().opening_path, root.string());
  app.session().cancel_open();
  EXPECT_EQ(app.shell().state().screen, Screen::home);
  EXPECT_FALSE(app.session().state().opening_path.has_value());
  settle();
  EXPECT_EQ(app.session().project(), nullptr);
  EXPECT_TRUE(app.session().state().list.empty());
  EXPECT_EQ(app.shell().state().screen, Screen::home);
}

// A project read held back until the test lets it go, and a card text of many screen lines.
struct HeldLoad {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ProjectLoader loader(const fs::path& root, const PrefGet& prefs) const {
    return [root, prefs, released = released] {
      released.wait();
      return session::load_folder(root, prefs);
    };
  }
};

// Each line of characters of its own, so none is passed over as drawn before.
std::string many_lines() {
  QString text;
  for (char16_t c = 0x4e00; c < 0x4e00 + 60 * 24; ++c) {
    text += QChar(c);
    if ((c - 0x4e00) % 24 == 23) text += QChar(u'\n');
  }
  return text.toStdString();
}

// The likely card's text is drawn ahead, a line per turn here, and the open's result waits for the
// drawing before it is installed.
TEST_F(SessionTest, TheEarlyTextIsDrawnAheadAndTheResultWaitsForIt) {
  window->resize(800, 600);
  tsm_desktop_test::state_of(app.session()).glyph_turn = std::chrono::nanoseconds(0);
  const fs::path root = make_book("书");
  HeldLoad load;
  app.session().spawn_open(root.string(), AfterOpen::studio(), false, load.loader(root, app.prefs()));
  app.session().warm_early_text(app.session().state().open_generation, many_lines());
  ASSERT_TRUE(app.session().state().glyph_warm);
  load.release.set_value();
  tessomar_desktop::work_pool().waitForDone();
  QCoreApplication::sendPostedEvents();
  // Not installed while the drawing goes on.
  EXPECT_TRUE(!app.session().state().glyph_warm || app.session().project() == nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() != nullptr; }, 10000));
  EXPECT_FALSE(app.session().state().glyph_warm);
  EXPECT_FALSE(app.session().state().held_open);
  EXPECT_FALSE(app.session().state().opening_path.has_value());
  ASSERT_TRUE(app.save().state().editing_id.has_value());
  EXPECT_EQ(app.editor()->text(), app.session().card(*app.save().state().editing_id)->title + "的正文\n");
}

// The text handed on ahead of the listing is the text of the card the open then shows: the
// remembered file card, else the first file card in the tree's order.
TEST_F(SessionTest, TheEarlyTextIsTheShownCardsText) {
  const fs::path root = make_book("书");
  std::optional<std::string> remembered;
  const PrefGet prefs = [&](std::string_view key) -> std::optional<std::string> {
    return key == "last_card:" + root.string() ? remembered : std::nullopt;
  };
  const auto load = [&] {
    std::vector<std::string> early;
    OpenOutcome outcome = session::load_folder(root, prefs, [&early](std::string text) { early.push_back(std::move(text)); });
    EXPECT_TRUE(std::holds_alternative<LoadedProject>(outcome));
    LoadedProject loaded = std::get<LoadedProject>(std::move(outcome));
    EXPECT_EQ(early, std::vector<std::string>{loaded.body});
    return loaded;
  };
  const LoadedProject first = load();
  EXPECT_EQ(first.body, "丙的正文\n");
  remembered = tsm_desktop_test::card_id(first.cards, "甲");
  EXPECT_EQ(load().body, "甲的正文\n");
}

// A cancel or a newer open ends the drawing ahead and drops the result it held; a late early text
// of either starts nothing.
TEST_F(SessionTest, AStaleOpensEarlyTextLeavesNothingBehind) {
  window->resize(800, 600);
  tsm_desktop_test::state_of(app.session()).glyph_turn = std::chrono::nanoseconds(0);
  const fs::path root = make_book("书");
  const fs::path other = make_book("集");
  {
    HeldLoad load;
    app.session().spawn_open(root.string(), AfterOpen::studio(), false, load.loader(root, app.prefs()));
    const Generation cancelled = app.session().state().open_generation;
    app.session().warm_early_text(cancelled, many_lines());
    ASSERT_TRUE(app.session().state().glyph_warm);
    app.session().cancel_open();
    EXPECT_FALSE(app.session().state().glyph_warm);
    app.session().warm_early_text(cancelled, many_lines());
    EXPECT_FALSE(app.session().state().glyph_warm);
    load.release.set_value();
    settle();
    settle();
    EXPECT_EQ(app.session().project(), nullptr);
    EXPECT_EQ(app.shell().state().screen, Screen::home);
  }
  HeldLoad load;
  app.session().spawn_open(root.string(), AfterOpen::studio(), false, load.loader(root, app.prefs()));
  const Generation replaced = app.session().state().open_generation;
  app.session().warm_early_text(replaced, many_lines());
  load.release.set_value();
  tessomar_desktop::work_pool().waitForDone();
  QCoreApplication::sendPostedEvents();
  open_and_wait(other, AfterOpen::studio());
  app.session().warm_early_text(replaced, many_lines());
  EXPECT_FALSE(app.session().state().glyph_warm);
  EXPECT_FALSE(app.session().state().held_open);
  settle();
  EXPECT_EQ(app.session().project()->root(), other);
}

TEST_F(SessionTest, AnOpenAlreadyInFlightForTheStudioServesASecondClick) {
  const fs::path root = make_book("书");
  app.session().open_project_async(root.string(), AfterOpen::studio());
  const Generation gen = app.session().state().open_generation;
  app.session().open_project_async(root.string() + "/", AfterOpen::studio());
  EXPECT_EQ(app.session().state().open_generation, gen);
  app.session().open_project_async(root.string(), AfterOpen::card("x", ""));
  EXPECT_EQ(app.session().state().open_generation, gen + 1);
  settle();
}

TEST_F(SessionTest, TheCardToOpenAfterwardsIsSelectedWithItsFoldersUnfolded) {
  const fs::path root = make_book("书");
  open_and_wait(root, AfterOpen::stay());
  const std::string yi = id("乙"), volume = id("卷一");
  ASSERT_TRUE(tessomar_workspace::pref_set("tree_collapsed:" + root.string(), volume));
  ASSERT_TRUE(tessomar_workspace::pref_set("last_card:" + root.string(), id("甲")));

  open_and_wait(root, AfterOpen::card(yi, "正文"));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).selected_id, yi);
  EXPECT_EQ(app.save().state().editing_id, yi);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).collapsed_ids.count(volume), 0u);
  EXPECT_EQ(app.editor()->caret_char(), 2u);

  // A card the project does not have opens nothing more: the card shown is the one remembered,
  // which opening 乙 made 乙.
  open_and_wait(root, AfterOpen::card("no-such-card", "正文"));
  EXPECT_EQ(app.save().state().editing_id, yi);
}

// Only the edited card holds its text in the list; every other card's text is read from its file
// when asked, and only while the file holds the text its record describes. A folder's text is its
// `_.md`. A card opened in the editor holds its text from then on, and a reload keeps what was held.
TEST_F(SessionTest, TheOtherCardsTextsAreReadWhenAskedFor) {
  const fs::path root = make_book("书");
  tsm_test::write_file(root / "卷一" / "_.md", "卷一的引言\n");
  open_and_wait(root, AfterOpen::studio());
  const session::Session& session = app.session();
  EXPECT_EQ(app.save().state().editing_id, id("丙"));
  EXPECT_EQ(session.card(id("丙"))->body, "丙的正文\n");
  EXPECT_EQ(session.card(id("甲"))->body, "");
  for (const std::string title : {"甲", "乙", "丙"}) {
    EXPECT_EQ(session.text_of(*session.card(id(title))), title + "的正文\n") << title;
  }
  EXPECT_EQ(session.text_of(*session.card(id("卷一"))), "卷一的引言\n");
  EXPECT_EQ(session.text_of(*session.card(id("卷二"))), "");
  // A copy of a listed card has only what it holds.
  const tessomar_project::model::Card copy = *session.card(id("乙"));
  EXPECT_EQ(session.text_of(copy), "");

  // Changed since it was recorded: no text until the record catches up.
  tsm_test::write_file(root / "卷二" / "丁.md", "改过的丁\n");
  EXPECT_EQ(session.text_of(*session.card(id("丁"))), "");

  ASSERT_TRUE(app.studio().select(id("甲")));
  EXPECT_EQ(session.card(id("甲"))->body, "甲的正文\n");
  app.session().reload();
  EXPECT_EQ(session.card(id("甲"))->body, "甲的正文\n");
  EXPECT_EQ(session.card(id("丙"))->body, "丙的正文\n");
  EXPECT_EQ(session.card(id("乙"))->body, "");
  EXPECT_EQ(session.text_of(*session.card(id("乙"))), "乙的正文\n");
}

// The cards whose text holds a query come from the project's search index, off the window's thread;
// a text the list holds is matched as it is there, and the cards an answer cut at its limit leaves
// out are read. Whether a card has no words yet comes from its record or the text the list holds.
TEST_F(SessionTest, TheCardsHoldingAQueryComeFromTheIndexAndTheTextsTheListHolds) {
  const fs::path root = make_book("书");
  tsm_test::write_file(root / "卷二" / "戊.md", "\n");
  open_and_wait(root, AfterOpen::studio());
  session::Session& session = app.session();
  const std::vector<tessomar_project::model::Card>& list = session.state().list;
  const auto in_list_order = [&](const std::vector<std::string>& titles) {
    std::vector<std::string> out;
    for (const auto& c : list) {
      if (std::find(titles.begin(), titles.end(), c.title) != titles.end()) out.push_back(c.title);
    }
    return out;
  };
  const auto titles_of = [&](const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    for (const std::string& i : ids) out.push_back(session.card(i) ? session.card(i)->title : i);
    return out;
  };
  const auto holding = [&](const std::string& query) {
    const Generation before = session.holders_revision();
    if (!session.cards_holding(query).current) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return session.holders_revision() != before; }, 30000)) << query;
    }
    const session::Session::Holders answer = session.cards_holding(query);
    EXPECT_TRUE(answer.current) << query;
    return titles_of(answer.found ? answer.found->ids : std::vector<std::string>{});
  };
  EXPECT_EQ(holding("的正文"), in_list_order({"甲", "乙", "丙", "丁"}));
  EXPECT_EQ(holding("乙的"), in_list_order({"乙"}));
  EXPECT_TRUE(holding("没有的字").empty());

  // A text the window wrote is matched as the list holds it, whatever the index still says.
  session.take_written_body(id("丙"), "新写的一句\n");
  EXPECT_EQ(holding("新写"), in_list_order({"丙"}));
  EXPECT_EQ(holding("的正文"), in_list_order({"甲", "乙", "丁"}));

  // The index's answer stands for every card whose text the list does not hold; without one, they
  // are read.
  const auto found = [&](const std::optional<data::IndexFound>& index) {
    return titles_of(data::find_holders(list, index, "的正文", [] { return true; }).value_or(data::HolderList{{"stopped"}, {}}).ids);
  };
  const auto first = std::find_if(list.begin(), list.end(), [](const auto& c) {
    return c.kind == tessomar_project::NodeKind::file && c.body.empty();
  });
  ASSERT_NE(first, list.end());
  EXPECT_EQ(found(data::IndexFound{{first->id}}), std::vector<std::string>{first->title});
  // An answer in another order than the list's, or naming a card no longer listed, holds the
  // cards it names that the list still has, in list order.
  std::vector<std::string> unread, unread_titles;
  for (const auto& c : list) {
    if (c.kind != tessomar_project::NodeKind::file || !c.body.empty()) continue;
    unread.push_back(c.id);
    unread_titles.push_back(c.title);
  }
  ASSERT_GE(unread.size(), 2u);
  std::vector<std::string> gone_first = unread;
  gone_first.insert(gone_first.begin() + 1, "gone");
  for (const std::vector<std::string>& ids : {std::vector<std::string>(unread.rbegin(), unread.rend()), gone_first, unread}) {
    EXPECT_EQ(found(data::IndexFound{ids}), unread_titles) << ids.front();
  }
  // The answer of the companion, the framed ids, read as the call gives it; a card named twice
  // holds once. An answer cut short, or records of another form, stand for no answer.
  const std::string frame = tessomar_common::id_frame({first->id, first->id});
  const std::optional<data::IndexFound> answered = data::read_index_found(frame);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->ids, (std::vector<std::string>{first->id, first->id}));
  EXPECT_EQ(found(answered), std::vector<std::string>{first->title});
  EXPECT_FALSE(data::read_index_found(frame.substr(0, frame.size() - 1)));
  EXPECT_FALSE(data::read_index_found("[{\"card_id\":\"" + first->id + "\",\"count\":3}]"));
  EXPECT_EQ(found(std::nullopt), in_list_order({"甲", "乙", "丁"}));

  // A card another program wrote: the window follows the folder, so the index is asked for the
  // cards as tree.yaml records them; once the rescan has taken the change in, the answer has it.
  ASSERT_TRUE(session.state().watch.watcher.has_value());
  tsm_test::write_file(root / "卷二" / "丁.md", "外面改的一句\n");
  ASSERT_TRUE(session.rescan_project(false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.state().watch.rescan_running; }, 10000));
  ASSERT_TRUE(session.card(id("丁"))->body.empty());
  EXPECT_EQ(holding("外面改"), in_list_order({"丁"}));
  const std::vector<std::string> still = holding("的正文");
  EXPECT_EQ(std::count(still.begin(), still.end(), "丁"), 0);

  // The holders' set answers for every id it holds, a repeated one too, and for none other.
  for (const std::size_t n : {0u, 1u, 9u, 1000u}) {
    data::HolderList list_of;
    for (std::size_t i = 0; i < n; ++i) list_of.ids.push_back("卡" + std::to_string(i % 700));
    const data::TextHolders held(std::move(list_of));
    for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(held.holds("卡" + std::to_string(i % 700))) << n << " " << i;
    for (const std::string other : {"", "卡", "卡700", "卡-1", "x"}) EXPECT_FALSE(held.holds(other)) << n << " " << other;
  }

  // No words yet: from the record's count, or from the text the list holds.
  EXPECT_FALSE(data::has_no_words(*session.card(id("丁"))));
  EXPECT_TRUE(data::has_no_words(*session.card(id("戊"))));
  session.take_written_body(id("乙"), " \n");
  EXPECT_TRUE(data::has_no_words(*session.card(id("乙"))));
}

TEST_F(SessionTest, TheProjectReplacedByAnOpenIsFreedOnceTheFirstFrameIsDrawn) {
  open_and_wait(make_book("书"), AfterOpen::studio());
  settle();
  // The first pass that shows the second project finds the freeing of the first still waiting.
  std::optional<bool> waiting_at_first_pass;
  QObject::connect(&app, &App::render_requested, &app, [&] {
    if (!waiting_at_first_pass && app.session().project() && app.session().project()->title() == "另一本") {
      waiting_at_first_pass = app.draw_tasks_waiting();
    }
  });
  open_and_wait(make_book("另一本"), AfterOpen::studio());
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting_at_first_pass.has_value() && !app.draw_tasks_waiting(); }, 10000));
  EXPECT_EQ(waiting_at_first_pass, true);
  settle();
  EXPECT_EQ(app.session().text_of(*app.session().card(id("甲"))), "甲的正文\n");
}

// The library (its list and the open project's figures) is read again by every open: at once when
// the author stays on its page, and after the first frame when the open goes to the studio, which
// shows neither.
TEST_F(SessionTest, AnOpenReadsTheLibraryAgainAtOnceOnItsPageAndAfterTheFirstFrameInTheStudio) {
  const fs::path root = make_book("书");
  struct Case {
    AfterOpen after;
    bool read_by_first_pass;
  };
  for (const Case& c : {Case{AfterOpen::stay(), true}, Case{AfterOpen::studio(), false}}) {
    settle();
    const auto before = app.library().state().rows_generation;
    std::optional<bool> read_by_first_pass;
    const auto seen = QObject::connect(&app, &App::render_requested, &app, [&] {
      if (!read_by_first_pass && app.session().project() && !app.session().state().opening_path) {
        read_by_first_pass = app.library().state().rows_generation != before;
      }
    });
    open_and_wait(root, c.after);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read_by_first_pass.has_value(); }, 10000));
    QObject::disconnect(seen);
    EXPECT_EQ(read_by_first_pass, c.read_by_first_pass) << c.read_by_first_pass;
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.library().state().rows_generation != before && !app.library().state().rows_loading; }, 10000));
    EXPECT_EQ(app.library().state().rows_generation, before + 1) << c.read_by_first_pass;
    EXPECT_NE(std::find(app.library().state().roots.begin(), app.library().state().roots.end(), fs::canonical(root).string()),
              app.library().state().roots.end());
  }
}

TEST_F(SessionTest, TheTextsOfAProjectOpenedOverAnotherAreItsOwn) {
  const fs::path first = make_book("书");
  const fs::path second = make_book("另一本");
  tsm_test::write_file(second / "甲.md", "另一本的甲\n");
  open_and_wait(first, AfterOpen::studio());
  const std::string first_jia = id("甲");
  EXPECT_EQ(app.session().text_of(*app.session().card(first_jia)), "甲的正文\n");
  open_and_wait(second, AfterOpen::studio());
  settle();
  EXPECT_TRUE(tessomar_common::same_components(app.session().project()->root(), second));
  EXPECT_EQ(app.session().text_of(*app.session().card(id("甲"))), "另一本的甲\n");
  for (const std::string title : {"乙", "丙", "丁"}) {
    EXPECT_EQ(app.session().text_of(*app.session().card(id(title))), title + "的正文\n");
  }
}

// The texts read on demand are kept within their bound: a kept text is answered without reading
// its file again, and one pushed out by later reads is read afresh when asked again.
TEST_F(SessionTest, TheTextsReadOnDemandAreKeptWithinTheirBound) {
  const fs::path root = make_book("书");
  OpenOutcome outcome = session::load_folder(root, [](std::string_view) { return std::nullopt; });
  ASSERT_TRUE(std::holds_alternative<LoadedProject>(outcome)) << std::get<tessomar_common::Error>(outcome).message();
  LoadedProject& loaded = std::get<LoadedProject>(outcome);
  std::map<std::string, std::string> ids;
  for (const tessomar_project::model::Card& card : loaded.cards) ids.emplace(card.title, card.id);
  // Room for two of these texts.
  const data::CardTexts texts(std::move(loaded.text_sources), 200);
  EXPECT_EQ(texts.text(ids.at("甲")), "甲的正文\n");
  tsm_test::write_file(root / "甲.md", "改过的甲\n");
  EXPECT_EQ(texts.text(ids.at("甲")), "甲的正文\n");
  EXPECT_EQ(texts.text(ids.at("乙")), "乙的正文\n");
  EXPECT_EQ(texts.text(ids.at("丙")), "丙的正文\n");
  // Read again, the changed file no longer holds the text its record describes.
  EXPECT_EQ(texts.text(ids.at("甲")), "");
  EXPECT_EQ(texts.text("no-such-card"), "");
}

// The watch an open hands over is in place before the folder is read, so no change after the read
// escapes it; the records the first open writes raise nothing.
TEST_F(SessionTest, TheWatchOfAnOpenSeesLaterChangesButNotTheOpensOwnRecords) {
  const fs::path root = make_book("书");
  OpenOutcome outcome = session::load_folder(root, [](std::string_view) { return std::nullopt; });
  ASSERT_TRUE(std::holds_alternative<LoadedProject>(outcome)) << std::get<tessomar_common::Error>(outcome).message();
  std::optional<platform::FolderWatch>& watch = std::get<LoadedProject>(outcome).watch;
  ASSERT_TRUE(watch.has_value());
  ASSERT_TRUE(fs::exists(root / ".tessomar" / "tree.yaml"));
  EXPECT_EQ(watch->read_events(), std::vector<platform::WatchEvent>{});

  tsm_test::write_file(root / "卷一" / "新.md", "新\n");
  pollfd ready{watch->fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 5000), 1);
  const std::vector<platform::WatchEvent> events = watch->read_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), (platform::WatchEvent{platform::WatchEvent::Kind::created, "卷一/新.md"}));
}

TEST_F(SessionTest, InstallingReplacesThePreviousProjectsState) {
  const fs::path first = make_book("书");
  open_and_wait(first, AfterOpen::stay());
  tsm_desktop_test::state_of(app.frame()).mode = StudioMode::stitch;
  tsm_desktop_test::state_of(app.frame()).focus_mode = true;
  tsm_desktop_test::state_of(app.frame()).overlay = studio::kOutline;
  tsm_desktop_test::state_of(app.studio()).ref_card_id = id("甲");
  tsm_desktop_test::state_of(app.shell()).menus.open = StatusMenu{{1, 2}, id("甲")};
  tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("甲")};
  tsm_desktop_test::state_of(app.save()).dirty = true;
  tsm_desktop_test::state_of(app.session()).safe_mode = true;

  const fs::path empty = env.tmp / "空书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(empty, "空书"));
  open_and_wait(empty, AfterOpen::stay());
  EXPECT_EQ(app.frame().state().mode, StudioMode::body);
  EXPECT_FALSE(app.frame().state().focus_mode);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_FALSE(app.studio().state().ref_card_id.has_value());
  EXPECT_FALSE(app.shell().menus().open.has_value());
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).multi_selected_ids.empty());
  EXPECT_FALSE(app.session().state().safe_mode);
  // No readable card: an empty, clean editor and nothing recent.
  EXPECT_FALSE(app.save().state().editing_id.has_value());
  EXPECT_FALSE(app.save().state().dirty);
  EXPECT_EQ(app.editor()->text(), "");
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).nav.recent_ids.empty());
}

TEST(TreeState, TheStoredTextsAreReadStrictly) {
  using Card = tessomar_project::model::Card;
  const std::vector<Card> cards = {{"f1", std::nullopt, tessomar_project::NodeKind::folder, "卷", "", {}, "", {}, 0},
                                   {"a", std::string("f1"), tessomar_project::NodeKind::file, "甲", "", {}, "md", {}, 1},
                                   {"f2", std::nullopt, tessomar_project::NodeKind::folder, "卷", "", {}, "", {}, 0}};
  struct Case {
    std::optional<std::string> collapsed;
    std::optional<std::string> trash;
    std::unordered_set<std::string> folded;
    bool open;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {"f1", "f2"}, false},
      {"", "1", {}, true},
      {"f1\r\nx\n", "true", {"f1", "x"}, false},
      {"f2\n\nf1", " 1", {"f2", "", "f1"}, false},
  };
  for (const Case& c : cases) {
    auto prefs = [&c](std::string_view key) -> std::optional<std::string> {
      return key.starts_with("tree_collapsed:") ? c.collapsed : c.trash;
    };
    session::TreeState got = session::load_tree_state(prefs, "/书", cards);
    EXPECT_EQ(got.collapsed, c.folded) << c.collapsed.value_or("(none)");
    EXPECT_EQ(got.trash_open, c.open) << c.trash.value_or("(none)");
  }
}

TEST_F(SessionTest, TheTreeStateSurvivesAReopen) {
  const fs::path root = make_book("书");
  open_and_wait(root, AfterOpen::stay());
  tsm_desktop_test::state_of(app.cards()).collapsed_ids = {id("卷二"), "gone"};
  tsm_desktop_test::state_of(app.cards()).trash_open = true;
  app.cards().persist_tree_state();
  tsm_desktop_test::state_of(app.cards()).collapsed_ids.clear();
  tsm_desktop_test::state_of(app.cards()).trash_open = false;
  open_and_wait(root, AfterOpen::stay());
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).collapsed_ids, (std::unordered_set<std::string>{id("卷二"), "gone"}));
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).trash_open);
}

TEST_F(SessionTest, NothingIsLoadedOverUnsavedTextWhileTheProjectsFolderMoves) {
  const fs::path root = make_book("书");
  open_and_wait(root, AfterOpen::stay());
  const std::string editing = *app.save().state().editing_id;
  tsm_desktop_test::state_of(app.save()).dirty = true;
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true;
  EXPECT_FALSE(app.save().ensure_saved());
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.migrating_storage")));
  app.session().open_project_async(root.string(), AfterOpen::studio());
  settle();
  EXPECT_EQ(app.save().state().editing_id, editing);
  EXPECT_TRUE(app.save().state().dirty);
  app.shell().navigate(Screen::settings);
  EXPECT_EQ(app.shell().state().screen, Screen::home);
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = false;
  EXPECT_TRUE(app.save().ensure_saved());
}

// The marker opened and locked, as a running writer holds it.
std::optional<platform::Fd> locked_marker(const fs::path& marker) {
  platform::Fd fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid() || ::flock(fd.get(), LOCK_EX) != 0) return std::nullopt;
  return fd;
}

pid_t dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(Marker, TheWriterIsAliveWhileItHoldsTheMarkerOrNamesALiveProcess) {
  tsm_test::TempDir tmp;
  const fs::path marker = tmp / "startup_opening";
  EXPECT_FALSE(session::marker_holder_alive(marker));  // absent
  {
    tsm_test::HeldInChild holder([&] { return locked_marker(marker); });
    ASSERT_TRUE(holder.holding());
    EXPECT_TRUE(session::marker_holder_alive(marker));
  }
  const struct {
    std::string text;
    bool alive;
  } cases[] = {{std::to_string(dead_pid()), false},
               {"abc", false},
               {"", false},
               {"0", false},
               {"-1", false},
               {"+-1", false},
               {" " + std::to_string(::getpid()) + "\n", true}};
  for (const auto& c : cases) {
    tsm_test::write_file(marker, c.text);
    EXPECT_EQ(session::marker_holder_alive(marker), c.alive) << '"' << c.text << '"';
  }
}

TEST(Marker, OnlyTheHolderClearsItsMarker) {
  tsm_test::TempDir tmp;
  const fs::path marker = tmp / "startup_opening";
  {
    tsm_test::HeldInChild holder([&] { return locked_marker(marker); });
    ASSERT_TRUE(holder.holding());
    session::write_marker(marker);
    EXPECT_FALSE(session::marker_held());
    session::clear_marker_if_ours();
    EXPECT_TRUE(fs::exists(marker));
  }
  session::write_marker(marker);
  EXPECT_TRUE(session::marker_held());
  EXPECT_EQ(tsm_test::read_file(marker), std::to_string(::getpid()));
  session::clear_marker_if_ours();
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SessionTest, AStaleMarkerStartsInSafeModeAndOpensNothing) {
  make_book("书");
  tsm_test::write_file(session::marker_path(), std::to_string(dead_pid()));
  app.session().startup_open();
  EXPECT_TRUE(app.session().state().safe_mode);
  EXPECT_FALSE(fs::exists(session::marker_path()));
  settle();
  EXPECT_EQ(app.session().project(), nullptr);
  EXPECT_FALSE(app.session().state().opening_path.has_value());
}

TEST_F(SessionTest, StartUpReopensTheLastProjectAndClearsItsMarker) {
  const fs::path root = make_book("书");
  ASSERT_TRUE(tessomar_workspace::pref_set("last_project", root.string()));
  app.session().startup_open();
  EXPECT_TRUE(session::marker_held());
  EXPECT_EQ(app.shell().state().screen, Screen::home);
  settle();
  ASSERT_NE(app.session().project(), nullptr);
  EXPECT_EQ(app.session().project()->root(), root);
  EXPECT_FALSE(session::marker_held());
  EXPECT_FALSE(fs::exists(session::marker_path()));
}

TEST_F(SessionTest, AFirstRunCreatesAndOpensTheGuide) {
  app.session().startup_open();
  settle();
  ASSERT_NE(app.session().project(), nullptr);
  EXPECT_EQ(app.session().project()->root(), session::demo_root());
  EXPECT_GT(app.session().state().list.size(), 5u);
  EXPECT_TRUE(app.save().state().editing_id.has_value());
  EXPECT_EQ(app.shell().state().screen, Screen::home);
  EXPECT_FALSE(fs::exists(session::marker_path()));
}

TEST_F(SessionTest, AGuideThatTheProjectsFolderCannotHoldGoesToAPrivateFolder) {
  // A file where the projects folder should be.
  tsm_test::write_file(env.tmp / "home" / "tessomar", "not a folder");
  app.session().startup_open();
  settle();
  ASSERT_NE(app.session().project(), nullptr) << app.toast().text.value_or("");
  const fs::path folder = app.session().project()->root().parent_path();
  EXPECT_EQ(folder.filename(), "tessomar-demo");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_GT(app.session().state().list.size(), 5u);
}

// Another project opening and the unload leave the same: nothing of the project before waits for
// the author (the confirmation of a purge of its cards, a popup menu, the project switcher) or shows
// beside the editor (the analysis panel with the figures of a card gone, the assistant panel).
TEST_F(SessionTest, AnOpenAndAnUnloadLeaveNothingOfTheProjectBefore) {
  const fs::path first = make_book("书");
  const fs::path second = make_book("诗");
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"another project opens", [&] { open_and_wait(second, AfterOpen::stay()); }},
      {"the project is unloaded", [&] { app.session().unload(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_and_wait(first, AfterOpen::stay());
    app.library().ask_purge(trash_scope::AllCards{first.string()});
    tsm_desktop_test::state_of(app.analysis()) = {.open = true, .stats = StatsState{}, .meta_report = Report{}};
    tsm_desktop_test::state_of(app.ai()).panel_open = true;
    tsm_desktop_test::state_of(app.shell()).menus.open = SortMenu{};
    tsm_desktop_test::state_of(app.shell()).menus.switcher_open = true;
    c.leave();
    EXPECT_FALSE(app.library().state().trash.purge.has_value());
    EXPECT_FALSE(app.analysis().state().open);
    EXPECT_FALSE(app.analysis().state().stats.has_value());
    EXPECT_FALSE(app.analysis().state().meta_report.has_value());
    EXPECT_FALSE(app.ai().state().panel_open);
    EXPECT_FALSE(app.shell().menus().open.has_value());
    EXPECT_FALSE(app.shell().menus().switcher_open);
  }
}

TEST_F(SessionTest, AProfileSwitchUnloadsAndRestoresTheProfilesProject) {
  const fs::path root = make_book("书");
  open_and_wait(root, AfterOpen::stay());
  app.session().unload();
  EXPECT_EQ(app.session().project(), nullptr);
  EXPECT_TRUE(app.session().state().canonical_root.empty());
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).nav.recent_ids.empty());

  app.account().apply(app.account().state().auth_generation, {true, AccountStatus{"a@b.c", std::nullopt}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().state().opening_path.has_value(); }, 20000));
  settle();
  ASSERT_NE(app.session().project(), nullptr);
  EXPECT_EQ(app.session().project()->root(), root);

  // A repeated answer, and a sign-in while the project is already open, reopen nothing.
  const Generation gen = app.session().state().open_generation;
  app.account().apply(app.account().state().auth_generation, {true, AccountStatus{"a@b.c", std::nullopt}});
  tsm_desktop_test::state_of(app.account()).signed_in = false;
  app.account().apply(app.account().state().auth_generation, {true, AccountStatus{"a@b.c", std::nullopt}});
  settle();
  EXPECT_EQ(app.session().state().open_generation, gen);
}

// The card list goes with its project, as an open over another project replaces it: nothing is
// found by id any longer, and no text still being read is taken in.
TEST_F(SessionTest, AnUnloadDropsTheCardListWithItsProject) {
  open_and_wait(make_book("书"), AfterOpen::stay());
  const std::string first = id("甲");
  ASSERT_NE(app.session().card(first), nullptr);
  const auto revision = app.session().state().list_revision;

  app.session().unload();
  EXPECT_TRUE(app.session().state().list.empty());
  EXPECT_EQ(app.session().card(first), nullptr);
  EXPECT_GT(app.session().state().list_revision, revision);
  settle();
  EXPECT_TRUE(app.session().state().list.empty());
}

TEST_F(SessionTest, ASignInAnsweredBeforeTheStartUpOpenLeavesTheFirstOpenToIt) {
  tsm_desktop_test::state_of(app.session()).startup_open_pending = true;
  app.account().apply(app.account().state().auth_generation, {true, AccountStatus{"a@b.c", std::nullopt}});
  settle();
  EXPECT_FALSE(app.session().state().opening_path.has_value());
  EXPECT_EQ(app.session().project(), nullptr);

  const Generation before = app.session().state().open_generation;
  app.session().startup_open();
  EXPECT_FALSE(app.session().state().startup_open_pending);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() != nullptr; }, 10000));
  settle();
  EXPECT_EQ(app.session().project()->root(), session::demo_root());
  EXPECT_EQ(app.session().state().open_generation, before + 1);
}

TEST_F(SessionTest, ASignInWithAnEmptyLibraryOpensTheGuide) {
  app.account().apply(app.account().state().auth_generation, {true, AccountStatus{"a@b.c", std::nullopt}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() != nullptr; }, 10000));
  EXPECT_EQ(app.session().project()->root(), session::demo_root());
}

}  // namespace
}  // namespace tessomar_desktop
