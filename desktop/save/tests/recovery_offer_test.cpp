// The offer of a journal's words when its project opens, in the main window offscreen: each answer
// given as the author gives it (a click on the element, or the keyboard from where the dialog puts
// the focus), with what lands on the disk and what the journal becomes; and the home page's count of
// a recovery answered over it.

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/tests/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"
#include "desktop/main/main_window.h"
#include "desktop/save/save.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/small_book.h"
#include "desktop/views/root_view.h"
#include "workspace/journal.h"
#include "workspace/profile.h"
#include "workspace/store.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
namespace journal = tessomar_workspace::journal;
using tsm_test::read_file;

constexpr const char* kRecovered = "甲的正文\n崩溃前多写的一句。And a line in English.\n";

// How the author gives the answer.
enum class Gesture { click_take, click_keep, click_both, enter, shift_tab_twice_enter };

struct Case {
  const char* name;
  const char* card;  // the journal's card, inside the project
  Gesture gesture;
  // What the card file holds after the answer; none: the file is not there.
  std::optional<std::string> card_after;
  // The card the answer adds, with its text; none: no card is added.
  std::optional<std::string> added_title;
  std::optional<std::string> added_path;
};

struct Window {
  tsm_desktop_test::QtEnv env;
  MainWindow window{QString("t"), [](std::string_view key) { return tessomar_workspace::pref_get(key); }};
  App& app = window.app();
  fs::path root = env.tmp / "书";

  Window() {
    tsm_desktop_test::state_of(app.account()).signed_in = true;
    window.resize(1240, 820);
    window.show();
    tsm_desktop_test::write_small_book(root, "书");
  }
  fs::path folder() const {
    return journal::folder_of(*tessomar_workspace::profile::profile_dir_at(env.tmp / "root"));
  }
  journal::CardRef ref(const std::string& card) const {
    return {session::root_key(fs::canonical(root)), card};
  }
  void leave_journal(const std::string& card, const std::string& text) {
    auto writer = journal::Writer::start(folder(), ref(card));
    ASSERT_TRUE(writer) << writer.error().to_string();
    ASSERT_TRUE(writer->append("an earlier text", std::chrono::system_clock::now()));
    ASSERT_TRUE(writer->append(text, std::chrono::system_clock::now()));
  }
  void open() {
    app.session().open_project_async(root.string(), AfterOpen::studio());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().opening_path && app.session().project(); }, 20000))
        << app.toast().text.value_or("");
    pass();
  }
  void pass() {
    window.root().pass(app);
    QApplication::processEvents();
    window.root().pass(app);
  }
  QWidget* find(const char* id) { return window.findChild<QWidget*>(id); }
  // The journal of `card` once the keeper did all it was asked.
  bool journal_left(const std::string& card) {
    if (app.save().state().journal) app.save().state().journal->flush();
    return fs::exists(journal::file_of(folder(), ref(card)));
  }
};

