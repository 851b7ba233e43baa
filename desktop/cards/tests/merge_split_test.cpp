// Combining a folder or a selection, undoing a combination (with the question when the combined
// card was edited), and splitting the card in the editor, with their toasts.

#include <algorithm>
#include <functional>

#include "common/tests/support.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/overlays.h"
#include "desktop/cards/tests/card_ops_fixture.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"

namespace tsm_tree_test {

namespace {

using tessomar_project::split::SplitMode;

}  // namespace

TEST_F(CardOpsTest, MergeOutcomes) {
  struct Case {
    std::string what;
    std::function<void()> run;
    std::string toast;  // text key; empty: no toast
    bool error;
  };
  const Case cases[] = {
      {"a card is no folder", [&] { app.cards().do_merge(id("甲")); }, "toast.merge_failed", true},
      {"one selected card does nothing",
       [&] {
         tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("乙")};
         app.cards().do_merge_selected();
       },
       "", false},
      {"cards of different folders",
       [&] {
         tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("甲"), id("乙")};
         app.cards().do_merge_selected();
       },
       "toast.merge_blocked_cross_parent", true},
      {"a filtered tree",
       [&] {
         tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("乙"), id("丙")};
         app.cards().set_tree_filters("乙", std::nullopt);
         app.cards().do_merge_selected();
         app.cards().clear_tree_filters();
       },
       "toast.merge_blocked_filtered", true},
      {"a selection of one folder's cards",
       [&] {
         tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("丙"), id("乙")};
         app.cards().do_merge_selected();
       },
       "toast.merge_done", false},
      {"a folder", [&] { app.cards().do_merge(id("卷二")); }, "toast.merge_done", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.dismiss_toast();
    c.run();
    if (c.toast.empty()) {
      EXPECT_FALSE(app.toast().text);
    } else {
      EXPECT_TRUE(toast_is(c.toast)) << toast();
      EXPECT_EQ(app.toast().is_error, c.error);
    }
  }
  // The selection became one card in 卷一, opened, the selection emptied; the folder 卷二 became
  // a card of its name in its place.
  EXPECT_EQ(outline(), (std::vector<std::string>{"甲", "卷一", "  二卡组合", "卷二"}));
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).multi_selected_ids.empty());
  EXPECT_EQ(app.session().card(id("卷二"))->kind, tessomar_project::NodeKind::file);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("卷二")));
  const std::string combined = app.session().text_of(*app.session().card(id("二卡组合")));
  EXPECT_NE(combined.find("乙的正文"), std::string::npos);
  EXPECT_LT(combined.find("乙的正文"), combined.find("丙的正文")) << "tree order, not selection order";
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).restorable_combos.count(id("二卡组合")), 1U);
}

