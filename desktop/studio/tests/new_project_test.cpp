/*
 * Drives the new project dialog through the main window, from picking a template to the project
 * opened from it. A choice sets the template in the library's state and puts its name in the title
 * input; creating closes the dialog, and the session then opens the project in the background, so
 * tests wait on the session before reading it. A refused creation leaves the dialog open and
 * reports through the toast. Each test gets its own window and data root from the fixture.
 */
#include <QLabel>

#include <tuple>
#include <vector>

#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/main/escape.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "workspace/location.h"
#include "workspace/templates.h"

namespace tsm_studio_test {
namespace {

struct NewProjectTest : StudioTest {
  // Goes to the projects page first, since a created project leaves the window in the studio. A
  // failed ASSERT here ends only this helper, not the test that called it.
  void open_dialog() {
    app.shell().navigate(Screen::projects);
    app.library().open_new_project();
    pass();
    ASSERT_TRUE(find("np-box")->isVisible());
  }
  std::string title_text() const { return app.library().new_project_title_input()->text(); }
};

TEST_F(NewProjectTest, EachTemplateCreatesItsProjectInTheProjectsFolderAndOpensIt) {
  const fs::path dir = tessomar_workspace::location::projects_dir();
  for (const tessomar_workspace::Template& t : tessomar_workspace::templates()) {
    open_dialog();
    // A category chooses its first template; a card chooses itself.
    QTest::mouseClick(find(ui::qs("np-cat-" + std::string(tessomar_workspace::category_word(t.category)))),
                      Qt::LeftButton);
    // Redraws for the category just chosen before one of its cards is looked up and clicked.
    pass();
    QTest::mouseClick(find(ui::qs("np-tpl-" + t.id)), Qt::LeftButton);
    EXPECT_EQ(app.library().state().new_project_template, t.id);
    EXPECT_EQ(title_text(), t.name);
    pass();
    QWidget* create = find("np-create");
    // The topmost widget at the button's centre must be the button itself: a click sent straight
    // to it would succeed even if something covered it.
    EXPECT_EQ(window.childAt(create->mapTo(&window, create->rect().center())), create);
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_FALSE(app.library().state().new_project_open) << t.id << " " << app.toast().text.value_or("");
    // From the second template on, the previous project may still be loaded, so a project being
    // present is not enough: the open must also have ended. The title and folder checks below then
    // tell which project came in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().opening_path && app.session().project(); }, 20000)) << t.id;
    EXPECT_EQ(app.session().project()->title(), t.name);
    EXPECT_EQ(app.session().project()->root().parent_path(), dir) << t.id;
    EXPECT_EQ(app.shell().state().screen, Screen::studio);
    EXPECT_EQ(title_text(), "");
  }
}

// The dialog first opened after the window grew lays its templates out for the window as it is:
// the two general templates side by side at full size, one under the other in the smallest window.
TEST_F(NewProjectTest, TheFirstOpeningAfterAResizeLaysTheTemplatesOutForTheNewSize) {
  std::vector<tessomar_workspace::Template> general;
  for (const tessomar_workspace::Template& t : tessomar_workspace::templates()) {
    if (t.category == tessomar_workspace::templates().front().category) general.push_back(t);
  }
  ASSERT_GE(general.size(), 2u);
  // The small size comes first, so the second round also shows the layout changing from stacked to
  // side by side.
  for (const auto& [w, h, side_by_side] : {std::tuple{720, 480, false}, std::tuple{1240, 820, true}}) {
    SCOPED_TRACE(w);
    window.resize(w, h);
    open_dialog();
    QWidget* first = find(ui::qs("np-tpl-" + general[0].id));
    QWidget* second = find(ui::qs("np-tpl-" + general[1].id));
    // Equal tops mean one row; different tops mean one card under the other.
    EXPECT_EQ(first->y() == second->y(), side_by_side);
    app.library().close_new_project();
    pass();
  }
}

TEST_F(NewProjectTest, OpeningStartsFromBlankAndABlankTitleTakesTheTemplatesName) {
  open_dialog();
  EXPECT_EQ(app.library().state().new_project_template, "blank");
  EXPECT_EQ(title_text(), "空白项目");
  app.library().choose_template("paper");
  app.library().new_project_title_input()->set_text("我的题目");
  // Escape closes it; the typed title stays until the next opening overwrites it.
  EXPECT_TRUE(close_topmost(app));
  EXPECT_FALSE(app.library().state().new_project_open);
  // Closing puts the template back to blank but leaves the title alone, so the two disagree until
  // the next opening.
  EXPECT_EQ(app.library().state().new_project_template, "blank");
  EXPECT_EQ(title_text(), "我的题目");
  open_dialog();
  EXPECT_EQ(title_text(), "空白项目");

  app.library().choose_template("paper");
  // Spaces and a tab count as no title, so the project is named after the paper template.
  app.library().new_project_title_input()->set_text("  \t ");
  app.library().create_project();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().opening_path && app.session().project(); }, 20000));
  EXPECT_EQ(app.session().project()->title(), "学术论文");
}

TEST_F(NewProjectTest, ARefusedTitleOrTemplateKeepsTheDialogAndTheChoices) {
  open_dialog();
  app.library().choose_template("book");
  const std::string too_long(41, 'x');
  app.library().new_project_title_input()->set_text(too_long);
  QTest::mouseClick(find("np-create"), Qt::LeftButton);
  EXPECT_TRUE(app.library().state().new_project_open);
  EXPECT_EQ(app.library().state().new_project_template, "book");
  EXPECT_EQ(title_text(), too_long);
  ASSERT_TRUE(app.toast().text);
  // Formatted with an empty reason, the message keeps only its fixed words, so the check does not
  // depend on how the reason is worded.
  EXPECT_NE(app.toast().text->find(std::string(i18n::trf("toast.create_project_failed", {{"e", ""}}))), std::string::npos);
  EXPECT_FALSE(app.session().project());
  EXPECT_FALSE(fs::exists(tessomar_workspace::location::projects_dir() / (too_long + ".tsm")));

  // Written straight into the state, because no card on screen offers an unknown template.
  tsm_desktop_test::state_of(app.library()).new_project_template = "nonesuch";
  app.library().create_project();
  EXPECT_TRUE(app.library().state().new_project_open);
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.pick_template_first")));

  // The scrim closes it.
  pass();
  // Clicks near the scrim's corner; without a point, QTest would click its middle.
  QTest::mouseClick(find("np-scrim"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(app.library().state().new_project_open);
}

}  // namespace
}  // namespace tsm_studio_test
