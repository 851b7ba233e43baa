// Coming back to a card: the caret is where the author left it, after another screen, another card
// or a restart, and what the author types lands there; the file gains exactly what was typed.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

#include "common/tests/support.h"
#include "desktop/cards/cards.h"
#include "desktop/main/quit_gate.h"
#include "desktop/save/save.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"

namespace tsm_studio_test {
namespace {

struct CaretReturnTest : StudioTest {
  fs::path root;
  std::string jia;

  CaretReturnTest() {
    root = make_book("书");
    open_and_wait(root.string());
    jia = id("甲");
  }

  // Types into the card editor of `on` as a keyboard does, and saves it.
  static void type_into(App& on, const QString& text) {
    tsm_desktop_test::type_text(on.editor()->plain_editor(), text);
    ASSERT_TRUE(on.save().ensure_saved());
  }
  std::string file() const { return tsm_test::read_file(root / "甲.md"); }

  // The window quits and a new one opens the same project on the same data.
  std::unique_ptr<MainWindow> restart(App& old) {
    EXPECT_TRUE(saved_for_quit(old));
    old.session().unload();
    auto again = std::make_unique<MainWindow>(QString("t"), [](std::string_view key) { return tessomar_workspace::pref_get(key); });
    App& fresh = again->app();
    tsm_desktop_test::state_of(fresh.account()).signed_in = true;
    again->resize(1240, 820);
    again->show();
    fresh.session().open_project_async(root.string(), AfterOpen::studio());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fresh.session().state().opening_path && fresh.session().project(); }, 20000));
    again->root().pass(fresh);
    QApplication::processEvents();
    return again;
  }
  void round_trip_home(App& on, MainWindow& shown) {
    on.shell().navigate(Screen::home);
    shown.root().pass(on);
    QApplication::processEvents();
    on.shell().navigate(Screen::studio);
    shown.root().pass(on);
    QApplication::processEvents();
  }
};

TEST_F(CaretReturnTest, TypingAfterAReturnLandsWhereTheCaretWasAndAddsNoParagraph) {
  ASSERT_TRUE(app.studio().select(jia));
  pass();
  // On the empty line after the text's last line feed, as a click below the text puts it.
  app.editor()->move_caret_to_char(5);
  type_into(app, "一");
  round_trip_home(app, window);
  type_into(app, "二");
  EXPECT_EQ(file(), "甲的正文\n一二\n");

  // In the middle, then another card and back, then another screen and back.
  app.editor()->move_caret_to_char(2);
  ASSERT_TRUE(app.studio().select(id("乙")));
  ASSERT_TRUE(app.studio().select(jia));
  type_into(app, "中");
  round_trip_home(app, window);
  type_into(app, "间");
  EXPECT_EQ(file(), "甲的中间正文\n一二\n");

  // After a restart, the rail's 写作 goes on where the caret was left.
  std::unique_ptr<MainWindow> second = restart(app);
  App& two = second->app();
  ASSERT_EQ(two.save().state().editing_id, std::optional<std::string>(jia));
  round_trip_home(two, *second);
  type_into(two, "后");
  EXPECT_EQ(file(), "甲的中间后正文\n一二\n");

  // And so does 继续写作 after another one.
  std::unique_ptr<MainWindow> third = restart(two);
  App& three = third->app();
  three.shell().navigate(Screen::home);
  three.studio().resume_writing(jia);
  type_into(three, "来");
  EXPECT_EQ(file(), "甲的中间后来正文\n一二\n");
}

// A card never left before: 继续写作 goes on after its last word, not on a new line.
TEST_F(CaretReturnTest, ContinueWritingWithoutAMemoryGoesOnAfterTheLastWord) {
  app.shell().navigate(Screen::home);
  app.studio().resume_writing(id("乙"));
  type_into(app, "续");
  EXPECT_EQ(tsm_test::read_file(root / "卷一" / "乙.md"), "乙的正文续\n");
}

}  // namespace
}  // namespace tsm_studio_test