TEST_F(CardOpsTest, UndoingACombination) {
  tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("乙"), id("丙")};
  app.cards().do_merge_selected();
  const std::string combined = id("二卡组合");

  // Unchanged since combining: undone at once, the first source opened.
  app.cards().plan_undo_merge(combined);
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).merge_undo_card);
  EXPECT_TRUE(toast_is("toast.restore_combine_done", {{"n", "2"}})) << toast();
  EXPECT_EQ(outline(), (std::vector<std::string>{"甲", "卷一", "  乙", "  丙", "卷二", "  丁"}));
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("乙")));
  app.cards().plan_undo_merge(id("乙"));
  EXPECT_TRUE(toast_is("toast.restore_combine_gone")) << toast();

  // Edited in the editor and not yet saved: the edit is saved first and the author asked.
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("乙"), id("丙")};
    app.cards().do_merge_selected();
    const std::string made = app.save().state().editing_id.value_or("");
    ASSERT_EQ(app.session().card(made)->title, "二卡组合");
    app.editor()->replace_all_as_one_edit("改过的组合\n");
    app.cards().plan_undo_merge(made);
    ASSERT_EQ(tsm_desktop_test::state_of(app.cards()).merge_undo_card, std::optional<std::string>(made));
    pass();
    // The question is drawn whole the first time it is asked.
    for (const char* part : {"restore-title", "restore-body", "restore-hint", "restore-discard"}) {
      int shown = 0;
      for (QWidget* w : window.findChildren<QWidget*>(part)) {
        if (!w->isVisible()) continue;
        ++shown;
        EXPECT_EQ(tsm_desktop_test::drawn_whole(w), "") << part;
      }
      EXPECT_EQ(shown, 1) << part;
    }
    QWidget* button = find(keep ? "restore-keep" : "restore-discard");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    pass();
    EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).merge_undo_card);
    EXPECT_TRUE(toast_is("toast.restore_combine_done", {{"n", "2"}})) << toast();
    EXPECT_NE(app.session().card(id("乙")), nullptr);
    // The edited combined card stays beside the sources only when kept.
    bool kept = false;
    for (const Card& c : app.session().state().list) kept = kept || app.session().text_of(c) == "改过的组合\n";
    EXPECT_EQ(kept, keep);
    std::string edited;
    for (const Card& c : app.session().state().list) {
      if (c.body == "改过的组合\n") edited = c.id;
    }
    if (!edited.empty()) app.cards().delete_node(edited);
  }
  // The question's cancel leaves everything as it is.
  tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("乙"), id("丙")};
  app.cards().do_merge_selected();
  app.editor()->replace_all_as_one_edit("又改了\n");
  app.cards().plan_undo_merge(*app.save().state().editing_id);
  pass();
  QTest::mouseClick(find("restore-cancel"), Qt::LeftButton);
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).merge_undo_card);
  EXPECT_NE(app.session().card(id("二卡组合")), nullptr);
}

TEST_F(CardOpsTest, SplitOutcomes) {
  tsm_test::write_file(root / "甲.md", "第一段。\n\n第二段。\n\n第三段。\n");
  app.session().reload();
  struct Case {
    std::string what;
    std::function<void()> run;
    std::string toast;
    bool error;
  };
  const Case cases[] = {
      {"no card open",
       [&] {
         app.save().clear();
         app.cards().do_split(SplitMode::paragraphs);
       },
       "toast.open_card_first", false},
      {"no break for the mode",
       [&] {
         ASSERT_TRUE(app.studio().select(id("丁")));
         app.cards().do_split(SplitMode::headings);
       },
       "toast.split_failed", true},
      {"paragraphs",
       [&] {
         ASSERT_TRUE(app.studio().select(id("甲")));
         app.frame().open_overlay(cards::kSplitPicker);
         app.cards().do_split(SplitMode::paragraphs);
       },
       "toast.split_done", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
    EXPECT_EQ(app.frame().state().overlay, OverlayId{}) << "the picker closes whatever happens";
    EXPECT_TRUE(toast_is(c.toast, {{"n", "3"}})) << toast();
    EXPECT_EQ(app.toast().is_error, c.error);
  }
  // The card became a folder of its pieces, which the wall shows.
  EXPECT_EQ(app.session().card(id("甲"))->kind, tessomar_project::NodeKind::folder);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).selected_id, std::optional<std::string>(id("甲")));
  EXPECT_EQ(app.frame().state().mode, StudioMode::wall);
  EXPECT_FALSE(app.save().state().editing_id);
  EXPECT_EQ(trash_names(), std::vector<std::string>{"甲"});
}