TEST(RecoveryOffer, EachAnswerKeepsWhatItSays) {
  const Case cases[] = {
      {"use the recovered text", "甲.md", Gesture::click_take, kRecovered, std::nullopt, std::nullopt},
      {"keep the card, by keys", "甲.md", Gesture::shift_tab_twice_enter, "甲的正文\n", std::nullopt, std::nullopt},
      {"keep the card", "甲.md", Gesture::click_keep, "甲的正文\n", std::nullopt, std::nullopt},
      {"keep both, by Enter", "甲.md", Gesture::enter, "甲的正文\n", "甲（恢复）", "甲（恢复）.md"},
      {"keep both", "甲.md", Gesture::click_both, "甲的正文\n", "甲（恢复）", "甲（恢复）.md"},
      {"a card that is gone becomes a card again", "卷一/戊.md", Gesture::enter, std::nullopt, "戊", "卷一/戊.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.leave_journal(c.card, kRecovered);
    w.open();
    ASSERT_EQ(w.app.session().state().project_path, w.ref(c.card).project);
    ASSERT_EQ(w.app.save().state().recovery_offers.size(), 1u);
    QWidget* dialog_take = w.find("recovery-take-journal");
    ASSERT_NE(dialog_take, nullptr);
    ASSERT_TRUE(w.find("recovery-keep-both")->isVisible());
    EXPECT_EQ(dialog_take->isVisible(), std::string(c.card) == "甲.md") << "a card that is gone has nothing to replace";
    EXPECT_EQ(QApplication::focusWidget(), w.find("recovery-keep-both")) << "the dialog takes the keyboard";
    // Counted as every count of the window counts: 31 characters, the spaces not among them.
    EXPECT_TRUE(static_cast<QLabel*>(w.find("recovery-journal-label"))->text().startsWith(QString::fromUtf8("恢复的文字（31 字）")));
    EXPECT_EQ(read_file(w.root / "甲.md"), "甲的正文\n") << "nothing is written before the author answers";

    switch (c.gesture) {
      case Gesture::click_take:
        QTest::mouseClick(dialog_take, Qt::LeftButton);
        break;
      case Gesture::click_keep:
        QTest::mouseClick(w.find("recovery-keep-card"), Qt::LeftButton);
        break;
      case Gesture::click_both:
        QTest::mouseClick(w.find("recovery-keep-both"), Qt::LeftButton);
        break;
      case Gesture::enter:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
      case Gesture::shift_tab_twice_enter:
        for (int i = 0; i < 2; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), w.find("recovery-keep-card"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
    }
    w.pass();
    EXPECT_TRUE(w.app.save().state().recovery_offers.empty());
    EXPECT_FALSE(w.find("recovery-keep-both")->isVisible());
    const fs::path card_file = w.root / c.card;
    if (c.card_after) {
      EXPECT_EQ(read_file(card_file), *c.card_after);
    } else if (!c.added_path || *c.added_path != c.card) {
      EXPECT_FALSE(fs::exists(card_file));
    }
    if (c.added_title) {
      ASSERT_TRUE(c.added_path);
      EXPECT_EQ(read_file(w.root / *c.added_path), kRecovered);
      const std::string added = tsm_desktop_test::card_id(w.app.session().state().list, *c.added_title);
      EXPECT_FALSE(added.empty());
    }
    EXPECT_FALSE(w.journal_left(c.card)) << "the journal goes once its text is safe";
  }
}

// A recovery answered over the home page is counted there at once: the figures of the open project
// are read again, without the author going elsewhere and back.
TEST(RecoveryOffer, TheHomePageCountsTheRecoveredWordsAtOnce) {
  Window w;
  w.leave_journal("甲.md", kRecovered);
  w.open();
  w.app.shell().navigate(Screen::home);
  w.pass();
  const auto counted = [&] {
    const LibraryState& l = w.app.library().state();
    return !l.rows_loading && l.open_stats_root == w.app.session().state().project_path;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] {
    w.pass();
    return counted();
  }, 20000));
  const std::uint64_t before = w.app.library().state().open_stats.chars;
  const QString shown = static_cast<QLabel*>(w.find("stat-chars"))->text();
  QWidget* take = w.find("recovery-take-journal");
  ASSERT_TRUE(take != nullptr && take->isVisible());
  QTest::mouseClick(take, Qt::LeftButton);
  // The card's 4 characters become the recovered text's 31.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    w.pass();
    return counted() && w.app.library().state().open_stats.chars == before + 27;
  }, 20000)) << w.app.library().state().open_stats.chars;
  EXPECT_EQ(w.app.shell().state().screen, Screen::home);
  EXPECT_NE(static_cast<QLabel*>(w.find("stat-chars"))->text(), shown);
}

TEST(RecoveryOffer, AJournalWithTheCardsOwnTextIsLetGoUnasked) {
  Window w;
  w.leave_journal("卷一/乙.md", "乙的正文\n\n");
  w.leave_journal("卷二/丁.md", "丁的正文，多了几个字\n");
  w.open();
  ASSERT_EQ(w.app.save().state().recovery_offers.size(), 1u);
  EXPECT_EQ(w.app.save().state().recovery_offers.front().title, "丁");
  EXPECT_FALSE(w.journal_left("卷一/乙.md"));
  EXPECT_TRUE(w.journal_left("卷二/丁.md")) << "offered, not yet answered";
}

}  // namespace
}  // namespace tessomar_desktop