// A split and what undoes it keep the author's words: the undo brings the card back byte for byte,
// and combining the pieces again gives the text without a word added.
// A combination is undone like every other card operation: its toast's undo (Ctrl+Z) brings the
// pieces back byte for byte, in their places, as the card menu's restore does.
TEST_F(CardOpsTest, TheUndoOfACombinationBringsThePiecesBack) {
  tsm_test::write_file(root / "卷一" / "乙.md", "“有人吗？”她喊了一声。\n");
  app.session().reload();
  const std::vector<std::string> before = outline();
  const auto texts = [&] {
    std::vector<std::string> out;
    for (const fs::path& card : {fs::path("甲.md"), fs::path("卷一") / "乙.md", fs::path("卷一") / "丙.md", fs::path("卷二") / "丁.md"}) {
      out.push_back(tsm_test::read_file(root / card));
    }
    return out;
  };
  const std::vector<std::string> bytes = texts();
  struct Way {
    const char* name;
    std::function<void()> merge;
  } ways[] = {
      {"a selection", [&] {
         tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("乙"), id("丙")};
         app.cards().do_merge_selected();
       }},
      {"a folder", [&] { app.cards().do_merge(id("卷一")); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.merge();
    ASSERT_TRUE(toast_is("toast.merge_done")) << toast();
    ASSERT_NE(outline(), before);
    ASSERT_TRUE(undo_offered());
    app.do_undo();
    EXPECT_TRUE(toast_is("toast.restore_combine_done", {{"n", "2"}})) << toast();
    EXPECT_EQ(texts(), bytes);
    std::vector<std::string> now = outline();
    std::vector<std::string> was = before;
    if (std::string_view(way.name) == "a folder") {
      // The folder comes back from the trash with its cards; the trash keeps no order of a
      // folder's cards, so only which cards stand there is compared.
      std::sort(now.begin(), now.end());
      std::sort(was.begin(), was.end());
    }
    EXPECT_EQ(now, was);
  }
}

TEST_F(CardOpsTest, ASplitIsUndoneByteForByteAndItsPiecesJoinBackAsTheyWere) {
  const std::string bytes = "She said: it rains all night long and the road is wet.  \n\n\u7b2c\u4e8c\u6bb5\u3002\n\n\n";
  tsm_test::write_file(root / "\u7532.md", bytes);
  app.session().reload();
  const std::vector<std::string> before = outline();
  ASSERT_TRUE(app.studio().select(id("\u7532")));
  app.cards().do_split(SplitMode::paragraphs);
  ASSERT_TRUE(toast_is("toast.split_done", {{"n", "2"}})) << toast();
  ASSERT_TRUE(undo_offered());
  EXPECT_EQ(outline()[1], "  01 She said: it rains all night");
  app.do_undo();
  EXPECT_TRUE(toast_is("toast.split_undone")) << toast();
  EXPECT_EQ(tsm_test::read_file(root / "\u7532.md"), bytes);
  EXPECT_EQ(outline(), before);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("\u7532")));

  app.cards().do_split(SplitMode::paragraphs);
  const std::string folder = id("\u7532");
  app.cards().do_merge(folder);
  ASSERT_TRUE(toast_is("toast.merge_done")) << toast();
  EXPECT_EQ(app.session().text_of(*app.session().card(id("\u7532"))), "She said: it rains all night long and the road is wet.\n\n\u7b2c\u4e8c\u6bb5\u3002\n");
  // The folder comes back as one entry holding both cards: two came back.
  app.cards().plan_undo_merge(id("\u7532"));
  EXPECT_TRUE(toast_is("toast.restore_combine_done", {{"n", "2"}})) << toast();
}

TEST_F(CardOpsTest, SplitPickerRowsSplitByTheirMode) {
  tsm_test::write_file(root / "甲.md", "# 一\n正文\n# 二\n正文\n");
  app.session().reload();
  for (bool english : {false, true}) {
    i18n::EN = english;
    app.cards().open_split_picker(id("丁"));
    pass();
    EXPECT_EQ(app.frame().state().overlay, cards::kSplitPicker);
    for (const char* key : {"toolbar.split_heading", "toolbar.split_para", "toolbar.split_sentence"}) {
      EXPECT_NE(find(QString("split-") + ui::trq(key)), nullptr) << key << english;
    }
    // The scrim closes the picker without a split.
    QTest::mouseClick(find("split-scrim"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    pass();
    EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  }
  i18n::EN = false;
  app.cards().open_split_picker(id("甲"));
  pass();
  QWidget* heading = find(QString("split-") + ui::trq("toolbar.split_heading"));
  ASSERT_NE(heading, nullptr);
  QTest::mouseClick(heading, Qt::LeftButton);
  pass();
  EXPECT_TRUE(toast_is("toast.split_done", {{"n", "2"}})) << toast();
}

}  // namespace tsm_tree_test
